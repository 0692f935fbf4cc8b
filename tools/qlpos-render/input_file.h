// Reading the renderer's input files: only regular files, and only up to a bound, so that a
// device such as /dev/zero, a FIFO or a folder named by mistake is refused at once instead of
// being read without end or waited on.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/wintypes.h"

namespace qlpos::render_tool {

enum class FileRead {
    Read,        // *content holds the whole file
    Missing,     // it cannot be opened (no such file, no permission)
    Folder,      // it names a folder
    NotRegular,  // a FIFO, a device or a socket: never read
    TooLarge,    // more than the bound, at open or while it was being read
    Failed,      // a read failed
};

// Reads the regular file at path, of at most maxBytes. Opening does not wait for a FIFO's
// writer. *content is empty unless the result is Read.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes, std::vector<BYTE>* content);

}  // namespace qlpos::render_tool
