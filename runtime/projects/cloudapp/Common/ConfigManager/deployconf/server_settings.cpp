// The package settings and web server profiles files, and the signing block they share with the
// project file.
#include "record_fields.h"
#include "settings_formats.h"

namespace deployconf {

using namespace fields;

// Moves package settings and web server profiles between JSON and the caller's fixed records,
// mostly by walking field tables with ReadFields and WriteFields. The signing block has its own
// pair of functions because it is nested in its own object and its key order varies. Remote
// servers become a linked list that the record holds until FreeRemoteServers.
void ReadSigning(JsonDoc& doc, const JsonValue* object, SigningSettings& signing) {
  ReadFields(doc, object, kSigningFields, &signing);
}

void WriteSigning(JsonContainer& object, const SigningSettings& signing, bool pfxFileFirst) {
  if (!pfxFileFirst) return WriteFields(object, kSigningFields, &signing);
  // Token and PfxFile, the fifth and sixth members, change places.
  WriteFields(object, kSigningFields.first(4), &signing);
  // Index 5 goes out before index 4. These are positions in kSigningFields, not in
  // SigningSettings, so a row inserted near the front of that table shifts what all four ranges
  // select.
  WriteFields(object, kSigningFields.subspan(5, 1), &signing);
  WriteFields(object, kSigningFields.subspan(4, 1), &signing);
  WriteFields(object, kSigningFields.subspan(6), &signing);
}

int ReadPackageSettings(JsonDoc& doc, PackageSettings* s) {
  ReadFields(doc, doc.root, kPackageSettingsFields, s);
  const JsonValue* signing = FindObject(doc, doc.root, u"Signing");
  if (!signing) return 3;  // every other field stays read
  // Reached only with a Signing object present; on result 3 the record's signing block keeps what
  // it held before.
  ReadSigning(doc, signing, s->Signing);
  return 0;
}

void WritePackageSettings(JsonContainer& root, const PackageSettings* s) {
  WriteFields(root, kPackageSettingsFields, s);
  JsonContainer signing(root.Builder(), jsonflags::kObject);
  WriteSigning(signing, s->Signing, false);
  root.AddValue(u"Signing", signing);
}

void FreeRemoteServers(WebServerProfiles* profiles) {
  FreeList(profiles->RemoteServers);
  // Clearing the head keeps a later WriteWebServerProfiles from walking freed nodes; it then
  // writes an empty array.
  profiles->RemoteServers = nullptr;
}

void ReadWebServerProfiles(JsonDoc& doc, WebServerProfiles* p) {
  const JsonValue* root = doc.root;
  ReadText(doc, root, u"Format", p->Format);
  ReadText(doc, FindObject(doc, root, u"LocalServer"), u"WebRootPath", p->WebRootPath);
  ListBuilder<RemoteServerNode> servers;
  ForEachEntry(Member(doc, root, u"RemoteServer"),
               [&](const JsonValue* element) { ReadFields(doc, element, kRemoteServerFields, servers.Append()); });
  // Replaces the head without freeing the earlier list, so a record that already holds servers
  // needs FreeRemoteServers first.
  p->RemoteServers = servers.Take();
}

void WriteWebServerProfiles(JsonContainer& root, const WebServerProfiles* p) {
  // A fixed text, so a different Format read into the record is not carried back to the file.
  root.AddString(u"Format", u"1.0");
  JsonContainer local(root.Builder(), jsonflags::kObject);
  local.AddString(u"WebRootPath", View(p->WebRootPath));
  root.AddValue(u"LocalServer", local);
  JsonContainer servers(root.Builder(), jsonflags::kArray);
  for (const RemoteServerNode* node = p->RemoteServers; node; node = node->next) {
    JsonContainer server(root.Builder(), jsonflags::kObject);
    WriteFields(server, kRemoteServerFields, node);
    servers.PushValue(server);
  }
  root.AddValue(u"RemoteServer", servers);
}

}  // namespace deployconf
