// The Create/Modify User, Users and Table Security dialogs driven as a person would, against a
// database of the client: the statements they lead to are read back from the catalog.
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "dialog_driver.h"
#include "dialog_png.h"
#include "dialogs.h"

namespace {

using Steps = std::vector<qv::dialogs::Step>;

// Fixture that connects the way the painter does, then drives modal dialogs with a list of steps
// and judges them by what sysusers or systabauth holds afterwards. A step receives the dialog that
// is up at that moment, so a test puts a click in one step and checks its effect in the next.
class UserDialogs : public CatalogTest {
 protected:
  // The order matters: the owner window must exist before info_ carries its handle, and the
  // request needs its names and info_ before the connect. The table and the users need the open
  // connection, so they come last.
  void SetUp() override {
    CatalogTest::SetUp();
    MakeDatabase("shop", "");
    owner_ = CreateWindowExW(0, u"Static", u"painter", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr, nullptr,
                             nullptr);
    // The painter's connect makes this request the one of the user dialogs.
    SetDbParm(u"");
    server_ = u"ol_test";
    database_ = u"shop";
    login_ = u"tester";
    // The request holds bare pointers into these strings, which is why they are members: locals
    // would be gone by the time a test runs its dialogs.
    request_->ServerName = server_.data();
    request_->Database = database_.data();
    request_->LogId = login_.data();
    info_.OwnerWindow = owner_;
    SetSecond(&info_);
    Rout(DBF_PAINTER_CONNECT);
    // A fatal failure in SetUp also skips the test body, so no dialog is opened without a
    // connection.
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    // qty is declared before price, so a column list that shows price first is in alphabetical
    // order and not in table order.
    Exec("create table orders (qty integer, price decimal(10,2))");
    Exec("grant connect to user1");
    Exec("grant connect to user2");
  }
  void TearDown() override {
    DestroyWindow(owner_);
    CatalogTest::TearDown();
  }
  // The script has to live while ShowModalDialog runs, as it supplies the steps. It ends with this
  // call, so the number of dialogs it met is kept in dialogs_ for the test to read.
  INT_PTR Run(UINT id, DLGPROC procedure, Steps steps, LPARAM parameter = 0) {
    qv::dialogs::Script script(std::move(steps));
    INT_PTR result = ShowModalDialog(id, procedure, owner_, parameter);
    dialogs_ = script.Dialogs().size();
    return result;
  }
  // Gives the level letter from the catalog: C, R or D, or "none" when the user has no row, so a
  // deleted user differs from one of any level. The name goes into the statement as is and must
  // hold no quote.
  std::string UserType(const char* name) {
    auto rows = Rows(std::string("select usertype from sysusers where username = '") + name + "'");
    return rows.empty() ? "none" : rows[0][0];
  }
  static std::vector<std::u16string> Entries(HWND dialog, int id) {
    std::vector<std::u16string> entries;
    HWND list = GetDlgItem(dialog, id);
    for (LRESULT i = 0; i < SendMessageW(list, LB_GETCOUNT, 0, 0); ++i) {
      // LB_GETTEXT is given no buffer size, so entries have to stay below 300 characters including
      // the terminating zero.
      WCHAR text[300] = {};
      SendMessageW(list, LB_GETTEXT, WPARAM(i), LPARAM(text));
      entries.push_back(text);
    }
    return entries;
  }
  // The result is in list order, not in the order of the clicks. LB_GETSEL gives a positive value
  // for a selected row, 0 for others and LB_ERR, which is negative, on failure; hence the test for
  // greater than 0.
  static std::vector<std::u16string> Selected(HWND dialog, int id) {
    std::vector<std::u16string> selected, all = Entries(dialog, id);
    for (size_t i = 0; i < all.size(); ++i)
      if (SendDlgItemMessageW(dialog, id, LB_GETSEL, WPARAM(i), 0) > 0) selected.push_back(all[i]);
    return selected;
  }
  static std::vector<UINT> Boxes(HWND dialog) {
    std::vector<UINT> states;
    // The position in the result is the id minus 1008: All (1008) is at 0, Delete (1010) at 2,
    // Insert (1012) at 4, Select (1013) at 5 and Update (1014) at 6. Expected rows in the tests
    // below are written in this order.
    for (int id = 1008; id <= 1014; ++id) states.push_back(IsDlgButtonChecked(dialog, id));
    return states;
  }
  static bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)); }

  HWND owner_ = nullptr;
  PainterConnectInfo info_{};
  std::u16string login_;
  size_t dialogs_ = 0;
};

