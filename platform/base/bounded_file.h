// Whole small files read at a name the caller was given (a model file, an image): whatever is
// there that is not a regular file, or is larger than the caller's bound, is refused without
// being read, so that a FIFO (whose open would wait for a writer), a device that never ends
// or a folder cannot hold the caller up.
#pragma once

#include <cstddef>
#include <string>

namespace qlpos {

// Reads the regular file at path into *content when it holds at most maxBytes bytes. The file
// is opened without waiting (O_NONBLOCK, O_NOCTTY), checked through the same descriptor and
// read from it. 0 on success; otherwise an errno value and *content empty: that of a failed
// open or read, EINVAL for anything that is not a regular file, EFBIG for a file over maxBytes
// (also one that grows past it while it is read).
int ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string* content);

}  // namespace qlpos
