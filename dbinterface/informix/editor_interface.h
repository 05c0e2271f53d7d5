// The development environment's interface of an object editor without user interface: the
// environment shows the editor's property items in its own grid and lets the editor apply them.
// The interface ids and results are this project's own.
#pragma once

#include "qvbase_db.h"
#include "windows.h"

#ifndef E_NOINTERFACE
#define E_NOINTERFACE ((HRESULT)0x80004002L)
#endif

inline constexpr IID kIidUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr IID kIidDbNoUIObjectEditor = {
    0x0C7CA240, 0xD2E7, 0x11D1, {0xAC, 0x15, 0x00, 0x80, 0xC7, 0xBA, 0xB1, 0xBA}};

// Slots in this order.
class IQV_DBNoUIObjectEditor {
 public:
  virtual HRESULT QueryInterface(const IID& iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual HRESULT GetTitle(QvStringHandle* title) = 0;
  // `object` is the environment's record of an existing object (null for a new one).
  virtual HRESULT GetPropertyList(BOOL existing, void* object, IQvPropertyTarget* target) = 0;
  // `*object` receives the object's text (the editor's request heap) after a successful apply.
  virtual HRESULT Apply(void** object) = 0;
  virtual HRESULT SetModified() = 0;
  virtual HRESULT IsModified(LONG* modified) = 0;
  // The deleting destructor: bit 0 of `flags` frees the memory.
  virtual void Destroy(unsigned flags) = 0;

 protected:
  ~IQV_DBNoUIObjectEditor() = default;
};

inline constexpr int kObjectKindUser = 13;
inline constexpr LONG kUserObjectItemKind = 12;
// Where the environment's record of an existing object holds the object's text.
inline constexpr size_t kObjectTextOffset = 16;

#pragma pack(push, 1)
// One entry of DBF_LIST_USERS: the kind, then the user text twice.
struct UserObjectItem {
  LONG Kind;
  WCHAR* Text;
  WCHAR* SameText;
};
static_assert(sizeof(UserObjectItem) == 20);
#pragma pack(pop)

// A user text: the name from character 0, the database qualifier ("database@server") from 387.
inline constexpr int kUserTextChars = 516;
inline constexpr int kUserQualifierAt = 387;
inline constexpr int kUserNameChars = 128;
static_assert(kUserTextChars * sizeof(WCHAR) == 1032);
