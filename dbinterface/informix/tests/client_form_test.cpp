// Texts that go into SQL as the server receives them: in the ANSI code page a character it lacks
// takes its best fit (a fullwidth quote becomes a quote), so a name that changes on the way is
// refused and a literal is escaped after the conversion; in UTF-8 both arrive as typed.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "catalog_fixture.h"
#include "codeset.h"

namespace {

// Each best fits to ASCII that ends a literal, separates list items or ends a statement.
const char16_t* const kBestFitTexts[] = {
    u"a\uFF07\uFF0C\u3000qvt_tnam\u3000\uFF1D\u3000\uFF07hijacked",  // apostrophe, comma, equals sign
    u"t\uFF1B\u3000drop\u3000table\u3000items",                      // semicolon, ideographic space
    u"bob\uFF0C\u3000public",
    u"a\u2032\u3000\uFF0D\uFF0D",  // prime, hyphen-minus
    u"a\u2033b\u2033",             // double prime
    u"\uFF3C\uFF07x",              // reverse solidus
};

// A statement with the contents of its literals removed and blanks collapsed: what the server
// parses as structure.
std::string Skeleton(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\'') {
      // to the closing quote; a doubled quote stands inside
      for (++i; i < text.size() && !(text[i] == '\'' && (i + 1 == text.size() || text[i + 1] != '\'')); ++i)
        if (text[i] == '\'') ++i;
      out += "'-'";
    } else if (c == ' ' || c == '\n') {
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// The same text with every character outside ASCII replaced by a letter.
std::u16string Harmless(const std::u16string& text) {
  std::u16string out = text;
  for (char16_t& c : out)
    if (c >= 0x80) c = u'q';
  return out;
}

struct Site {
  const char* what;
  bool name;  // a name: refused when it changes; else a literal
  std::function<std::vector<std::u16string>(const std::u16string&)> build;
};

// A database and the DBParm of the session on it.
struct Path {
  const char* options;
  const char16_t* dbparm;
};

class ClientForm : public CatalogTest, public ::testing::WithParamInterface<Path> {
 protected:
  void SetUp() override {
    CatalogTest::SetUp();
    MakeDatabase("shop", GetParam().options);
    Connect(u"shop", GetParam().dbparm);
    ASSERT_EQ(request_->ReturnCode, 0) << Message();
    Rout(43);
    ASSERT_EQ(+request_->ReturnCode, 0) << Message();
    request_->ConnectionCount = 1;
    Exec("insert into 'informix'.qvcattbl (qvt_tnam, qvt_ownr) values ('orders', 'tester')");
  }
  void TearDown() override {
    FreeItems(columns_);
    CatalogTest::TearDown();
  }
  bool Utf8() const { return std::u16string(GetParam().dbparm).find(u"UTF8") != std::u16string::npos; }
  WCHAR* Keep(const std::u16string& text) { return texts_.emplace_back(text).data(); }
  // Table "orders" of owner "tester" with columns "id" and "qty".
  TableRecord* Table() {
    FreeItems(columns_);
    columns_ = {};
    for (const char16_t* name : {u"id", u"qty"}) {
      auto* c = static_cast<ColumnRecord*>(HeapAllocIn(heap_, 0, sizeof(ColumnRecord)));
      c->Name = Keep(name);
      c->TypeId = 3;
      c->HostType = 5;
      c->Nulls = 20;
      ListAppend(&columns_, c);
    }
    table_ = TableRecord{};
    lstrcpyW(table_.Name, u"orders");
    table_.Owner = Keep(u"tester");
    table_.Columns = &columns_;
    table_.Indexes = &indexes_;
    table_.NumColumns = 2;
    return &table_;
  }
  ColumnRecord* Column(int index) const {
    return static_cast<ColumnRecord*>(index ? columns_.head->next->record : columns_.head->record);
  }
  // The statements as the session sends them to the client.
  std::vector<std::string> Sent(const std::vector<std::u16string>& texts) const {
    std::vector<std::string> sent;
    for (const std::u16string& text : texts) {
      char* narrow = ToNarrow(request_->Session->Converter, text.c_str(), -1);
      sent.push_back(narrow ? narrow : "");
      FreeConverted(request_->Session->Converter, narrow);
    }
    return sent;
  }

  // Every painter request that builds SQL from a text, with the text in one of its places.
  std::vector<Site> Sites() {
    auto save = [this](std::function<void(TableRecord*)> set) {
      set(Table());
      request_->ObjectKind = 42;
      return BuildOn(&table_, 45);
    };
    auto ddl = [this](DWORD code, std::function<void(TableRecord*)> set) {
      set(Table());
      return BuildOn(&table_, code);
    };
    auto index = [this](DWORD code, const std::u16string& name) {
      Table();
      index_ = IndexRecord{};
      lstrcpynW(index_.Name, name.c_str(), 129);
      lstrcpyW(index_.Owner, u"tester");
      index_.PartCount = 1;
      ListAppend(&indexes_, &index_);
      auto texts = BuildOn(&table_, code);
      FreeItems(indexes_);
      indexes_ = {};
      return texts;
    };
    return {
        {"table comment", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord* r) { r->Comment = Keep(s); }); }},
        {"column label", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord*) { Column(0)->Label = Keep(s); }); }},
        {"column heading", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord*) { Column(1)->Heading = Keep(s); }); }},
        {"display format", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord*) { Column(0)->Format = Keep(s); }); }},
        {"validation rule", false,
         [=, this](const std::u16string& s) {
           return save([&](TableRecord*) { Column(0)->ValidationRule = Keep(s); });
         }},
        {"initial value", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord*) { Column(1)->InitialValue = Keep(s); }); }},
        {"edit style of a column", false,
         [=, this](const std::u16string& s) { return save([&](TableRecord*) { Column(1)->EditStyle = Keep(s); }); }},
        {"font face", false,
         [=, this](const std::u16string& s) {
           request_->ObjectKind = 0;
           Table();
           LOGFONTW font = DataFont(&table_);
           lstrcpynW(font.lfFaceName, s.c_str(), LF_FACESIZE);
           SetDataFont(&table_, font);
           return BuildOn(&table_, 45);
         }},
        {"catalog rows of a deleted table", false,
         [=, this](const std::u16string& s) {
           return ddl(60, [&](TableRecord* r) { lstrcpynW(r->Name, s.c_str(), 129); });
         }},
        {"edit style texts", false,
         [=, this](const std::u16string& s) {
           item_ = DictionaryItem{};
           item_.Name = Keep(u"codes");
           item_.Text = Keep(s);
           item_.Extra = Keep(s);
           item_.Type = 86;
           item_.Sequence = 1;
           items_ = {};
           ListAppend(&items_, &item_);
           SetSecond(&items_);
           Rout(217);
           FreeItems(items_);
           return Statements();
         }},
        {"literal default", false,
         [=, this](const std::u16string& s) {
           return ddl(139, [&](TableRecord*) { Column(1)->DefaultText = Keep(u"'" + s + u"'"); });
         }},
        {"table name", true,
         [=, this](const std::u16string& s) {
           return ddl(139, [&](TableRecord* r) { lstrcpynW(r->Name, s.c_str(), 129); });
         }},
        {"table owner", true,
         [=, this](const std::u16string& s) { return ddl(148, [&](TableRecord* r) { r->Owner = Keep(s); }); }},
        {"added column", true,
         [=, this](const std::u16string& s) { return ddl(147, [&](TableRecord*) { Column(1)->Name = Keep(s); }); }},
        {"renamed table", true,
         [=, this](const std::u16string& s) {
           return ddl(141, [&](TableRecord* r) {
             r->OldName = Keep(u"orders");
             lstrcpynW(r->Name, s.c_str(), 129);
           });
         }},
        {"renamed column", true,
         [=, this](const std::u16string& s) {
           return ddl(142, [&](TableRecord*) {
             Column(0)->OldName = Keep(u"id");
             Column(0)->Name = Keep(s);
             Column(1)->OldName = Keep(u"qty");
           });
         }},
        {"index", true, [=, this](const std::u16string& s) { return index(140, s); }},
        {"dropped index", true, [=, this](const std::u16string& s) { return index(145, s); }},
        {"primary key", true,
         [=, this](const std::u16string& s) {
           Table();
           key_ = KeyRecord{};
           lstrcpynW(key_.Name, s.c_str(), 129);
           key_.PartCount = 1;
           key_.Parts[0] = 1;
           key_.CallerReference = &table_;
           SetSecond(&key_);
           Rout(205);
           return Statements();
         }},
    };
  }

  QvList columns_{}, indexes_{};
  // The records are packed: each starts aligned, so that their WCHAR arrays are.
  alignas(8) TableRecord table_{};
  alignas(8) IndexRecord index_{};
  alignas(8) KeyRecord key_{};
  alignas(8) DictionaryItem item_{};
  QvList items_{};
  std::deque<std::u16string> texts_;
};

