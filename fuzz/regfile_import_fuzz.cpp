// Applies arbitrary .reg files to a registry store of its own (a temporary file, on a memory
// file system where there is one), each input starting from an empty HKEY_LOCAL_MACHINE.
// Besides not crashing: a refused file changes nothing and says why, and an applied one
// exports to a text that, applied to an empty store, gives the same store again.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"

namespace {

std::string ExportAll() {
    std::string text;
    Check(RegExportText(HKEY_LOCAL_MACHINE, nullptr, &text) == ERROR_SUCCESS);
    return text;
}

void Empty() {
    Check(RegDeleteTreeW(HKEY_LOCAL_MACHINE, nullptr) == ERROR_SUCCESS);
}

const std::string& EmptyStore() {
    static const std::string text = [] {
        Empty();
        return ExportAll();
    }();
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    std::string folder = std::string(base) + "/qlpos-regfile-fuzz-XXXXXX";
    Check(mkdtemp(folder.data()) != nullptr);
    setenv("QLPOS_REGISTRY", (folder + "/registry.db").c_str(), 1);
    // Registered before the store's own handler, so it runs after the store has closed.
    static std::string s_folder = folder;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& empty = EmptyStore();
    RegImportError error;
    const LONG rc =
        RegImportText(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    const std::string after = ExportAll();
    if (rc != ERROR_SUCCESS) {
        Check(after == empty);
        Check(rc != ERROR_BAD_FORMAT || (!error.message.empty() && error.line >= 0));
        return 0;
    }
    Empty();
    Check(RegImportText(after, &error) == ERROR_SUCCESS);
    Check(ExportAll() == after);
    Empty();
    return 0;
}
