// The user editor without user interface as the painter's property grid drives it, and the
// painter's user list and user deletion, against a database of the client.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "editor_interface.h"
#include "win32/msgbox.h"

namespace {

// Stands in for the painter's property grid: it keeps the items the editor hands over and gives
// each reference back in Clear, without adding one of its own.
struct Grid : IQvPropertyTarget {
  void AddItem(IQvPropertyItem* item) override { items.push_back(item); }
  ~Grid() { Clear(); }
  void Clear() {
    for (IQvPropertyItem* item : items) item->Release();
    // Emptying the list makes a second Clear harmless: TearDown clears it and the destructor does
    // so again, yet each item is released once.
    items.clear();
  }
  IQvPropertyItem* Item(const char16_t* name) {
    for (IQvPropertyItem* item : items)
      if (std::u16string(item->Name()) == name) return item;
    // Apply uses the result without a check, so Properties must have filled the grid first.
    return nullptr;
  }
  std::vector<IQvPropertyItem*> items;
};

// The environment's record of an existing user: the user text at byte 16.
struct ObjectRecord {
  BYTE reserved[kObjectTextOffset];
  WCHAR* text;
};

// Gives "(none)" both for an absent item and for an item without a value, so a user without a
// level can be compared as text.
std::u16string Value(IQvPropertyItem* item) { return item && item->GetValue() ? item->GetValue() : u"(none)"; }

// Fixture with a Connect user, anne, and a DBA, boss, besides tester and public. A test makes an
// editor with NewEditor, fills the grid with Properties, enters values with Apply and then reads
// the level back from sysusers.
class UserEditor : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    Open();
    Exec("grant connect to anne");
    Exec("grant dba to boss");
  }
  void TearDown() override {
    // The items go first, then the editor, and the database last, so nothing of the editor is left
    // when the base fixture takes the connection down.
    grid_.Clear();
    if (editor_) editor_->Release();
    CatalogTest::TearDown();
  }
  IQV_DBNoUIObjectEditor* NewEditor() {
    request_->SecondArgument = kObjectKindUser;
    Rout(298);
    editor_ = Result<IQV_DBNoUIObjectEditor>();
    // An editor arrives with a count of 0, so this makes the fixture its one holder and the
    // Release in TearDown frees it. Call NewEditor once in a test: a second call would overwrite
    // the pointer still to be released.
    if (editor_) editor_->AddRef();
    return editor_;
  }
  // The editor's property items for a new user, or for the listed user `name`.
  void Properties(const char16_t* name = nullptr) {
    grid_.Clear();
    if (name) {
      // The buffer is zero-filled first, so the copied name is terminated. It and the record are
      // members because the editor is given pointers to them, which then stay valid after this
      // call.
      userText_.assign(kUserTextChars, 0);
      std::copy(name, name + qv::text::Length(name), userText_.begin());
      record_.text = userText_.data();
    }
    // A null name means a new user: the flag is false and there is no record. Otherwise the flag
    // is true and the record points to the name.
    ASSERT_EQ(editor_->GetPropertyList(name != nullptr, name ? &record_ : nullptr, &grid_), S_OK);
    ASSERT_EQ(grid_.items.size(), 2u);
  }
  HRESULT Apply(const char16_t* user, const char16_t* level, WCHAR** text = nullptr) {
    // A null user leaves the name as it is, which is how existing users are changed.
    if (user) grid_.Item(u"User")->SetValue(user);
    // Selects a level by giving the item its own choices back with another current one; an empty
    // level stands for nothing selected.
    grid_.Item(u"AutLevel")->SetChoices(grid_.Item(u"AutLevel")->Choices(), level);
    // A value that is neither null nor a real address, so a result the editor did not write can be
    // told from one it did.
    void* out = reinterpret_cast<void*>(1);
    HRESULT result = editor_->Apply(&out);
    if (text) *text = static_cast<WCHAR*>(out);
    return result;
  }
  std::string UserType(const char* name) {
    auto rows = Rows(std::string("select usertype from sysusers where username = '") + name + "'");
    return rows.empty() ? "none" : rows[0][0];
  }

  IQV_DBNoUIObjectEditor* editor_ = nullptr;
  Grid grid_;
  ObjectRecord record_{};
  std::u16string userText_;
};

