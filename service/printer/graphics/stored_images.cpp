#include "service/printer/graphics/stored_images.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>

#include "platform/base/bounded_file.h"
#include "platform/base/trusted_file.h"
#include "platform/opos/opos.h"
#include "platform/sync/mutex.h"

namespace {

namespace fs = std::filesystem;

// Names a save tries before it gives up: a taken name is someone else's file or a planted one.
constexpr int kTemporaryAttempts = 16;

// A refused folder is said once per reason on standard error, as nothing else would tell the
// user why stored images are not kept (SetBitmap answers only OPOS_E_FAILURE).
void ReportOnce(const std::string& text) {
    static CMutex lock;
    static std::set<std::string>* const said PT_GUARDED_BY(lock) = new std::set<std::string>;
    CLock guard(lock);
    if (said->insert(text).second)
        std::cerr << "qlpos: " << text << '\n';
}

// mkdir -p with mode 0700 for the folders it makes; those already there stay as they are.
void CreateFolders(const fs::path& folder) {
    fs::path made;
    for (const fs::path& part : folder) {
        made /= part;
        if (part == made.root_path())
            continue;
        if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST)
            return;  // the open that follows reports it
    }
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        !found->pw_dir)
        return {};
    return found->pw_dir;
}

// The image folder opened for one load or save, once it has passed the trust rule.
class CImageFolder {
  public:
    CImageFolder() = default;
    ~CImageFolder() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    CImageFolder(const CImageFolder&) = delete;
    CImageFolder& operator=(const CImageFolder&) = delete;

    // FALSE when the folder cannot be used: missing (and not to be created), refused (said on
    // standard error) or not to be opened. create: the state folder is made when missing.
    bool Open(const fs::path& folder, bool create) {
        if (folder.empty())
            return Refuse(
                "stored images are not kept: no home folder was found for this user; "
                "set XDG_STATE_HOME or HOME");
        if (create)
            CreateFolders(folder);
        qlpos::CheckedFile checked;
        if (std::string reason = qlpos::UntrustedFileReason(folder.string(), &checked);
            !reason.empty())
            return Refuse("stored images are not kept in " + folder.string() + ": " + reason);
        if (!checked.exists)
            return false;
        m_fd = ::open(checked.resolved.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0)
            return false;
        if (std::string reason = qlpos::UntrustedDescriptorReason(m_fd, checked); !reason.empty())
            return Refuse("stored images are not kept in " + folder.string() + ": " + reason);
        return true;
    }
    int Fd() const { return m_fd; }

  private:
    bool Refuse(const std::string& text) {
        ReportOnce(text);
        return false;
    }

    int m_fd = -1;
};

bool IsRegularFile(int folder, const std::string& name) {
    struct stat info {};
    return fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// The slot file name in the open folder: its bytes when it is a regular file of at most
// kMaxFileBytes that only its owner (this user or root) may write, else nothing (FALSE).
bool ReadSlotFile(int folder, const std::string& name, std::vector<BYTE>* bytes) {
    // Not even opened when it is no file: opening a device node may act on the device.
    if (!IsRegularFile(folder, name)) {
        bytes->clear();
        return false;
    }
    const auto trusted = [](const struct stat& info) {
        return qlpos::UntrustedStatusReason("the file", {}, info).empty();
    };
    std::string content;
    const bool read = qlpos::ReadBoundedFileAt(folder, name, CStoredImages::kMaxFileBytes,
                                               O_NOFOLLOW, trusted, &content) == 0;
    bytes->assign(content.begin(), content.end());
    return read;
}

std::string RandomTemporaryName(const std::string& file) {
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    std::string name = "." + file + ".";
    for (int i = 0; i < 10; ++i)
        name += kLetters[random() % (sizeof kLetters - 1)];
    return name + ".tmp";
}

bool WriteAll(int fd, std::span<const BYTE> bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

CStoredImages::CStoredImages(std::filesystem::path folder) : m_folder(std::move(folder)) {}

std::filesystem::path CStoredImages::Folder() const {
    return m_folder.empty() ? StateFolder() : m_folder;
}

std::filesystem::path CStoredImages::StateFolder() {
    // A relative XDG_STATE_HOME is invalid by the XDG rules and ignored.
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state == '/')
        return fs::path(state) / "qlpos";
    const std::string home = HomeFolder();
    if (home.empty())
        return {};
    return fs::path(home) / ".local" / "state" / "qlpos";
}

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
    for (auto& slot : m_bitmaps)
        std::vector<BYTE>().swap(slot);
    std::vector<BYTE>().swap(m_topLogo);
    std::vector<BYTE>().swap(m_bottomLogo);
}

void CStoredImages::LoadAll() {
    CImageFolder folder;
    const bool open = folder.Open(Folder(), false);
    for (LONG n = kFirstBitmap; n <= kLastBitmap; ++n) {
        std::vector<BYTE> bytes;
        if (open)
            ReadSlotFile(folder.Fd(), BitmapFileName(n), &bytes);
        SetBitmap(n, std::move(bytes));
    }
    for (const LogoLocation location : {LogoLocation::Top, LogoLocation::Bottom}) {
        std::vector<BYTE> bytes;
        if (open)
            ReadSlotFile(folder.Fd(), LogoFileName(location), &bytes);
        SetLogo(location, std::move(bytes));
    }
}

