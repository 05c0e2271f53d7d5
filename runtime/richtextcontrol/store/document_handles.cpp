/*
 * Keeps the handles a document holds in sorted arrays that the first registration creates.
 * FreeDocumentPictures walks the picture arrays to free what they list, and ReleaseDocumentHandles
 * then gives back the arrays themselves and clears their pointers.
 */
#include "document_handles.h"

#include "containers.h"
#include "qvbase.h"

namespace richpane {

namespace {

// Registering and unregistering must use this same key. It keeps the low 32 bits of the handle,
// and ReleaseEachHandle widens them again with zeros.
DWORD HandleKey(const void* handle) { return DWORD(reinterpret_cast<ULONG_PTR>(handle)); }

// Each handle a register holds, given to `release`.
template <typename Release>
void ReleaseEachHandle(const GlobalArray* array, Release release) {
  if (!array) return;
  const auto* values = static_cast<const DWORD*>(GlobalLock(array->block));
  for (WORD i = 0; values && i < array->count; ++i) release(ULONG_PTR(values[i]));
  if (values) GlobalUnlock(array->block);
}

}  // namespace

BOOL RegisterDocumentHandle(GlobalArray** array, const void* handle) {
  if (!*array) {
    *array = static_cast<GlobalArray*>(HostAlloc(sizeof(GlobalArray)));
    if (!*array) return 0;
    GlobalArrayInitIntArray(*array);
    (*array)->flags |= kArrayOrdered;
  }
  return GlobalArrayInsertInt(*array, HandleKey(handle)) != kArrayFailed;
}

void UnregisterDocumentHandle(GlobalArray* array, const void* handle) {
  if (!array) return;
  DWORD key = HandleKey(handle);
  WORD index = GlobalArrayFind(array, &key);
  // A handle that is not registered is passed over.
  if (index != kArrayFailed) GlobalArrayRemoveAt(array, index);
}

void FreeDocumentPictures(Document* document) {
  // The pictures are freed before the registers, since their handles are read from there.
  ReleaseEachHandle(document->dibs, [](ULONG_PTR h) { GlobalFree(reinterpret_cast<HGLOBAL>(h)); });
  ReleaseEachHandle(document->metafiles, [](ULONG_PTR h) { DeleteMetaFile(reinterpret_cast<HMETAFILE>(h)); });
  ReleaseDocumentHandles(&document->dibs);
  ReleaseDocumentHandles(&document->metafiles);
}

void ReleaseDocumentHandles(GlobalArray** array) {
  if (!*array) return;
  GlobalArrayRelease(*array);
  HostFree(*array);
  *array = nullptr;
}

}  // namespace richpane
