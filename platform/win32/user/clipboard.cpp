// The clipboard protocol within the process: opening, ownership and WM_DESTROYCLIPBOARD, blocks
// that pass to the clipboard, delayed rendering, the text formats Windows derives from each
// other (and DIBs and bitmaps), registered formats, the viewer chain and the owner-display messages.
#include "display.h"
#include "internal.h"

#include "window_surface.h"
#include "win32/atoms.h"
#include "win32/codepages.h"
#include "win32/memory.h"

#include <algorithm>

namespace qv::user {

namespace {

// One format on the clipboard. The order of entries is the order in which EnumClipboardFormats
// reports them.
struct Entry {
  UINT format;
  HANDLE data;  // null: rendered on demand by the owner
};

// The state shared by all functions below. The window that has the clipboard open and the window
// that owns its contents are tracked apart: ownership outlasts closing and moves in
// EmptyClipboard.
struct Clipboard {
  bool open = false;
  HWND openBy = nullptr;
  HWND owner = nullptr;
  HWND viewer = nullptr;
  // Set by changes while open; CloseClipboard turns it into one export and one viewer message,
  // however many changes there were.
  bool changed = false;
  // Above zero while the owner answers WM_RENDERFORMAT, when SetClipboardData is accepted without
  // an open clipboard. A count, since renderings can nest.
  int rendering = 0;
  DWORD sequence = 1;
  std::vector<Entry> entries;
};

Clipboard& Board() {
  static Clipboard c;
  return c;
}

bool IsText(UINT f) { return f == CF_TEXT || f == CF_OEMTEXT || f == CF_UNICODETEXT; }

// Releases a handle in the way its format calls for. Handles in the private range are left alone,
// as they are not the clipboard's to free; a null one, still to be rendered, needs nothing.
void Free(UINT format, HANDLE data) {
  if (!data) return;
  if (format == CF_BITMAP || format == CF_DSPBITMAP || format == CF_PALETTE ||
      (format >= CF_GDIOBJFIRST && format <= CF_GDIOBJLAST)) {
    DeleteObject(data);
  } else if (format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) {
    if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(data))) {
      // The block only refers to the metafile, so that goes first, while its handle can still be
      // read.
      DeleteMetaFile(pict->hMF);
      GlobalUnlock(data);
    }
    GlobalFree(data);
  } else if (!(format >= CF_PRIVATEFIRST && format <= CF_PRIVATELAST) && format != CF_ENHMETAFILE &&
             format != CF_DSPENHMETAFILE) {
    GlobalFree(data);
  }
}

// The pointer leads into the vector: adding or removing entries may invalidate it, and so may a
// message to the owner, who can do either.
Entry* Lookup(UINT format) {
  for (Entry& e : Board().entries)
    if (e.format == format) return &e;
  return nullptr;
}

// The format a missing one is made from: text from Unicode first, then ANSI, then OEM; a
// bitmap from a DIB and a DIB from a bitmap.
UINT Source(UINT format) {
  // 0 means either stored already or impossible to make; Available tells the two apart by asking
  // Lookup as well. With only CF_TEXT stored, CF_UNICODETEXT gives CF_TEXT.
  if (Lookup(format)) return 0;
  if (format == CF_BITMAP) return Lookup(CF_DIB) ? CF_DIB : 0;
  if (format == CF_DIB) return Lookup(CF_BITMAP) ? CF_BITMAP : 0;
  if (!IsText(format)) return 0;
  for (UINT f : {UINT(CF_UNICODETEXT), UINT(CF_TEXT), UINT(CF_OEMTEXT)})
    if (f != format && Lookup(f)) return f;
  return 0;
}

bool Available(UINT format) { return Lookup(format) || Source(format); }

// Stored formats come first, then those that can be derived: CF_TEXT alone yields CF_TEXT,
// CF_UNICODETEXT, CF_OEMTEXT.
std::vector<UINT> Formats() {
  std::vector<UINT> list;
  for (const Entry& e : Board().entries) list.push_back(e.format);
  for (UINT f : {UINT(CF_UNICODETEXT), UINT(CF_TEXT), UINT(CF_OEMTEXT), UINT(CF_DIB), UINT(CF_BITMAP)})
    if (!Lookup(f) && Source(f)) list.push_back(f);
  return list;
}