bool CStoredImages::LoadBitmapFile(LONG number) {
    if (!IsBitmapNumber(number))
        return false;
    CImageFolder folder;
    std::vector<BYTE> bytes;
    const bool found =
        folder.Open(Folder(), false) && ReadSlotFile(folder.Fd(), BitmapFileName(number), &bytes);
    SetBitmap(number, std::move(bytes));
    return found;
}

bool CStoredImages::LoadLogoFile(LogoLocation location) {
    CImageFolder folder;
    std::vector<BYTE> bytes;
    const bool found =
        folder.Open(Folder(), false) && ReadSlotFile(folder.Fd(), LogoFileName(location), &bytes);
    SetLogo(location, std::move(bytes));
    return found;
}

LONG CStoredImages::WriteFile(int folder, const std::string& name, std::span<const BYTE> bytes,
                              bool replace) const {
    if (!replace && IsRegularFile(folder, name))
        return OPOS_E_EXISTS;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kTemporaryAttempts && fd < 0; ++attempt) {
        temporary = m_temporaryNames ? m_temporaryNames(name) : RandomTemporaryName(name);
        // O_EXCL with O_NOFOLLOW: a link planted at the name is a taken name, never followed.
        fd = ::openat(folder, temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return OPOS_E_FAILURE;
    }
    if (fd < 0)
        return OPOS_E_FAILURE;
    bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    int moved = -1;
    bool taken = false;
    if (written && replace) {
        moved = ::renameat(folder, temporary.c_str(), folder, name.c_str());
    } else if (written) {
        // Only where no file is: another process may have created one since the check above.
        moved = ::renameat2(folder, temporary.c_str(), folder, name.c_str(), RENAME_NOREPLACE);
        const int error = moved == 0 ? 0 : errno;
        if (error == EEXIST)
            taken = IsRegularFile(folder, name);
        // What is there but not a file (a link, a FIFO) is replaced; so is everything on a file
        // system that cannot refuse to replace, where the check above has to do.
        if ((error == EEXIST && !taken) || error == EINVAL || error == ENOSYS)
            moved = ::renameat(folder, temporary.c_str(), folder, name.c_str());
    }
    if (moved != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return taken ? OPOS_E_EXISTS : OPOS_E_FAILURE;
    }
    ::fsync(folder);  // the new name lasts as long as the bytes
    return OPOS_SUCCESS;
}

LONG CStoredImages::SaveBitmapFile(LONG number, std::span<const BYTE> bytes) {
    if (!IsBitmapNumber(number))
        return OPOS_E_ILLEGAL;
    CImageFolder folder;
    if (!folder.Open(Folder(), m_folder.empty()))
        return OPOS_E_FAILURE;
    const LONG result = WriteFile(folder.Fd(), BitmapFileName(number), bytes, false);
    if (result == OPOS_SUCCESS) {
        std::vector<BYTE> stored;
        ReadSlotFile(folder.Fd(), BitmapFileName(number), &stored);
        SetBitmap(number, std::move(stored));
    }
    return result;
}

bool CStoredImages::DeleteBitmapFile(LONG number) {
    if (!IsBitmapNumber(number))
        return false;
    const fs::path path = Folder();
    CImageFolder folder;
    if (!folder.Open(path, false)) {
        // No folder, no file; a refused folder may hold one that stays.
        qlpos::CheckedFile checked;
        return !path.empty() && qlpos::UntrustedFileReason(path.string(), &checked).empty() &&
               !checked.exists;
    }
    return ::unlinkat(folder.Fd(), BitmapFileName(number).c_str(), 0) == 0 || errno == ENOENT;
}

LONG CStoredImages::SaveLogoFile(LogoLocation location, std::span<const BYTE> bytes) {
    // Written beside the old file and renamed over it, so that a failed write keeps the old
    // logo on disk as well as in its slot.
    CImageFolder folder;
    if (!folder.Open(Folder(), m_folder.empty()))
        return OPOS_E_FAILURE;
    if (WriteFile(folder.Fd(), LogoFileName(location), bytes, true) != OPOS_SUCCESS)
        return OPOS_E_FAILURE;
    std::vector<BYTE> stored;
    ReadSlotFile(folder.Fd(), LogoFileName(location), &stored);
    SetLogo(location, std::move(stored));
    return OPOS_SUCCESS;
}

std::string CStoredImages::BitmapFileName(LONG number) {
    return "rec" + std::to_string(number) + ".bin";
}

std::string CStoredImages::LogoFileName(LogoLocation location) {
    return location == LogoLocation::Top ? "logotop.bin" : "logobtm.bin";
}

std::filesystem::path CStoredImages::BitmapPath(LONG number) const {
    return Folder() / BitmapFileName(number);
}

std::filesystem::path CStoredImages::LogoPath(LogoLocation location) const {
    return Folder() / LogoFileName(location);
}

std::vector<BYTE>& CStoredImages::LogoSlot(LogoLocation location) {
    return location == LogoLocation::Top ? m_topLogo : m_bottomLogo;
}
