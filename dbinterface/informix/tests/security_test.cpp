// Users and table privileges called directly on a dialog of list boxes and three-state boxes:
// the statements sent, compared exactly and read back from the catalog.
#include <dlfcn.h>

#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "security.h"
#include "win32/msgbox.h"

namespace {

// The list is built on the first call, so a statement recorded before any test has run still finds
// it ready. It is shared by the whole process, not held by a test.
std::vector<std::string>& Sent() {
  static std::vector<std::string> sent;
  return sent;
}

}  // namespace

// The security statements are recorded on their way to the client.
extern "C" int EsqlPrepare(int kind, const char* name, const char* text, int a, int b, int c, int d, int e) {
  using Prepare = int (*)(int, const char*, const char*, int, int, int, int, int);
  // RTLD_NEXT looks up the definition that follows this one in the search order. Calling
  // EsqlPrepare by name here would call this function again without end. The static keeps the
  // address, so the lookup is made once.
  static auto next = reinterpret_cast<Prepare>(dlsym(RTLD_NEXT, "EsqlPrepare"));
  // The name may be null, so it is tested before the string is built from it. Recording comes
  // before the call, so a statement the server refuses is in the list too.
  if (name && std::string(name) == "exstmtid") Sent().push_back(text);
  return next(kind, name, text, a, b, c, d, e);
}

