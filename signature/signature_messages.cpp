/*
 * Holds the caption and text of the failure message in several languages and picks one by primary
 * language. A lookup walks the constant table and returns the first entry whose language matches,
 * or the English message kept outside the table. All of it is static constant data, so the
 * references handed out stay valid for the whole run and no caller frees them.
 */
#include "signature_messages.h"

#include "win32/locale.h"

namespace {

struct Entry {
  WORD primaryLanguage;
  SignatureMessage message;
};

// Kept out of kMessages since it is the result when nothing there matches; LANG_ENGLISH therefore
// needs no entry, as it falls through to this one.
constexpr SignatureMessage kEnglish = {
    u"Error",
    u"DLL signature verification failed. File path and name: %s. This DLL may pose a security risk. "
    u"To protect the application, any functionality related to this DLL has been disabled."};

// Each text must keep exactly one %s, because ShowFailure uses it as a format string with the path
// as its single argument. A second one would read an argument that was not passed.
constexpr Entry kMessages[] = {
    {LANG_CHINESE,
     {u"错误",
      u"DLL签名验证失败。文件路径和名称：%s。 此DLL可能存在安全风险。为保护应用程序，已禁用与此DLL相关的所有功能。"}},
    {LANG_DANISH,
     {u"Fejl",
      u"Verifikation af DLL-signatur mislykkedes. Filsti og -navn: %s.Denne DLL kan udgøre en "
      u"sikkerhedsrisiko.For at beskytte applikationen er alle funktioner relateret til denne DLL "
      u"blevet deaktiveret."}},
    {LANG_GERMAN,
     {u"Fehler",
      u"Die DLL-Signaturprüfung ist fehlgeschlagen. Dateipfad und -name: %s.Diese DLL stellt "
      u"möglicherweise ein Sicherheitsrisiko dar.Zum Schutz der Anwendung wurden alle Funktionen, "
      u"die mit dieser DLL zusammenhängen, deaktiviert."}},
    {LANG_SPANISH,
     {u"Error",
      u"Falló la verificación de la firma de la DLL. Ruta y nombre del archivo: %s.Esta DLL "
      u"podría representar un riesgo de seguridad.Para proteger la aplicación, se ha deshabilitado "
      u"cualquier funcionalidad relacionada con esta DLL."}},
    {LANG_FRENCH,
     {u"Erreur",
      u"La vérification de la signature de la DLL a échoué. Chemin et nom du fichier : %s.Cette "
      u"DLL peut présenter un risque pour la sécurité.Afin de protéger l’application, toutes les "
      u"fonctionnalités liées à cette DLL ont été désactivées."}},
    {LANG_ITALIAN,
     {u"Errore",
      u"Verifica della firma della DLL non riuscita. Percorso e nome del file: %s.Questa DLL "
      u"potrebbe rappresentare un rischio per la sicurezza.Per proteggere l'applicazione, tutte le "
      u"funzionalità correlate a questa DLL sono state disabilitate."}},
    {LANG_DUTCH,
     {u"Fout",
      u"DLL-handtekeningverificatie mislukt. Bestandspad en -naam: %s.Deze DLL kan een "
      u"beveiligingsrisico vormen.Om de toepassing te beschermen, is alle functionaliteit die met "
      u"deze DLL samenhangt, uitgeschakeld."}},
    {LANG_NORWEGIAN,
     {u"Feil",
      u"Verifisering av DLL-signatur mislyktes. Filsti og navn: %s.Denne DLL - filen kan utgjøre "
      u"en sikkerhetsrisiko.All funksjonalitet relatert til denne DLL - filen er deaktivert for å "
      u"beskytte programmet."}},
    {LANG_SWEDISH,
     {u"Fel",
      u"Verifiering av DLL-signatur misslyckades. Filsökväg och namn: %s.Denna DLL kan utgöra en "
      u"säkerhetsrisk.För att skydda programmet har alla funktioner relaterade till denna DLL "
      u"inaktiverats."}},
    {LANG_JAPANESE,
     {u"Error",
      u"DLL signature verification failed. File path and name: %s.This DLL may pose a security "
      u"risk. To protect the application, any functionality related to this DLL has been "
      u"disabled."}},
};

}  // namespace

// Expects the primary part only, not a whole LANGID: 0x0407 equals no entry and would give
// English, while its low ten bits, 0x07, find the German one.
const SignatureMessage& SignatureMessageFor(WORD primaryLanguage) {
  for (const Entry& entry : kMessages)
    if (entry.primaryLanguage == primaryLanguage) return entry.message;
  return kEnglish;
}
