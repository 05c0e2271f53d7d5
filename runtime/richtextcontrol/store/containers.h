// Small collections of the library: growable arrays in movable global memory and linked lists
// of objects, with the host allocator behind every other allocation; and a few shared helpers.
#pragma once
#include "windows.h"

namespace richpane {

inline constexpr WORD kArrayOrdered = 0x01;
inline constexpr WORD kArrayOrdered2 = 0x02;
inline constexpr WORD kArrayKey8 = 0x04;
inline constexpr WORD kArrayKey16 = 0x08;
inline constexpr WORD kArrayKey32 = 0x10;
inline constexpr WORD kArrayFailed = 0xFFFF;

struct GlobalArray {
  HGLOBAL block;
  WORD elementSize;
  WORD flags;
  WORD growthStep;
  DWORD capacity;
  LONG lockCount;
  void* locked;
  WORD count;
};

WORD GlobalArrayInsert(GlobalArray* array, const void* element);
WORD GlobalArrayInsertInt(GlobalArray* array, DWORD value);
WORD GlobalArrayRemoveAt(GlobalArray* array, WORD index);
WORD GlobalArrayFind(const GlobalArray* array, const void* probe);
void GlobalArrayInitIntArray(GlobalArray* array);
// Gives the block back, whatever is still locked; the array is empty afterwards.
void GlobalArrayRelease(GlobalArray* array);

// The library's allocation and release operators: the host allocator.
void* GlobalOperatorNew(size_t bytes);
void GlobalOperatorDelete(void* pointer);

// Root class; its one virtual operation is the deleting destructor (slot 0).
class FObject {
 public:
  virtual void Destroy(unsigned flags);
  static void* operator new(size_t bytes) { return GlobalOperatorNew(bytes); }
  static void operator delete(void* pointer) { GlobalOperatorDelete(pointer); }

 protected:
  ~FObject() = default;
};

struct FObNode {
  FObNode* next;
  FObNode* previous;
  FObject* object;
};
static_assert(sizeof(FObNode) == 24);

class FObList : public FObject {
 public:
  explicit FObList(LONG nodesPerBlock) : nodesPerBlock_(nodesPerBlock) {}
  void Destroy(unsigned flags) override;
  void RemoveAll();
  FObNode* NewNode(FObNode* next);
  // Links the object in at the head; false when no node could be made.
  bool AddHead(FObject* object);
  // Unlinks the object at the tail (null for an empty list); its node goes back to the pool.
  FObject* RemoveTail();
  // Unlinks the object at the head (null for an empty list); its node goes back to the pool.
  FObject* RemoveHead();
  FObject* Head() const { return head_ ? head_->object : nullptr; }
  // The object `index` nodes from the head, or null beyond the tail.
  FObject* At(LONG index) const;
  LONG Count() const { return count_; }
  void* Blocks() const { return blocks_; }

 protected:
  ~FObList() = default;

 private:
  FObNode* head_ = nullptr;
  FObNode* tail_ = nullptr;
  LONG count_ = 0;
  FObNode* free_ = nullptr;
  void* blocks_ = nullptr;
  LONG nodesPerBlock_;
};

// A signed 32-bit value added to a 64-bit number kept as two halves (low unsigned, high signed).
DWORD* Add64(DWORD* destination, LONG value, const DWORD* source);
void AddToCharTotal(DWORD* pair, LONG value);
BOOL WriteTextChunk(HANDLE pool, UINT64 poolTag, HFILE file, const WCHAR* text, INT count, INT textCode);
void SortBlockRecords(DWORD* records, size_t count);
void SwapBytes32(void* a, void* b);
HGLOBAL DuplicateGlobalBlock(HGLOBAL block);

}  // namespace richpane
