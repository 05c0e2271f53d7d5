// The painter's connect with the "Change Database" dialog driven as a person would, and the
// database list of the server.
#include <fstream>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "dialog_driver.h"
#include "dialog_png.h"
#include "dialogs.h"

namespace {

// Splits a list of names, each ended by a NUL, with an empty name as the end: "accounts\0shop\0\0"
// gives two. A null list gives none.
std::vector<std::u16string> Names(const WCHAR* list) {
  std::vector<std::u16string> names;
  for (const WCHAR* name = list; name && *name; name += qv::text::Length(name) + 1) names.push_back(name);
  return names;
}

// Adds to the catalog fixture a visible owner window and the connect information that the painter
// passes as second argument.
class DatabaseSelection : public CatalogTest {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    owner_ = CreateWindowExW(0, u"Static", u"painter", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr,
                             nullptr);
    info_ = PainterConnectInfo{};
    info_.Caption = caption_.data();
    info_.OwnerWindow = owner_;
    // The request gets the address of info_, a member, so later changes to it are seen through the
    // same pointer.
    SetSecond(&info_);
  }
  void TearDown() override {
    DestroyWindow(owner_);
    CatalogTest::TearDown();
  }
  // DBF_PAINTER_CONNECT to the test server with `database` (may be empty).
  RequestBlock* PainterConnect(const char16_t* database, WORD mode = 0) {
    // A session left from an earlier call is ended first, so a test can connect several times in a
    // row.
    if (request_->Session) Rout(DBF_DISCONNECT);
    SetDbParm(u"");
    server_ = u"ol_test";
    database_ = database;
    request_->ServerName = server_.data();
    // An empty name is passed as a null pointer, which leaves the database to be chosen in the
    // dialog.
    request_->Database = database_.empty() ? nullptr : database_.data();
    info_.ConnectMode = mode;
    SetSecond(&info_);
    return Rout(DBF_PAINTER_CONNECT);
  }
  std::u16string Database() const { return request_->Database ? request_->Database : u"(null)"; }
  // A connection of the caller's own to "shop" on the test server; its return code.
  LONG ConnectToShop(RequestBlock& block) {
    block.DbParm = shopParm_.data();
    block.FunctionCode = DBF_SET_DBPARM;
    QV_DB_Rout(&block);
    block.ServerName = shopServer_.data();
    block.Database = shopDatabase_.data();
    block.FunctionCode = DBF_CONNECT;
    QV_DB_Rout(&block);
    return block.ReturnCode;
  }

  HWND owner_ = nullptr;
  std::u16string caption_ = u"Database Painter";
  PainterConnectInfo info_{};
  // Kept apart from server_ and database_, because PainterConnect overwrites those while this
  // other connection is still open.
  std::u16string shopParm_, shopServer_ = u"ol_test", shopDatabase_ = u"shop";
};

TEST_F(DatabaseSelection, TheServersDatabasesAsOneList) {
  SetDbParm(u"");
  Rout(DBF_LIST_DATABASES);  // no database yet: nothing, no error
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(request_->ResultValue, 0);
  MakeDatabase("shop", "");
  MakeDatabase("accounts", "with log");
  Rout(DBF_LIST_DATABASES);
  auto* list = Result<WCHAR>();
  EXPECT_EQ(Names(list), (std::vector<std::u16string>{u"accounts", u"shop"}));
  // "accounts" fills places 0 to 7 and "shop" 9 to 12, so the terminators stand at 8 and 13 and
  // the end of the list at 14.
  EXPECT_EQ(list[8], 0);
  EXPECT_EQ(list[13], 0);
  EXPECT_EQ(list[14], 0);  // the list's own end
  // The list belongs to the caller and is given back through the request it came from.
  EXPECT_TRUE(FreeRequestResult(request_.get(), list));
  RequestBlock other{};
  other.RequestHeap = heap_;
  other.FunctionCode = DBF_LIST_DATABASES;
  QV_DB_Rout(&other);  // without a session
  EXPECT_EQ(other.ReturnCode, 999);
}

