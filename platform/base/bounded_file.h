// Whole small files read at a name the caller was given (a model file, an image): whatever is
// there that is not a regular file, or is larger than the caller's bound, is refused without
// being read, so that a FIFO (whose open would wait for a writer), a device that never ends
// or a folder cannot hold the caller up.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <string>

namespace qlpos {

// Reads the regular file at path into *content when it holds at most maxBytes bytes. The file
// is opened without waiting (O_NONBLOCK, O_NOCTTY), checked through the same descriptor and
// read from it. 0 on success; otherwise an errno value and *content empty: that of a failed
// open or read, EINVAL for anything that is not a regular file, EFBIG for a file over maxBytes
// (also one that grows past it while it is read).
int ReadBoundedFile(const std::string& path, std::size_t maxBytes, std::string* content);

// As ReadBoundedFile, for name in the open folder descriptor folder (AT_FDCWD: the current
// directory; an absolute name ignores it), with flags added to the open's (O_NOFOLLOW: a link
// there is refused with ELOOP instead of followed). accept, when given, judges the opened file
// by its status before anything is read: EACCES when it refuses.
int ReadBoundedFileAt(int folder, const std::string& name, std::size_t maxBytes, int flags,
                      const std::function<bool(const struct stat&)>& accept, std::string* content);

}  // namespace qlpos
