// The launcher profiles file: a JSON array of the profiles of the caller's circular list.
#include "settings_formats.h"

namespace deployconf {

using namespace fields;

// Frees the nodes but not the sentinel, which is the caller's and must already be linked, then
// closes the ring on itself so that the list is empty and usable again.
void ClearLauncherProfiles(LauncherProfiles* profiles) {
  LauncherProfileNode* sentinel = profiles->head;
  for (LauncherProfileNode* node = sentinel->next; node != sentinel;) {
    // The link is read before the node is freed, as it lies inside the freed memory.
    LauncherProfileNode* next = node->next;
    std::free(node);
    node = next;
  }
  sentinel->next = sentinel->prev = sentinel;
  profiles->size = 0;
}

static void ReadProfile(JsonDoc& doc, const JsonValue* element, LauncherProfile& profile) {
  ReadText(doc, element, u"Name", profile.Name);
  ReadText(doc, element, u"Path", profile.Path);
  profile.LauncherMode = ReadInt(doc, element, u"LauncherMode");
  ReadText(doc, element, u"runtimeversion", profile.RuntimeVersion);
}

void ReadLauncherProfiles(JsonDoc& doc, LauncherProfiles* profiles) {
  // The old profiles go first, so a root that is not an array leaves an empty list and not the
  // previous one.
  ClearLauncherProfiles(profiles);
  if (doc.root->Flags() != jsonflags::kArray) return;
  LauncherProfileNode* sentinel = profiles->head;
  ForEachEntry(doc.root, [&](const JsonValue* element) {
    auto* node = NewNode<LauncherProfileNode>();
    ReadProfile(doc, element, node->profile);
    // Appends the node by linking it in before the sentinel. sentinel->prev must change last,
    // because the old tail is still reached through it; in an empty list that tail is the sentinel
    // itself.
    node->next = sentinel;
    node->prev = sentinel->prev;
    sentinel->prev->next = node;
    sentinel->prev = node;
    ++profiles->size;
  });
}

// The caller chooses the key for the version, while ReadProfile looks for "runtimeversion". An
// empty list adds nothing to the array.
void WriteLauncherProfiles(JsonContainer& array, const LauncherProfiles* profiles, std::u16string_view versionKey) {
  if (profiles->size == 0) return;
  const LauncherProfileNode* sentinel = profiles->head;
  for (const LauncherProfileNode* node = sentinel->next; node != sentinel; node = node->next) {
    JsonContainer object(array.Builder(), jsonflags::kObject);
    object.AddString(u"Name", View(node->profile.Name));
    object.AddString(u"Path", View(node->profile.Path));
    object.AddInt(u"LauncherMode", node->profile.LauncherMode);
    object.AddString(versionKey, View(node->profile.RuntimeVersion));
    array.PushValue(object);
  }
}

}  // namespace deployconf