namespace {

using Strings = std::vector<std::string>;
using Found = std::vector<std::vector<std::string>>;

// The seven boxes must keep consecutive ids, because the loops run from kAll to kUpdate and a
// state string is indexed by id minus kAll. The positions stand for all, alter, delete, index,
// insert, select and update.
constexpr int kUsers = 1002, kColumns = 1016, kAll = 1008, kUpdate = 1014;

// FALSE leaves each message to the default dialog handling, so no state changes in answer to a
// notification.
INT_PTR CALLBACK Passive(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A database of owner1 with the table orders, users user1 and user2, and a dialog with the
// controls the operations use.
class Security : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    qv::settings::Override("InformixDefaultUser", "owner1");
    // The list outlives each test, so statements left by an earlier one would spoil the first
    // comparison.
    Sent().clear();
  }
  // DialogWindow is still null when a test made no dialog or its creation failed.
  void TearDown() override {
    if (dialog_.DialogWindow) DestroyWindow(dialog_.DialogWindow);
    CatalogTest::TearDown();
  }
  // Tests compare TakeSent() right after this without emptying it first. That works only while the
  // statements of Exec are prepared under a name other than exstmtid.
  void OpenShop(const char* options = "") {
    Open(options);
    Exec("create table orders (qty integer, price money(8,2), note char(10))");
    Exec("grant connect to 'user1'");
    Exec("grant connect to 'user2'");
    MakeDialog();
  }
  void MakeDialog() {
    // LBS_SORT makes the lists alphabetical, so the columns read price, qty although qty is added
    // first. LBS_MULTIPLESEL is needed for LB_SETSEL in Select. BS_3STATE, unlike its automatic
    // form, leaves a box's state to the code.
    const DWORD box = WS_VISIBLE | BS_3STATE, list = WS_VISIBLE | LBS_SORT | LBS_NOTIFY | LBS_MULTIPLESEL;
    qv::dialogs::Template t(WS_POPUP | WS_CAPTION, 0, 0, 308, 166, u"Table Security", 8, u"Tahoma");
    // The boxes stand 15 units apart: 1008 at 18, 1014 at 18 + 6 * 15 = 108.
    for (WORD id = kAll; id <= kUpdate; ++id) t.Item(u"Button", u"", id, box, 14, short(18 + (id - kAll) * 15), 42, 12);
    // The column list and the Done button start disabled, so a test that finds either enabled
    // knows the code under test did it.
    t.Item(u"ListBox", u"", kUsers, list, 68, 20, 70, 111)
        .Item(u"ListBox", u"", kColumns, list | WS_DISABLED, 228, 20, 70, 111)
        .Item(u"Button", u"Done", IDOK, WS_VISIBLE | BS_DEFPUSHBUTTON | WS_DISABLED, 80, 140, 50, 14)
        .Item(u"Button", u"&New...", 1001, WS_VISIBLE | BS_PUSHBUTTON, 170, 140, 50, 14);
    std::vector<BYTE> bytes = t.Bytes();
    // The dialog is modeless, so the call returns at once and the test can drive the controls with
    // messages and no message loop.
    HWND window = CreateDialogIndirectParamW(nullptr, bytes.data(), nullptr, Passive, 0);
    ASSERT_NE(window, nullptr);
    dialog_.DialogWindow = window;
    dialog_.Request = request_.get();
    // Owner points into owner_ and holds no copy. Whoever assigns owner_ anew must set the pointer
    // again.
    table_.Owner = owner_.data();
    lstrcpynW(table_.Name, u"orders", 129);
    dialog_.CurrentTable = &table_;
    for (const char16_t* column : {u"qty", u"price", u"note"}) List(kColumns, LB_ADDSTRING, 0, column);
  }
  // lParam is a pointer because most callers pass a text or a buffer. Messages that want a number
  // there get it cast to a pointer.
  LRESULT List(int id, UINT message, WPARAM wParam = 0, const void* lParam = nullptr) {
    return SendDlgItemMessageW(dialog_.DialogWindow, id, message, wParam, reinterpret_cast<LPARAM>(lParam));
  }
  void Select(int id, const char16_t* item) {
    // A start index of -1 searches the whole list from the top.
    LRESULT at = List(id, LB_FINDSTRINGEXACT, WPARAM(-1), item);
    ASSERT_NE(at, LB_ERR);
    // For LB_SETSEL the index travels in lParam and wParam says select or clear, hence the cast.
    // Other selected items stay selected, so repeated calls add up.
    List(id, LB_SETSEL, TRUE, reinterpret_cast<const void*>(at));
  }
  std::vector<std::u16string> Items(int id, bool selectedOnly) {
    std::vector<std::u16string> items;
    for (LRESULT i = 0; i < List(id, LB_GETCOUNT); ++i) {
      // LB_GETSEL gives a positive value for a selected item, 0 for an unselected one and LB_ERR,
      // which is -1, on failure. The last two are both skipped.
      if (selectedOnly && List(id, LB_GETSEL, WPARAM(i)) <= 0) continue;
      // LB_GETTEXT is told no buffer size, so an item may have at most 129 characters and its
      // terminator.
      WCHAR text[130] = {};
      List(id, LB_GETTEXT, WPARAM(i), text);
      items.push_back(text);
    }
    return items;
  }
  // The states of boxes 1008 to 1014 as letters: Y checked, - clear, ? indeterminate.
  std::string Boxes() {
    std::string states;
    // The button states are 0 clear, 1 checked and 2 indeterminate, which index the three letters
    // directly. Alter and select alone give "-Y---Y-".
    for (int id = kAll; id <= kUpdate; ++id) states += "-Y?"[IsDlgButtonChecked(dialog_.DialogWindow, id)];
    return states;
  }
  // The string needs seven characters, and a letter other than Y or ? clears its box. Setting a
  // state this way is not a click, so tests raise SelectionDirty themselves.
  void SetBoxes(const std::string& states) {
    for (int id = kAll; id <= kUpdate; ++id) {
      char s = states[size_t(id - kAll)];
      CheckDlgButton(dialog_.DialogWindow, id, s == 'Y' ? BST_CHECKED : s == '?' ? BST_INDETERMINATE : BST_UNCHECKED);
    }
  }
  // Users in the list, `selected` of them selected; privileges read for the first.
  void ReadFor(std::initializer_list<const char16_t*> selected) {
    FillUserList(&dialog_, false);
    for (const char16_t* user : selected) Select(kUsers, user);
    // The first name is dereferenced, so the list of names must not be empty.
    ReadTablePrivileges(&dialog_, *selected.begin(), &table_);
  }
  // Taking also empties the list, so each comparison covers only the statements since the last
  // one.
  Strings TakeSent() {
    Strings sent = Sent();
    Sent().clear();
    return sent;
  }
  // Each row is a string of nine positions with a letter for a right held and a dash for one
  // missing: "s-*i-----" is select, rights on single columns and insert. The grantee goes into the
  // SQL as it stands, so a quote in it must already be doubled.
  Found Auth(const std::string& grantee) {
    return CatalogTest::Rows("select tabauth from systabauth where grantee = '" + grantee +
                             "' and tabid = (select tabid from systables where tabname = 'orders')");
  }
  // colauth has three positions and the pattern wants u in the middle one, the update right. The
  // sorting keeps the expected rows independent of the order of grants.
  Found UpdateColumns(const std::string& grantee) {
    return CatalogTest::Rows(
        "select c.colname from syscolauth a, syscolumns c where a.tabid = c.tabid and a.colno = c.colno"
        " and a.grantee = '" +
        grantee + "' and a.colauth matches '?u?' order by c.colname");
  }
  std::string UserType(const std::string& user) {
    Found rows = CatalogTest::Rows("select usertype from sysusers where username = '" + user + "'");
    // The real codes are single letters, so "none" cannot be mistaken for one.
    return rows.empty() ? "none" : rows[0][0];
  }

