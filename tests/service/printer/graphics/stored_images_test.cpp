// The stored bitmap and logo slots and their files: what OpenService loads, what saving
// creates or refuses, and that a failed save leaves slots and files as they were. The files'
// trust (what is planted among them, who may change their folder, where they live) is in
// stored_images_trust_test.cpp.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "service/printer/graphics/stored_images.h"
#include "tests/service/printer/translate/translate_test_support.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {
namespace {

// Runs CStoredImages on a fresh temporary folder and compares its two sides, the slots in memory
// and the files on disk. Setting a slot touches memory alone, saving writes the file and fills the
// slot, and loading makes the slots match the files again. The helpers here read and write files
// without the class, so a mistake it makes both ways cannot hide. An existing bitmap file must be
// deleted before another save, while a logo file is replaced.
void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A copy, because spans cannot be compared with ==.
Bytes Slot(std::span<const BYTE> slot) {
    return Bytes(slot.begin(), slot.end());
}

class StoredImagesTest : public ::testing::Test {
  protected:
    // Declared before images, which takes its path from it while being built.
    TempDir folder;
    CStoredImages images{folder.Path()};
};

TEST_F(StoredImagesTest, FileNamesAreThoseOfThePrintersDesign) {
    EXPECT_EQ(CStoredImages::BitmapFileName(1), "rec1.bin");
    EXPECT_EQ(CStoredImages::BitmapFileName(20), "rec20.bin");
    EXPECT_EQ(CStoredImages::LogoFileName(LogoLocation::Top), "logotop.bin");
    EXPECT_EQ(CStoredImages::LogoFileName(LogoLocation::Bottom), "logobtm.bin");
    // Without a folder of its own, in the application user's state folder.
    const TempStateHome state;
    EXPECT_EQ(CStoredImages().BitmapPath(3), state.ImageFolder() / "rec3.bin");
    EXPECT_EQ(CStoredImages().LogoPath(LogoLocation::Top), state.ImageFolder() / "logotop.bin");
}

TEST_F(StoredImagesTest, LoadAllFillsEachSlotFromItsFileOrLeavesItEmpty) {
    WriteFile(folder.Path() / "rec1.bin", Hex("1B 58 34 01 01 FF"));
    WriteFile(folder.Path() / "rec2.bin", {});
    // Zero, line feed, carriage return and escape must come back unchanged, which reading as text
    // or stopping at a zero byte would break.
    WriteFile(folder.Path() / "rec20.bin", Hex("00 0A 0D 1B"));
    // One past the last slot, so this file must be passed over.
    WriteFile(folder.Path() / "rec21.bin", Hex("11"));
    WriteFile(folder.Path() / "logobtm.bin", Data("bottom"));
    // Neither slot 5 nor the top logo has a file, so loading has to empty them and not merely fill
    // the others.
    images.SetBitmap(5, Data("stale"));
    images.SetLogo(LogoLocation::Top, Data("stale"));

    images.LoadAll();

    EXPECT_EQ(Slot(images.Bitmap(1)), Hex("1B 58 34 01 01 FF"));
    EXPECT_TRUE(images.Bitmap(2).empty());
    EXPECT_TRUE(images.Bitmap(5).empty());
    EXPECT_EQ(Slot(images.Bitmap(20)), Hex("00 0A 0D 1B"));
    // Numbers outside 1 to 20 give an empty span, not an error.
    EXPECT_TRUE(images.Bitmap(21).empty());
    EXPECT_TRUE(images.Bitmap(0).empty());
    EXPECT_TRUE(images.Logo(LogoLocation::Top).empty());
    EXPECT_EQ(Slot(images.Logo(LogoLocation::Bottom)), Data("bottom"));
}

TEST_F(StoredImagesTest, ABitmapFileIsCreatedOnceUntilDeleted) {
    EXPECT_EQ(images.SaveBitmapFile(7, Data("first")), OPOS_SUCCESS);
    EXPECT_EQ(Slot(images.Bitmap(7)), Data("first"));
    EXPECT_EQ(ReadFile(folder.Path() / "rec7.bin"), Data("first"));

    // The refusal must change neither side: file and slot both still hold the first image.
    EXPECT_EQ(images.SaveBitmapFile(7, Data("second")), OPOS_E_EXISTS);
    EXPECT_EQ(ReadFile(folder.Path() / "rec7.bin"), Data("first"));
    EXPECT_EQ(Slot(images.Bitmap(7)), Data("first"));

    EXPECT_TRUE(images.DeleteBitmapFile(7));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "rec7.bin"));
    EXPECT_TRUE(images.DeleteBitmapFile(7));  // nothing there is fine
    EXPECT_EQ(images.SaveBitmapFile(7, Data("second")), OPOS_SUCCESS);
    EXPECT_EQ(Slot(images.Bitmap(7)), Data("second"));

    EXPECT_EQ(images.SaveBitmapFile(21, Data("x")), OPOS_E_ILLEGAL);
}

