// Files that decide which code runs and which device is opened (the registry store, the
// in-process server libraries it names, the printer's stored images) are trusted only when
// nobody but their owner and root can change them: neither the file nor any folder on the way
// to it may be writable by its group or by others, and each must belong to root or to this
// process's user. Anyone else who could write them could make every point-of-sale process run
// their code, or send their bytes to the printer.
//
// The way is checked from the root down, every symbolic link resolved: each folder passed
// through, the folder holding each link and the folder holding the file itself. One exception
// is made, as sudo and OpenSSH make it: a folder that others may write but that carries the
// sticky bit (/tmp, mode 1777) may be passed through when the entry taken in it belongs to
// root or to this user, since nobody else may then rename or remove that entry. The folder
// that holds the file itself gets no such exception: others could create the files that
// appear beside it (a store's journal) or the file itself while it is missing.
//
// A check of a path says nothing about what is opened later: callers open the resolved path
// without following links and compare the opened descriptor with the checked file
// (UntrustedDescriptorReason).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace qlpos {

// The file a path check reached.
struct CheckedFile {
    std::string resolved;  // absolute, every link resolved; "" when the way itself is missing
    bool exists = false;   // a file (or folder) is there; FALSE: only its folder exists
    dev_t device = 0;      // which file it was, when it exists
    ino_t inode = 0;
};

// "" when path passes the rule above; for a path that does not exist yet, when the folder
// that would hold it does (a missing file, or a missing folder on the way, is for the caller
// to report). Otherwise one sentence that names the file or folder, what is wrong and how to
// mend it. checked, when given, receives where the path led.
std::string UntrustedFileReason(const std::string& path, CheckedFile* checked = nullptr);

// "" when the open descriptor fd is the file that the check found (same device and inode) and
// still passes the rule for files; otherwise one sentence naming the file.
std::string UntrustedDescriptorReason(int fd, const CheckedFile& checked);

// The rule for one file or folder by its status alone (its owner and its mode), or "". what is
// "the file" or "the folder", path the name used in the sentence.
std::string UntrustedStatusReason(const std::string& what, const std::string& path,
                                  const struct stat& info);

}  // namespace qlpos
