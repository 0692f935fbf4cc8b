// Loading a shared library that decides what code a point-of-sale process runs (an in-process
// server, the library qlpos-regsvr registers) only when it is the file the trust check passed
// (platform/base/trusted_file.h). The library is loaded by the name given (so that it knows
// itself by that name); right after, the file at the name the dynamic linker recorded for the
// object must still be the checked file (same device and inode): a file swapped in between is
// unloaded again and refused. Its constructors have run by then, and a swap and a swap back
// between the load and that look could go unseen; but only root or the file's owner can swap
// a file on a way that passed the check.
#pragma once

#include <string>

namespace qlpos {

// dlopen(path, flags) for a library that passes the trust check. Null when it is refused
// (*reason then says why, one sentence naming the file) or cannot be loaded (*reason empty;
// dlerror() tells why).
void* OpenTrustedLibrary(const std::string& path, int flags, std::string* reason);

// For tests: called with the checked file's resolved name between the check and the load, so
// that a test can swap the file there. Null: none.
using TrustedLibraryHook = void (*)(const std::string& resolved);
void SetTrustedLibraryHook(TrustedLibraryHook hook);

}  // namespace qlpos
