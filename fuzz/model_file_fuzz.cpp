// Feeds arbitrary model files (INI text) through the model reading the printer does at
// OpenService, then through what the printer derives from the model: the line format and font
// of its RecLineChars, its CharacterSet against its CharacterSetList, the default print area
// within its page-mode area, and MapMode conversions with its Resolution. Besides not crashing:
// its strings fit the 512-character buffer, its Resolution is
// positive, and its mark-feed distances are what the key's low eight bits say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/opos/opos.h"
#include "platform/profile/profile.h"
#include "service/printer/line_format.h"
#include "service/printer/map_mode.h"
#include "service/printer/model_file.h"
#include "service/printer/page_mode_area.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view content(reinterpret_cast<const char*>(data), size);
    const PrinterModel model = ReadModelText(content);
    Check(model.resolution > 0);
    for (const WString* text :
         {&model.deviceDescription, &model.deviceName, &model.characterSetList,
          &model.recBarCodeRotationList, &model.recBitmapRotationList, &model.recLineCharsList})
        Check(text->size() <= 511);
    const CProfileText profile(content);
    Check(model.markFeedToCutter ==
          static_cast<BYTE>(profile.GetInt(u"CUSTOM", u"Mark2CutterFeed", 0)));

    LineFormat format{};
    if (ChooseLineFormat(model.characterSet, model.recLineWidth, model.recLineChars, &format))
        Check(format.recLineWidth <= model.recLineWidth);
    (void)FontSelection(model.characterSet, model.recLineWidth, model.recLineChars);
    (void)IsInCharacterSetList(model.characterSetList, model.characterSet);
    (void)CodeTableNumber(model.characterSet);
    (void)CharacterWidthGroup(model.characterSet);

    for (LONG mapMode = PTR_MM_DOTS; mapMode <= PTR_MM_METRIC; ++mapMode) {
        for (const WStringView area : {u"0,0,0,0", u"0,0,2147483647,2147483647", u"1,1,1,1"}) {
            const auto setting = ResolvePrintArea(
                area, mapMode, model.resolution, model.pageModeAreaWidth, model.pageModeAreaHeight);
            if (setting)
                Check(LONGLONG{setting->dots.x} + setting->dots.dx <= model.pageModeAreaWidth);
        }
        (void)MapDotsToUnits(mapMode, model.resolution, model.recLineWidth);
        (void)MapUnitsToDots(mapMode, model.resolution, model.recLineSpacing);
    }
    return 0;
}
