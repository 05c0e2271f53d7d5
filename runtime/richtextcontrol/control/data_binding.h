// Binding to a data-presentation object: its columns become input fields showing the current
// row's values.
#pragma once
#include "control_records.h"

#include <initializer_list>

namespace richpane {

// The messages the container and its data host exchange.
enum DataHostMessageId : UINT {
  RTCD_PRINT = 1303,
  RTCD_SHAREDATA = 1306,
  RTCD_REFRESHROW = 1307,
  RTCD_TOFIRSTROW = 1308,
  RTCD_SCROLLTOROW = 1310,
  RTCD_SETROW = 1312,
  RTCD_GETROW = 1313,
  RTCD_GOTOROW = 1315,
  RTCD_NEXTROW = 1316,
  RTCD_PRIORROW = 1317,
  RTCD_NEXTPAGE = 1318,
  RTCD_PRIORPAGE = 1319,
  RTCD_GETFIELDCOLUMN = 1314,
  RTCD_GETROWCOUNT = 1320,
  RTCD_RESET = 1329,
  RTCD_REFRESHFIELDS = 1330,
  RTCD_GETROW2 = 1334,
  RTCD_GETFIELDCOLUMN2 = 1335,
  RTCD_GETROW3 = 1336,
  RTCD_ISCURRENTROW = 1337,
  RTCD_FIELDENTER = 1338,
  RTCD_GETWINDOW = 1353,
  RTCD_ANYITEMFLAG = 1357,
};
// The event that tells the host its current row changed.
inline constexpr LONG kRowChangedEvent = 2048;

extern "C" {
// Shares the object with a stand-alone control: its columns become fields, row 1 shows. 1, or -1.
QV_EXPORT LONG WINAPI RTC_GFShareData(HWND container, void* dataObject);
}

// The object's columns as fields (values of row 1 unless `namesOnly`); 1, or -1 without object or
// when a field cannot be added.
LONG ShareDataObject(HWND container, RtcControlRecord* record, void* dataObject, bool namesOnly);
// The bound object's row count (its answer, 0 when it has none).
LONG ObjectRowCount(void* dataObject);
// The current row's values into the fields; 0, or -1 without rows.
LONG RefreshRowFieldValues(HWND container, RtcControlRecord* record, bool redraw);
// One column value of `row` into field `id` (values longer than 65534 characters are cut). 1.
LONG SetFieldFromColumn(HWND engine, void* dataObject, WORD column, LONG row, LONG id);
// The computed fields' values of the current row.
void RefreshComputedFieldValues(HWND container, RtcControlRecord* record);
// Makes `row` current (the object resolves it; a new row's columns take their edit values); the
// row made current, or -1 when refused or without object.
LONG SetCurrentRow(HWND container, RtcControlRecord* record, LONG row);
// No current row: every field shows "??".
void ResetRowDisplay(RtcControlRecord* record);
// The attribute words, widths and host values of the object's column and computed-field items
// into their fields, in the header, footer and body panes; the active pane stays.
void ApplyFieldAttributes(RtcControlRecord* record);
// Stores a field's text as the value of `column` in the current row; true when the object says
// the fields' attributes changed (they are applied again then).
bool StoreColumnValue(RtcControlRecord* record, WORD column, const WCHAR* text, LONG flag1, LONG flag2);
// The object's state of column item `column` (0 without column items).
LONG ColumnItemState(const RtcControlRecord* record, LONG column);
// The name of column item `column`, null without one.
const WCHAR* ColumnItemName(const RtcControlRecord* record, LONG column);

// An event of the bound object with integer arguments 0, 1, ... set first; the object's answer,
// 0 without object.
LONG RaiseObjectEvent(const RtcControlRecord* record, LONG number, std::initializer_list<LONG_PTR> arguments = {});
// The control\'s unit to the bound object; nothing without object.
void SetObjectUnit(const RtcControlRecord* record, LONG unit);
// Sets integer argument `index` of the next object event; its status answer.
LONG SetObjectEventArg(const RtcControlRecord* record, LONG index, LONG_PTR value);
// Sets argument `index` of the next object event to column `column` of the column items.
void SetObjectEventColumn(const RtcControlRecord* record, LONG index, WORD column);

// The data host's messages RTCD_ the container answers.
bool IsDataHostMessage(UINT message);
LRESULT DataHostMessage(HWND container, RtcControlRecord* record, UINT message, WPARAM wParam, LPARAM lParam);

// The busy bracket of a message of a hosted, bound control: false when the object is busy.
class MessageBracket {
 public:
  explicit MessageBracket(const RtcControlRecord* record);
  ~MessageBracket();
  MessageBracket(const MessageBracket&) = delete;
  MessageBracket& operator=(const MessageBracket&) = delete;
  bool Busy() const { return busy_; }

 private:
  void* object_ = nullptr;
  BYTE state_[64] = {};
  bool busy_ = false;
};

// The bound object's print settings, window (null when it has none), margins, preview and the
// end of a print job's pages; nothing without object.
void ObjectPrintSettings(const RtcControlRecord* record, PrintSpec* printSettings);
HWND ObjectWindow(void* dataObject);
void SetObjectMargins(const RtcControlRecord* record, const LONG* margins);
void SetObjectPreview(const RtcControlRecord* record, LONG on);
void ObjectPrintPagesDone(const RtcControlRecord* record);

}  // namespace richpane