  DialogInstance dialog_{};
  TableRecord table_{};
  std::u16string owner_ = u"owner1";
  // Keeps the text, caption and type of the message boxes for the tests to compare. As a member it
  // starts empty in each test.
  qv::msgbox::Recorder boxes_;
};

// ---- user levels ------------------------------------------------------------------------------

TEST_F(Security, UsersAreMadeAtEachLevelAndReadBack) {
  OpenShop();
  struct Case {
    const char16_t* user;
    UINT level;
    Strings sent;
    std::string usertype;
    // Both markers use R for "held" and a blank for "not held". A DBA therefore shows R in the DBA
    // marker and a blank in the resource marker.
    WCHAR dba, resource;
  };
  // Connect is granted first and the higher level by a second statement. The two spaces before TO
  // are part of the text compared.
  const Case cases[] = {
      {u"ann", kConnectLevel, {"GRANT CONNECT  TO ann"}, "C", u' ', u' '},
      {u"bob", kResourceLevel, {"GRANT CONNECT  TO bob", "GRANT RESOURCE  TO bob"}, "R", u' ', u'R'},
      {u"cy", kDbaLevel, {"GRANT CONNECT  TO cy", "GRANT DBA  TO cy"}, "D", u'R', u' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qv::text::ToUtf8(c.user));
    // The user does not exist yet: the read returns false, and the check after the loop shows that
    // it opened no box.
    EXPECT_FALSE(ReadUserLevel(&dialog_, c.user, false));
    EXPECT_TRUE(MakeUser(&dialog_, c.user, c.level));
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(UserType(qv::text::ToUtf8(c.user)), c.usertype);
    EXPECT_TRUE(ReadUserLevel(&dialog_, c.user, true));
    EXPECT_EQ(std::u16string(dialog_.CurrentUser), c.user);
    EXPECT_EQ(dialog_.DbaMarker, c.dba);
    EXPECT_EQ(dialog_.ResourceMarker, c.resource);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Security, LevelChangesSendOnlyWhatTheMarkersCallFor) {
  OpenShop();
  struct Case {
    UINT from, to;
    Strings sent;
    std::string usertype;
  };
  // Going down revokes the higher level, and from DBA to resource it also grants the lower one. An
  // unchanged level sends nothing.
  const Case cases[] = {
      {kDbaLevel, kConnectLevel, {"REVOKE DBA  FROM user3"}, "C"},
      {kResourceLevel, kConnectLevel, {"REVOKE RESOURCE  FROM user3"}, "C"},
      {kConnectLevel, kConnectLevel, {}, "C"},
      {kDbaLevel, kResourceLevel, {"REVOKE DBA  FROM user3", "GRANT RESOURCE  TO user3"}, "R"},
      {kResourceLevel, kResourceLevel, {}, "R"},
      {kConnectLevel, kResourceLevel, {"GRANT RESOURCE  TO user3"}, "R"},
      {kConnectLevel, kDbaLevel, {"GRANT DBA  TO user3"}, "D"},
      {kDbaLevel, kDbaLevel, {}, "D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
    ASSERT_TRUE(MakeUser(&dialog_, u"user3", c.from));
    // This read fills CurrentUser and the markers that the change goes by. Without it they would
    // describe the user of the previous case.
    ASSERT_TRUE(ReadUserLevel(&dialog_, u"user3", true));
    TakeSent();
    EXPECT_TRUE(ChangeUserLevel(&dialog_, dialog_.CurrentUser, c.to));
    EXPECT_EQ(TakeSent(), c.sent);
    EXPECT_EQ(UserType("user3"), c.usertype);
    // Each case needs a user3 that does not exist yet, since MakeUser starts with the connect
    // grant.
    ASSERT_TRUE(DropUser(&dialog_, u"user3"));
    EXPECT_EQ(UserType("user3"), "none");
    TakeSent();
  }
}

TEST_F(Security, DroppingADbaRevokesDbaThenConnect) {
  OpenShop();
  ASSERT_TRUE(MakeUser(&dialog_, u"user3", kDbaLevel));
  TakeSent();
  EXPECT_TRUE(DropUser(&dialog_, u"user3"));
  EXPECT_EQ(TakeSent(), (Strings{"REVOKE DBA  FROM user3", "REVOKE CONNECT  FROM user3"}));
  EXPECT_EQ(UserType("user3"), "none");
  // Dropping a user who does not exist counts as success and sends nothing.
  EXPECT_TRUE(DropUser(&dialog_, u"nobody"));
  EXPECT_TRUE(TakeSent().empty());
}

TEST_F(Security, RefusedUserNamesSendNothingAndShowTheError) {
  OpenShop();
  // Outside ANSI mode names are sent without quotes, so a quote, a semicolon or an inner space
  // would alter the statement. The same o'neil is accepted in the ANSI test, where names are
  // quoted.
  for (const char16_t* name : {u"", u"  ", u"o'neil", u"a;b", u"x y"}) {
    SCOPED_TRACE(qv::text::ToUtf8(name));
    EXPECT_FALSE(GrantUserLevel(&dialog_, kConnectLevel, name));
    EXPECT_EQ(request_->ReturnCode, 999);
    EXPECT_NE(Message().find("user name"), std::string::npos) << Message();
  }
  EXPECT_TRUE(TakeSent().empty());
  // An assertion, because the checks below index up to the fifth box.
  ASSERT_EQ(boxes_.Boxes().size(), 5u);
  EXPECT_EQ(boxes_.Boxes()[0].caption, u"Table Security");
  EXPECT_EQ(boxes_.Boxes()[0].type, MB_ICONERROR);
  // The request keeps only the latest message, so only the last box can be compared with it.
  EXPECT_EQ(boxes_.Boxes()[4].text, request_->MessageText);
}

TEST_F(Security, AnsiNamesAreQuotedWithTheirQuotesDoubled) {
  OpenShop("with log mode ansi");
  EXPECT_TRUE(MakeUser(&dialog_, u"o'neil", kResourceLevel));
  EXPECT_EQ(TakeSent(), (Strings{"GRANT CONNECT  TO 'o''neil'", "GRANT RESOURCE  TO 'o''neil'"}));
  // The name goes straight into a quoted SQL literal, where the doubled quote stands for the
  // single one in o'neil.
  EXPECT_EQ(UserType("o''neil"), "R");
  EXPECT_TRUE(ReadUserLevel(&dialog_, u"o'neil", true));
  EXPECT_EQ(dialog_.ResourceMarker, u'R');
}

TEST_F(Security, LongNamesWorkWithoutDialogAndAreNotKeptCut) {
  OpenShop();
  DialogInstance editor{};
  editor.Request = request_.get();
  std::u16string name(20, u'u');
  EXPECT_TRUE(MakeUser(&editor, name.c_str(), kDbaLevel));
  EXPECT_EQ(UserType(std::string(20, 'u')), "D");
  EXPECT_TRUE(ReadUserLevel(&editor, name.c_str(), true));
  // The name of 20 characters is left out of CurrentUser and not stored shortened, since a cut
  // name could be that of another user. The marker is set all the same.
  EXPECT_EQ(editor.CurrentUser[0], 0);
  EXPECT_EQ(editor.DbaMarker, u'R');
  EXPECT_TRUE(DropUser(&editor, name.c_str()));
  EXPECT_EQ(UserType(std::string(20, 'u')), "none");
  // A failure without a dialog stays in the request.
  EXPECT_FALSE(GrantUserLevel(&editor, kConnectLevel, u"a;b"));
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Security, FailedStatementsAreMappedAndShown) {
  OpenShop();
  ExecuteSecurityStatement(&dialog_, u"GRANT SELECT ON nosuch TO user1");
  // Server errors are negative, unlike the 999 given for a name refused before sending.
  EXPECT_LT(request_->ReturnCode, 0);
  ASSERT_EQ(boxes_.Boxes().size(), 1u);
  EXPECT_EQ(boxes_.Boxes()[0].text, request_->MessageText);
  EXPECT_EQ(boxes_.Boxes()[0].caption, u"Table Security");
  EXPECT_EQ(boxes_.Boxes()[0].type, MB_ICONERROR);
  // The next statement runs under the same name.
  ExecuteSecurityStatement(&dialog_, u"GRANT SELECT ON orders TO user1");
  // Zero also shows that the negative code of the failed statement was reset.
  EXPECT_EQ(request_->ReturnCode, 0);
  EXPECT_EQ(Auth("user1"), (Found{{"s--------"}}));
}

// ---- the user list ----------------------------------------------------------------------------

TEST_F(Security, TheUserListShowsEveryUser) {
  OpenShop();
  FillUserList(&dialog_, false);
  EXPECT_EQ(Items(kUsers, false), (std::vector<std::u16string>{u"owner1", u"public", u"user1", u"user2"}));
  EXPECT_TRUE(Items(kUsers, true).empty());
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_.DialogWindow, IDOK)));
  // A disabled window cannot take the focus, so the button has to be enabled before the focus
  // moves to it.
  EXPECT_EQ(GetFocus(), GetDlgItem(dialog_.DialogWindow, IDOK));
}

