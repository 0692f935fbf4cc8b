// Files that decide which code runs and which device is opened (the registry store, the
// in-process server libraries it names) are trusted only when nobody but their owner and root
// can change them: neither the file nor the folder that holds it may be writable by its group
// or by others, and each must belong to root or to this process's user. Anyone else who could
// write them could make every point-of-sale process run their code.
#pragma once

#include <string>

namespace qlpos {

// "" when path (following symbolic links) and its folder pass the rule above; for a path that
// does not exist yet, when its folder does (a missing file is for the caller to report).
// Otherwise one sentence that names the file or folder, what is wrong and how to mend it.
std::string UntrustedFileReason(const std::string& path);

}  // namespace qlpos
