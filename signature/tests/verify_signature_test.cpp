/*
 * Tests the signature check on files that are signed, altered or left unsigned, using a
 * certificate authority made at run time, and passes them to VerifyDllSignature or
 * VerifyRuntimeDlls. The tests look at two outcomes, the returned value and the message boxes
 * caught by a Recorder. The fixture points the settings at its own trust configuration and at a
 * fixed UI language, and clears both afterwards. Two tables drive the bulk of the cases: one of
 * file states, one of UI languages with their expected captions and texts.
 */
#include "signature/verify_signature.h"

#include "test_ca.h"
#include "win32/locale.h"
#include "win32/modules.h"
#include "win32/msgbox.h"
#include "win32/settings.h"
#include "win32/strings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <algorithm>
#include <functional>

namespace {

namespace fs = std::filesystem;
using qv::testca::TestPki;

// The literal is split after \x7f because a hex escape takes every hex digit that follows: the E
// and F of ELF would be read into it. The text before the filler is 21 bytes long.
const std::string kContent =
    "\x7f"
    "ELF runtime library " +
    std::string(2000, 'r');

void WriteUnsigned(const fs::path& path) { std::ofstream(path, std::ios::binary) << kContent; }

// Changes one byte in place and keeps the length. Opening with both in and out does not truncate
// the file, which must exist already. Offset 40 lies past the 21 leading bytes of kContent, where
// kContent holds an r.
void Tamper(const fs::path& path) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(40);
  file.put('!');
}

std::string Upper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

class SignatureTest : public ::testing::Test {
 protected:
  SignatureTest() : pki(temp.Path()) {
    qv::settings::Override("TrustConfigFile", pki.config.string());
    qv::settings::Override("UiLanguage", "0x0409");
  }
  // Clears what the constructor set, so that a later test does not inherit a path into a folder
  // that is removed together with temp.
  ~SignatureTest() override {
    qv::settings::Override("TrustConfigFile", std::nullopt);
    qv::settings::Override("UiLanguage", std::nullopt);
  }

  fs::path File(const std::string& name) const { return temp.Path() / name; }
  static std::u16string Wide(const fs::path& path) { return qv::text::FromUtf8(path.string()); }
  // The folder as callers pass it: ending in a backslash.
  std::u16string Folder() const { return Wide(temp.Path()) + u"\\"; }
  void SignGood(const fs::path& path) const { pki.WriteSigned(path, kContent, pki.signer, &pki.intermediate); }

  // Declared before pki, which is built from its path: members are constructed in this order and
  // destroyed in reverse, so the folder outlives the PKI made in it.
  qv::test::TempFolder temp;
  TestPki pki;
  qv::msgbox::Recorder recorder;
};

struct FileCase {
  const char* name;
  // Prepares the file at the given path and may also rewrite the configuration of the PKI passed
  // in; a case that does nothing leaves the file missing.
  std::function<void(const TestPki&, const fs::path&)> make;
  BOOL expected;
};

TEST_F(SignatureTest, PassesOnlyTrustedFilesOfPinnedSignersAndOtherwiseShowsTheMessageOnce) {
  const FileCase cases[] = {
      {"pinned signer", [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signer, &p.intermediate); }, 1},
      {"trusted but not pinned",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.unpinnedSigner, &p.intermediate); }, 0},
      {"unsigned", [](auto&, auto& f) { WriteUnsigned(f); }, 0},
      {"tampered",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         Tamper(f);
       },
       0},
      {"revoked intermediate",
       [](auto& p, auto& f) { p.WriteSigned(f, kContent, p.signerUnderRevoked, &p.revokedIntermediate); }, 0},
      {"pinned in upper case",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         std::vector<std::string> pins = p.DefaultPins();
         // The signer's own thumbprint is the second default pin, so only its spelling changes;
         // IsPinnedThumbprint compares text exactly and finds no match.
         pins[1] = Upper(pins[1]);
         p.WriteConfig(pins);
       },
       0},
      {"no deployment pins: only the built-in signers pass",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         // Replaces the configuration by one that names the store but no pins, so the thumbprint
         // is compared with kBuiltInPinnedSigners, which does not hold the signer made in this
         // run.
         std::ofstream(p.config) << "TrustStore = store\n";
       },
       0},
      {"three deployment pins pin nothing",
       [](auto& p, auto& f) {
         p.WriteSigned(f, kContent, p.signer, &p.intermediate);
         std::vector<std::string> pins = p.DefaultPins();
         // Drops the last filler, not the signer: the signer is still among the three, so the
         // failure comes from the count.
         pins.pop_back();
         p.WriteConfig(pins);
       },
       0},
      {"missing file", [](auto&, auto&) {}, 0},
  };
  for (const FileCase& c : cases) {
    // A folder and PKI of its own for each case, since some cases rewrite the configuration and
    // must not affect the next.
    qv::test::TempFolder folder;
    TestPki own(folder.Path());
    qv::settings::Override("TrustConfigFile", own.config.string());
    fs::path file = folder.Path() / "qvrun.dll";
    c.make(own, file);
    qv::msgbox::Recorder boxes;
    EXPECT_EQ(VerifyDllSignature(Wide(file).c_str()), c.expected) << c.name;
    EXPECT_EQ(boxes.Boxes().size(), c.expected ? 0u : 1u) << c.name;
  }
}

