/*
 * Wraps the image class for the bitmap calls and turns its failures into OPOS results.
 */
#include "service/printer/graphics/image_load.h"

namespace {

BitmapResult FromLoad(HRESULT hr) {
    if (SUCCEEDED(hr))
        return {};
    return {hr == E_OUTOFMEMORY ? OPOS_E_FAILURE : OPOS_E_NOEXIST};
}

}  // namespace

BitmapResult LoadImageFile(WStringView path, CImage* image) {
    // A name with a NUL in it names no file (it would open the name cut at the NUL).
    if (path.find(u'\0') != WStringView::npos) {
        // Empties the target, so an image it held before is not mistaken for this file's.
        image->Destroy();
        return {OPOS_E_NOEXIST};
    }
    // A view need not end in a NUL, which c_str() guarantees.
    const WString name(path);
    return FromLoad(image->Load(name.c_str()));
}

BitmapResult LoadImageData(std::span<const BYTE> bytes, CImage* image) {
    return FromLoad(image->Load(bytes));
}

BitmapResult ScaleImage(const CImage& image, LONG width, LONG height, CImage* scaled) {
    // Sizes below 1 are ruled out first, so the unsigned 64-bit product cannot overflow.
    if (width < 1 || height < 1 ||
        static_cast<ULONGLONG>(width) * static_cast<ULONGLONG>(height) > kMaxImagePixels)
        return BitmapResult::Extended(OPOS_EPTR_TOOBIG);
    if (!scaled->Create(width, height))
        return {OPOS_E_FAILURE};
    if (!image.StretchBlt(*scaled))
        return BitmapResult::Extended(OPOS_EPTR_TOOBIG);
    return {};
}
