// The module catalog: the runtime manifest's modules and groups as plain nodes for the manager.
#include "json_values.h"
#include "runtime_manifest.h"

#include <cstdlib>
#include <new>

namespace deployconf {
namespace {

// Cuts the text to N - 1 characters and terminates it: with N of 4, "abcde" becomes "abc".
template <size_t N>
void CopyText(WCHAR (&field)[N], std::u16string_view text) {
  const size_t n = text.size() < N - 1 ? text.size() : N - 1;
  text.copy(field, n);
  field[n] = 0;
}

// Takes the head by reference and leaves it null, so freeing the same list again does nothing. The
// next pointer is read before its node is freed.
template <class Node>
void FreeNodes(Node*& first) {
  while (first) {
    Node* next = first->next;
    std::free(first);
    first = next;
  }
}

// Zeroed nodes in the order of the list's entries, each filled by fill(node, entry).
template <class Node, class Fill>
Node* ReadNodes(const JsonValue* list, Fill fill) {
  Node* first = nullptr;
  // Points at the link to fill next, first the head and then the last node's next, so appending
  // needs no walk and no special case for an empty list.
  Node** tail = &first;
  values::ForEachEntry(list, [&](const JsonValue* entry) {
    auto* node = static_cast<Node*>(std::calloc(1, sizeof(Node)));
    if (!node) {
      // The new node is not linked yet, so this frees exactly the nodes built so far before the
      // exception leaves.
      FreeNodes(first);
      throw std::bad_alloc();
    }
    *tail = node;
    tail = &node->next;
    fill(*node, entry);
  });
  return first;
}

}  // namespace

// Overwrites the module pointer without freeing what it held, so a filled catalog must go through
// FreeModuleCatalog first.
int ReadModuleCatalog(JsonDoc& doc, RuntimeModuleCatalog& catalog) {
  catalog.modules =
      ReadNodes<ModuleNode>(values::Member(doc, doc.root, u"modules"), [&](ModuleNode& node, const JsonValue* module) {
        CopyText(node.name, values::Text(doc, module, u"name"));
        node.option = values::Int32Or(values::Member(doc, module, u"option"), 0);
        node.groupid = values::Int32Or(values::Member(doc, module, u"groupid"), 0);
        const JsonValue* type = values::Member(doc, module, u"clienttype");
        // A missing clienttype means 1, while one that is present but not a usable integer becomes
        // 0.
        node.clienttype = type ? values::Int32Or(type, 0) : 1;
      });
  CopyText(catalog.version, values::Text(doc, doc.root, u"version"));
  return 0;
}

// Fills only the groups, independently of ReadModuleCatalog, so the two may run in either order.
int ReadGroupCatalog(JsonDoc& doc, RuntimeModuleCatalog& catalog) {
  catalog.groups = ReadNodes<RuntimeGroupNode>(
      values::Member(doc, doc.root, u"groups"), [&](RuntimeGroupNode& node, const JsonValue* group) {
        CopyText(node.name, values::Text(doc, group, u"name"));
        node.groupid = values::Int32Or(values::Member(doc, group, u"groupid"), 0);
        node.dbi = values::IsTrue(values::Member(doc, group, u"dbi")) ? 1 : 0;
      });
  return 0;
}

// Leaves both pointers null, so a second call is harmless; the version text stays.
void FreeModuleCatalog(RuntimeModuleCatalog& catalog) {
  FreeNodes(catalog.modules);
  FreeNodes(catalog.groups);
}

}  // namespace deployconf
