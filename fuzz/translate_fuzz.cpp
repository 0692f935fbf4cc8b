// Feeds arbitrary converted print data through ValidateEscapes, TranslatePrintData and the
// print-call steps, with capabilities, station, rotation, AsyncMode and collecting output
// chosen by the input's first bytes. Besides not crashing or writing past an end: the walk
// gives the same bytes twice from the same scale, hands the barcode builder only bytes of the
// data, and a print call that submits ends with the 15 reset bytes (after a line end when
// synchronous), while one refused by validation submits nothing and returns the verdict.
// The same bytes, read as UTF-16 text, also go the whole way of PrintNormal: ConvertPrintText
// with a character set the input chooses, then the print-call steps.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "service/printer/graphics/stored_images.h"
#include "service/printer/output/output_engine.h"
#include "service/printer/text/print_text.h"
#include "service/printer/translate/character_scale.h"
#include "service/printer/translate/print_call.h"
#include "service/printer/translate/print_data.h"
#include "service/printer/translate/translate_escape.h"
#include "tests/support/settable_print_context.h"

namespace {

constexpr std::size_t kHeader = 5;
constexpr BYTE kBarcodeMark[] = {0x1D, 0x6B, 0x49};

// Checks that every description lies inside the data and marks where a barcode went.
class FuzzBarcodeBuilder : public IEmbeddedBarcodeBuilder {
  public:
    FuzzBarcodeBuilder(const BYTE* begin, const BYTE* end) : m_begin(begin), m_end(end) {}
    LONG BuildEmbeddedBarcode(std::span<const BYTE> description, std::vector<BYTE>& out) override {
        Check(description.empty() ||
              (description.data() >= m_begin && description.data() + description.size() <= m_end));
        out.insert(out.end(), std::begin(kBarcodeMark), std::end(kBarcodeMark));
        return OPOS_SUCCESS;
    }

  private:
    const BYTE* m_begin;
    const BYTE* m_end;
};

// Keeps the last submission and counts them.
class FuzzContext : public qlpos::test::CSettablePrintContext {
  public:
    LONG SubmitOutput(const BYTE* data, DWORD count, bool) override {
        submitted.assign(data, data + count);
        ++submissions;
        return OPOS_SUCCESS;
    }

    std::vector<BYTE> submitted;
    int submissions = 0;
};

const CStoredImages& Images() {
    static const CStoredImages images = [] {
        CStoredImages made;
        made.SetBitmap(1, {0x1B, 0x58, 0x34, 0x01, 0x01, 0xFF});
        made.SetBitmap(20, std::vector<BYTE>(300, 0xAA));
        made.SetLogo(LogoLocation::Top, {'T', 'O', 'P'});
        made.SetLogo(LogoLocation::Bottom, std::vector<BYTE>(64, 0x1B));
        return made;
    }();
    return images;
}

// PrintNormal on the data read as UTF-16: whatever the conversion gives, a call that submits
// ends with the reset bytes, and one that fails submits nothing.
void PrintAsText(const std::vector<BYTE>& data, const FuzzContext& like, BYTE choice) {
    static constexpr LONG kCharacterSets[] = {1252, 437, 932, 1256, 43, 949, 50, 866};
    WString text(data.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<WCHAR>(data[2 * i] | (data[2 * i + 1] << 8));
    FuzzContext context;
    context.asyncMode = like.asyncMode;
    context.collecting = like.collecting;
    context.settings = like.settings;
    context.rotation = like.rotation;
    context.images = like.images;
    context.characterSet = kCharacterSets[choice & 0x7];
    context.binaryConversion = (choice >> 3) % 3;
    const LONG result = RunPrintCall(context, PTR_S_RECEIPT, text, false);
    if (result != OPOS_SUCCESS) {
        Check(context.submissions == 0);
        return;
    }
    Check(context.submissions == 1 && context.submitted.size() >= kResetBytes.size());
    Check(std::equal(kResetBytes.begin(), kResetBytes.end(),
                     context.submitted.end() - static_cast<std::ptrdiff_t>(kResetBytes.size())));
}

bool IsVerdict(LONG verdict) {
    return verdict == OPOS_SUCCESS || verdict == OPOS_E_ILLEGAL || verdict == OPOS_E_FAILURE;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
    if (size < kHeader)
        return 0;
    const BYTE flags = input[2];
    EscapeSettings settings;
    settings.caps = (input[0] | (input[1] << 8)) & ESCAPE_CAP_ALL;
    settings.recLinesToPaperCut = input[3];
    settings.mapMode = input[4] % 5;  // 0 is no map mode
    settings.resolution = 203 + (flags & 0x3) * 100;
    static constexpr LONG kStations[] = {PTR_S_RECEIPT, PTR_S_RECEIPT, 3, 0};
    static constexpr BYTE kRotations[] = {0, ROTATION_RIGHT90, ROTATION_UPSIDE_DOWN,
                                          ROTATION_LEFT90 | ROTATION_BITMAPS};
    const LONG station = kStations[(flags >> 2) & 0x3];
    const BYTE rotation = kRotations[(flags >> 4) & 0x3];
    const bool asyncMode = flags & 0x40;
    const bool collecting = flags & 0x80;

    // Exactly the data's bytes, in a block of their own, so that any read past it is caught.
    const std::vector<BYTE> data(input + kHeader, input + size);
    FuzzBarcodeBuilder barcode(data.data(), data.data() + data.size());
    PrintDataSources sources;
    sources.station = station;
    sources.rotation = rotation;
    sources.images = &Images();
    sources.barcode = &barcode;

    const LONG verdict = ValidateEscapes(data.data(), data.size(), settings);
    Check(IsVerdict(verdict));

    SetCharacterScale(0, 0);
    std::vector<BYTE> first;
    Check(TranslatePrintData(data.data(), data.size(), settings, sources, first));
    SetCharacterScale(0, 0);
    std::vector<BYTE> second = {0x42};
    Check(TranslatePrintData(data.data(), data.size(), settings, sources, second));
    Check(second.size() == first.size() + 1 &&
          std::equal(first.begin(), first.end(), second.begin() + 1));
    // Every input byte yields at most an escape's worth of bytes, a slot, or a barcode mark.
    Check(first.size() <= data.size() * (300 + sizeof(kBarcodeMark) + 1 + 4) + 1);

    FuzzContext context;
    context.asyncMode = asyncMode;
    context.collecting = collecting;
    context.settings = settings;
    context.rotation = rotation;
    context.images = Images();
    context.barcode = &barcode;
    PrintAsText(data, context, input[3]);

    SetCharacterScale(0, 0);
    const LONG result = PrintConvertedData(context, station, data, false);
    if ((asyncMode || collecting) && verdict != OPOS_SUCCESS) {
        Check(result == verdict && context.submissions == 0);
        return 0;
    }
    if (!asyncMode && !EndsWithLineEnd(first)) {
        Check(result == OPOS_E_FAILURE && context.submissions == 0);
        return 0;
    }
    Check(result == OPOS_SUCCESS && context.submissions == 1);
    Check(context.submitted.size() == first.size() + kResetBytes.size());
    Check(std::equal(first.begin(), first.end(), context.submitted.begin()));
    Check(std::equal(kResetBytes.begin(), kResetBytes.end(),
                     context.submitted.end() - static_cast<std::ptrdiff_t>(kResetBytes.size())));
    Check(CharacterSizeByte() == 0);
    return 0;
}
