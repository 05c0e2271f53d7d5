/*
 * Drives the undo list directly, with a minimal step that logs its id as it is destroyed, so a
 * test can tell which steps the list dropped and in what order. The fixture builds a new list per
 * test over the state in data, from which new steps get their caret position. TearDown destroys
 * the list and compares the live allocations with the count taken before it was built, so a step
 * left behind fails the test.
 */
#include "undo_list.h"

#include "qvbase.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace richpane;

namespace {

std::vector<int> destroyed;

class Step final : public CUndoItem {
 public:
  explicit Step(int id) : id_(id) {}
  void Destroy(unsigned flags) override {
    // Logged first, because id_ is gone once the destructor has run.
    destroyed.push_back(id_);
    this->~Step();
    // Bit 0 asks for the memory back too; the destructor call alone ends the object but keeps its
    // storage.
    if (flags & 1) GlobalOperatorDelete(this);
  }
  int GetKind() override { return 0; }
  BOOL Undo(const EngineContext&, const PageMetricsRecord*) override { return 1; }
  int id() const { return id_; }

 private:
  int id_;
};

class UndoList : public testing::Test {
 protected:
  void SetUp() override {
    host = qv::host::LiveAllocations();
    destroyed.clear();
    list = new CUndoList(EngineContext{nullptr, nullptr, &data->state});
  }
  void TearDown() override {
    list->Destroy(1);
    EXPECT_EQ(qv::host::LiveAllocations(), host);
  }
  void AddSteps(int first, int count) {
    for (int i = first; i < first + count; ++i) list->Add(new Step(i));
  }
  std::unique_ptr<EditWindowData> data = std::make_unique<EditWindowData>();
  CUndoList* list = nullptr;
  long host = 0;
};

TEST_F(UndoList, KeepsTheNewestUpToTheDepth) {
  EXPECT_EQ(list->Depth(), 10);
  list->SetDepth(3);
  data->state.caretLine = 4;
  data->state.caretColumn = 6;
  AddSteps(1, 5);
  EXPECT_EQ(list->Count(), 3);
  EXPECT_EQ(destroyed, (std::vector<int>{1, 2}));  // the oldest went
  EXPECT_EQ(static_cast<Step*>(list->Newest())->id(), 5);
  EXPECT_EQ(list->Newest()->line, 4);
  EXPECT_EQ(list->Newest()->column, 6);
}

TEST_F(UndoList, DepthIsAtLeastOneAndTrimmingKeepsIt) {
  AddSteps(1, 4);
  list->SetDepth(0);
  EXPECT_EQ(list->Depth(), 1);
  EXPECT_EQ(list->Count(), 1);
  // The low 16 bits of 0x10005 are 5.
  list->SetDepth(0x10005);  // a signed 16-bit value
  EXPECT_EQ(list->Depth(), 5);
  AddSteps(5, 3);
  list->TrimToOne();
  EXPECT_EQ(list->Count(), 1);
  EXPECT_EQ(list->Depth(), 5);
  EXPECT_EQ(static_cast<Step*>(list->Newest())->id(), 7);
}

TEST_F(UndoList, ABusyListDropsNewRecordsAndClearKeepsTheDepth) {
  AddSteps(1, 2);
  list->busy = 1;
  AddSteps(3, 1);
  EXPECT_EQ(list->Count(), 2);
  // Add takes ownership even when it refuses: the busy list destroyed step 3 itself.
  EXPECT_EQ(destroyed, std::vector<int>{3});
  list->busy = 0;
  list->SetDepth(4);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  EXPECT_EQ(list->Newest(), nullptr);
  EXPECT_EQ(list->Depth(), 4);
  AddSteps(4, 1);
  EXPECT_EQ(list->Count(), 1);
}

}  // namespace