TEST_F(DatabaseSelection, ANamedDatabaseConnectsWithoutTheDialog) {
  MakeDatabase("shop", "");
  // A script without steps: a dialog that opened would be recorded, and the check below would
  // fail.
  qv::dialogs::Script script({});
  PainterConnect(u"shop");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_TRUE(script.Dialogs().empty());
  EXPECT_EQ(Count("select tabname from systables where tabname = 'qvcattbl'"), 1u);  // the product catalog
}

TEST_F(DatabaseSelection, AProductCatalogThatCannotBeMadeIsShownAndForgiven) {
  MakeDatabase("shop", "");
  qv::msgbox::Recorder boxes;
  if (request_->Session) Rout(DBF_DISCONNECT);
  // Written out instead of calling PainterConnect, which would reset the parameters and lose the
  // owner. A name with a blank makes the catalog's creation fail.
  SetDbParm(u"QVCatalogOwner='no owner'");
  server_ = u"ol_test";
  database_ = u"shop";
  request_->ServerName = server_.data();
  request_->Database = database_.data();
  SetSecond(&info_);
  Rout(DBF_PAINTER_CONNECT);
  EXPECT_EQ(request_->ReturnCode, 0);
  // The error went to the user in a box, so neither code nor text may remain for the caller to
  // take as a failed connect.
  EXPECT_EQ(request_->MessageText[0], 0);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].owner, owner_);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Database Painter");
  EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONERROR);
  EXPECT_NE(boxes.Boxes()[0].text.find(u"no owner"), std::u16string::npos);
  EXPECT_TRUE(request_->Session->ConnectionName);  // still connected
}

TEST_F(DatabaseSelection, TheUserPicksADatabaseAndPressesOk) {
  MakeDatabase("shop", "");
  MakeDatabase("accounts", "");
  bool okDisabledAtFirst = false;
  std::vector<std::u16string> shown;
  qv::dialogs::Script script({
      [&](HWND dialog) {
        // Read before anything is selected; control 303 is the list of databases.
        okDisabledAtFirst = !IsWindowEnabled(GetDlgItem(dialog, IDOK));
        for (int i = 0; i < SendDlgItemMessageW(dialog, 303, LB_GETCOUNT, 0, 0); ++i) {
          WCHAR name[64] = {};
          SendDlgItemMessageW(dialog, 303, LB_GETTEXT, WPARAM(i), LPARAM(name));
          shown.push_back(name);
        }
        ClickListText(dialog, 303, u"shop");
      },
      [&](HWND dialog) {
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, IDOK)));
        WriteDialogPng(dialog, "1103-change-database");
        ClickControl(dialog, IDOK);
      },
  });
  // A database is named here, yet the dialog opens; the user's choice then replaces the name in
  // the request.
  PainterConnect(u"accounts", 4);  // mode 4: the user always chooses
  ASSERT_EQ(script.Dialogs().size(), 1u);
  // The window has to be destroyed by the time the connect returns.
  EXPECT_FALSE(IsWindow(script.Dialogs()[0]));
  EXPECT_TRUE(okDisabledAtFirst);
  EXPECT_EQ(shown, (std::vector<std::u16string>{u"accounts", u"shop"}));
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Database(), u"shop");
  ASSERT_TRUE(request_->Session && request_->Session->ConnectionName);
  EXPECT_EQ(Count("select tabname from systables where tabname = 'qvcattbl'"), 1u);
  Rout(DBF_CURRENT_USER);  // the connection serves requests
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
}

TEST_F(DatabaseSelection, ADoubleClickChoosesAndCancelAnswers999) {
  MakeDatabase("shop", "");
  qv::dialogs::Script pick({[](HWND dialog) {
    // Two clicks on the same row make the double click, which closes the dialog without OK.
    ClickListText(dialog, 303, u"shop");
    ClickListText(dialog, 303, u"shop");
  }});
  PainterConnect(u"");
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Database(), u"shop");
  qv::dialogs::Script cancel({[](HWND dialog) { ClickControl(dialog, IDCANCEL); }});
  // PainterConnect first ends the session of the choice above; mode 4 asks again.
  PainterConnect(u"", 4);
  EXPECT_EQ(request_->ReturnCode, 999);
  EXPECT_EQ(request_->FinalSqlCode, -1);
}