// One letter for a box keeps a row of seven readable: {C, C, X, C, C, X, C} is Delete and Select
// checked, the rest clear.
constexpr UINT C = BST_UNCHECKED, X = BST_CHECKED, I = BST_INDETERMINATE;

TEST_F(UserDialogs, CreateUserWithAChosenLevel) {
  // Starts as true so that the check after the run fails if the first step never ran.
  bool okAtFirst = true;
  INT_PTR result = Run(1100, Inf_UserBoxProc,
                       {[&](HWND d) {
                          okAtFirst = Enabled(d, IDOK);     // an empty name keeps OK disabled
                          TypeInto(d, 1003, u"carlotta9");  // the field takes 8 characters
                        },
                        [&](HWND d) {
                          EXPECT_TRUE(Enabled(d, IDOK));
                          // Nine characters were typed and the ninth was dropped, so the user
                          // created at the end is carlotta.
                          EXPECT_EQ(ItemText(d, 1003), u"carlotta");
                          // 1005 is Connect and is the level chosen at the start; 1006 is Resource
                          // and 1007 is DBA, as the letters in sysusers show.
                          EXPECT_EQ(IsDlgButtonChecked(d, 1005), BST_CHECKED);
                          ClickControl(d, 1006);
                        },
                        [&](HWND d) {
                          EXPECT_EQ(IsDlgButtonChecked(d, 1005), BST_UNCHECKED);
                          EXPECT_EQ(IsDlgButtonChecked(d, 1006), BST_CHECKED);
                          WriteDialogPng(d, "1100-create-user");
                          ClickControl(d, IDOK);
                        }});
  EXPECT_EQ(result, IDOK);
  EXPECT_FALSE(okAtFirst);
  EXPECT_EQ(UserType("carlotta"), "R");
}

// Neither refusal closes the dialog: the same window takes the second name, and only the Cancel of
// the last step ends it.
TEST_F(UserDialogs, CreateRefusesAnExistingUserAndAName) {
  qv::msgbox::Recorder boxes;
  INT_PTR result = Run(1100, Inf_UserBoxProc,
                       {[](HWND d) { TypeInto(d, 1003, u"user1"); }, [](HWND d) { ClickControl(d, IDOK); },
                        [](HWND d) {
                          // Replaces the whole text, so the name tried is "a b" and nothing of
                          // user1 is left in front of it.
                          SetDlgItemTextW(d, 1003, u"a b");
                          ClickControl(d, IDOK);
                        },
                        [](HWND d) { ClickControl(d, IDCANCEL); }});
  EXPECT_EQ(result, IDCANCEL);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"User already exists!");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Create User");
  EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONERROR);
  EXPECT_NE(boxes.Boxes()[1].text.find(u"a b"), std::u16string::npos);  // refused before any statement
  EXPECT_EQ(UserType("user1"), "C");
  // The four are public, tester, user1 and user2: no row was added by either attempt.
  EXPECT_EQ(Count("select username from sysusers"), 4u);
}

// OK in the list (1101) leads to the user dialog (1100) for the chosen user, and one script serves
// both: its second step already gets the second dialog.
TEST_F(UserDialogs, UsersListedThenOneModified) {
  std::vector<std::u16string> listed;
  INT_PTR result = Run(1101, Inf_UserSelectBoxProc,
                       {[&](HWND d) {
                          listed = Entries(d, 1002);
                          // The first row is selected from the start, which is why OK is enabled
                          // before anything is clicked.
                          EXPECT_EQ(SendDlgItemMessageW(d, 1002, LB_GETCURSEL, 0, 0), 0);
                          EXPECT_TRUE(Enabled(d, IDOK));
                          ClickListText(d, 1002, u"user1");
                          WriteDialogPng(d, "1101-users");
                          ClickControl(d, IDOK);
                        },
                        [](HWND d) {  // dialog 1100 for the user
                          EXPECT_EQ(ItemText(d, 1003), u"user1");
                          WCHAR caption[64] = {};
                          GetWindowTextW(d, caption, 64);
                          EXPECT_EQ(std::u16string(caption), u"Modify User");
                          // The name of an existing user cannot be edited here; only the level can
                          // be changed.
                          EXPECT_FALSE(Enabled(d, 1003));
                          EXPECT_EQ(IsDlgButtonChecked(d, 1005), BST_CHECKED);
                          ClickControl(d, 1007);
                          WriteDialogPng(d, "1100-modify-user");
                          ClickControl(d, IDOK);
                        }});
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(dialogs_, 2u);
  EXPECT_EQ(listed, (std::vector<std::u16string>{u"public", u"tester", u"user1", u"user2"}));
  EXPECT_EQ(UserType("user1"), "D");
}