// A file is verified once per process, but a changed file or trust configuration is judged anew.
TEST_F(SignatureTest, AFileChangedAfterPassingIsCheckedAgain) {
  std::u16string path = Wide(File("qvrun.dll"));
  SignGood(File("qvrun.dll"));
  EXPECT_EQ(VerifyDllSignature(path.c_str()), 1);
  // The repeated call covers a file that has already passed; neither call may show a box, as the
  // final count of two belongs to the two failures below.
  EXPECT_EQ(VerifyDllSignature(path.c_str()), 1);
  Tamper(File("qvrun.dll"));
  EXPECT_EQ(VerifyDllSignature(path.c_str()), 0) << "changed in place";
  SignGood(File("qvrun.dll"));
  EXPECT_EQ(VerifyDllSignature(path.c_str()), 1);
  std::vector<std::string> pins = pki.DefaultPins();
  // Swaps one pin for another and keeps four. The file itself is untouched, so only the changed
  // configuration can turn the result.
  std::ranges::replace(pins, pki.signer.Thumbprint(), pki.unpinnedSigner.Thumbprint());
  pki.WriteConfig(pins);
  EXPECT_EQ(VerifyDllSignature(path.c_str()), 0) << "its signer no longer pinned";
  EXPECT_EQ(recorder.Boxes().size(), 2u);
}

