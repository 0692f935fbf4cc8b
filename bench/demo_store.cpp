/*
 * Builds a registry store by running the service library's own DllRegisterServer, then importing
 * the demo's devices. The environment variables come first, since the later steps work on the
 * store they select. They stay set after the return.
 */
#include "bench/demo_store.h"

#include <dlfcn.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/automation/com.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"

namespace qlpos::bench {

bool MakeDemoStore(const std::filesystem::path& folder, std::uint16_t tcpPort) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    setenv("QLPOS_REGISTRY", (folder / "registry.db").c_str(), 1);
    setenv("XDG_STATE_HOME", folder.c_str(), 1);
    RegResetStore();
    void* library = dlopen(QLPOS_BIN_DIR "/libQLPOSPrinter.so", RTLD_NOW);
    if (!library)
        return false;
    const auto registerServer =
        reinterpret_cast<PFN_DllRegisterServer>(dlsym(library, "DllRegisterServer"));
    const bool registered = registerServer && registerServer() == S_OK;
    // Only the automation layer holds the library from here on.
    dlclose(library);
    std::ifstream devices(QLPOS_SOURCE_DIR "/scripts/demo/devices.reg");
    std::stringstream text;
    text << devices.rdbuf();
    RegImportError importError;
    CRegKey entry;
    // The chain stops at the first failure: nothing is imported unless registration succeeded, and
    // the port is written last so that the import cannot overwrite it.
    return registered && RegImportText(text.str(), &importError) == ERROR_SUCCESS &&
           entry.Create(HKEY_LOCAL_MACHINE,
                        u"Software\\OLEforRetail\\ServiceOPOS\\POSPrinter\\QL-80") ==
               ERROR_SUCCESS &&
           entry.SetDWORDValue(u"IPPort", tcpPort) == ERROR_SUCCESS;
}

}  // namespace qlpos::bench