// ---- table privileges read --------------------------------------------------------------------

TEST_F(Security, PrivilegesReadIntoTheBoxes) {
  OpenShop();
  struct Case {
    const char* grant;
    std::string boxes;
    bool columnsEnabled;
  };
  // A full grant checks only the first box, not the single rights. The column list follows the
  // update right: the third case also shows it being disabled again after the second enabled it.
  const Case cases[] = {
      {nullptr, "-------", false},
      {"grant select, update, insert, delete, index on orders to user1", "--YYYYY", true},
      {"grant alter, select on orders to user1", "-Y---Y-", false},
      {"grant all on orders to user1", "Y------", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.grant ? c.grant : "none");
    Exec("revoke all on orders from user1");
    if (c.grant) Exec(c.grant);
    // Starting from indeterminate proves that the read wrote every box, the clear ones included.
    SetBoxes("???????");
    ReadFor({u"user1"});
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(dialog_.HadPrivileges, c.grant ? 1 : 0);
    EXPECT_EQ(bool(IsWindowEnabled(GetDlgItem(dialog_.DialogWindow, kColumns))), c.columnsEnabled);
    // Update on the whole table selects no single columns.
    EXPECT_TRUE(Items(kColumns, true).empty());
    List(kUsers, LB_RESETCONTENT);
  }
  EXPECT_TRUE(boxes_.Boxes().empty());
}

