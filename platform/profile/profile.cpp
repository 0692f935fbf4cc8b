#include "platform/profile/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/bounded_file.h"
#include "platform/registry/names.h"
#include "platform/sync/mutex.h"

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// Profile calls of the process run one at a time, so a read never sees half of a write made
// by another thread's read-modify-write.
CMutex g_profileLock;

// One line of the file, without its line end.
struct Line {
    enum Kind { Other, Section, Entry };
    std::string text;    // as stored
    Kind kind = Other;   // blank lines and comments are Other
    std::string folded;  // Section: the folded section name; Entry: the folded key
    std::string value;   // Entry: the value, trimmed and unquoted
};

// The largest file read as a profile. Model files are a few kilobytes; anything this size is
// not one, and reading it for every key would stall the caller.
constexpr std::size_t kMaxProfileBytes = 1 << 20;

struct ProfileFile {
    bool exists = false;
    bool refused = false;  // something is there, but not a file of profile size
    bool bom = false;
    std::string lineEnd = "\n";
    bool endsWithLineEnd = true;
    std::vector<Line> lines;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

std::string Fold(std::string_view utf8) {
    return qlpos::registry::FoldName(Utf8ToWide(utf8));
}

std::string Fold(LPCWSTR name) {
    return qlpos::registry::FoldName(name);
}

Line ClassifyLine(std::string text) {
    Line line;
    const std::string_view body = Trim(text);
    if (!body.empty() && body.front() == '[') {
        std::string_view name = body.substr(1);
        if (const size_t close = name.rfind(']'); close != std::string_view::npos)
            name = name.substr(0, close);
        line.kind = Line::Section;
        line.folded = Fold(Trim(name));
    } else if (!body.empty() && body.front() != ';') {
        const size_t equals = body.find('=');
        std::string_view value =
            equals == std::string_view::npos ? std::string_view{} : Trim(body.substr(equals + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        line.kind = Line::Entry;
        line.folded = Fold(Trim(body.substr(0, equals)));
        line.value = std::string(value);
    }
    line.text = std::move(text);
    return line;
}

// The file name as a path of this system: '\' separates folders as on Windows.
std::string NativePath(LPCWSTR fileName) {
    std::string path = WideToUtf8(fileName);
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return path;
}

ProfileFile ParseProfile(std::string_view content) {
    ProfileFile file;
    file.exists = true;
    std::string_view rest = content;
    if (rest.starts_with(kUtf8Bom)) {
        file.bom = true;
        rest.remove_prefix(kUtf8Bom.size());
    }
    if (const size_t newline = rest.find('\n');
        newline != std::string_view::npos && newline > 0 && rest[newline - 1] == '\r') {
        file.lineEnd = "\r\n";
    }
    file.endsWithLineEnd = rest.empty() || rest.back() == '\n';
    while (!rest.empty()) {
        const size_t newline = rest.find('\n');
        std::string_view text = rest.substr(0, newline);
        rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        file.lines.push_back(ClassifyLine(std::string(text)));
    }
    return file;
}

ProfileFile ReadProfile(const std::string& path) {
    // A FIFO, a device, a folder or a bigger file is refused without being read (opening does
    // not wait for a FIFO's writer).
    std::string content;
    const int error = qlpos::ReadBoundedFile(path, kMaxProfileBytes, &content);
    if (error == ENOENT || error == ENOTDIR)
        return {};
    if (error != 0) {
        ProfileFile file;
        file.refused = true;
        return file;
    }
    return ParseProfile(content);
}

// The lines of the first section named sectionFolded: [header, end). nullopt when absent.
struct SectionRange {
    size_t header;
    size_t end;
};
std::optional<SectionRange> FindSection(const ProfileFile& file, const std::string& folded) {
    for (size_t i = 0; i < file.lines.size(); ++i) {
        if (file.lines[i].kind != Line::Section || file.lines[i].folded != folded)
            continue;
        size_t end = i + 1;
        while (end < file.lines.size() && file.lines[end].kind != Line::Section)
            ++end;
        return SectionRange{i, end};
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const ProfileFile& file, const SectionRange& section,
                              const std::string& folded) {
    for (size_t i = section.header + 1; i < section.end; ++i) {
        if (file.lines[i].kind == Line::Entry && file.lines[i].folded == folded)
            return i;
    }
    return std::nullopt;
}

// The value of the key in a file that exists, or nullopt when the section or key is missing.
std::optional<WString> FindValue(const ProfileFile& file, LPCWSTR appName, LPCWSTR keyName) {
    if (!appName || !keyName)
        return std::nullopt;
    const auto section = FindSection(file, Fold(appName));
    if (!section)
        return std::nullopt;
    const auto key = FindKey(file, *section, Fold(keyName));
    if (!key)
        return std::nullopt;
    return Utf8ToWide(file.lines[*key].value);
}

// The value of the key, or nullopt when the file, section or key is missing.
std::optional<WString> ReadValue(LPCWSTR appName, LPCWSTR keyName, LPCWSTR fileName) {
    if (!appName || !keyName || !fileName)
        return std::nullopt;
    const ProfileFile file = ReadProfile(NativePath(fileName));
    if (!file.exists) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return std::nullopt;
    }
    return FindValue(file, appName, keyName);
}

// What a string read copies: the value, else the default without its trailing blanks, cut to
// size - 1 characters and terminated. size must not be 0.
DWORD CopyProfileString(std::optional<WString> found, LPCWSTR defaultValue, LPWSTR returnedString,
                        DWORD size) {
    WString value;
    if (found) {
        value = std::move(*found);
    } else {
        value = defaultValue ? defaultValue : u"";
        while (!value.empty() && (value.back() == u' ' || value.back() == u'\t'))
            value.pop_back();
    }
    const DWORD count = static_cast<DWORD>(std::min<size_t>(value.size(), size - 1));
    value.copy(returnedString, count);
    returnedString[count] = u'\0';
    return count;
}

// What an integer read gives for the value found (nullopt: the key is missing).
UINT ProfileNumber(const std::optional<WString>& value, INT defaultValue) {
    if (!value || value->empty())
        return static_cast<UINT>(defaultValue);
    size_t i = 0;
    bool negative = false;
    if ((*value)[0] == u'-' || (*value)[0] == u'+') {
        negative = (*value)[0] == u'-';
        ++i;
    }
    UINT number = 0;
    for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i)
        number = number * 10u + static_cast<UINT>((*value)[i] - u'0');
    return negative ? 0u - number : number;
}

LONG WriteErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_CANTWRITE;
    }
}