TEST_P(ClientForm, NamesAreRefusedAndLiteralsEscapedAsTheServerReceivesThem) {
  for (const Site& site : Sites()) {
    for (const char16_t* hostile : kBestFitTexts) {
      SCOPED_TRACE(std::string(site.what) + ": " + qv::text::ToUtf8(hostile));
      request_->ReturnCode = 0;
      request_->MessageText[0] = 0;
      std::vector<std::string> sent = Sent(site.build(hostile));
      if (site.name && !Utf8()) {
        EXPECT_EQ(+request_->ReturnCode, 999);
        EXPECT_NE(Message().find("\"" + qv::text::ToUtf8(hostile) + "\" is not a valid name"), std::string::npos)
            << Message();
        EXPECT_TRUE(sent.empty());
        continue;
      }
      ASSERT_EQ(+request_->ReturnCode, 0) << Message();
      ASSERT_FALSE(sent.empty());
      if (Utf8()) {
        std::string whole;
        for (const std::string& text : sent) whole += text;
        EXPECT_NE(whole.find(qv::text::ToUtf8(hostile)), std::string::npos) << whole;
        continue;
      }
      std::vector<std::string> plain = Sent(site.build(Harmless(hostile)));
      ASSERT_EQ(sent.size(), plain.size());
      for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Skeleton(sent[i]), Skeleton(plain[i])) << sent[i];
    }
  }
}