TEST_F(Security, TheOwnerHasAllWithoutARead) {
  OpenShop();
  // Set to 1 beforehand, so the 0 found below must have been written by the read.
  dialog_.HadPrivileges = 1;
  ReadFor({u"owner1"});
  EXPECT_EQ(Boxes(), "Y------");
  EXPECT_EQ(dialog_.HadPrivileges, 0);
}

TEST_F(Security, ColumnRightsCheckUpdateAndSelectTheUsersOwnColumns) {
  OpenShop();
  Exec("grant select, update (qty, price) on orders to user1");
  // This grant is there to be ignored: note must not be selected when user1 is read.
  Exec("grant update (note) on orders to user2");
  ReadFor({u"user1"});
  EXPECT_EQ(Boxes(), "-----YY");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog_.DialogWindow, kColumns)));
  EXPECT_EQ(Items(kColumns, true), (std::vector<std::u16string>{u"price", u"qty"}));
}

TEST_F(Security, NothingIsReadUnlessOneUserIsSelected) {
  OpenShop();
  Exec("grant select on orders to user1");
  SetBoxes("???????");
  ReadFor({u"user1", u"user2"});
  EXPECT_EQ(Boxes(), "???????");
}

// ---- table privileges applied -----------------------------------------------------------------

TEST_F(Security, OneUsersChoicesReplaceWhatTheUserHad) {
  OpenShop();
  Exec("grant alter, insert on orders to user1");
  // The read sets HadPrivileges, and this leads to the REVOKE ALL expected below. A user without
  // rights gets the grant alone.
  ReadFor({u"user1"});
  SetBoxes("-----YY");
  Select(kColumns, u"qty");
  Select(kColumns, u"price");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  // The revoke has to come first, or it would take away what was just granted. Alter and insert
  // vanish because their boxes are clear. The columns follow the list order, not the order of
  // selection.
  EXPECT_EQ(TakeSent(), (Strings{"REVOKE ALL ON owner1.orders FROM user1",
                                 "GRANT SELECT, UPDATE ( price, qty )  ON owner1.orders TO user1"}));
  EXPECT_EQ(dialog_.ChangesApplied, 1);
  EXPECT_EQ(dialog_.SelectionDirty, 0);
  EXPECT_EQ(Auth("user1"), (Found{{"s-*------"}}));
  EXPECT_EQ(UpdateColumns("user1"), (Found{{"price"}, {"qty"}}));
  // Read back as it was chosen.
  List(kUsers, LB_RESETCONTENT);
  ReadFor({u"user1"});
  EXPECT_EQ(Boxes(), "-----YY");
  EXPECT_EQ(Items(kColumns, true), (std::vector<std::u16string>{u"price", u"qty"}));
}