TEST_F(UserEditor, MadeOnlyForUsersWithCountedReferences) {
  request_->SecondArgument = 12;
  Rout(298);
  EXPECT_EQ(request_->ResultValue, 0);
  // Taken after the refused request and before the editor is made; equality at the end shows that
  // the last Release freed all the editor held.
  long before = qv::host::LiveAllocations();
  // The upper half holds 7, which would make this another kind if all 64 bits were compared.
  request_->SecondArgument = (INT64(7) << 32) | kObjectKindUser;  // only the low 32 bits count
  Rout(298);
  auto* editor = Result<IQV_DBNoUIObjectEditor>();
  ASSERT_NE(editor, nullptr);
  // One reference here and one from each successful QueryInterface below make three, so the
  // releases return 2, 1 and 0.
  EXPECT_EQ(editor->AddRef(), 1u);  // the count starts at 0
  void* same = nullptr;
  EXPECT_EQ(editor->QueryInterface(kIidUnknown, &same), S_OK);
  EXPECT_EQ(same, editor);
  EXPECT_EQ(editor->QueryInterface(kIidDbNoUIObjectEditor, &same), S_OK);
  IID other = kIidDbNoUIObjectEditor;
  // Changes a single bit in the last byte, so an id that is nearly right must be refused too, and
  // the caller's pointer left alone.
  other.Data4[7] ^= 1;
  void* untouched = reinterpret_cast<void*>(5);
  EXPECT_EQ(editor->QueryInterface(other, &untouched), E_NOINTERFACE);
  EXPECT_EQ(untouched, reinterpret_cast<void*>(5));
  LONG modified = 7;
  EXPECT_EQ(editor->IsModified(nullptr), E_INVALIDARG);
  EXPECT_EQ(editor->IsModified(&modified), S_OK);
  EXPECT_EQ(modified, 0);
  editor->SetModified();
  editor->IsModified(&modified);
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(editor->Release(), 2u);
  EXPECT_EQ(editor->Release(), 1u);
  EXPECT_EQ(editor->Release(), 0u);
  EXPECT_EQ(qv::host::LiveAllocations(), before);
}

TEST_F(UserEditor, TitleKeepsItsPercentSAndEndsWithTheUser) {
  NewEditor();
  EXPECT_EQ(editor_->GetTitle(nullptr), E_INVALIDARG);
  QvStringHandle title = nullptr;
  EXPECT_EQ(editor_->GetTitle(&title), S_OK);
  // No user has been given yet, so the title ends after the dash. The "%s" is part of the text and
  // is not filled in.
  EXPECT_EQ(std::u16string(StringHandleText(title)), u"User (%s) - ");
  // The handle belongs to the caller, who must free it after each GetTitle.
  FreeStringHandle(title);
  Properties(u"anne");
  editor_->GetTitle(&title);
  EXPECT_EQ(std::u16string(StringHandleText(title)), u"User (%s) - anne");
  FreeStringHandle(title);
}

TEST_F(UserEditor, PropertiesOfANewAndOfAnExistingUser) {
  NewEditor();
  EXPECT_EQ(editor_->GetPropertyList(FALSE, nullptr, nullptr), E_INVALIDARG);
  // Set on purpose, so that the 0 read afterwards proves that GetPropertyList resets the mark.
  editor_->SetModified();
  Properties();
  LONG modified = 1;
  editor_->IsModified(&modified);
  EXPECT_EQ(modified, 0);
  IQvPropertyItem* user = grid_.Item(u"User");
  IQvPropertyItem* level = grid_.Item(u"AutLevel");
  ASSERT_TRUE(user && level);
  EXPECT_EQ(user->Kind(), 1);
  EXPECT_EQ(std::u16string(user->Descriptor()),
            u"DataType=String\tGroup=Properties\tOrder=0\tStyle=EditText\tLabel=User:");
  EXPECT_EQ(user->GetValue(), nullptr);
  EXPECT_EQ(level->Kind(), 3);
  EXPECT_EQ(std::u16string(level->Descriptor()),
            u"DataType=String\tGroup=Properties\tOrder=0\tStyle=SingleChoice\tLabel=Authority Level:");
  EXPECT_EQ(std::u16string(level->Choices()), u"Connect|Resource|DBA");
  EXPECT_EQ(level->GetValue(), nullptr);
  struct Case {
    const char16_t* name;
    // nobody has no row in sysusers: the name is still shown, but the level has no value. The
    // other two show the level they were granted in SetUp.
    const char16_t* level;
  } cases[] = {{u"boss", u"DBA"}, {u"anne", u"Connect"}, {u"nobody", u"(none)"}};
  for (const Case& c : cases) {
    Properties(c.name);
    EXPECT_EQ(std::u16string(grid_.Item(u"User")->Descriptor()),
              u"DataType=String\tGroup=Properties\tOrder=0\tStyle=EditText\tReadOnly=true\tLabel=User:");
    EXPECT_EQ(Value(grid_.Item(u"User")), c.name);
    EXPECT_EQ(Value(grid_.Item(u"AutLevel")), c.level) << qv::text::ToUtf8(c.name);
  }
}

