#include "service/printer/graphics/bitmap_calls.h"

#include <optional>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/graphics/image_load.h"
#include "service/printer/text/print_text.h"
#include "service/printer/translate/character_scale.h"

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kLf = 0x0A;

// The access check.
LONG CheckAccess(IBitmapCallContext& context) {
    if (!context.IsClaimed())
        return OPOS_E_NOTCLAIMED;
    if (!context.IsDeviceEnabled())
        return OPOS_E_DISABLED;
    return OPOS_SUCCESS;
}

// Values other than the three named stations pass, so RunSetBitmap must still compare with
// PTR_S_RECEIPT itself before it saves anything.
bool StationRefused(IBitmapCallContext& context, LONG station) {
    return station == PTR_S_JOURNAL || station == PTR_S_SLIP ||
           (station == PTR_S_RECEIPT && !context.HasReceiptStation());
}

// Alignment in dots: a position given in MapMode units converted (one converting to 0 dots or
// less is the left margin); the constants and 0 as they are.
LONG AlignmentInDots(IBitmapCallContext& context, LONG alignment) {
    if (alignment < 1)
        return alignment;
    // Without the floor at 0 a converted position could come out negative and be taken for one of
    // the alignment constants, which are negative numbers.
    const LONG dots = context.PositionToDots(alignment);
    return dots > 0 ? dots : 0;
}

// Steps 5 to 7 of PrintBitmap over a loaded image.
BitmapResult PrintImage(IBitmapCallContext& context, const CImage& image, LONG width,
                        LONG alignment) {
    std::vector<BYTE> bytes;
    const BitmapResult prepared = PrepareBitmap(image, width, AlignmentInDots(context, alignment),
                                                context.GetBitmapSettings(), bytes);
    if (!prepared.Ok())
        return prepared;
    bytes.push_back(kLf);
    if (alignment == PTR_BM_CENTER || alignment == PTR_BM_RIGHT)
        bytes.insert(bytes.end(), {kEsc, 'a', 0x00});
    return context.SubmitBitmapOutput(bytes.data(), static_cast<DWORD>(bytes.size()));
}

// The image bytes of PrintMemoryBitmap's data; nothing when there are none or a character is
// not a byte.
std::optional<std::vector<BYTE>> MemoryBitmapBytes(WStringView data, LONG binaryConversion) {
    // Declared outside the if because data becomes a view into this string and is read until the
    // end of the function.
    std::optional<WString> decoded;
    if (binaryConversion != OPOS_BC_NONE) {
        decoded = DecodeBinaryText(data, binaryConversion);
        if (!decoded)
            return std::nullopt;
        data = *decoded;
    }
    // Tested after the decoding, so data that decodes to nothing is refused like data that was
    // empty from the start.
    if (data.empty())
        return std::nullopt;
    std::vector<BYTE> bytes;
    bytes.reserve(data.size());
    for (const WCHAR c : data) {
        if (c > 0xFF)
            return std::nullopt;
        bytes.push_back(static_cast<BYTE>(c));
    }
    return bytes;
}

// Keeps the process-wide character scale as it was when the object was made.
class CCharacterScaleKeeper {
  public:
    CCharacterScaleKeeper() : m_size(CharacterSizeByte()) {}
    // The size byte holds two scales, the first argument in its low four bits and the second in
    // its high four: 21h is put back as SetCharacterScale(1, 2).
    ~CCharacterScaleKeeper() { SetCharacterScale(m_size & 0x0F, m_size >> 4); }
    CCharacterScaleKeeper(const CCharacterScaleKeeper&) = delete;
    CCharacterScaleKeeper& operator=(const CCharacterScaleKeeper&) = delete;

  private:
    const BYTE m_size;
};

}  // namespace

// No dot is looked for, so "scanbmp" passes, while "a.jpeg" ends in "peg" and is refused.
bool HasImageExtension(WStringView fileName) {
    static constexpr const char* kExtensions[] = {"bmp", "jpg", "gif", "png"};
    if (fileName.size() < 3)
        return false;
    const WStringView last = fileName.substr(fileName.size() - 3);
    for (const char* extension : kExtensions) {
        bool same = true;
        for (std::size_t i = 0; i < 3 && same; ++i) {
            WCHAR c = last[i];
            // Folds A to Z by hand, so the outcome does not depend on a locale: "LOGO.PNG"
            // compares as "png".
            if (c >= u'A' && c <= u'Z')
                c = static_cast<WCHAR>(c - u'A' + u'a');
            same = c == static_cast<WCHAR>(extension[i]);
        }
        if (same)
            return true;
    }
    return false;
}

BitmapResult RunPrintBitmap(IBitmapCallContext& context, LONG station, WStringView fileName,
                            LONG width, LONG alignment) {
    if (const LONG access = CheckAccess(context); access != OPOS_SUCCESS)
        return {access};
    if (!HasImageExtension(fileName))
        return BitmapResult::Extended(OPOS_EPTR_BADFORMAT);
    if (StationRefused(context, station) || StoredBitmapsSuppressed(context.Rotation()))
        return {OPOS_E_ILLEGAL};
    CImage image;
    if (const BitmapResult loaded = LoadImageFile(fileName, &image); !loaded.Ok())
        return loaded;
    return PrintImage(context, image, width, alignment);
}