TEST_F(Security, SeveralUsersLeaveIndeterminateBoxesAlone) {
  OpenShop();
  Exec("grant insert, delete on orders to user1");
  Exec("grant alter, update on orders to user2");
  FillUserList(&dialog_, false);
  Select(kUsers, u"user1");
  Select(kUsers, u"user2");
  // All and delete are clear, alter, index and insert indeterminate, select and update checked.
  SetBoxes("-?-??YY");
  Select(kColumns, u"qty");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  // Clear boxes are revoked user by user, even delete from user2, who never had it. Update is
  // revoked although checked, because user2 would otherwise keep it on the whole table and not
  // just on qty. One grant then serves both users.
  EXPECT_EQ(TakeSent(),
            (Strings{"REVOKE DELETE ON owner1.orders FROM user1", "REVOKE UPDATE ON owner1.orders FROM user1",
                     "REVOKE DELETE ON owner1.orders FROM user2", "REVOKE UPDATE ON owner1.orders FROM user2",
                     "GRANT SELECT, UPDATE ( qty )  ON owner1.orders TO user1, user2"}));
  // Insert survives here, and alter for user2 below, because their boxes were indeterminate.
  EXPECT_EQ(Auth("user1"), (Found{{"s-*i-----"}}));
  EXPECT_EQ(Auth("user2"), (Found{{"s-*---a--"}}));
  EXPECT_EQ(UpdateColumns("user2"), (Found{{"qty"}}));
}

TEST_F(Security, AllIsGrantedAloneWithoutRevoking) {
  OpenShop();
  ReadFor({u"user1"});
  SetBoxes("Y------");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  EXPECT_EQ(TakeSent(), (Strings{"GRANT ALL ON owner1.orders TO user1"}));
  EXPECT_EQ(Auth("user1"), (Found{{"su-idxar-"}}));
}

TEST_F(Security, NothingIsAppliedWithoutAChangeOrAUser) {
  OpenShop();
  FillUserList(&dialog_, false);
  SetBoxes("Y------");
  ApplyTablePrivileges(&dialog_);
  // Now the change flag is set but still no user is selected. The flag is cleared although nothing
  // was applied.
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  EXPECT_TRUE(TakeSent().empty());
  EXPECT_EQ(dialog_.ChangesApplied, 0);
  EXPECT_EQ(dialog_.SelectionDirty, 0);
}

TEST_F(Security, RefusedTableOrColumnNamesSendNothing) {
  OpenShop();
  FillUserList(&dialog_, false);
  Select(kUsers, u"user1");
  List(kColumns, LB_ADDSTRING, 0, u"qty; drop table orders");
  Select(kColumns, u"qty; drop table orders");
  // Update is the box that brings the column names into the statement.
  SetBoxes("------Y");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  owner_ = u"own'er";
  // The assignment may have moved the characters, so the pointer is taken anew.
  table_.Owner = owner_.data();
  // With only select checked the column names play no part, and the refusal comes from the owner
  // name.
  SetBoxes("-----Y-");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  EXPECT_TRUE(TakeSent().empty());
  ASSERT_EQ(boxes_.Boxes().size(), 2u);
  EXPECT_NE(qv::text::ToUtf8(boxes_.Boxes()[0].text).find("column name"), std::string::npos);
  EXPECT_NE(qv::text::ToUtf8(boxes_.Boxes()[1].text).find("owner name"), std::string::npos);
}

TEST_F(Security, AnsiTablePrivilegesQuoteOwnerAndUser) {
  OpenShop("with log mode ansi");
  Exec("grant select on orders to 'user1'");
  ReadFor({u"user1"});
  ASSERT_EQ(dialog_.HadPrivileges, 1);
  SetBoxes("----Y--");
  dialog_.SelectionDirty = 1;
  ApplyTablePrivileges(&dialog_);
  // Owner and user are quoted, the table name is not.
  EXPECT_EQ(TakeSent(),
            (Strings{"REVOKE ALL ON 'owner1'.orders FROM 'user1'", "GRANT INSERT ON 'owner1'.orders TO 'user1'"}));
  EXPECT_EQ(Auth("user1"), (Found{{"---i-----"}}));
}

}  // namespace