TEST_F(StoredImagesTest, AnotherObjectInTheSameFolderSeesTheSavedImages) {
    ASSERT_EQ(images.SaveBitmapFile(1, Data("bitmap")), OPOS_SUCCESS);
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("logo")), OPOS_SUCCESS);
    // A second object shares no slots with the first, so what it shows can only have come from the
    // files.
    CStoredImages other(folder.Path());
    other.LoadAll();
    EXPECT_EQ(Slot(other.Bitmap(1)), Data("bitmap"));
    EXPECT_EQ(Slot(other.Logo(LogoLocation::Top)), Data("logo"));
}

TEST_F(StoredImagesTest, ALogoFileIsReplaced) {
    // The longer text goes first, because writing over it in place without shortening the file
    // would leave its tail behind the new one.
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Bottom, Data("old logo, longer")), OPOS_SUCCESS);
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Bottom, Data("new")), OPOS_SUCCESS);
    EXPECT_EQ(ReadFile(folder.Path() / "logobtm.bin"), Data("new"));
    EXPECT_EQ(Slot(images.Logo(LogoLocation::Bottom)), Data("new"));
    // Nothing is left beside it.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.Path()),
                                       std::filesystem::directory_iterator());
    EXPECT_EQ(entries, 1);
}

TEST_F(StoredImagesTest, AFailedSaveLeavesSlotsAndFilesAsTheyWere) {
    // A folder named by the caller is not created, so saves here fail at the disk while the slots
    // can still be set.
    CStoredImages missing(folder.Path() / "no such folder");
    missing.SetBitmap(1, Data("kept"));
    missing.SetLogo(LogoLocation::Top, Data("kept"));
    EXPECT_EQ(missing.SaveBitmapFile(1, Data("new")), OPOS_E_FAILURE);
    EXPECT_EQ(missing.SaveLogoFile(LogoLocation::Top, Data("new")), OPOS_E_FAILURE);
    EXPECT_EQ(Slot(missing.Bitmap(1)), Data("kept"));
    EXPECT_EQ(Slot(missing.Logo(LogoLocation::Top)), Data("kept"));

    // A logo file that cannot be replaced (every name for its new file is taken) stays.
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("on disk")), OPOS_SUCCESS);
    std::filesystem::create_directory(folder.Path() / "taken");
    // Each try is offered the same name, which a directory already holds, so the save must give up
    // without touching the old logo.
    images.SetTemporaryNames([](const std::string&) { return std::string("taken"); });
    EXPECT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("lost")), OPOS_E_FAILURE);
    EXPECT_EQ(ReadFile(folder.Path() / "logotop.bin"), Data("on disk"));
    EXPECT_EQ(Slot(images.Logo(LogoLocation::Top)), Data("on disk"));
}

TEST_F(StoredImagesTest, ClearEmptiesEverySlotAndKeepsTheFiles) {
    ASSERT_EQ(images.SaveBitmapFile(3, Data("b")), OPOS_SUCCESS);
    ASSERT_EQ(images.SaveLogoFile(LogoLocation::Top, Data("t")), OPOS_SUCCESS);
    images.Clear();
    EXPECT_TRUE(images.Bitmap(3).empty());
    EXPECT_TRUE(images.Logo(LogoLocation::Top).empty());
    // Clear empties memory only; a later LoadAll can bring the image back from this file.
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "rec3.bin"));
}

}  // namespace
}  // namespace qlpos::test