TEST_F(SignatureTest, FolderWithoutListedLibrariesPassesWithoutACheck) {
  WriteUnsigned(File("other.dll"));
  // Has a listed name as its beginning only; the whole name must match.
  WriteUnsigned(File("qvrun.dll.bak"));
  EXPECT_EQ(VerifyRuntimeDlls(Folder().c_str()), 1);
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST_F(SignatureTest, FolderOfSignedLibrariesPasses) {
  for (const WCHAR* name : RuntimeDllList) SignGood(File(qv::text::ToUtf8(name)));
  EXPECT_EQ(VerifyRuntimeDlls(Folder().c_str()), 1);
  EXPECT_TRUE(recorder.Boxes().empty());
}

TEST_F(SignatureTest, SecondListedLibraryFailingStopsTheWalk) {
  SignGood(File("qvrun.dll"));
  WriteUnsigned(File("qvbase.dll"));
  WriteUnsigned(File("qvgrid.dll"));
  WriteUnsigned(File("qvtexts.dll"));
  EXPECT_EQ(VerifyRuntimeDlls(Folder().c_str()), 0);
  ASSERT_EQ(recorder.Boxes().size(), 1u);  // qvgrid.dll and later were not examined
  EXPECT_NE(recorder.Boxes()[0].text.find(Folder() + u"qvbase.dll."), std::u16string::npos);
}

TEST_F(SignatureTest, ListedNamesAreFoundInAnyCase) {
  WriteUnsigned(File("QVBASE.DLL"));
  EXPECT_EQ(VerifyRuntimeDlls(Folder().c_str()), 0);
  EXPECT_EQ(recorder.Boxes().size(), 1u);
}

struct MessageCase {
  const char* language;
  LANGID uiLanguage;
  const char16_t* caption;
  const char16_t* text;
};

// Only the low ten bits of uiLanguage choose the text: 0x0C0A gives 0x0A, Spanish, and both 0x0804
// and 0x0404 give 0x04, Chinese. 0x0047 keeps 0x47, while a mask of six bits would turn it into
// 0x07, German.
const MessageCase kMessages[] = {
    {"English", 0x0409, u"Error",
     u"DLL signature verification failed. File path and name: %s. This DLL may pose a security risk. To protect the "
     u"application, any functionality related to this DLL has been disabled."},
    {"Chinese", 0x0804, u"错误",
     u"DLL签名验证失败。文件路径和名称：%s。 此DLL可能存在安全风险。为保护应用程序，已禁用与此DLL相关的所有功能。"},
    {"Danish", 0x0406, u"Fejl",
     u"Verifikation af DLL-signatur mislykkedes. Filsti og -navn: %s.Denne DLL kan udgøre en sikkerhedsrisiko.For at "
     u"beskytte applikationen er alle funktioner relateret til denne DLL blevet deaktiveret."},
    {"German", 0x0407, u"Fehler",
     u"Die DLL-Signaturprüfung ist fehlgeschlagen. Dateipfad und -name: %s.Diese DLL stellt möglicherweise ein "
     u"Sicherheitsrisiko dar.Zum Schutz der Anwendung wurden alle Funktionen, die mit dieser DLL zusammenhängen, "
     u"deaktiviert."},
    {"Spanish", 0x0C0A, u"Error",
     u"Falló la verificación de la firma de la DLL. Ruta y nombre del archivo: %s.Esta DLL podría representar un "
     u"riesgo de seguridad.Para proteger la aplicación, se ha deshabilitado cualquier funcionalidad relacionada con "
     u"esta DLL."},
    {"French", 0x040C, u"Erreur",
     u"La vérification de la signature de la DLL a échoué. Chemin et nom du fichier : %s.Cette DLL peut présenter un "
     u"risque pour la sécurité.Afin de protéger l’application, toutes les fonctionnalités liées à cette DLL ont été "
     u"désactivées."},
    {"Italian", 0x0410, u"Errore",
     u"Verifica della firma della DLL non riuscita. Percorso e nome del file: %s.Questa DLL potrebbe rappresentare un "
     u"rischio per la sicurezza.Per proteggere l'applicazione, tutte le funzionalità correlate a questa DLL sono state "
     u"disabilitate."},
    {"Dutch", 0x0413, u"Fout",
     u"DLL-handtekeningverificatie mislukt. Bestandspad en -naam: %s.Deze DLL kan een beveiligingsrisico vormen.Om de "
     u"toepassing te beschermen, is alle functionaliteit die met deze DLL samenhangt, uitgeschakeld."},
    {"Norwegian", 0x0414, u"Feil",
     u"Verifisering av DLL-signatur mislyktes. Filsti og navn: %s.Denne DLL - filen kan utgjøre en "
     u"sikkerhetsrisiko.All funksjonalitet relatert til denne DLL - filen er deaktivert for å beskytte programmet."},
    {"Swedish", 0x041D, u"Fel",
     u"Verifiering av DLL-signatur misslyckades. Filsökväg och namn: %s.Denna DLL kan utgöra en säkerhetsrisk.För att "
     u"skydda programmet har alla funktioner relaterade till denna DLL inaktiverats."},
    {"Japanese", 0x0411, u"Error",
     u"DLL signature verification failed. File path and name: %s.This DLL may pose a security risk. To protect the "
     u"application, any functionality related to this DLL has been disabled."},
    {"English, other sublanguage", 0x0809, u"Error",
     u"DLL signature verification failed. File path and name: %s. This DLL may pose a security risk. To protect the "
     u"application, any functionality related to this DLL has been disabled."},
    {"Russian", 0x0419, u"Error",
     u"DLL signature verification failed. File path and name: %s. This DLL may pose a security risk. To protect the "
     u"application, any functionality related to this DLL has been disabled."},
    {"Traditional Chinese", 0x0404, u"错误",
     u"DLL签名验证失败。文件路径和名称：%s。 此DLL可能存在安全风险。为保护应用程序，已禁用与此DLL相关的所有功能。"},
    {"primary 0x47 is not German", 0x0047, u"Error",
     u"DLL signature verification failed. File path and name: %s. This DLL may pose a security risk. To protect the "
     u"application, any functionality related to this DLL has been disabled."},
};

std::u16string WithPath(std::u16string text, const std::u16string& path) {
  // Replaces the two characters of %s; a text without it would make replace throw, as find returns
  // npos.
  return text.replace(text.find(u"%s"), 2, path);
}

TEST_F(SignatureTest, MessageIsInTheUsersUiLanguageSystemModalWithTheErrorIcon) {
  // No file is made here, so the check fails on opening and every language in the table reaches
  // the message.
  std::u16string path = Wide(File("qvgrid.dll"));
  for (const MessageCase& c : kMessages) {
    qv::settings::Override("UiLanguage", std::to_string(c.uiLanguage));
    qv::msgbox::Recorder boxes;
    ASSERT_EQ(VerifyDllSignature(path.c_str()), 0) << c.language;
    ASSERT_EQ(boxes.Boxes().size(), 1u) << c.language;
    const qv::msgbox::Box& box = boxes.Boxes()[0];
    EXPECT_EQ(box.caption, c.caption) << c.language;
    EXPECT_EQ(box.text, WithPath(c.text, path)) << c.language;
    EXPECT_EQ(box.owner, nullptr) << c.language;
    EXPECT_EQ(box.type, MB_SYSTEMMODAL | MB_ICONERROR) << c.language;
  }
}

TEST_F(SignatureTest, MessageIsEnglishWhenTheUiLanguageCannotBeAsked) {
  // German on purpose: an English box then shows that the setting was not used, which English as
  // the setting could not show.
  qv::settings::Override("UiLanguage", "0x0407");
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", true);
  std::u16string path = Wide(File("qvgrid.dll"));
  BOOL result = VerifyDllSignature(path.c_str());
  // Restored before the assertions, because a failing ASSERT_EQ returns at once and would leave
  // the export hidden for later tests.
  qv::modules::HideLayerExport("GetUserDefaultUILanguage", false);
  EXPECT_EQ(result, 0);
  ASSERT_EQ(recorder.Boxes().size(), 1u);
  EXPECT_EQ(recorder.Boxes()[0].caption, u"Error");
  EXPECT_EQ(recorder.Boxes()[0].text, WithPath(kMessages[0].text, path));
}

}  // namespace
