// Methods whose arguments name files of this machine (PrintBitmap, SetBitmap, the firmware
// methods): a caller that must not reach the machine's files, such as a web page, is refused
// them. Images come as data through PrintMemoryBitmap instead.
#pragma once

#include <string>

namespace qlpos::vocabulary {

// Whether method (in any letter case) names a file.
bool NamesFiles(const std::string& method);

// The reason given for refusing such a method.
std::string NamesFilesRefusal(const std::string& method);

}  // namespace qlpos::vocabulary
