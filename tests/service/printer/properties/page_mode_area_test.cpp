// The PageModePrintArea text an application sets: which texts are refused, how an area that
// reaches past the model's page-mode area is cut, and that the area in dots is always the one
// the reported text names (so a cut in other units than dots never grows the area).
#include <gtest/gtest.h>

#include "platform/opos/opos.h"
#include "service/printer/page_mode_area.h"

namespace {

struct AreaCase {
    const char16_t* text;
    LONG mapMode;
    bool accepted;
    const char16_t* reported;  // when accepted
    PrintAreaDots dots;        // when accepted
};

TEST(PageModeArea, TextsAreCheckedAndCutToThePageModeArea) {
    // The model's page-mode area: 384 by 2400 dots at 203 dots per inch.
    const AreaCase cases[] = {
        {u"0,0,100,200", PTR_MM_DOTS, true, u"0,0,100,200", {0, 0, 100, 200}},
        {u"0,0,500,3000", PTR_MM_DOTS, true, u"0,0,384,2400", {0, 0, 384, 2400}},
        {u"10,20,500,30", PTR_MM_DOTS, true, u"10,20,374,30", {10, 20, 374, 30}},
        {u"383,2399,1,1", PTR_MM_DOTS, true, u"383,2399,1,1", {383, 2399, 1, 1}},
        {u"400,0,10,10", PTR_MM_DOTS, false, nullptr, {}},
        {u"384,0,1,1", PTR_MM_DOTS, false, nullptr, {}},
        {u"0,2400,1,1", PTR_MM_DOTS, false, nullptr, {}},
        // Cut in twips: 384 dots are 2723.9 twips, reported as 2723, which are 383 dots; a
        // cut reports both sizes from their dots (10 twips are 1 dot, which is 7 twips).
        {u"0,0,99999,10", PTR_MM_TWIPS, true, u"0,0,2723,7", {0, 0, 383, 0}},
        {u"100,200,5000,99999", PTR_MM_METRIC, true, u"100,200,4717,29841", {7, 15, 376, 2384}},
        // Not four decimal numbers.
        {u"1,2,3", PTR_MM_DOTS, false, nullptr, {}},
        {u"1,2,3,4,", PTR_MM_DOTS, false, nullptr, {}},
        {u" 1,2,3,4", PTR_MM_DOTS, false, nullptr, {}},
        {u"1,,3,4", PTR_MM_DOTS, false, nullptr, {}},
        {u"-1,0,1,1", PTR_MM_DOTS, false, nullptr, {}},
        {u"0,0,2147483648,1", PTR_MM_DOTS, false, nullptr, {}},
        {u"", PTR_MM_DOTS, false, nullptr, {}},
    };
    for (const auto& c : cases) {
        const auto setting = ResolvePrintArea(c.text, c.mapMode, 203, 384, 2400);
        ASSERT_EQ(setting.has_value(), c.accepted) << WideToUtf8(c.text);
        if (!c.accepted)
            continue;
        EXPECT_EQ(setting->text, c.reported) << WideToUtf8(c.text);
        EXPECT_EQ(setting->dots, c.dots) << WideToUtf8(c.text);
        // Setting what is reported changes nothing.
        const auto again = ResolvePrintArea(setting->text, c.mapMode, 203, 384, 2400);
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->text, setting->text);
        EXPECT_EQ(again->dots, setting->dots);
    }
}

}  // namespace
