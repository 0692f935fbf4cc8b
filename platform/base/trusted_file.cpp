#include "platform/base/trusted_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <string_view>
#include <vector>

namespace qlpos {

namespace {

// As many links as the kernel follows in one lookup before it gives up with ELOOP.
constexpr int kMaxLinks = 40;

std::string Octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

bool OursOrRoots(uid_t owner) {
    return owner == 0 || owner == geteuid();
}

// The folder that holds entry (at entryPath), as the rule judges it. holdsFile: entry is the
// file itself (or where it would be created), for which the sticky bit is no excuse.
std::string FolderReason(const std::string& folder, const struct stat& info,
                         const std::string& entryPath, const struct stat* entry, bool holdsFile) {
    const bool sticky = (info.st_mode & S_ISVTX) && OursOrRoots(info.st_uid);
    if (!holdsFile && entry && sticky && (info.st_mode & (S_IWGRP | S_IWOTH))) {
        if (OursOrRoots(entry->st_uid))
            return {};
        // Its owner may rename or remove it: the entry is what to mend.
        const char* what = S_ISLNK(entry->st_mode)   ? "the link"
                           : S_ISDIR(entry->st_mode) ? "the folder"
                                                     : "the file";
        return UntrustedStatusReason(what, entryPath, *entry);
    }
    return UntrustedStatusReason("the folder", folder, info);
}

// Puts the components of path in front of rest, in order; "" and "." name nothing.
void PrependComponents(std::string_view path, std::deque<std::string>& rest) {
    std::vector<std::string> parts;
    while (!path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty() && part != ".")
            parts.emplace_back(part);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    rest.insert(rest.begin(), parts.begin(), parts.end());
}

bool ReadLink(const std::string& path, std::string* target) {
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            *target = std::move(buffer);
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// A folder reached on the way: its absolute name ("" for the root) and its status.
struct WayFolder {
    std::string path;
    struct stat info;
};

std::string Shown(const std::string& folder) {
    return folder.empty() ? "/" : folder;
}

// Resolves path one component at a time from the root, judging each folder as it is left
// for the next entry. Components that cannot be examined end the walk without a reason: the
// open that follows fails on them as well.
std::string Walk(const std::string& path, CheckedFile* found) {
    if (path.empty())
        return {};
    std::deque<std::string> rest;
    PrependComponents(path, rest);
    if (path.front() != '/') {
        std::error_code error;
        const std::filesystem::path here = std::filesystem::current_path(error);
        if (error)
            return {};
        PrependComponents(here.string(), rest);
    }
    std::vector<WayFolder> way(1);
    if (lstat("/", &way.front().info) != 0)
        return {};
    int links = 0;
    while (!rest.empty()) {
        const std::string name = std::move(rest.front());
        rest.pop_front();
        if (name == "..") {
            if (way.size() > 1)
                way.pop_back();
            continue;
        }
        const WayFolder& folder = way.back();
        const std::string entry = folder.path + "/" + name;
        const bool last = rest.empty();
        struct stat info {};
        if (lstat(entry.c_str(), &info) != 0) {
            if (!last || errno != ENOENT)
                return {};
            // A file yet to be created: whoever may write its folder could create it first.
            found->resolved = entry;
            return FolderReason(Shown(folder.path), folder.info, entry, nullptr, true);
        }
        if (S_ISLNK(info.st_mode)) {
            // The link's own folder counts: whoever may write it may swap the link.
            if (std::string reason =
                    FolderReason(Shown(folder.path), folder.info, entry, &info, false);
                !reason.empty())
                return reason;
            std::string target;
            if (++links > kMaxLinks || !ReadLink(entry, &target) || target.empty())
                return {};
            if (target.front() == '/')
                way.resize(1);
            PrependComponents(target, rest);
            continue;
        }
        if (!last && !S_ISDIR(info.st_mode))
            return {};
        // A folder at the end is used as a folder: nothing is created beside it.
        const bool holdsFile = last && !S_ISDIR(info.st_mode);
        if (std::string reason =
                FolderReason(Shown(folder.path), folder.info, entry, &info, holdsFile);
            !reason.empty())
            return reason;
        if (!last) {
            way.push_back({entry, info});
            continue;
        }
        *found = {entry, true, info.st_dev, info.st_ino};
        return UntrustedStatusReason(S_ISDIR(info.st_mode) ? "the folder" : "the file", entry,
                                     info);
    }
    // The path ended on a folder already reached ("..", ".", a link to a folder).
    const WayFolder& end = way.back();
    if (way.size() > 1) {
        const WayFolder& holder = way[way.size() - 2];
        if (std::string reason =
                FolderReason(Shown(holder.path), holder.info, end.path, &end.info, false);
            !reason.empty())
            return reason;
    }
    *found = {Shown(end.path), true, end.info.st_dev, end.info.st_ino};
    return UntrustedStatusReason("the folder", found->resolved, end.info);
}

}  // namespace

std::string UntrustedStatusReason(const std::string& what, const std::string& path,
                                  const struct stat& info) {
    if (!OursOrRoots(info.st_uid))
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

std::string UntrustedFileReason(const std::string& path, CheckedFile* checked) {
    CheckedFile found;
    std::string reason = Walk(path, &found);
    if (checked)
        *checked = std::move(found);
    return reason;
}

std::string UntrustedDescriptorReason(int fd, const CheckedFile& checked) {
    struct stat info {};
    if (fstat(fd, &info) != 0)
        return "the file " + checked.resolved + " cannot be examined";
    if (!checked.exists || info.st_dev != checked.device || info.st_ino != checked.inode)
        return "the file " + checked.resolved +
               " was replaced while it was being opened; try again";
    return UntrustedStatusReason(S_ISDIR(info.st_mode) ? "the folder" : "the file",
                                 checked.resolved, info);
}

}  // namespace qlpos