TEST_F(UserEditor, ANewUserIsGrantedConnectThenItsLevel) {
  NewEditor();
  Properties();
  WCHAR* text = nullptr;
  EXPECT_EQ(Apply(u"carl", u"Resource", &text), S_OK) << Message();
  EXPECT_EQ(UserType("carl"), "R");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), u"carl");
  // One buffer carries both texts: the name at its start and database@server at a fixed offset,
  // each with its own terminating zero.
  EXPECT_EQ(std::u16string(text + kUserQualifierAt), u"shop@ol_test");
  Properties();
  EXPECT_EQ(Apply(u"dora", u"Connect"), S_OK);
  EXPECT_EQ(UserType("dora"), "C");
  Properties();
  EXPECT_EQ(Apply(u"eric", u"DBA"), S_OK);
  EXPECT_EQ(UserType("eric"), "D");
}

// Covers both directions: boss goes down from DBA, anne goes up to Resource and then to DBA.
// Properties is called before each change, so the editor starts from the user's present level.
TEST_F(UserEditor, ExistingUsersChangeLevel) {
  NewEditor();
  Properties(u"boss");
  EXPECT_EQ(Apply(nullptr, u"Connect"), S_OK) << Message();
  EXPECT_EQ(UserType("boss"), "C");  // DBA revoked only
  Properties(u"anne");
  EXPECT_EQ(Apply(nullptr, u"Resource"), S_OK);
  EXPECT_EQ(UserType("anne"), "R");
  Properties(u"anne");
  EXPECT_EQ(Apply(nullptr, u"DBA"), S_OK);
  EXPECT_EQ(UserType("anne"), "D");
}

TEST_F(UserEditor, MissingOrRefusedNamesAndLevelsSendNothing) {
  NewEditor();
  struct Case {
    // An empty text means that the wording is not compared, only the icon, caption and number of
    // boxes.
    const char16_t *user, *level, *text;
    UINT type;
  } cases[] = {
      {u"", u"Connect", u"A name for the user is required.", MB_ICONWARNING},
      {u"fred", u"", u"A Resource level must be selected.", MB_ICONWARNING},
      {u"anne", u"DBA", u"User already exists!", MB_ICONERROR},
      {u"x; drop", u"Connect", u"", MB_ICONERROR},
      {u"o'neil", u"Connect", u"", MB_ICONERROR},
  };
  for (const Case& c : cases) {
    Properties();
    // A recorder for each case, so exactly one box is expected each time and none is carried over
    // from the case before.
    qv::msgbox::Recorder boxes;
    EXPECT_EQ(Apply(c.user, c.level), E_FAIL) << qv::text::ToUtf8(c.user);
    ASSERT_EQ(boxes.Boxes().size(), 1u) << qv::text::ToUtf8(c.user);
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
    EXPECT_EQ(boxes.Boxes()[0].caption, u"User");
    EXPECT_EQ(boxes.Boxes()[0].type, c.type);
    if (*c.text) {
      EXPECT_EQ(boxes.Boxes()[0].text, c.text);
    }
    // Refusals are told by the box and by E_FAIL only; the request keeps a clean return code and
    // an empty message.
    EXPECT_EQ(request_->ReturnCode, 0);
    EXPECT_EQ(request_->MessageText[0], 0);
  }
  EXPECT_EQ(UserType("anne"), "C");
  EXPECT_EQ(Count("select username from sysusers"), 4u);  // tester, public, anne, boss
}

