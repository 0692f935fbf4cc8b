/*
 * Keeps the printer's bitmaps and two logos in memory slots, each backed by a file in one folder.
 * Readers get views of the slots and never touch the disk. A save writes the file first and then
 * reloads the slot from it, so a failed write leaves the slot as it was. Deleting a bitmap removes
 * only its file.
 */
#include "service/printer/translate/stored_images.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

#include "platform/opos/opos.h"

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

// The whole file, or FALSE when it cannot be opened.
bool ReadWholeFile(const std::filesystem::path& path, std::vector<BYTE>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// mode "wb" replaces, "wbx" creates only a file that does not exist yet.
LONG WriteWholeFile(const std::filesystem::path& path, std::span<const BYTE> bytes,
                    const char* mode) {
    // With "wbx" the open itself fails on an existing file, so no separate check beforehand can be
    // overtaken by another writer.
    UniqueFile file(std::fopen(path.c_str(), mode));
    if (!file) {
        std::error_code ignored;
        return std::filesystem::exists(path, ignored) ? OPOS_E_EXISTS : OPOS_E_FAILURE;
    }
    // Empty data skips fwrite, as its pointer may be null, and leaves a file of zero length.
    bool written =
        bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
    // Buffered bytes may reach the disk only in fclose, so its result counts too. It stands first
    // so that it runs even after a short write, and release() keeps the deleter from closing the
    // file twice.
    written = std::fclose(file.release()) == 0 && written;
    if (!written) {
        std::error_code ignored;
        // A partial file left behind would be loaded as an image later, and would block the next
        // "wbx" save.
        std::filesystem::remove(path, ignored);
        return OPOS_E_FAILURE;
    }
    return OPOS_SUCCESS;
}

}  // namespace

CStoredImages::CStoredImages(std::filesystem::path folder) : m_folder(std::move(folder)) {}

// The view points into the slot and is good only until that slot is set, reloaded or cleared. A
// number out of range looks like an empty slot.
std::span<const BYTE> CStoredImages::Bitmap(LONG number) const {
    if (!IsBitmapNumber(number))
        return {};
    return m_bitmaps[number - kFirstBitmap];
}

std::span<const BYTE> CStoredImages::Logo(LogoLocation location) const {
    return location == LogoLocation::Top ? m_topLogo : m_bottomLogo;
}

void CStoredImages::SetBitmap(LONG number, std::vector<BYTE> bytes) {
    if (IsBitmapNumber(number))
        m_bitmaps[number - kFirstBitmap] = std::move(bytes);
}

void CStoredImages::SetLogo(LogoLocation location, std::vector<BYTE> bytes) {
    LogoSlot(location) = std::move(bytes);
}

void CStoredImages::Clear() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    for (auto& slot : m_bitmaps)
        std::vector<BYTE>().swap(slot);
    std::vector<BYTE>().swap(m_topLogo);
    std::vector<BYTE>().swap(m_bottomLogo);
}

void CStoredImages::LoadAll() {
    for (LONG n = kFirstBitmap; n <= kLastBitmap; ++n)
        LoadBitmapFile(n);
    LoadLogoFile(LogoLocation::Top);
    LoadLogoFile(LogoLocation::Bottom);
}

bool CStoredImages::LoadBitmapFile(LONG number) {
    if (!IsBitmapNumber(number))
        return false;
    std::vector<BYTE> bytes;
    const bool found = ReadWholeFile(BitmapPath(number), &bytes);
    // A file that cannot be read empties the slot, so an earlier image does not outlive its file
    // on reload.
    SetBitmap(number, found ? std::move(bytes) : std::vector<BYTE>());
    return found;
}

bool CStoredImages::LoadLogoFile(LogoLocation location) {
    std::vector<BYTE> bytes;
    const bool found = ReadWholeFile(LogoPath(location), &bytes);
    SetLogo(location, found ? std::move(bytes) : std::vector<BYTE>());
    return found;
}

LONG CStoredImages::SaveBitmapFile(LONG number, std::span<const BYTE> bytes) {
    if (!IsBitmapNumber(number))
        return OPOS_E_ILLEGAL;
    // An existing file is never replaced: the result is OPOS_E_EXISTS and the slot stays, so a new
    // image needs DeleteBitmapFile first.
    const LONG result = WriteWholeFile(BitmapPath(number), bytes, "wbx");
    if (result == OPOS_SUCCESS)
        LoadBitmapFile(number);
    return result;
}

bool CStoredImages::DeleteBitmapFile(LONG number) {
    if (!IsBitmapNumber(number))
        return false;
    std::error_code error;
    // Removing a file that does not exist sets no error and so counts as success. The slot keeps
    // its image until it is set, reloaded or cleared.
    std::filesystem::remove(BitmapPath(number), error);
    return !error;
}

LONG CStoredImages::SaveLogoFile(LogoLocation location, std::span<const BYTE> bytes) {
    // Written beside the old file and renamed over it, so that a failed write keeps the old
    // logo on disk as well as in its slot.
    const std::filesystem::path path = LogoPath(location);
    std::filesystem::path fresh = path;
    // Gives logotop.bin.new in the same folder, so the rename does not have to cross file systems.
    fresh += ".new";
    if (WriteWholeFile(fresh, bytes, "wb") != OPOS_SUCCESS)
        return OPOS_E_FAILURE;
    std::error_code error;
    std::filesystem::rename(fresh, path, error);
    if (error) {
        std::filesystem::remove(fresh, error);
        return OPOS_E_FAILURE;
    }
    LoadLogoFile(location);
    return OPOS_SUCCESS;
}

// Number 7 gives rec7.bin. The range is not checked here; the methods that load, save and delete
// do that first.
std::string CStoredImages::BitmapFileName(LONG number) {
    return "rec" + std::to_string(number) + ".bin";
}

std::string CStoredImages::LogoFileName(LogoLocation location) {
    return location == LogoLocation::Top ? "logotop.bin" : "logobtm.bin";
}

std::filesystem::path CStoredImages::BitmapPath(LONG number) const {
    return m_folder / BitmapFileName(number);
}

std::filesystem::path CStoredImages::LogoPath(LogoLocation location) const {
    return m_folder / LogoFileName(location);
}

std::vector<BYTE>& CStoredImages::LogoSlot(LogoLocation location) {
    return location == LogoLocation::Top ? m_topLogo : m_bottomLogo;
}
