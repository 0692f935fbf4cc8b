// The printer's bitmap and logo calls (PrintBitmap, SetBitmap, SetLogo, PrintMemoryBitmap)
// over a small context, so that the printer service object wires each of them in a line and
// tests run them on a fake. Each returns its result; the caller stores it (ResultCode, and
// ResultCodeExtended with OPOS_E_EXTENDED).
//
// PrintBitmap, in order:
//   1. not claimed -> OPOS_E_NOTCLAIMED; not enabled -> OPOS_E_DISABLED;
//   2. a file name not ending in "bmp", "jpg", "gif" or "png" (its last three characters, any
//      case) -> OPOS_E_EXTENDED / OPOS_EPTR_BADFORMAT;
//   3. station PTR_S_JOURNAL or PTR_S_SLIP, or PTR_S_RECEIPT without a receipt station ->
//      OPOS_E_ILLEGAL; every other value prints on the receipt;
//   4. sideways or upside-down printing in effect without bitmaps -> OPOS_E_ILLEGAL;
//   5. the file loaded (image_load.h) and prepared (bitmap_preparation.h);
//   6. LF appended, and ESC a 0 (1B 61 00) after a centred or right-aligned image;
//   7. the bytes handed to the output engine; its result is the result.
//
// SetBitmap, in order:
//   1. the access check;
//   2. an empty file name: a number outside 1 to 20 -> OPOS_E_ILLEGAL; for PTR_S_RECEIPT the
//      slot's file is deleted (OPOS_E_FAILURE, and nothing changed, when it stays) and the
//      slot emptied; any other station changes nothing; OPOS_SUCCESS;
//   3. PTR_S_RECEIPT with the slot holding a bitmap -> OPOS_E_EXISTS (a number outside 1 to 20
//      holds none); the file name's extension as PrintBitmap's step 2; a number outside 1 to
//      20 -> OPOS_E_ILLEGAL; the station as PrintBitmap's step 3; the image prepared;
//   4. any station but PTR_S_RECEIPT -> OPOS_E_FAILURE; the block saved to "rec<n>.bin"
//      (OPOS_E_EXISTS when that file exists, nothing written) and the slot filled from it.
//
// SetLogo, in order: the access check; a location other than PTR_L_TOP or PTR_L_BOTTOM ->
// OPOS_E_ILLEGAL; the data converted as print text, no result -> OPOS_E_ILLEGAL; translated as
// receipt print data (no line-end rule, no reset) with the character scale restored
// afterwards, more than kMaxLogoSize bytes -> OPOS_E_FAILURE; the logo file replaced and the
// slot filled from it (OPOS_E_FAILURE, and the old logo kept, when it cannot be written).
//
// PrintMemoryBitmap, in order: the access check; a type other than PTR_BMT_BMP, PTR_BMT_JPEG
// or PTR_BMT_GIF -> OPOS_E_EXTENDED / OPOS_EPTR_BADFORMAT; the station and rotation as
// PrintBitmap's; the image bytes: with OPOS_BC_NONE each character of the whole data is one
// byte (a character above U+00FF -> OPOS_E_ILLEGAL), else the binary conversion decodes the
// data; no bytes -> OPOS_E_ILLEGAL; then PrintBitmap's steps 5 to 7 over the bytes in memory,
// decoded by their content (the type only admits them).
//
// Threads: the application thread that calls the service object; nothing is kept between
// calls.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/bitmap_preparation.h"
#include "service/printer/graphics/bitmap_result.h"
#include "service/printer/graphics/stored_images.h"
#include "service/printer/translate/print_data.h"
#include "service/printer/translate/translate_escape.h"

// A logo's translated bytes are at most a translation buffer's worth.
constexpr std::size_t kMaxLogoSize = kTranslationBufferSize;

// What the bitmap calls need from the printer service object; every member is called on the
// calling thread during a call.
class IBitmapCallContext {
  public:
    virtual bool IsClaimed() = 0;
    virtual bool IsDeviceEnabled() = 0;
    // CapRecPresent.
    virtual bool HasReceiptStation() = 0;
    // The rotation state (rotation.h).
    virtual BYTE Rotation() = 0;
    // The paper width and the line spacing, in dots.
    virtual BitmapSettings GetBitmapSettings() = 0;
    // A position given in MapMode units, in dots.
    virtual LONG PositionToDots(LONG units) = 0;
    // For SetLogo's and PrintMemoryBitmap's conversions and SetLogo's translation.
    virtual LONG CharacterSet() = 0;
    virtual LONG BinaryConversion() = 0;
    virtual EscapeSettings GetEscapeSettings() = 0;
    virtual IEmbeddedBarcodeBuilder* EmbeddedBarcodeBuilder() = 0;
    // The stored bitmap and logo slots with their files.
    virtual CStoredImages& ImageSlots() = 0;
    // The output engine's SubmitOutput, its result whole: when a synchronous send's status
    // reply failed it with OPOS_E_EXTENDED, the reply's ResultCodeExtended (cover open, paper
    // empty) comes with it.
    virtual BitmapResult SubmitBitmapOutput(const BYTE* data, DWORD count) = 0;

  protected:
    ~IBitmapCallContext() = default;
};

BitmapResult RunPrintBitmap(IBitmapCallContext& context, LONG station, WStringView fileName,
                            LONG width, LONG alignment);
BitmapResult RunSetBitmap(IBitmapCallContext& context, LONG bitmapNumber, LONG station,
                          WStringView fileName, LONG width, LONG alignment);
BitmapResult RunSetLogo(IBitmapCallContext& context, LONG location, WStringView data);
BitmapResult RunPrintMemoryBitmap(IBitmapCallContext& context, LONG station, WStringView data,
                                  LONG type, LONG width, LONG alignment);

// TRUE when the file name ends in one of the four image extensions (last three characters,
// any case).
bool HasImageExtension(WStringView fileName);