// A fullwidth comma and an ideographic space become ", " in the ANSI code page: the name is
// refused as the server would read it, and PUBLIC keeps its level.
TEST_F(UserEditor, ANameIsCheckedAsTheServerReadsIt) {
  NewEditor();
  Properties();
  qv::msgbox::Recorder boxes;
  // Read as "bob, public" this would be two grantees in one GRANT, and PUBLIC would be raised to
  // Resource.
  EXPECT_EQ(Apply(u"bob\uFF0C\u3000public", u"Resource"), E_FAIL);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].type, UINT(MB_ICONERROR));
  EXPECT_EQ(UserType("public"), "C");
  EXPECT_EQ(Count("select username from sysusers"), 4u);
}

TEST_F(UserEditor, TheListOfUsersOfThisDatabase) {
  // Without a qualifier there is no list, yet this is not an error: the return code stays 0.
  request_->SecondArgument = 0;
  Rout(300);
  EXPECT_EQ(request_->ResultValue, 0);
  EXPECT_EQ(request_->ReturnCode, 0);
  // The first is longer than the open database's name and the last is only its beginning, so a
  // comparison by prefix would wrongly accept one of them.
  for (const char16_t* other : {u"shop2@ol_test", u"stock@ol_test", u"sho"}) {
    std::u16string qualifier = other;
    SetSecond(qualifier.c_str());
    Rout(300);
    EXPECT_EQ(request_->ResultValue, 0);
    EXPECT_EQ(request_->ReturnCode, 999);
    EXPECT_EQ(Message(), "Only one database can be open at a time.");
  }
  std::u16string qualifier = u"shop@ol_test";
  SetSecond(qualifier.c_str());
  Rout(300);
  ASSERT_EQ(request_->ReturnCode, 0) << Message();
  std::vector<std::u16string> names;
  for (UserObjectItem* item : Records<UserObjectItem>()) {
    EXPECT_EQ(item->Kind, 12);
    WCHAR *text = item->Text, *same = item->SameText;  // packed: read by value
    EXPECT_EQ(text, same);
    EXPECT_EQ(std::u16string(item->Text + kUserQualifierAt), u"shop@ol_test");
    names.push_back(item->Text);
    // The caller owns each record and its text. Text and SameText are one pointer, so it is freed
    // once, and before the record that holds it.
    HostFree(item->Text);
    HostFree(item);
  }
  // The order of the records is not part of the check, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"anne", u"boss", u"public", u"tester"}));
}

TEST_F(UserEditor, DeletingAUserAsksFirst) {
  // Without a name the request fails at once with -1, the same code as for a deletion that is
  // declined.
  request_->SecondArgument = 0;
  Rout(301);
  EXPECT_EQ(request_->ReturnCode, -1);
  std::u16string name = u"boss";
  SetSecond(name.c_str());
  {
    // The block ends this recorder before the next one is made, so the two runs do not share
    // answers or boxes.
    qv::msgbox::Recorder boxes;  // the default button: No
    Rout(301);
    EXPECT_EQ(request_->ReturnCode, -1);
    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, u"About to delete user boss.  Are you sure?");
    EXPECT_EQ(boxes.Boxes()[0].caption, u"boss");
    EXPECT_EQ(boxes.Boxes()[0].type, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
    EXPECT_EQ(boxes.Boxes()[0].owner, nullptr);
  }
  EXPECT_EQ(UserType("boss"), "D");
  // The second argument still points to the name, so the same request is repeated and only the
  // answer differs.
  qv::msgbox::Recorder yes({IDYES});
  Rout(301);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(UserType("boss"), "none");
}

// The editor's texts come from qvtexts when it can be had, else from the library's own table.
// A process loads qvtexts once: each of these tests runs in a fresh run of this program given
// only that test, whatever ran before it here.
bool TextsLoaded() { return GetModuleHandleW(u"qvtexts.dll") != nullptr; }

