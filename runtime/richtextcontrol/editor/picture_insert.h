// Pictures put into the document at the caret (a DIB, a metafile, a METAFILEPICT block or a
// whole picture record) and the picture properties the host reads and sets.
#pragma once
#include "document_records.h"
#include "engine_context.h"

namespace richpane {

// The standard placeable-metafile header.
#pragma pack(push, 2)
struct PlaceableHeader {
  DWORD key;
  WORD handle;
  SHORT left, top, right, bottom;
  WORD unitsPerInch;
  DWORD reserved;
  WORD checksum;
};
#pragma pack(pop)
static_assert(sizeof(PlaceableHeader) == 22);

inline constexpr DWORD kNoPictureSize = 0x80008000;
inline constexpr WORD kNoPictureOption = 0xFFFF;

// 1 inserted, 0 failed. The DIB or metafile becomes the document's; when no picture was placed it
// is freed. A display size of 0 takes the natural size.
BOOL InsertPictureDib(const EngineContext& ctx, HGLOBAL dib, BOOL advance, WORD option, LONG width, LONG height);
BOOL InsertMetafilePicture(const EngineContext& ctx, HMETAFILE metafile, BOOL advance, WORD option, LONG width,
                           LONG height, LONG naturalWidth, LONG naturalHeight, const PlaceableHeader* placeable);
// The block stays the caller's; its metafile is copied.
BOOL InsertMetafilePict(const EngineContext& ctx, HGLOBAL metafilePict);
// The record's handles become the document's when it answers 1 (else they stay the caller's); the
// caret format replaces its style, colour and font.
BOOL InsertPictureRecord(const EngineContext& ctx, const PictureObject* record, BOOL advance);

BOOL SetPictureSizeOption(const EngineContext& ctx, WORD option);
// Packed document units: width low, height high; x and y signed.
BOOL SetPictureSize(const EngineContext& ctx, DWORD size);
BOOL SetPictureOffset(const EngineContext& ctx, DWORD offset);
WORD GetPictureSizeOption(const EngineContext& ctx);
DWORD GetPictureSize(const EngineContext& ctx);
DWORD GetPictureOffset(const EngineContext& ctx);

}  // namespace richpane
