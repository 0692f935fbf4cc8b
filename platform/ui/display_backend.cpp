// Loading the window backend: only a process that has a display and shows a dialog maps Qt.
#include <dlfcn.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "platform/ui/backend.h"

namespace {

constexpr const char* kPluginName = "libqlpos-ui-qt.so";

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

bool DisplayPresent() {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM");
}

// The plug-in lies beside this library (the build's bin/ folder, or the installed lib/).
std::filesystem::path PluginPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDisplayDialogBackend), &info) == 0 ||
        info.dli_fname == nullptr)
        return kPluginName;
    return std::filesystem::path(info.dli_fname).parent_path() / kPluginName;
}

IDialogBackend* Load() {
    // Never closed: the backend and Qt live as long as the process.
    void* plugin = dlopen(PluginPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr)
        return nullptr;
    using Factory = IDialogBackend* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(plugin, kDisplayBackendFactory));
    return factory != nullptr ? factory() : nullptr;
}

}  // namespace

IDialogBackend* GetDisplayDialogBackend() {
    // A display may appear later in the process's life; one attempt is made once it has.
    if (!DisplayPresent())
        return nullptr;
    static std::once_flag once;
    static IDialogBackend* backend = nullptr;
    std::call_once(once, [] { backend = Load(); });
    return backend;
}
