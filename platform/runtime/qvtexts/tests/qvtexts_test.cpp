/*
 * Exercises the text object through its factory: slot order, the default table, a table named by a
 * setting, and texts whose spacing matters. The object is shared by the whole process and keeps
 * its loaded table between tests, so tests that override a setting clear it again. The expected
 * default texts come from the table file beside the module.
 */
#include "qvtexts.h"

#include "test_folders.h"
#include "win32/settings.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// The vtable slot of a virtual member function (Itanium ABI: offset + 1).
template <class F>
size_t SlotOf(F member) {
  // The first word holds the byte offset plus one: with 8-byte pointers 9 means slot 1.
  uintptr_t raw;
  std::memcpy(&raw, &member, sizeof(raw));
  return (raw - 1) / sizeof(void*);
}

TEST(Qvtexts, SlotOrder) {
  EXPECT_EQ(SlotOf(&ResourceTextInterface::Destroy), 0u);
  EXPECT_EQ(SlotOf(&ResourceTextInterface::GetLanguageId), 1u);
  EXPECT_EQ(SlotOf(&ResourceTextInterface::GetText), 2u);
}

TEST(Qvtexts, TextsFromTheTableBesideTheModule) {
  EXPECT_EQ(CreateResourceInterface(2), nullptr);
  ResourceTextInterface* texts = CreateResourceInterface(1);
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(CreateResourceInterface(1), texts);  // one object for the process
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_PRINTDOC")), u"Printing %s");
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_FIELD")), u"Field: ");
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_RTC_DMPAPER_ENV_C3")), u"Envelope C3  324 x 458 mm");
  EXPECT_EQ(texts->GetText(u"IDS_RTC_DMPAPER_FIRST"), nullptr);
  EXPECT_EQ(texts->GetText(nullptr), nullptr);
  EXPECT_EQ(texts->GetLanguageId(), 1033);
  // The language is read from the setting on each call, so the object already in hand shows the
  // change.
  qv::settings::Override("QvtextsLanguage", "1031");
  EXPECT_EQ(texts->GetLanguageId(), 1031);
  qv::settings::ClearOverrides();
}

TEST(Qvtexts, TheTableFollowsItsSetting) {
  ResourceTextInterface* texts = CreateResourceInterface(1);
  ASSERT_NE(texts, nullptr);
  qv::test::TempFolder folder;
  const std::string table = folder.At("table.txt");
  {
    // The inner block closes the stream, so the text is on disk before GetText reads the table.
    std::ofstream out(table);
    out << "# another language\nIDS_PRINTDOC = Drucken %s\n";
  }
  // A reload is triggered by a changed path, not by changed contents, so the file is written
  // before the setting names it.
  qv::settings::Override("QvtextsTable", table);
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_PRINTDOC")), u"Drucken %s");
  EXPECT_EQ(texts->GetText(u"IDS_FIELD"), nullptr);  // only the named table's keys
  qv::settings::ClearOverrides();
  // Clearing the override changes the setting back, which makes this call read the default table
  // again.
  EXPECT_EQ(std::u16string(texts->GetText(u"IDS_PRINTDOC")), u"Printing %s");
}

// The control's printing texts keep their exact spacing (two blanks before "Copy").
TEST(Qvtexts, PrintingTextsOfTheRichTextControl) {
  ResourceTextInterface* texts = CreateResourceInterface(1);
  ASSERT_NE(texts, nullptr);
  const std::pair<const char16_t*, std::u16string> cases[] = {
      {u"IDS_RTC_PRINTMSG1", u"Preparing page %ld of %ld."},
      {u"IDS_RTC_PRINTMSG2", u"Print: %s on %s"},
      {u"IDS_RTC_PRINTMSG3", u"Preparing page %ld of %ld.  Copy %d."},
      {u"IDS_RTC_PRINTMSG4", u"RichTextDocument"},
      {u"IDS_RTC_PRINTMSG5", u"Printing"},
  };
  for (const auto& [key, text] : cases) {
    // Checked before the next line builds a string from it, which a null pointer does not allow.
    ASSERT_NE(texts->GetText(key), nullptr);
    EXPECT_EQ(std::u16string(texts->GetText(key)), text);
  }
}

}  // namespace