// Replaces the file with the lines in one rename, keeping the permissions of the file it
// replaces. The target of a symbolic link is replaced, not the link.
LONG WriteProfile(const std::string& path, const ProfileFile& file) {
    std::error_code ec;
    std::filesystem::path target = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(target, ec))) {
        target = std::filesystem::canonical(target, ec);
        if (ec)
            return ERROR_PATH_NOT_FOUND;
    }

    std::string content;
    if (file.bom)
        content += kUtf8Bom;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        content += file.lines[i].text;
        if (i + 1 < file.lines.size() || file.endsWithLineEnd)
            content += file.lineEnd;
    }

    // Created with 0666 so the umask applies to a new file; a replaced file keeps its mode.
    static std::atomic<unsigned> s_counter{0};
    const std::string temp = target.string() + ".tmp." + std::to_string(getpid()) + "." +
                             std::to_string(s_counter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return WriteErrorFromErrno(errno);
    struct stat existing {};
    bool ok = true;
    if (::stat(target.c_str(), &existing) == 0)
        ok = fchmod(fd, existing.st_mode & 07777) == 0;
    size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            written += static_cast<size_t>(n);
    }
    ok = ok && fsync(fd) == 0;
    const int savedErrno = errno;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = ok ? errno : savedErrno;
        ::unlink(temp.c_str());
        return WriteErrorFromErrno(error);
    }
    return ERROR_SUCCESS;
}

