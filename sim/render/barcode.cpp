/*
 * Turns a SymbolRequest into a picture, a symbology name or the text under the bars. FindKind maps
 * the family and kind byte to a table row, and that row's zint number steers ZintData, which
 * checks and rewrites the bytes, and SetOptions, which translates the command parameters.
 * DrawSymbol runs these in that order, has libzint encode the data and enlarges the resulting
 * module grid to printer dots; MaxiCode instead goes through DrawRendered. A step that fails
 * yields an empty Bitmap, not an error. Nothing is kept between calls.
 */
#include "sim/render/barcode.h"

#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace qlpos::sim::render {
namespace {

// The three tables share this row shape: Find compares m with the command's kind byte, and zint is
// the symbology number the later steps switch on.
struct LinearKind {
    BYTE m;
    const char* name;
    int zint;
};

// EAN-13 and EAN-8 share one zint number, so ZintData separates them by the request's kind byte,
// and zint by the number of digits it receives.
constexpr LinearKind kLinear[] = {
    {0x41, "UPC-A", BARCODE_UPCA},       {0x42, "UPC-E", BARCODE_UPCE},
    {0x43, "EAN-13", BARCODE_EANX},      {0x44, "EAN-8", BARCODE_EANX},
    {0x45, "Code 39", BARCODE_CODE39},   {0x46, "ITF", BARCODE_C25INTER},
    {0x47, "Codabar", BARCODE_CODABAR},  {0x48, "Code 93", BARCODE_CODE93},
    {0x49, "Code 128", BARCODE_CODE128},
};

// Types 0 and 1 share a zint symbology, so here they differ in name alone; the bar height comes
// from the request.
constexpr LinearKind kDataBar[] = {
    {0, "GS1 DataBar", BARCODE_DBAR_OMN},
    {1, "GS1 DataBar Truncated", BARCODE_DBAR_OMN},
    {2, "GS1 DataBar Stacked Omnidirectional", BARCODE_DBAR_OMNSTK},
    {3, "GS1 DataBar Stacked", BARCODE_DBAR_STK},
    {4, "GS1 DataBar Limited", BARCODE_DBAR_LTD},
    {5, "GS1 DataBar Expanded", BARCODE_DBAR_EXP},
    {6, "GS1 DataBar Expanded Stacked", BARCODE_DBAR_EXPSTK},
};

// Type 4 has no row, so looking it up gives null and nothing is drawn.
constexpr LinearKind kTwoDimensional[] = {
    {0, "PDF417", BARCODE_PDF417},     {1, "Data Matrix", BARCODE_DATAMATRIX},
    {2, "QR Code", BARCODE_QRCODE},    {3, "MicroPDF417", BARCODE_MICROPDF417},
    {5, "MaxiCode", BARCODE_MAXICODE},
};

template <std::size_t N>
const LinearKind* Find(const LinearKind (&table)[N], BYTE kind) {
    for (const LinearKind& row : table) {
        if (row.m == kind)
            return &row;
    }
    return nullptr;
}

// The result points into a constant table and needs no freeing; null means the family has no such
// kind. The folding of 0-6 stays local: request.kind keeps the form it came in, so later code that
// reads it must accept both.
const LinearKind* FindKind(SymbolFamily family, BYTE kind) {
    switch (family) {
        case SymbolFamily::Linear:
            // The NUL-ended forms 0-6 stand for 41h-47h.
            return Find(kLinear, kind <= 6 ? static_cast<BYTE>(0x41 + kind) : kind);
        case SymbolFamily::DataBar:
            return Find(kDataBar, kind);
        case SymbolFamily::TwoDimensional:
            return Find(kTwoDimensional, kind);
    }
    return nullptr;
}

bool AllDigits(const std::string& text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The six-digit UPC-E body of a UPC-A number (11 or 12 digits, number system 0 or 1), or ""
// when the number does not compress.
std::string CompressUpcA(const std::string& a) {
    // The caller has already checked that these are digits. The length test keeps the substrings
    // and indexes below in range; a twelfth digit, the check digit, plays no part.
    if (a.size() < 11 || (a[0] != '0' && a[0] != '1'))
        return "";
    const std::string maker = a.substr(1, 5);
    const std::string item = a.substr(6, 5);
    // The last digit of the body tells a reader how to expand it, so the order of these cases
    // matters. Here 04210000526 splits into maker 42100 and item 00526 and gives 42 + 526 + 1 =
    // 425261.
    if (maker[3] == '0' && maker[4] == '0' && maker[2] <= '2' && item.compare(0, 2, "00") == 0)
        return maker.substr(0, 2) + item.substr(2, 3) + maker[2];
    // With an item of this form, a third maker digit of 0-2 was taken above, so 3-9 remains: maker
    // 12300 and item 00045 give 123 + 45 + 3 = 123453.
    if (maker.compare(2, 3, "000") != 0 && maker.compare(3, 2, "00") == 0 &&
        item.compare(0, 3, "000") == 0)
        return maker.substr(0, 3) + item.substr(3, 2) + "3";
    // Maker 12340 and item 00005 give 1234 + 5 + 4 = 123454.
    if (maker[4] == '0' && item.compare(0, 4, "0000") == 0)
        return maker.substr(0, 4) + item[4] + "4";
    // The item digit itself ends the body, so it must be 5-9; 0-4 would read as one of the cases
    // above. Maker 12345 and item 00006 give 123456.
    if (maker[4] != '0' && item.compare(0, 4, "0000") == 0 && item[4] >= '5')
        return maker + item[4];
    return "";
}

// The data as zint takes it for the symbology, with its input mode; "" when it cannot be.
std::string ZintData(const SymbolRequest& request, const LinearKind& kind, int* inputMode) {
    std::string data(request.data.begin(), request.data.end());
    *inputMode = DATA_MODE;
    switch (kind.zint) {
        case BARCODE_UPCA:
            return AllDigits(data) && (data.size() == 11 || data.size() == 12) ? data : "";
        case BARCODE_UPCE: {
            if (!AllDigits(data))
                return "";
            // The number system digit goes in front of the six-digit body, so 04210000526 becomes
            // 0425261. Shorter digit strings go to zint as they are.
            if (data.size() >= 11) {
                const std::string body = CompressUpcA(data);
                return body.empty() ? "" : data.substr(0, 1) + body;
            }
            return data;
        }
        case BARCODE_EANX:
            if (!AllDigits(data))
                return "";
            // Kind 44h and its older form 3 both mean EAN-8. A given eighth digit is cut off, and
            // zint works out the check digit from the seven left.
            if (request.kind == 0x44 || request.kind == 3)
                return data.size() == 7 ? data : data.size() == 8 ? data.substr(0, 7) : "";
            // A thirteenth digit is the check digit; it is cut off so that zint computes it.
            return data.size() >= 11 && data.size() <= 13 ? data.substr(0, 12) : "";
        case BARCODE_CODABAR:
            // Digits and Codabar's punctuation lie below 'A', so such a first byte means that no
            // start letter was sent: 1234 becomes A1234B.
            if (!data.empty() && static_cast<BYTE>(data[0]) < 0x41)
                return "A" + data + "B";
            return data;
        case BARCODE_CODE128: {
            // Control, not data: a leading start byte AAh-ACh, the function bytes C1h-C4h,
            // and the code-set selections {A {B {C, shift {S and functions {1-{4 ({{ is a
            // brace). In code set C a byte below 100 stands for two digits.
            std::string clean;
            bool setC = false;
            // Example: the bytes {C, 12, 34, {B, X come out as 1234X. The selection turns setC on,
            // 12 and 34 become two digits each, and {B turns it off before X is copied.
            for (std::size_t i = 0; i < data.size(); ++i) {
                const auto b = static_cast<BYTE>(data[i]);
                if ((i == 0 && b >= 0xAA && b <= 0xAC) || (b >= 0xC1 && b <= 0xC4))
                    continue;
                // The byte after the brace is consumed too, so shift and function selections
                // vanish from the text. A brace that is the last byte has no partner and falls
                // through to be kept as data.
                if (b == '{' && i + 1 < data.size()) {
                    const char next = data[++i];
                    if (next == '{')
                        clean += '{';
                    else if (next == 'A' || next == 'B' || next == 'C')
                        setC = next == 'C';
                    continue;
                }
                if (setC && b < 100) {
                    clean += static_cast<char>('0' + b / 10);
                    clean += static_cast<char>('0' + b % 10);
                    continue;
                }
                clean += data[i];
            }
            return clean;
        }
        case BARCODE_DBAR_EXP:
        case BARCODE_DBAR_EXPSTK:
            *inputMode = GS1_MODE;
            // In GS1 mode zint expects application identifiers in square brackets; this flag makes
            // it accept parentheses instead.
            if (data.find('(') != std::string::npos)
                *inputMode |= GS1PARENS_MODE;
            return data;
        default:
            return data;
    }
}

void SetOptions(zint_symbol* symbol, const SymbolRequest& request, int zint) {
    switch (zint) {
        case BARCODE_QRCODE: {
            const BYTE level = request.p2;
            // zint numbers the levels L, M, Q, H as 1 to 4. The command may give a letter or a
            // code from 48 to 51; 49, 'M' and unlisted values end at 2.
            symbol->option_1 = level == 'L' || level == 48   ? 1
                               : level == 'Q' || level == 50 ? 3
                               : level == 'H' || level == 51 ? 4
                                                             : 2;
            // Zero leaves the version to zint, and so does a value beyond 40.
            symbol->option_2 = request.p1 <= 40 ? request.p1 : 0;
            break;
        }
        case BARCODE_PDF417:
            // zint takes -1 as leave the error correction level to me; 0 cannot serve for that, as
            // it is a real level.
            symbol->option_1 = request.p3 <= 8 ? request.p3 : -1;
            symbol->option_2 = request.p1 <= 30 ? request.p1 : 0;
            break;
        case BARCODE_MICROPDF417:
            symbol->option_2 = request.p1 <= 4 ? request.p1 : 0;
            break;
        case BARCODE_MAXICODE:
            symbol->option_1 = request.p1 >= 2 && request.p1 <= 6 ? request.p1 : 4;
            break;
        case BARCODE_DBAR_EXPSTK:
            // zint counts pairs of segments: 22 becomes 11 and 5 becomes 2, while 0 and 1 are
            // raised to one pair.
            symbol->option_2 = std::clamp<int>(request.segments / 2, 1, 11);
            break;
        default:
            break;
    }
}

bool ModuleSet(const zint_symbol* symbol, int row, int column) {
    // zint packs eight modules to a byte with the lowest bit leftmost, so column 10 is bit 2 of
    // byte 1.
    return (symbol->encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// The module size in dots of a two-dimensional symbol.
int TwoDimensionalModule(const SymbolRequest& request, int zint) {
    if (zint == BARCODE_QRCODE || zint == BARCODE_DATAMATRIX)
        return request.p3 >= 1 && request.p3 <= 16 ? request.p3 : 3;
    return std::clamp(request.moduleWidth, 1, 8);
}

// MaxiCode's hexagons do not sit on a grid: it comes from zint's own drawing.
Bitmap DrawRendered(zint_symbol* symbol) {
    symbol->scale = 1.5f;
    // Codes below ZINT_ERROR are warnings and still leave a usable picture. The pixels belong to
    // the symbol, so they are copied out before the caller frees it.
    if (ZBarcode_Buffer(symbol, 0) >= ZINT_ERROR || symbol->bitmap == nullptr)
        return {};
    Bitmap out(symbol->bitmap_width, symbol->bitmap_height);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            const unsigned char* rgb = symbol->bitmap + 3 * (y * out.width + x);
            // Three bytes make a pixel. It turns black when its mean is below 128, so the sum is
            // compared with 384.
            if (rgb[0] + rgb[1] + rgb[2] < 3 * 128)
                out.Set(x, y);
        }
    }
    return out;
}

}  // namespace

std::string SymbologyName(SymbolFamily family, BYTE kind) {
    const LinearKind* row = FindKind(family, kind);
    return row != nullptr ? row->name : "";
}

std::string ReadableText(const SymbolRequest& request) {
    // Code 128's code-set selections and function codes are control, not text: the printer
    // prints the characters they encode.
    const LinearKind* kind = FindKind(request.family, request.kind);
    std::string source(request.data.begin(), request.data.end());
    // Going through ZintData keeps the text in step with what is encoded: in code set C the byte
    // 12 prints as the digits 12, not as a dropped control byte.
    if (kind != nullptr && kind->zint == BARCODE_CODE128) {
        int inputMode = DATA_MODE;
        source = ZintData(request, *kind, &inputMode);
    }
    std::string text;
    for (const char c : source) {
        const auto b = static_cast<BYTE>(c);
        if (b >= 0x20 && b < 0x7F)
            text += static_cast<char>(b);
    }
    return text;
}

Bitmap DrawSymbol(const SymbolRequest& request) {
    const LinearKind* kind = FindKind(request.family, request.kind);
    if (kind == nullptr || request.data.empty())
        return {};
    int inputMode = DATA_MODE;
    const std::string data = ZintData(request, *kind, &inputMode);
    // Data may be present and still unusable, such as letters in an EAN-13 or Code 128 data made
    // up of control selections alone.
    if (data.empty())
        return {};
    // The deleter releases the zint symbol on each return path below.
    std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> symbol(ZBarcode_Create(), ZBarcode_Delete);
    if (!symbol)
        return {};
    symbol->symbology = kind->zint;
    symbol->input_mode = inputMode;
    symbol->show_hrt = 0;
    SetOptions(symbol.get(), request, kind->zint);
    // The length is passed because the data may hold NUL bytes. It is above zero here, which
    // matters because zint would take a zero length as a request to measure the string itself.
    if (ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.data()),
                        static_cast<int>(data.size())) >= ZINT_ERROR)
        return {};
    if (kind->zint == BARCODE_MAXICODE)
        return DrawRendered(symbol.get());

    // These limits match zint's encoded_data, 200 rows of 144 bytes with eight modules each, so
    // ModuleSet stays inside the array.
    const int rows = std::clamp(symbol->rows, 0, 200);
    const int columns = std::clamp(symbol->width, 0, 144 * 8);
    if (rows == 0 || columns == 0)
        return {};
    const bool matrix = request.family == SymbolFamily::TwoDimensional;
    const int module =
        matrix ? TwoDimensionalModule(request, kind->zint) : std::clamp(request.moduleWidth, 1, 8);
    // Row heights in dots: a one-row symbol takes the bar height; the rows of a stacked
    // symbol share it in zint's proportions; matrix rows are square, PDF417 rows taller.
    std::vector<int> heights(static_cast<std::size_t>(rows), module);
    if (!matrix) {
        float total = 0;
        for (int r = 0; r < rows; ++r)
            total += std::max(symbol->row_height[r], 1.0f);
        int used = 0;
        for (int r = 0; r < rows; ++r) {
            // Relative heights 5, 1 and 7 at 162 dots give 62 and 12 by rounding, and the last row
            // takes the remaining 88, so rounding errors do not change the total. Rows are kept at
            // one dot or more, so a very small height can be exceeded.
            const float share = std::max(symbol->row_height[r], 1.0f) / total;
            heights[static_cast<std::size_t>(r)] =
                r + 1 == rows ? std::max(1, request.height - used)
                              : std::max(1, static_cast<int>(std::lround(share * request.height)));
            used += heights[static_cast<std::size_t>(r)];
        }
    } else if (kind->zint == BARCODE_PDF417 || kind->zint == BARCODE_MICROPDF417) {
        // The two commands carry the row height in different parameters. A factor outside 2-8
        // becomes 3, so a 3-dot module then gives rows 9 dots high.
        const BYTE factor = kind->zint == BARCODE_PDF417 ? request.p2 : request.p3;
        std::fill(heights.begin(), heights.end(),
                  module * (factor >= 2 && factor <= 8 ? factor : 3));
    }
    int height = 0;
    // The bitmap must hold exactly the sum of the row heights, because the copying below writes
    // that many lines.
    for (const int h : heights)
        height += h;
    Bitmap out(columns * module, height);
    const auto width = static_cast<std::size_t>(out.width);
    int top = 0;
    for (int r = 0; r < rows; ++r) {
        // One row of dots, then copies of it: a symbol is hundreds of dots high and wide.
        const auto first = out.dots.begin() + static_cast<std::ptrdiff_t>(top * width);
        for (int c = 0; c < columns; ++c) {
            if (ModuleSet(symbol.get(), r, c))
                std::fill_n(first + c * module, module, 1);
        }
        const int h = heights[static_cast<std::size_t>(r)];
        for (int y = 1; y < h; ++y)
            std::copy_n(first, width, first + static_cast<std::ptrdiff_t>(y * width));
        top += h;
    }
    return out;
}

}  // namespace qlpos::sim::render
