#include "platform/base/trusted_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace qlpos {

namespace {

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// The reason one file or folder fails the rule, or "".
std::string Check(const std::string& what, const std::string& path, const struct stat& info) {
    if (info.st_uid != 0 && info.st_uid != geteuid())
        return what + " " + path + " belongs to user " + std::to_string(info.st_uid) +
               ", who is neither root nor this process's user; give it to root (chown root " +
               path + ")";
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        const char* who = (info.st_mode & S_IWOTH) ? "anyone" : "its group";
        return what + " " + path + " may be written by " + who + " (mode " + Octal(info.st_mode) +
               "); allow only its owner to write it (chmod go-w " + path + ")";
    }
    return {};
}

}  // namespace

std::string UntrustedFileReason(const std::string& path) {
    std::error_code error;
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        // A file yet to be created: whoever may write its folder could create it first.
        const std::filesystem::path folder = std::filesystem::absolute(path, error).parent_path();
        struct stat folderInfo {};
        if (error || stat(folder.c_str(), &folderInfo) != 0)
            return {};
        return Check("the folder", folder.string(), folderInfo);
    }
    // The file a symbolic link leads to lies in its own folder, which must be safe as well as
    // the folder of the link itself.
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    if (error)
        return {};
    if (std::string reason = Check("the file", real.string(), info); !reason.empty())
        return reason;
    const std::filesystem::path folders[] = {real.parent_path(),
                                             std::filesystem::absolute(path, error).parent_path()};
    for (const std::filesystem::path& folder : folders) {
        struct stat folderInfo {};
        if (folder.empty() || stat(folder.c_str(), &folderInfo) != 0)
            continue;
        if (std::string reason = Check("the folder", folder.string(), folderInfo); !reason.empty())
            return reason;
    }
    return {};
}

}  // namespace qlpos
