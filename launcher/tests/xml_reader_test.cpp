/*
 * Checks the launcher's small XML reader, mostly on text placed straight into an XmlDocument, so
 * that no file is needed; the last test goes through Load with real files. The reader reports no
 * syntax errors: broken input gives an empty or partial tree, and these tests pin down which.
 */
#include "launcher.h"
#include "test_folders.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

XmlNode Parse(const std::u16string& text) {
  XmlDocument document;
  document.text = text;
  return ScanToElement(document);
}

TEST(XmlReader, ReadsTheSubsetOfElementsTextAndAttributes) {
  // Blanks before the path go when the ">" is passed, those after it when the text is trimmed.
  XmlNode root = Parse(
      u"<?xml version=\"1.0\"?>\n<!-- c -->\n<Application a=\"1\" b = \"two\">\n"
      u"  <RuntimePath>  C:\\rt  \n</RuntimePath>\n<Other/></Application>");
  EXPECT_EQ(root.name, u"Application");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].name, u"RuntimePath");
  EXPECT_EQ(root.children[0].text, u"C:\\rt");
  EXPECT_EQ(root.children[1].name, u"Other");
  EXPECT_EQ(root.attributes.at(u"a"), u"1");
  EXPECT_EQ(root.attributes.at(u"b"), u"two");
}

TEST(XmlReader, EdgesOfTheSubset) {
  // A closing tag ends the innermost open element whatever its name: in the last row "</a>" closes
  // c, so a has the single child b. An unclosed attribute value swallows the rest of the text, and
  // the children with it.
  struct Case {
    std::u16string text, rootName, firstChildText;
    size_t children;
  } cases[] = {
      {u"\uFEFF<Application/>", u"", u"", 0},  // a byte-order mark is no element
      {u"   ", u"", u"", 0},
      {u"<?xml version=\"1.0\"?><!-- only -->", u"", u"", 0},
      {u"xApplication>", u"Application", u"", 0},  // the first character is taken as "<"
      {u"<App2lication/>", u"App", u"", 0},        // a digit ends the name
      {u"<Application><RuntimePath>C:\\rt</Application>", u"Application", u"C:\\rt", 1},
      {u"<Application><RuntimePath>C:\\rt</RuntimePath>", u"Application", u"C:\\rt", 1},
      {u"<Application x=\"never closed><RuntimePath>C:\\rt</RuntimePath></Application>", u"Application", u"", 0},
      {u"<a><b><c></a>", u"a", u"", 1},
  };
  for (const Case& c : cases) {
    XmlNode root = Parse(c.text);
    EXPECT_EQ(root.name, c.rootName) << qv::text::ToUtf8(c.text);
    EXPECT_EQ(root.children.size(), c.children) << qv::text::ToUtf8(c.text);
    if (c.children) {
      EXPECT_EQ(root.children[0].text, c.firstChildText) << qv::text::ToUtf8(c.text);
    }
  }
}

// The 257th nested element moves the cursor to the end of the text, which stops the recursion and
// lets all outer elements finish.
TEST(XmlReader, DeepNestingAndShortClosingTagsStayInsideTheText) {
  std::u16string deep;
  for (int i = 0; i < 100000; ++i) deep += u"<a>";
  XmlNode root = Parse(deep);
  EXPECT_EQ(root.name, u"a");
  XmlDocument document;
  // The closing tag is skipped by the name's 15 units plus 2, but only 2 remain, so the move must
  // stop at the end.
  document.text = u"<LongElementName></";
  ScanToElement(document);
  EXPECT_EQ(document.cursor, document.text.size());
}

TEST(XmlReader, LoadReadsTextModeUtf8) {
  qv::test::TempFolder folder;
  std::string path = folder.At("launcher_load.xml");
  // Binary mode keeps the CR LF pairs and the 0x1A byte as written, leaving their handling to
  // Load.
  std::ofstream(path, std::ios::binary)
      << "<Application>\r\n<RuntimePath>C:\\r\xC3\xA9</RuntimePath>\r\n</Application>\x1A<junk";
  XmlDocument document;
  ASSERT_TRUE(document.Load(qv::text::FromUtf8(path)));
  EXPECT_EQ(document.text, u"<Application>\n<RuntimePath>C:\\r\u00E9</RuntimePath>\n</Application>");
  // An empty file counts as a failed load.
  std::ofstream(path, std::ios::binary | std::ios::trunc);
  EXPECT_FALSE(document.Load(qv::text::FromUtf8(path)));
  EXPECT_FALSE(XmlDocument().Load(u"/no/such/file.xml"));
}

}  // namespace