TEST_F(UserDialogs, ADisconnectedRequestIsNotWorkedOn) {
  // With the connection gone both dialogs must give IDCANCEL by themselves: the empty scripts have
  // no step that could close them.
  Rout(DBF_DISCONNECT);
  EXPECT_EQ(Run(1101, Inf_UserSelectBoxProc, {}), IDCANCEL);
  EXPECT_EQ(Run(1100, Inf_UserBoxProc, {}), IDCANCEL);
}

TEST_F(UserDialogs, ModifyingInformixLeavesItsLevelAlone) {
  // The grant puts informix in sysusers and so in the list, with a level other than the default,
  // so a reset to Connect would show.
  Exec("grant resource to informix");
  bool levelsEnabled = true;
  Run(1101, Inf_UserSelectBoxProc,
      {[](HWND d) {
         ClickListText(d, 1002, u"informix");
         ClickControl(d, IDOK);
       },
       [&](HWND d) {
         // True if even one level button is enabled, so the later check demands that all three are
         // disabled. The level is still displayed: 1006 stays checked.
         levelsEnabled = Enabled(d, 1005) || Enabled(d, 1006) || Enabled(d, 1007);
         EXPECT_EQ(IsDlgButtonChecked(d, 1006), BST_CHECKED);
         ClickControl(d, IDOK);
       }});
  EXPECT_FALSE(levelsEnabled);
  EXPECT_EQ(UserType("informix"), "R");
}

TEST_F(UserDialogs, UsersDeletedAfterConfirmationAndCreatedThroughNew) {
  // The answers are used in order: the first question gets Cancel, the second OK.
  qv::msgbox::Recorder boxes({IDCANCEL, IDOK});
  INT_PTR result = Run(1101, Inf_UserSelectBoxProc,
                       {[](HWND d) {
                          ClickListText(d, 1002, u"user2");
                          ClickControl(d, 1000);  // answered Cancel
                        },
                        [](HWND d) { ClickControl(d, 1000); }});
  // After a deletion the list dialog ends with the id of the Delete button, not with IDOK.
  EXPECT_EQ(result, 1000);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"About to delete user user2.  Are you sure?");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Users");
  EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONQUESTION | MB_OKCANCEL);
  EXPECT_EQ(UserType("user2"), "none");
  // New (1001) opens the user dialog on top of the list. No level is chosen there, so newbie gets
  // the default, Connect.
  result = Run(1101, Inf_UserSelectBoxProc,
               {[](HWND d) { ClickControl(d, 1001); }, [](HWND d) { TypeInto(d, 1003, u"newbie"); },
                [](HWND d) { ClickControl(d, IDOK); }});
  EXPECT_EQ(result, 1001);
  EXPECT_EQ(dialogs_, 2u);
  EXPECT_EQ(UserType("newbie"), "C");
}

// Opens the dialog through the interface's own request instead of calling a dialog procedure, so
// the transaction around the grants is exercised too.
class TableSecurity : public UserDialogs {
 protected:
  INT_PTR Security(Steps steps) {
    qv::dialogs::Script script(std::move(steps));
    // The request takes the owner window as a plain integer. This replaces the connect information
    // that SetUp had put in the second argument.
    request_->SecondArgument = INT64(reinterpret_cast<intptr_t>(owner_));
    Rout(DBF_SECURITY_DIALOG);
    dialogs_ = script.Dialogs().size();
    return request_->ReturnCode;
  }
  static void Choose(HWND d, const char16_t* user, const char16_t* table) {
    // A click in this list toggles the row, so choosing the same user twice takes him out again.
    // The boxes show privileges only once both a user and a table are chosen.
    ClickListText(d, 1002, user);
    ClickListText(d, 1015, table);
  }
};

