// A manager, a scratch folder and zero-filled records for the settings tests.
#pragma once

#include "test_support.h"

#include "deployconf.h"
#include "settings_records.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace deployconf::testing {

// A caller's record: zero-filled and freed with free(), as a caller of the library holds it.
template <class Record>
struct RecordBlock {
  RecordBlock() : record(static_cast<Record*>(std::calloc(1, sizeof(Record)))) {}
  ~RecordBlock() { std::free(record); }
  // A copy would free the same block a second time.
  RecordBlock(const RecordBlock&) = delete;
  RecordBlock& operator=(const RecordBlock&) = delete;
  Record* operator->() const { return record; }
  Record& operator*() const { return *record; }
  Record* record;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override { manager = CreateCloudConfigManager(); }
  void TearDown() override { manager->Release(); }
  std::u16string Write(const std::string& name, const std::string& bytes) {
    WriteBytes(folder.File(name), bytes);
    return folder.WideFile(name);
  }
  // The file's content without its byte-order mark.
  std::string Content(const std::string& name) {
    const std::string bytes = ReadBytes(folder.File(name));
    // Drops three bytes without checking that they are the mark, so it suits files the library has
    // saved.
    return bytes.size() >= 3 ? bytes.substr(3) : bytes;
  }

  ScratchFolder folder;
  ICloudConfigManager* manager = nullptr;
};

// For lists that end in a null pointer; a ring such as the one in ProfileList has no such end.
template <class Node>
size_t ListLength(const Node* node) {
  size_t n = 0;
  for (; node; node = node->next) ++n;
  return n;
}

template <size_t N>
void Set(WCHAR (&field)[N], const std::u16string& text) {
  fields::SetText(field, text);
}

// A caller's launcher profile list with its sentinel.
struct ProfileList {
  // Both links start at the sentinel itself, so Add and the walks need no case for an empty list.
  ProfileList() {
    sentinel.next = sentinel.prev = &sentinel;
    list.head = &sentinel;
  }
  // Frees the nodes made by Add and also those a load has put in, so both must come from the
  // malloc family.
  ~ProfileList() {
    for (LauncherProfileNode* node = sentinel.next; node != &sentinel;) {
      LauncherProfileNode* next = node->next;
      std::free(node);
      node = next;
    }
  }
  void Add(const std::u16string& name, const std::u16string& path, int32_t mode, const std::u16string& version) {
    auto* node = static_cast<LauncherProfileNode*>(std::calloc(1, sizeof(LauncherProfileNode)));
    Set(node->profile.Name, name);
    Set(node->profile.Path, path);
    node->profile.LauncherMode = mode;
    Set(node->profile.RuntimeVersion, version);
    // Linked in just before the sentinel, which keeps the order of the calls.
    node->next = &sentinel;
    node->prev = sentinel.prev;
    sentinel.prev->next = node;
    sentinel.prev = node;
    ++list.size;
  }
  // Checks the back links and the count while walking, so a test that reads the profiles also
  // tests the shape of the ring.
  std::vector<const LauncherProfile*> Profiles() const {
    std::vector<const LauncherProfile*> out;
    for (const LauncherProfileNode* node = sentinel.next; node != &sentinel; node = node->next) {
      EXPECT_EQ(node->next->prev, node);
      out.push_back(&node->profile);
    }
    EXPECT_EQ(out.size(), list.size);
    return out;
  }
  // The ring and list.head hold the address of this member, so the object must not be copied or
  // moved.
  LauncherProfileNode sentinel{};
  LauncherProfiles list{};
};

}  // namespace deployconf::testing
