// The property-name table the control objects resolve names through: every name resolves
// in exactly the classes that have it, to the index and kind its PIDX constant implies.
#include <gtest/gtest.h>

#include <set>

#include "platform/base/wintypes.h"
#include "platform/opos/properties.h"
#include "tests/controls/standard_properties.h"

namespace {

using namespace opos;

// Checks the table that turns a property name into an index and a kind, through its lookups by
// name and by index. One test walks AllProperties and finds each entry of a class again both ways;
// another compares each class with a separate list of the standard's properties, in both
// directions. The rest cover letter case, names of other classes, the properties control objects
// have of their own, and the conversion of class names. The tests share nothing but kClasses and
// can run in any order.
constexpr DeviceClass kClasses[] = {DeviceClass::POSPrinter, DeviceClass::CashDrawer,
                                    DeviceClass::MSR};

TEST(PropertyTable, NamesAndIndexesAreUniqueWithinEachClassAndKindFollowsTheIndex) {
    for (DeviceClass cls : kClasses) {
        std::set<std::string> names;
        std::set<Long> indexes;
        for (const PropertyInfo& info : AllProperties()) {
            // Stands before the class filter, so it also holds for an entry whose mask names none
            // of these classes. Indexes from PIDX_STRING upwards are texts, those below it
            // numbers.
            EXPECT_EQ(info.kind,
                      info.index >= PIDX_STRING ? PropertyKind::String : PropertyKind::Number)
                << info.name;
            if (!(info.classes & (1u << static_cast<unsigned>(cls))))
                continue;
            // Names are compared in lower case because FindProperty ignores case: two names that
            // differ only in case could not both be reached. The cast to unsigned char is needed
            // since std::tolower is undefined for negative char values.
            std::string lower(info.name);
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            EXPECT_TRUE(names.insert(lower).second) << info.name;
            // insert().second is false for a value already present. Entries with index 0 would
            // collide here, so the control objects' own properties must not carry a class bit in
            // this list.
            EXPECT_TRUE(indexes.insert(info.index).second) << info.name;
            EXPECT_EQ(FindProperty(cls, info.name), &info);
            EXPECT_EQ(FindPropertyByIndex(cls, info.index), &info);
        }
    }
}

TEST(PropertyTable, LooksNamesUpInAnyCaseWithinTheirClasses) {
    // The last two rows fix the edges of the match: a trailing space is not trimmed away, and an
    // empty name finds nothing.
    const struct {
        const char* name;
        Long index;  // 0: the class has no such property
        DeviceClass cls;
    } cases[] = {
        {"RecLineChars", PIDXPtr_RecLineChars, DeviceClass::POSPrinter},
        {"reclinechars", PIDXPtr_RecLineChars, DeviceClass::POSPrinter},
        {"RecLineChars", 0, DeviceClass::CashDrawer},
        {"DrawerOpened", PIDXCash_DrawerOpened, DeviceClass::CashDrawer},
        {"DrawerOpened", 0, DeviceClass::MSR},
        {"Track1Data", PIDXMsr_Track1Data, DeviceClass::MSR},
        {"OutputID", PIDX_OutputID, DeviceClass::POSPrinter},
        {"OutputID", 0, DeviceClass::CashDrawer},
        {"DataEventEnabled", PIDX_DataEventEnabled, DeviceClass::MSR},
        {"DataEventEnabled", 0, DeviceClass::POSPrinter},
        {"STATE", PIDX_State, DeviceClass::CashDrawer},
        {"CheckHealthText", PIDX_CheckHealthText, DeviceClass::MSR},
        {"State ", 0, DeviceClass::POSPrinter},
        {"", 0, DeviceClass::POSPrinter},
    };
    for (const auto& c : cases) {
        const PropertyInfo* info = FindProperty(c.cls, c.name);
        // Zero is free to mean "not found" because none of the names above belongs to a property
        // whose real index is 0.
        if (c.index == 0) {
            EXPECT_EQ(info, nullptr) << c.name;
        } else {
            // Fatal, since the next line reads through the pointer.
            ASSERT_NE(info, nullptr) << c.name;
            EXPECT_EQ(info->index, c.index) << c.name;
        }
    }
}

TEST(PropertyTable, EachClassHasExactlyTheStandardsPropertiesWithTheirIndexesAndKinds) {
    for (DeviceClass cls : kClasses) {
        SCOPED_TRACE(DeviceClassNameUtf8(cls));
        const std::vector<qlpos::test::StandardProperty> standard =
            qlpos::test::StandardProperties(cls);
        std::set<std::string> expected;
        for (const qlpos::test::StandardProperty& property : standard) {
            expected.insert(property.name);
            const PropertyInfo* info = FindProperty(cls, property.name);
            ASSERT_NE(info, nullptr) << property.name;
            EXPECT_EQ(info->index, property.index) << property.name;
            EXPECT_EQ(info->kind, property.text ? PropertyKind::String : PropertyKind::Number)
                << property.name;
            // A standard property must not be marked as the control object's own; that mark is for
            // the three names tested further down.
            EXPECT_FALSE(info->controlObject) << property.name;
        }
        std::set<std::string> table;
        for (const PropertyInfo& info : AllProperties()) {
            if (info.classes & (1u << static_cast<unsigned>(cls)))
                table.insert(std::string(info.name));
        }
        // The loop over the standard's list finds what the table lacks; this comparison also finds
        // what the table has too much, and names spelt in another case, which the lookup would
        // forgive.
        EXPECT_EQ(table, expected);
    }
    // The counts the standard gives, so that a list cut short here shows too.
    EXPECT_EQ(qlpos::test::StandardProperties(DeviceClass::POSPrinter).size(), 145u);
    EXPECT_EQ(qlpos::test::StandardProperties(DeviceClass::CashDrawer).size(), 22u);
    EXPECT_EQ(qlpos::test::StandardProperties(DeviceClass::MSR).size(), 70u);
}

TEST(PropertyTable, TheControlObjectsOwnPropertiesAreKnownToEveryClassWithoutAnIndex) {
    // The third name is in lower case, so these properties too must be found in any case.
    const struct {
        const char* name;
        PropertyKind kind;
    } cases[] = {
        {"ControlObjectDescription", PropertyKind::String},
        {"ControlObjectVersion", PropertyKind::Number},
        {"openresult", PropertyKind::Number},
    };
    for (DeviceClass cls : kClasses) {
        for (const auto& c : cases) {
            const PropertyInfo* info = FindProperty(cls, c.name);
            ASSERT_NE(info, nullptr) << c.name;
            EXPECT_TRUE(info->controlObject) << c.name;
            EXPECT_EQ(info->kind, c.kind) << c.name;
            EXPECT_EQ(info->index, 0) << c.name;
        }
        // Several properties share index 0, so a lookup by that index could not tell them apart
        // and has to find nothing.
        EXPECT_EQ(FindPropertyByIndex(cls, 0), nullptr);
    }
}

TEST(PropertyTable, ClassNamesRoundTrip) {
    for (DeviceClass cls : kClasses) {
        EXPECT_EQ(DeviceClassFromName(DeviceClassNameUtf8(cls)), cls);
        // The wide and the narrow form of a class name must be the same text.
        EXPECT_EQ(WideToUtf8(DeviceClassName(cls)), DeviceClassNameUtf8(cls));
    }
    EXPECT_EQ(DeviceClassFromName("posprinter"), DeviceClass::POSPrinter);
    // An unknown class gives an empty optional, not some default class.
    EXPECT_EQ(DeviceClassFromName("Scanner"), std::nullopt);
}

}  // namespace
