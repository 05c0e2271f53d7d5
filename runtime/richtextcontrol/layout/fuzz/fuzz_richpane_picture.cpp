// Fuzzes picture insertion with one input three ways: as a packed DIB, as the metafile of a
// METAFILEPICT block whose mapping mode and extents come from the input too, and as a metafile
// after a placeable header. The document store must stay sound after each.
#include "containers.h"
#include "devices.h"
#include "document_store.h"
#include "layout_observer.h"
#include "picture_insert.h"
#include "store_check.h"
#include "text_heap.h"

#include "win32/settings.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using namespace richpane;

// One engine-less window with a document store, made anew for every input.
struct Harness {
  Harness() {
    CreateDeviceTable();
    parent =
        CreateWindowExW(0, u"FuzzPictureHost", u"", WS_OVERLAPPED, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    window = CreateWindowExW(0, u"FuzzPictureHost", u"", WS_CHILD, 0, 0, 200, 100, parent, nullptr, nullptr, nullptr);
    AcquireDeviceEntry(this, &s().deviceIndex);
    BOOL changed = FALSE;
    SetDefaultPrinter(EngineContext{nullptr, nullptr, &s()}, s().deviceIndex, &changed);
    s().unitsPerInch = 2540;
    s().endMark = 164;
    s().stateFlags |= kStateReady;
    built = BuildDocumentStore(EngineContext{window, &data->document, &s(), &data->heap, &data->selection}, nullptr);
  }
  ~Harness() {
    ReleaseDocumentStore(EngineContext{window, &data->document, &s(), &data->heap});
    ReleaseDeviceEntry(s().deviceIndex);
    FreeDeviceTable();
    DestroyWindow(parent);
  }
  EditState& s() { return data->state; }
  void Check() {
    if (!CheckDocumentStore(&data->document, &s(), s().heap).empty()) __builtin_trap();
  }
  std::unique_ptr<EditWindowData> data = std::make_unique<EditWindowData>();
  HWND parent = nullptr, window = nullptr;
  BOOL built = FALSE;
};

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  qv::settings::Override("FontProvider", "synthetic");
  // The layout follows the store's changes, as an engine window registers it when created.
  ObserveStore();
  WNDCLASSW host{};
  host.lpfnWndProc = DefWindowProcW;
  host.lpszClassName = u"FuzzPictureHost";
  RegisterClassW(&host);
}

template <class T>
T Take(const uint8_t* data, size_t size, size_t at) {
  T value{};
  if (at + sizeof value <= size) std::memcpy(&value, data + at, sizeof value);
  return value;
}

HGLOBAL Block(const uint8_t* data, size_t size) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size ? size : 1);
  if (block && size) std::memcpy(GlobalLock(block), data, size), GlobalUnlock(block);
  return block;
}

}  // namespace

// Font measuring reaches fontconfig, which keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  Setup();
  Harness h;
  if (!h.built) return 0;
  EditState& s = h.s();
  Document* d = &h.data->document;
  Selection* selection = &h.data->selection;
  s.caretColumn = Take<uint8_t>(data, size, 0) % 8;  // beyond the line's end now and then
  if (HGLOBAL dib = Block(data, size))
    InsertPictureDib(EngineContext{h.window, d, &s, s.heap, selection}, dib, 1, 1, 0, 0);
  h.Check();
  // METAFILEPICT: mapping mode and extents from the first bytes, the metafile from the rest.
  if (size > 12) {
    HMETAFILE metafile = SetMetaFileBitsEx(UINT(size - 12), data + 12);
    METAFILEPICT pict{Take<uint8_t>(data, size, 1) % 9, Take<LONG>(data, size, 4), Take<LONG>(data, size, 8), metafile};
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof pict);
    if (block) {
      std::memcpy(GlobalLock(block), &pict, sizeof pict);
      GlobalUnlock(block);
      InsertMetafilePict(EngineContext{h.window, d, &s, s.heap, selection}, block);
      GlobalFree(block);
    }
    if (metafile) DeleteMetaFile(metafile);
    h.Check();
  }
  // A placeable header, then the metafile bits.
  if (size > sizeof(PlaceableHeader)) {
    PlaceableHeader header;
    std::memcpy(&header, data, sizeof header);
    if (HMETAFILE metafile = SetMetaFileBitsEx(UINT(size - sizeof header), data + sizeof header))
      InsertMetafilePicture(EngineContext{h.window, d, &s, s.heap, selection}, metafile, 1, 1, 0, 0, 0, 0, &header);
    h.Check();
  }
  return 0;
}