// Returns the stored handle, first asking a living owner to supply it if it was only promised.
// Still null if the owner does not deliver.
HANDLE Render(UINT format) {
  Entry* e = Lookup(format);
  if (e && !e->data && Board().owner && IsWindow(Board().owner)) {
    ++Board().rendering;
    SendMessageW(Board().owner, WM_RENDERFORMAT, format, 0);
    --Board().rendering;
    // Looked up again because the owner's SetClipboardData, or anything else it did meanwhile, may
    // have moved or removed the entry.
    e = Lookup(format);
  }
  return e ? e->data : nullptr;
}

// Copies the bytes into a new movable global block, which then belongs to the caller.
HGLOBAL Block(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, size);
  if (void* p = GlobalLock(h)) {
    memcpy(p, bytes, size);
    GlobalUnlock(h);
  }
  return h;
}

// Converts one text block to another text format, up to its terminator.
HGLOBAL ConvertText(HANDLE source, UINT from, UINT to) {
  const void* p = GlobalLock(source);
  if (!p) return nullptr;
  size_t bytes = GlobalSize(source);
  UINT fromPage = from == CF_OEMTEXT ? CP_OEMCP : CP_ACP, toPage = to == CF_OEMTEXT ? CP_OEMCP : CP_ACP;
  std::u16string wide;
  if (from == CF_UNICODETEXT) {
    const WCHAR* w = static_cast<const WCHAR*>(p);
    // Stops at the terminator or at the end of the block, whichever comes first, so an
    // unterminated block is not overrun.
    size_t n = 0;
    while (n < bytes / 2 && w[n]) ++n;
    wide.assign(w, n);
  } else {
    const char* a = static_cast<const char*>(p);
    int n = int(strnlen(a, bytes));
    // The first call measures, the second converts. The explicit length n leaves the terminator
    // out of wide.
    wide.resize(size_t(MultiByteToWideChar(fromPage, 0, a, n, nullptr, 0)));
    MultiByteToWideChar(fromPage, 0, a, n, wide.data(), int(wide.size()));
  }
  GlobalUnlock(source);
  // Puts the terminator back: "ab" takes (2 + 1) * 2 = 6 bytes.
  if (to == CF_UNICODETEXT) return Block(wide.c_str(), (wide.size() + 1) * 2);
  std::string narrow(
      size_t(WideCharToMultiByte(toPage, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr)), 0);
  WideCharToMultiByte(toPage, 0, wide.data(), int(wide.size()), narrow.data(), int(narrow.size()), nullptr, nullptr);
  return Block(narrow.c_str(), narrow.size() + 1);
}

// A packed DIB as another program left it: the header, colours and rows must lie in the block.
HBITMAP BitmapFromDib(HANDLE dib) {
  size_t size = GlobalSize(dib);
  const void* p = GlobalLock(dib);
  if (!p) return nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = gdi::PackedDibBitmap(screen, p, size);
  ReleaseDC(nullptr, screen);
  GlobalUnlock(dib);
  return bitmap;
}