BitmapResult RunSetBitmap(IBitmapCallContext& context, LONG bitmapNumber, LONG station,
                          WStringView fileName, LONG width, LONG alignment) {
    if (const LONG access = CheckAccess(context); access != OPOS_SUCCESS)
        return {access};
    CStoredImages& slots = context.ImageSlots();
    // Worked out once but tested at two points: at once for an empty file name, and only after the
    // slot and extension checks when a file is named.
    const bool numberValid = CStoredImages::IsBitmapNumber(bitmapNumber);
    if (fileName.empty()) {
        if (!numberValid)
            return {OPOS_E_ILLEGAL};
        if (station == PTR_S_RECEIPT) {
            // The file goes before the slot is emptied, so a failed deletion leaves slot and file
            // still agreeing.
            if (!slots.DeleteBitmapFile(bitmapNumber))
                return {OPOS_E_FAILURE};
            slots.SetBitmap(bitmapNumber, {});
        }
        return {};
    }
    if (station == PTR_S_RECEIPT && slots.HasBitmap(bitmapNumber))
        return {OPOS_E_EXISTS};
    if (!HasImageExtension(fileName))
        return BitmapResult::Extended(OPOS_EPTR_BADFORMAT);
    if (!numberValid || StationRefused(context, station))
        return {OPOS_E_ILLEGAL};
    CImage image;
    if (const BitmapResult loaded = LoadImageFile(fileName, &image); !loaded.Ok())
        return loaded;
    std::vector<BYTE> block;
    // The block holds dots and the line spacing as they are now; a later change of map mode or
    // line spacing does not alter a block already made.
    const BitmapResult prepared = PrepareBitmap(image, width, AlignmentInDots(context, alignment),
                                                context.GetBitmapSettings(), block);
    if (!prepared.Ok())
        return prepared;
    // Tested this late so that a bad width, alignment or image is reported with its own code
    // first, whatever the station.
    if (station != PTR_S_RECEIPT)
        return {OPOS_E_FAILURE};
    return {slots.SaveBitmapFile(bitmapNumber, block)};
}

BitmapResult RunSetLogo(IBitmapCallContext& context, LONG location, WStringView data) {
    if (const LONG access = CheckAccess(context); access != OPOS_SUCCESS)
        return {access};
    if (location != PTR_L_TOP && location != PTR_L_BOTTOM)
        return {OPOS_E_ILLEGAL};
    const std::optional<std::vector<BYTE>> converted =
        ConvertPrintText(data, context.CharacterSet(), context.BinaryConversion());
    if (!converted)
        return {OPOS_E_ILLEGAL};
    // A logo whose barcode would be dropped is refused as a print call refuses it: the shop
    // would otherwise find the barcode missing on every receipt, long after the call succeeded.
    IEmbeddedBarcodeBuilder* barcode = context.EmbeddedBarcodeBuilder();
    // With no builder there is nothing to check the barcodes against, and the step is skipped.
    if (barcode &&
        ValidateEmbeddedBarcodes(converted->data(), converted->size(), *barcode) != OPOS_SUCCESS)
        return {OPOS_E_ILLEGAL};
    CStoredImages& slots = context.ImageSlots();
    std::vector<BYTE> logo;
    bool translated = false;
    {
        // Translating print data can change the process-wide scale. The keeper ends with this
        // block, so the scale is back before the result is examined, whether or not the
        // translation succeeded.
        const CCharacterScaleKeeper keepScale;
        PrintDataSources sources;
        sources.station = PTR_S_RECEIPT;
        sources.rotation = context.Rotation();
        sources.images = &slots;
        sources.barcode = barcode;
        translated = TranslatePrintData(converted->data(), converted->size(),
                                        context.GetEscapeSettings(), sources, logo);
    }
    // The limit applies to the translated bytes, not to the text passed in, so it can only be
    // tested here.
    if (!translated || logo.size() > kMaxLogoSize)
        return {OPOS_E_FAILURE};
    const LogoLocation where = location == PTR_L_TOP ? LogoLocation::Top : LogoLocation::Bottom;
    return {slots.SaveLogoFile(where, logo)};
}

BitmapResult RunPrintMemoryBitmap(IBitmapCallContext& context, LONG station, WStringView data,
                                  LONG type, LONG width, LONG alignment) {
    if (const LONG access = CheckAccess(context); access != OPOS_SUCCESS)
        return {access};
    if (type != PTR_BMT_BMP && type != PTR_BMT_JPEG && type != PTR_BMT_GIF)
        return BitmapResult::Extended(OPOS_EPTR_BADFORMAT);
    if (StationRefused(context, station))
        return {OPOS_E_ILLEGAL};
    // Converted before the rotation is checked; both refusals give OPOS_E_ILLEGAL, so the caller
    // cannot tell which came first.
    const std::optional<std::vector<BYTE>> bytes =
        MemoryBitmapBytes(data, context.BinaryConversion());
    if (!bytes)
        return {OPOS_E_ILLEGAL};
    if (StoredBitmapsSuppressed(context.Rotation()))
        return {OPOS_E_ILLEGAL};
    CImage image;
    if (const BitmapResult loaded = LoadImageData(*bytes, &image); !loaded.Ok())
        return loaded;
    return PrintImage(context, image, width, alignment);
}