// A letter of the code page is a letter of a name; one that only its best fit stands for is not.
TEST_P(ClientForm, ANameMustComeThroughTheCodeSetUnchanged) {
  const struct {
    const char16_t* name;
    bool ansiKeeps;
  } kNames[] = {{u"caf\u00e9", true}, {u"\u0101bc", false}, {u"t\u4e00", false}};
  for (const auto& c : kNames) {
    Table();
    lstrcpyW(table_.Name, c.name);
    std::vector<std::string> sent = Sent(BuildOn(&table_, 148));
    bool kept = c.ansiKeeps || Utf8();
    EXPECT_EQ(+request_->ReturnCode, kept ? 0 : 999) << qv::text::ToUtf8(c.name) << Message();
    EXPECT_EQ(sent.size(), kept ? 1u : 0u) << qv::text::ToUtf8(c.name);
    request_->ReturnCode = 0;
  }
}

// The ANSI code page, the same in an ANSI database (where owners stand quoted), and UTF-8.
const Path kPaths[] = {{"", u""}, {"with log mode ansi", u""}, {"", u"Client_Locale=en_us.UTF8"}};
std::string PathName(const ::testing::TestParamInfo<Path>& info) {
  const char* const names[] = {"AnsiCodePage", "AnsiDatabase", "Utf8"};
  return names[info.index];
}
INSTANTIATE_TEST_SUITE_P(CodeSets, ClientForm, ::testing::ValuesIn(kPaths), PathName);

}  // namespace
