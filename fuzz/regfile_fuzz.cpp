// Feeds arbitrary bytes to the .reg parser. Besides not crashing, every value the parser
// accepts must survive being written back by RegFormatValue and read again unchanged: the
// same property the export / import round trip relies on, checked without a store.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/registry/regfile_parse.h"

namespace {

void CheckRewrite(const RegFileEntry& entry) {
    std::string line;
    if (!RegFormatValue(entry.valueName, entry.type, entry.data.data(), entry.data.size(), &line))
        return;  // a name with a line break has no .reg form; export refuses it
    const std::string file =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\K]\r\n" + line + "\r\n";
    std::vector<RegFileEntry> again;
    RegImportError error;
    if (!RegParseFile(file, &again, &error) || again.size() != 2)
        std::abort();
    const RegFileEntry& value = again[1];
    if (value.action != RegFileAction::SetValue || value.valueName != entry.valueName ||
        value.type != entry.type || value.data != entry.data)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<RegFileEntry> entries;
    RegImportError error;
    if (!RegParseFile(std::string_view(reinterpret_cast<const char*>(data), size), &entries,
                      &error)) {
        if (error.message.empty() || error.line < 0)
            std::abort();  // every refusal says why
        return 0;
    }
    for (const RegFileEntry& entry : entries)
        if (entry.action == RegFileAction::SetValue)
            CheckRewrite(entry);
    return 0;
}