TEST_F(TableSecurity, GrantsOfOneUserAreAppliedAndReadBack) {
  Security({[](HWND d) {
              // With no user and no table chosen there is nothing to show, so every box is
              // indeterminate. They become plain checked or unchecked for one user and one table.
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{I, I, I, I, I, I, I}));
              EXPECT_TRUE(Enabled(d, IDOK));
              Choose(d, u"user1", u"orders");
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, C, C, C, C, C}));
              EXPECT_EQ(Entries(d, 1016), (std::vector<std::u16string>{u"price", u"qty"}));
              // The columns matter only to Update, so their list stays disabled until box 1014 is
              // checked.
              EXPECT_FALSE(Enabled(d, 1016));
              ClickControl(d, 1013);  // Select
              ClickControl(d, 1014);  // Update: the columns, all chosen
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, C, C, C, X, X}));
              EXPECT_TRUE(Enabled(d, 1016));
              EXPECT_EQ(Selected(d, 1016).size(), 2u);
              // Checking Update had selected both columns, so this click deselects qty and leaves
              // price alone.
              ClickListText(d, 1016, u"qty");  // not qty
              WriteDialogPng(d, "1102-table-security");
              ClickControl(d, IDOK);
            }});
  EXPECT_EQ(dialogs_, 1u);
  auto auth = Rows("select tabauth from systabauth where grantee = 'user1'");
  ASSERT_EQ(auth.size(), 1u);
  // The first position is Select on the table, the second Update on the whole table, the third a
  // privilege on columns. Update on price only therefore gives "-" and then "*".
  EXPECT_EQ(auth[0][0].substr(0, 3), "s-*");
  std::vector<std::u16string> columns;
  // A new dialog knows nothing of the clicks above, so what it displays comes from the catalog:
  // Update checked, with price as the only column.
  Security({[](HWND d) { Choose(d, u"user1", u"orders"); },
            [&](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, C, C, C, X, X}));
              columns = Selected(d, 1016);
              ClickControl(d, IDCANCEL);
            }});
  EXPECT_EQ(columns, (std::vector<std::u16string>{u"price"}));
}

TEST_F(TableSecurity, ChangedPrivilegesAreRevokedThenGranted) {
  Exec("grant select, delete on orders to user1");
  Security({[](HWND d) { Choose(d, u"user1", u"orders"); },
            [](HWND d) {
              // The existing grants appear as Delete at position 2 and Select at position 5.
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, X, C, C, X, C}));
              ClickControl(d, 1013);  // no Select
            },
            [](HWND d) { ClickControl(d, 1012); },  // Insert
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, X, C, X, C, C}));
              ClickControl(d, IDOK);
            }});
  auto auth = Rows("select tabauth from systabauth where grantee = 'user1'");
  ASSERT_EQ(auth.size(), 1u);
  // Select is gone from the first position, while Insert and Delete stand in the fourth and fifth.
  EXPECT_EQ(auth[0][0].substr(0, 5), "---id");  // REVOKE ALL, then GRANT DELETE, INSERT
}

TEST_F(TableSecurity, PrivilegesOfAUserWithALongNameAreHisOwn) {
  Exec("grant connect to longusername");
  // longuser is exactly the first 8 characters of longusername. Were the name cut to 8, the dialog
  // would show the privileges of longuser, who has none, instead of Insert at position 4.
  Exec("grant connect to longuser");
  Exec("grant insert on orders to longusername");
  std::vector<UINT> states;
  Security({[](HWND d) { Choose(d, u"longusername", u"orders"); },
            [&](HWND d) {
              states = Boxes(d);
              ClickControl(d, IDCANCEL);
            }});
  EXPECT_EQ(states, (std::vector<UINT>{C, C, C, C, X, C, C}));
}