TEST_F(DatabaseSelection, ADatabaseThatCannotBeOpenedKeepsTheDialogOpen) {
  MakeDatabase("shop", "");
  // The list is made from the files in the server's folder, so this one is offered although it
  // can't be opened.
  std::ofstream(root_ + "/ol_test/broken.sqlite") << "this is no database";
  qv::msgbox::Recorder boxes;
  bool stillOpen = false;
  qv::dialogs::Script script({
      [](HWND dialog) { ClickListText(dialog, 303, u"broken"); },
      [](HWND dialog) { ClickControl(dialog, IDOK); },
      [&](HWND dialog) {
        // Runs after OK failed: the error box has been shown and the dialog is still there for
        // another choice.
        stillOpen = IsWindowVisible(dialog);
        ClickControl(dialog, IDCANCEL);
      },
  });
  PainterConnect(u"");
  EXPECT_TRUE(stillOpen);
  ASSERT_EQ(boxes.Boxes().size(), 1u);
  EXPECT_EQ(boxes.Boxes()[0].caption, u"Database Painter");
  EXPECT_EQ(boxes.Boxes()[0].type, MB_ICONERROR);
  EXPECT_NE(boxes.Boxes()[0].text.find(u"SQL Error"), std::u16string::npos);
  // The result is that of the cancel, not the error of the failed attempt.
  EXPECT_EQ(request_->ReturnCode, 999);
}

TEST_F(DatabaseSelection, AnotherOpenConnectionDoesNotStopTheChoice) {
  MakeDatabase("shop", "");
  RequestBlock other{};
  other.RequestHeap = heap_;
  // Connected first, so the dialog has to list and open databases while a foreign connection
  // exists.
  ASSERT_EQ(ConnectToShop(other), 0);
  qv::dialogs::Script script(
      {[](HWND dialog) { ClickListText(dialog, 303, u"shop"); }, [](HWND dialog) { ClickControl(dialog, IDOK); }});
  PainterConnect(u"", 4);
  EXPECT_EQ(request_->ReturnCode, 0) << Message();
  EXPECT_EQ(Database(), u"shop");
  other.FunctionCode = DBF_DISCONNECT;
  QV_DB_Rout(&other);
}

TEST_F(DatabaseSelection, ThePaintersInformixConnectionIsClosedForTheDialog) {
  MakeDatabase("shop", "");
  // The two names differ in whether the connection counts as the painter's to close: "inf15" is
  // closed for the dialog, "I15" is left open.
  for (const char16_t* dbms : {u"inf15", u"I15"}) {
    RequestBlock current{};
    current.RequestHeap = heap_;
    Store(current.AllocTag, UINT64(HeapTagCreate(heap_)));
    lstrcpyW(current.DbmsName, dbms);
    ASSERT_EQ(ConnectToShop(current), 0);
    // Points at a block local to this round, so it has to be set anew in each one before the
    // painter connects.
    info_.CurrentConnection = &current;
    qv::dialogs::Script script({[](HWND dialog) { ClickControl(dialog, IDCANCEL); }});
    PainterConnect(u"", 4);
    // Closing clears the connection's name but leaves the session on the block, so it can still be
    // examined here.
    EXPECT_EQ(current.Session->ConnectionName == nullptr, dbms[0] == u'i') << qv::text::ToUtf8(dbms);
    // Frees the session in both cases, whether or not its connection was closed before.
    current.FunctionCode = DBF_DISCONNECT;
    QV_DB_Rout(&current);
    request_->FunctionCode = DBF_DISCONNECT;
    QV_DB_Rout(request_.get());
  }
}

}  // namespace