HGLOBAL DibFromBitmap(HANDLE bitmap) {
  BITMAP bm{};
  if (!GetObjectW(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
  BITMAPINFOHEADER h{sizeof h, bm.bmWidth, bm.bmHeight, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  // Rows of 32-bit pixels need no padding: 3 by 2 pixels take 40 + 3 * 4 * 2 = 64 bytes.
  size_t bytes = sizeof h + size_t(bm.bmWidth) * 4 * size_t(bm.bmHeight);
  HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, bytes);
  BYTE* p = static_cast<BYTE*>(GlobalLock(dib));
  if (!p) return nullptr;
  memcpy(p, &h, sizeof h);
  HDC screen = GetDC(nullptr);
  int lines = GetDIBits(screen, HBITMAP(bitmap), 0, UINT(bm.bmHeight), p + sizeof h, reinterpret_cast<BITMAPINFO*>(p),
                        DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  GlobalUnlock(dib);
  if (lines <= 0) {
    GlobalFree(dib);
    return nullptr;
  }
  return dib;
}

// The target alone picks the image conversions, because Source offers only a DIB for a bitmap and
// only a bitmap for a DIB.
HANDLE Convert(HANDLE source, UINT from, UINT to) {
  if (to == CF_BITMAP) return BitmapFromDib(source);
  if (to == CF_DIB) return DibFromBitmap(source);
  return ConvertText(source, from, to);
}

void Changed() {
  Board().changed = true;
  ++Board().sequence;
}

void EmptyEntries() {
  for (const Entry& e : Board().entries) Free(e.format, e.data);
  Board().entries.clear();
}

HWND OwnerDisplaying() {
  Clipboard& c = Board();
  return c.owner && IsWindow(c.owner) && Lookup(CF_OWNERDISPLAY) ? c.owner : nullptr;
}

// Sends the owner a copy of value in a global block, as these messages carry a handle. The block
// is freed once the message returns, so the owner must not keep it.
template <class T>
bool SendBlock(HWND viewer, UINT message, const T& value) {
  HWND owner = OwnerDisplaying();
  if (!owner) return false;
  HGLOBAL block = Block(&value, sizeof value);
  SendMessageW(owner, message, WPARAM(viewer), LPARAM(block));
  GlobalFree(block);
  return true;
}

// True means failure, with the error already set, so callers can return at once.
bool NotOpen() {
  if (Board().open) return false;
  SetLastError(ERROR_CLIPBOARD_NOT_OPEN);
  return true;
}

}  // namespace

// Gives a dying owner its last chance to supply promised formats. The message must go out before
// the owner is cleared, and the rendering count is not raised, so the owner has to open the
// clipboard itself to set data.
void ClipboardOwnerDestroyed(HWND hwnd) {
  Clipboard& c = Board();
  if (c.owner != hwnd) return;
  bool delayed = std::any_of(c.entries.begin(), c.entries.end(), [](const Entry& e) { return !e.data; });
  if (delayed) SendMessageW(hwnd, WM_RENDERALLFORMATS, 0, 0);
  // Promises still unmet can no longer be kept; data already delivered stays available.
  std::erase_if(c.entries, [](const Entry& e) { return !e.data; });
  c.owner = nullptr;
  if (c.openBy == hwnd) c.open = false;
}

bool ViewerPaint(HWND viewer) {
  if (!OwnerDisplaying()) return false;
  PAINTSTRUCT ps{};
  ps.hdc = GetDC(viewer);
  GetClientRect(viewer, &ps.rcPaint);
  SendBlock(viewer, WM_PAINTCLIPBOARD, ps);
  ReleaseDC(viewer, ps.hdc);
  return true;
}

bool ViewerSize(HWND viewer, const RECT& client) { return SendBlock(viewer, WM_SIZECLIPBOARD, client); }

bool ViewerScroll(HWND viewer, bool vertical, WORD code, WORD pos) {
  HWND owner = OwnerDisplaying();
  if (!owner) return false;
  SendMessageW(owner, vertical ? WM_VSCROLLCLIPBOARD : WM_HSCROLLCLIPBOARD, WPARAM(viewer), MAKELPARAM(code, pos));
  return true;
}

std::u16string ViewerFormatName() {
  HWND owner = OwnerDisplaying();
  if (!owner) return u"";
  WCHAR buffer[256] = {};
  SendMessageW(owner, WM_ASKCBFORMATNAME, 256, LPARAM(buffer));
  // Ends the text within the buffer whatever the owner wrote.
  buffer[255] = 0;
  return buffer;
}

// Swaps in contents from outside, leaving no owner. The changed flag is not set, so this alone
// makes CloseClipboard neither export nor notify the viewer, but the sequence number still moves
// on.
void ReplaceClipboard(const std::vector<std::pair<UINT, std::string>>& contents) {
  Clipboard& c = Board();
  if (c.owner && IsWindow(c.owner)) SendMessageW(c.owner, WM_DESTROYCLIPBOARD, 0, 0);
  EmptyEntries();
  c.owner = nullptr;
  for (const auto& [format, bytes] : contents) c.entries.push_back(Entry{format, Block(bytes.data(), bytes.size())});
  ++c.sequence;
}

void ResetClipboard() {
  // Must precede the assignment, which would drop the handles without freeing them.
  EmptyEntries();
  Board() = Clipboard{};
}

}  // namespace qv::user

using namespace qv::user;

extern "C" {

QV_EXPORT BOOL WINAPI OpenClipboard(HWND owner) {
  Clipboard& c = Board();
  // The same window may open it again; a single close then ends both.
  if (c.open && c.openBy != owner) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  c.open = true;
  c.openBy = owner;
  // Brings in the display's clipboard before the caller can read or empty it.
  ImportDisplayClipboard();
  return TRUE;
}

QV_EXPORT BOOL WINAPI CloseClipboard(void) {
  if (NotOpen()) return FALSE;
  Clipboard& c = Board();
  // Closed before the viewer hears of the change, so that its handler can open the clipboard
  // itself.
  c.open = false;
  c.openBy = nullptr;
  if (c.changed) {
    // Cleared first, so a close within the viewer's handler does not announce the same change
    // again.
    c.changed = false;
    ExportDisplayClipboard();
    if (c.viewer && IsWindow(c.viewer)) SendMessageW(c.viewer, WM_DRAWCLIPBOARD, 0, 0);
  }
  return TRUE;
}

QV_EXPORT BOOL WINAPI EmptyClipboard(void) {
  if (NotOpen()) return FALSE;
  Clipboard& c = Board();
  // The previous owner is told while its entries still exist and before ownership moves.
  if (c.owner && IsWindow(c.owner)) SendMessageW(c.owner, WM_DESTROYCLIPBOARD, 0, 0);
  EmptyEntries();
  // After OpenClipboard(NULL) this is null, and Render then has nobody to ask for promised
  // formats.
  c.owner = c.openBy;
  Changed();
  return TRUE;
}

// Stores data for a format, replacing what was there. Null data is a promise that the owner will
// render it on request. Afterwards the handle is the clipboard's to free.
QV_EXPORT HANDLE WINAPI SetClipboardData(UINT format, HANDLE data) {
  if (!Board().rendering && NotOpen()) return nullptr;
  if (!format) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (Entry* e = Lookup(format)) {
    // Setting the same handle again must not free it.
    if (e->data != data) Free(format, e->data);
    e->data = data;
  } else {
    Board().entries.push_back(Entry{format, data});
  }
  Changed();
  return data;
}

QV_EXPORT HANDLE WINAPI GetClipboardData(UINT format) {
  if (NotOpen()) return nullptr;
  if (UINT from = Source(format)) {
    HANDLE source = Render(from);
    HANDLE made = source ? Convert(source, from, format) : nullptr;
    // Kept as an entry, so the clipboard frees it later and the next request reuses it. Changed is
    // not called, since derived data is no new content.
    if (made) Board().entries.push_back(Entry{format, made});
    return made;
  }
  return Render(format);
}

QV_EXPORT BOOL WINAPI IsClipboardFormatAvailable(UINT format) { return Available(format); }

QV_EXPORT UINT WINAPI EnumClipboardFormats(UINT format) {
  if (NotOpen()) return 0;
  std::vector<UINT> list = Formats();
  // Lets the caller tell the end of the list (0 with no error) from a clipboard that is not open.
  SetLastError(0);
  if (!format) return list.empty() ? 0 : list.front();
  auto it = std::find(list.begin(), list.end(), format);
  return it == list.end() || it + 1 == list.end() ? 0 : *(it + 1);
}

QV_EXPORT int WINAPI CountClipboardFormats(void) { return int(Formats().size()); }

QV_EXPORT UINT WINAPI RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  ATOM atom = GlobalAddAtomW(name);
  // Text atoms start at 0xC000; a smaller number could collide with a predefined format.
  return atom >= 0xC000 ? atom : 0;
}

QV_EXPORT int WINAPI GetClipboardFormatNameW(UINT format, LPWSTR name, int maxCount) {
  if (format < 0xC000 || format > 0xFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return int(GlobalGetAtomNameW(ATOM(format), name, maxCount));
}

QV_EXPORT HWND WINAPI GetClipboardOwner(void) { return Board().owner; }
QV_EXPORT HWND WINAPI GetOpenClipboardWindow(void) { return Board().open ? Board().openBy : nullptr; }
QV_EXPORT DWORD WINAPI GetClipboardSequenceNumber(void) { return Board().sequence; }

// Puts viewer at the head of the chain and returns the former head, to which the new one must pass
// messages on. It is told to draw at once, without waiting for a change.
QV_EXPORT HWND WINAPI SetClipboardViewer(HWND viewer) {
  if (!Checked(viewer)) return nullptr;
  HWND next = Board().viewer;
  Board().viewer = viewer;
  SendMessageW(viewer, WM_DRAWCLIPBOARD, 0, 0);
  return next;
}

QV_EXPORT HWND WINAPI GetClipboardViewer(void) { return Board().viewer; }

QV_EXPORT BOOL WINAPI ChangeClipboardChain(HWND remove, HWND next) {
  Clipboard& c = Board();
  // Only the head is known here, so removing a later viewer is passed down the chain as a message.
  if (c.viewer == remove) c.viewer = next;
  else if (c.viewer && IsWindow(c.viewer)) SendMessageW(c.viewer, WM_CHANGECBCHAIN, WPARAM(remove), LPARAM(next));
  return TRUE;
}

}  // extern "C"