// With two or more users a box goes from indeterminate to checked, to unchecked and back to
// indeterminate, which means leave this privilege out.
TEST_F(TableSecurity, SeveralUsersCycleThroughThreeStates) {
  using States = std::vector<UINT>;
  Security({[](HWND d) { Choose(d, u"user1", u"orders"); },
            [](HWND d) { ClickListText(d, 1002, u"user2"); },  // a second user: every box indeterminate
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (States{I, I, I, I, I, I, I}));
              ClickListText(d, 1002, u"tester");  // a third keeps them
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (States{I, I, I, I, I, I, I}));
              // Takes tester out again, so the changes go to user1 and user2 only.
              ClickListText(d, 1002, u"tester");
            },
            [](HWND d) { ClickControl(d, 1014); },
            [](HWND d) {
              EXPECT_EQ(IsDlgButtonChecked(d, 1014), X);
              EXPECT_TRUE(Enabled(d, 1016));
              EXPECT_EQ(Selected(d, 1016).size(), 2u);
              ClickControl(d, 1014);
            },
            [](HWND d) {
              EXPECT_EQ(IsDlgButtonChecked(d, 1014), C);
              EXPECT_FALSE(Enabled(d, 1016));
              EXPECT_TRUE(Selected(d, 1016).empty());
              ClickControl(d, 1014);
            },
            [](HWND d) {
              EXPECT_EQ(IsDlgButtonChecked(d, 1014), I);
              ClickControl(d, 1014);
            },
            [](HWND d) {
              EXPECT_EQ(IsDlgButtonChecked(d, 1014), X);
              // One click is enough here, as Select still stands at indeterminate and the next
              // state is checked.
              ClickControl(d, 1013);  // Select for both, Update on all columns
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (States{C, I, I, I, I, X, X}));  // Update from indeterminate cleared All
              ClickControl(d, IDOK);
            }});
  for (const char* user : {"user1", "user2"}) {
    auto auth = Rows(std::string("select tabauth from systabauth where grantee = '") + user + "'");
    ASSERT_EQ(auth.size(), 1u) << user;
    // Even with both columns selected Update is granted by column, so the record has "*" and no
    // "u".
    EXPECT_EQ(auth[0][0].substr(0, 3), "s-*") << user;
    EXPECT_EQ(auth[0][0].substr(3), "------") << user;  // the indeterminate boxes granted nothing
  }
}

TEST_F(TableSecurity, AllClearsTheOtherBoxesAndTheColumns) {
  // Checks 1009 and Update first, so that All has both a box and a column selection to clear.
  Security({[](HWND d) { Choose(d, u"user1", u"orders"); }, [](HWND d) { ClickControl(d, 1009); },
            [](HWND d) { ClickControl(d, 1014); },
            [](HWND d) {
              EXPECT_TRUE(Enabled(d, 1016));
              ClickControl(d, 1008);
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{X, C, C, C, C, C, C}));
              EXPECT_FALSE(Enabled(d, 1016));
              EXPECT_TRUE(Selected(d, 1016).empty());
              ClickControl(d, 1010);  // another box clears All for one user
            },
            [](HWND d) {
              EXPECT_EQ(Boxes(d), (std::vector<UINT>{C, C, X, C, C, C, C}));
              ClickControl(d, IDCANCEL);
            }});
}

TEST_F(TableSecurity, CancelAfterChangesAsksAndRollsBack) {
  // The first Cancel in the dialog is questioned and answered Cancel, the second is answered OK.
  qv::msgbox::Recorder boxes({IDCANCEL, IDOK});
  bool stayed = false;
  Security({[](HWND d) { Choose(d, u"user1", u"orders"); },
            [](HWND d) {
              ClickControl(d, 1013);
              ClickControl(d, IDCANCEL);  // answered Cancel: the dialog stays
            },
            [&](HWND d) {
              // Reached only if the dialog is still up after the first answer; stayed starts as
              // false, so a dialog that had closed would fail the test.
              stayed = IsWindowVisible(d);
              ClickControl(d, IDCANCEL);
            }});
  EXPECT_TRUE(stayed);
  ASSERT_EQ(boxes.Boxes().size(), 2u);
  EXPECT_EQ(boxes.Boxes()[0].text, u"About to undo all security \n  changes. Are you sure?");
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Table Security");
  EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONQUESTION | MB_OKCANCEL);
  // No row at all for user1: the Select checked before cancelling left nothing in the catalog.
  EXPECT_EQ(Count("select tabauth from systabauth where grantee = 'user1'"), 0u);
}

}  // namespace
