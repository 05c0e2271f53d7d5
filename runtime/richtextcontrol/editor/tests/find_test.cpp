// IWM_FIND over one small document: where each search starts, what it matches and what it selects.
#include "text_document_fixture.h"

#include "find.h"
#include "layout/engine_message_ids.h"

#include <algorithm>
#include <cstring>
#include <string>

using namespace richpane::engine_ids;

using namespace richpane;
using namespace richpane::editor_test;

namespace {

// Sends IWM_FIND to an editor holding five fixed paragraphs and compares the answer, line, column
// and length with expected values. Search folds the reply and the match fields of the engine's
// search record into one Found, so a single comparison covers both. The engine keeps caret and
// selection between messages, so searches that continue depend on the calls before them, while
// those with 0x20 start afresh. Lines and columns count from zero. The last test skips the window
// and calls the wildcard matcher directly on character ranges.
struct Found {
  LRESULT result;
  DWORD line;
  WORD column, length;
  bool operator==(const Found&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Found& f) {
  return o << "{" << f.result << ", line " << f.line << ", column " << f.column << ", length " << f.length << "}";
}

class Find : public TextDocument {
 protected:
  void SetUp() override {
    TextDocument::SetUp();
    Paragraphs({u"The cat sat on the mat", u"concatenate cat*", u"a?b", u"", u"Category CAT cat"});
  }
  // The message answers just a status, so the match is copied out of the search record, where
  // length lies before column. On any answer but 1 the three fields are zeroed, which lets a miss
  // compare equal to {0, 0, 0, 0} whatever the record holds.
  Found Search(WORD options, const std::u16string& text) {
    LRESULT r = SendMessageW(editor, IWM_FIND, options, LPARAM(text.c_str()));
    Found f{r, 0, 0, 0};
    std::memcpy(&f.line, data->search.bytes + 1560, 4);
    std::memcpy(&f.length, data->search.bytes + 1564, 2);
    std::memcpy(&f.column, data->search.bytes + 1566, 2);
    if (r != 1) f.line = 0, f.column = 0, f.length = 0;
    return f;
  }
};

TEST_F(Find, FirstSearchesFromTheDocumentsStart) {
  struct Case {
    const char* name;
    WORD options;
    std::u16string text;
    Found found;
  } cases[] = {
      {"plain", 0x20, u"cat", {1, 0, 4, 3}},
      {"with case", 0x20, u"CAT", {1, 4, 9, 3}},
      {"without case", 0x22, u"CAT", {1, 0, 4, 3}},
      {"whole word at a line's start", 0x26, u"the", {1, 0, 0, 3}},
      {"whole word at a line's end", 0x24, u"mat", {1, 0, 19, 3}},
      {"not inside a longer word", 0x24, u"cate", {0, 0, 0, 0}},
      {"a star at the end takes the rest of the word", 0x20, u"conc*", {1, 1, 0, 11}},
      {"a star at the start takes the word's beginning", 0x20, u"*nate", {1, 1, 0, 11}},
      {"a star in the middle", 0x20, u"sa*t", {1, 0, 8, 3}},
      {"whole words and a star at the end", 0x26, u"categ*", {1, 4, 0, 8}},
      {"a doubled star is a star", 0x20, u"t**", {1, 1, 14, 2}},
      {"a doubled question mark is one", 0x20, u"a??b", {1, 2, 0, 3}},
      {"not there", 0x20, u"dog", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Search(c.options, c.text), c.found);
    if (c.found.result == 1) {
      EXPECT_EQ(s().caretLine, c.found.line);
      EXPECT_TRUE(s().stateFlags & kStateSelection);
      // The selection's two ends may be stored in either order, so the smaller column is compared
      // with the match's start and the larger with its end.
      EXPECT_EQ(std::min(sel()->firstColumn, sel()->secondColumn), c.found.column);
      EXPECT_EQ(std::max(sel()->firstColumn, sel()->secondColumn), c.found.column + c.found.length);
    }
  }
}

TEST_F(Find, NextGoesOnAfterTheMatchAndNeverWraps) {
  EXPECT_EQ(Search(0x20, u"cat"), (Found{1, 0, 4, 3}));
  EXPECT_EQ(Search(0x00, u"cat"), (Found{1, 1, 3, 3}));
  EXPECT_EQ(Search(0x00, u"cat"), (Found{1, 1, 12, 3}));
  EXPECT_EQ(Search(0x00, u"cat"), (Found{1, 4, 13, 3}));
  EXPECT_EQ(Search(0x00, u"cat"), (Found{0, 0, 0, 0}));
}

// Caret takes the column first, then the line. With 0x08 the backward search starts at the caret:
// from column 20 the "at" of "mat", which begins there, is not before it, so column 9 is found.
TEST_F(Find, BackwardFindsTheClosestBeforeTheCaretFirst) {
  Caret(20, 0);
  EXPECT_EQ(Search(0x28 | 0x10, u"at"), (Found{1, 0, 9, 2}));
  EXPECT_EQ(Search(0x30, u"cat"), (Found{1, 4, 13, 3})) << "from the document's end";
  Caret(0, 0);
  EXPECT_EQ(Search(0x18, u"cat"), (Found{0, 0, 0, 0})) << "nothing before the first line's start";
  Caret(5, 1);
  EXPECT_EQ(Search(0x1C, u"cat"), (Found{1, 0, 4, 3})) << "whole words skip concatenate";
}

TEST_F(Find, RefusalsMoveNothing) {
  Caret(2, 1);
  s().stateFlags |= kStateFieldEditing;
  EXPECT_EQ(Search(0x20, u"cat").result, 0);
  s().stateFlags &= ~kStateFieldEditing;
  qv::host::FailAllocations(0, 100);
  EXPECT_EQ(Search(0x20, u"cat").result, 0);
  EXPECT_EQ(Search(0x30, u"cat").result, 0);
  qv::host::FailAllocations(0, 0);
  // Caret and selection must be as they were before the three refused searches.
  EXPECT_EQ(s().caretLine, 1u);
  EXPECT_EQ(s().caretColumn, 2);
  EXPECT_FALSE(s().stateFlags & kStateSelection);
}

class EmptyDocument : public TextDocument {};

// With no text to search the answer is 2, distinct from the 0 of a miss, in both directions.
TEST_F(EmptyDocument, OnlyEmptyLinesAreSearched) {
  Paragraphs({u"", u""});
  EXPECT_EQ(SendMessageW(editor, IWM_FIND, 0x20, LPARAM(u"x")), 2);
  EXPECT_EQ(SendMessageW(editor, IWM_FIND, 0x30, LPARAM(u"x")), 2);
}

// The star would have to cover 300 characters here, so the matcher returns null. With two it
// returns the match's start and a length of 6.
TEST(MatchWildcardWord, AWordOrTailOver255CharactersDoesNotMatch) {
  std::u16string line = u"ab" + std::u16string(300, u'x') + u"yz";
  LONG back = 0, length = 0;
  EXPECT_EQ(MatchWildcardWord(line.data(), u"ab*yz", line.data(), line.data() + line.size(), &back, &length), nullptr);
  std::u16string shortLine = u"abxxyz";
  EXPECT_EQ(MatchWildcardWord(shortLine.data(), u"ab*yz", shortLine.data(), shortLine.data() + shortLine.size(), &back,
                              &length),
            shortLine.data());
  EXPECT_EQ(length, 6);
}

}  // namespace
