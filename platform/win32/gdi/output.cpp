// What tests and people see: the recording list of a DC and surfaces written to PNG.
#include "internal.h"

namespace qv::gdi {

// The item is dropped unless recording is on and a list exists.
void Record(Dc& dc, DrawnItem item) {
  if (dc.recording && dc.record) dc.record->push_back(std::move(item));
}

void StartRecording(HDC hdc) {
  std::lock_guard guard(Lock());
  if (Dc* dc = FindDc(hdc)) {
    // Each start makes a new list, so a second start discards the earlier items.
    dc->record = std::make_shared<std::vector<DrawnItem>>();
    dc->recording = true;
  }
}

void StopRecording(HDC hdc) {
  std::lock_guard guard(Lock());
  // Only the flag changes; the list stays readable through Recorded until the next start.
  if (Dc* dc = FindDc(hdc)) dc->recording = false;
}

std::vector<DrawnItem> Recorded(HDC hdc) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  // The list is copied under the lock, so the caller can read it while drawing goes on.
  return dc && dc->record ? *dc->record : std::vector<DrawnItem>{};
}

bool WriteDcPng(HDC hdc, const std::string& path) {
  std::lock_guard guard(Lock());
  Dc* dc = FindDc(hdc);
  if (!dc || !dc->surface) return false;
  BeforeDraw(*dc);
  return WriteSurfacePng(*dc->surface, RECT{0, 0, dc->surface->width, dc->surface->height}, path);
}

bool WriteBitmapPng(HBITMAP bitmap, const std::string& path) {
  std::lock_guard guard(Lock());
  BitmapObj* b = Find<BitmapObj>(bitmap, OBJ_BITMAP);
  if (!b) return false;
  SyncFromDib(*b);
  return WriteSurfacePng(*b->surface, RECT{0, 0, b->width, b->height}, path);
}

}  // namespace qv::gdi