// Set in the child's environment only; it tells the child to run the body instead of starting yet
// another process.
constexpr char kFreshProcess[] = "QV_USER_EDITOR_FRESH_PROCESS";

// Runs `body` in a run of this program given only the current test (its SetUp made again there),
// where nothing loaded qvtexts before; the child's output comes before the answer here.
void InFreshProcess(const std::function<void()>& body) {
  // This is the child's side. The check that follows stops the test if SetUp itself has already
  // loaded the texts.
  if (std::getenv(kFreshProcess)) {
    ASSERT_FALSE(TextsLoaded());
    body();
    return;
  }
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // For the first of the tests below this gives
  // --gtest_filter=UserEditor.TextsOfTheResourceLibrary, so the child runs that one test.
  std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
  std::string marker = std::string(kFreshProcess) + "=1";
  // Both arrays hold pointers into the strings above, which must live until the spawn, and both
  // must end with a null pointer.
  std::vector<char*> argv{self.data(), filter.data(), nullptr}, env;
  for (char** variable = environ; *variable; ++variable) env.push_back(*variable);
  env.push_back(marker.data());
  env.push_back(nullptr);
  // Output still buffered here would otherwise appear after what the child writes to the same
  // stdout.
  std::fflush(stdout);
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data()), 0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Failed checks in the child reach this process only through its exit status, which is not 0
  // when a test fails; a crash fails WIFEXITED.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the test failed in its own process (above)";
}

TEST_F(UserEditor, TextsOfTheResourceLibrary) {
  InFreshProcess([&] {
    std::string table = root_ + "/texts.txt";
    // The stream is a temporary and closes at the end of this statement, so the table is complete
    // on disk before the setting names it.
    std::ofstream(table) << "IDS_PROPERTIES = Eigenschaften\nIDS_USER = Benutzer\nIDS_CONNECT_LEVEL = Verbinden\n";
    // Has to come before the editor asks for its first text, since the library is loaded once in a
    // process.
    qv::settings::Override("QvtextsTable", table);
    NewEditor();
    Properties();
    EXPECT_EQ(std::u16string(grid_.Item(u"User")->Descriptor()),
              u"DataType=String\tGroup=Eigenschaften\tOrder=0\tStyle=EditText\tLabel=Benutzer:");
    EXPECT_EQ(std::u16string(grid_.Item(u"AutLevel")->Choices()), u"Verbinden|Resource|DBA");  // the others are missing
    // The level is matched by its translated text: "Verbinden" is the first choice and still leads
    // to Connect in the catalog.
    EXPECT_EQ(Apply(u"gina", u"Verbinden"), S_OK);
    EXPECT_EQ(UserType("gina"), "C");
  });
}

TEST_F(UserEditor, TextsOfTheLibraryWhenTheResourceLibraryIsRefused) {
  InFreshProcess([&] {
    HMODULE runtime = LoadLibraryW(u"qvrun.dll");
    ASSERT_NE(runtime, nullptr);
    // Set before the editor is made, so the check is already on when the texts are first wanted.
    qv::settings::Override("QvrunSignatureVerification", "1");  // the unsigned qvtexts is refused
    NewEditor();
    Properties();
    EXPECT_FALSE(TextsLoaded());
    EXPECT_EQ(std::u16string(grid_.Item(u"AutLevel")->Choices()), u"Connect|Resource|DBA");
    qv::msgbox::Recorder boxes;
    EXPECT_EQ(Apply(u"", u"Connect"), E_FAIL);
    ASSERT_FALSE(boxes.Boxes().empty());  // the signature check's box comes first
    // Only the last box is compared, as the number of boxes before it is not fixed here.
    EXPECT_EQ(boxes.Boxes().back().text, u"A name for the user is required.");
    // The editor goes on working after the refusal: with the built-in texts a user is created and
    // given a level.
    EXPECT_EQ(Apply(u"hugo", u"Resource"), S_OK);
    EXPECT_EQ(UserType("hugo"), "R");
    FreeLibrary(runtime);
  });
}

}  // namespace