void InsertLine(ProfileFile& file, size_t at, std::string text) {
    file.lines.insert(file.lines.begin() + static_cast<std::ptrdiff_t>(at),
                      ClassifyLine(std::move(text)));
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                               LPWSTR returnedString, DWORD size, LPCWSTR fileName) {
    if (!returnedString || size == 0)
        return 0;
    std::optional<WString> value;
    {
        CLock lock(g_profileLock);
        value = ReadValue(appName, keyName, fileName);
    }
    return CopyProfileString(std::move(value), defaultValue, returnedString, size);
}

UINT GetPrivateProfileIntW(LPCWSTR appName, LPCWSTR keyName, INT defaultValue, LPCWSTR fileName) {
    std::optional<WString> value;
    {
        CLock lock(g_profileLock);
        value = ReadValue(appName, keyName, fileName);
    }
    return ProfileNumber(value, defaultValue);
}

struct CProfileText::Parsed {
    ProfileFile file;
};

CProfileText::CProfileText(std::string_view content)
    : m_parsed(std::make_unique<Parsed>(Parsed{ParseProfile(content)})) {}

CProfileText::~CProfileText() = default;

UINT CProfileText::GetInt(LPCWSTR appName, LPCWSTR keyName, INT defaultValue) const {
    return ProfileNumber(FindValue(m_parsed->file, appName, keyName), defaultValue);
}

DWORD CProfileText::GetString(LPCWSTR appName, LPCWSTR keyName, LPCWSTR defaultValue,
                              LPWSTR returnedString, DWORD size) const {
    if (!returnedString || size == 0)
        return 0;
    return CopyProfileString(FindValue(m_parsed->file, appName, keyName), defaultValue,
                             returnedString, size);
}

BOOL WritePrivateProfileStringW(LPCWSTR appName, LPCWSTR keyName, LPCWSTR string,
                                LPCWSTR fileName) {
    if (!appName || !fileName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    CLock lock(g_profileLock);
    const std::string path = NativePath(fileName);
    ProfileFile file = ReadProfile(path);
    if (file.refused) {
        // Replacing it would destroy a device node or a FIFO, or cut a big file down to one
        // section.
        SetLastError(static_cast<DWORD>(ERROR_ACCESS_DENIED));
        return FALSE;
    }
    const auto section = FindSection(file, Fold(appName));

    if (!keyName || !string) {
        // Deleting what is not there leaves the file (or its absence) alone.
        if (!section)
            return TRUE;
        if (!keyName) {
            file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(section->header),
                             file.lines.begin() + static_cast<std::ptrdiff_t>(section->end));
        } else if (const auto key = FindKey(file, *section, Fold(keyName))) {
            file.lines.erase(file.lines.begin() + static_cast<std::ptrdiff_t>(*key));
        } else {
            return TRUE;
        }
    } else {
        std::string entry = WideToUtf8(keyName) + "=" + WideToUtf8(string);
        if (!section) {
            if (!file.lines.empty() && !Trim(file.lines.back().text).empty())
                file.lines.push_back(Line{});
            file.endsWithLineEnd = true;
            InsertLine(file, file.lines.size(), "[" + WideToUtf8(appName) + "]");
            InsertLine(file, file.lines.size(), std::move(entry));
        } else if (const auto key = FindKey(file, *section, Fold(keyName))) {
            file.lines[*key] = ClassifyLine(std::move(entry));
        } else {
            // After the section's last non-blank line, so blank lines keep separating it from
            // the next section.
            size_t at = section->end;
            while (at > section->header + 1 && Trim(file.lines[at - 1].text).empty())
                --at;
            if (at == file.lines.size())
                file.endsWithLineEnd = true;
            InsertLine(file, at, std::move(entry));
        }
    }
    if (const LONG error = WriteProfile(path, file); error != ERROR_SUCCESS) {
        SetLastError(static_cast<DWORD>(error));
        return FALSE;
    }
    return TRUE;
}
