// Loading the window backend: only a process that has a display and shows a dialog maps Qt.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>

#include "platform/ui/backend.h"

namespace {

constexpr const char* kPluginName = "libqlpos-ui-qt.so";

bool Set(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Whether a local stream socket answers: a display server that is not running (a stale
// DISPLAY, a closed ssh session) is found here instead of by Qt, which ends the process when
// it cannot reach the display it was told to use.
bool Answers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t offset = abstract ? 1 : 0;
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const socklen_t length =
        static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size());
    const bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0;
    close(fd);
    return answered;
}

// A TCP display on the loopback address, waited for at most a second.
bool LoopbackAnswers(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool answered = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    if (!answered && errno == EINPROGRESS) {
        pollfd done{fd, POLLOUT, 0};
        int error = 0;
        socklen_t size = sizeof error;
        answered = poll(&done, 1, 1000) == 1 &&
                   getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
    }
    close(fd);
    return answered;
}

// DISPLAY is [host]:number[.screen]; the local server listens on its socket (abstract or in
// the file system), one forwarded by ssh on localhost at 6000 + number. A display on another
// host is taken on trust: finding its address could wait on a name server.
bool XDisplayAnswers(const std::string& display) {
    const size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    if (const size_t slash = host.find('/'); slash != std::string::npos)
        host = host.substr(slash + 1);
    const std::string rest = display.substr(colon + 1);
    const std::string digits = rest.substr(0, rest.find('.'));
    if (digits.empty() || digits.size() > 5 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int number = std::stoi(digits);
    if (host.empty() || host == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + digits;
        return Answers(path, true) || Answers(path, false);
    }
    if (host == "localhost" || host == "127.0.0.1")
        return LoopbackAnswers(6000 + number);
    return true;
}

bool WaylandAnswers(const std::string& name) {
    if (!name.empty() && name[0] == '/')
        return Answers(name, false);
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && runtime[0] != '\0' &&
           Answers(std::string(runtime) + "/" + name, false);
}

bool DisplayPresent() {
    const std::string x = Set("DISPLAY") ? std::getenv("DISPLAY") : "";
    const std::string wayland = Set("WAYLAND_DISPLAY") ? std::getenv("WAYLAND_DISPLAY") : "";
    if (Set("QT_QPA_PLATFORM")) {
        // A list is tried in order; a platform that needs no display server (offscreen,
        // vnc, eglfs ...) is taken on trust.
        const std::string platforms = std::getenv("QT_QPA_PLATFORM");
        size_t start = 0;
        for (;;) {
            const size_t end = platforms.find(';', start);
            const std::string platform = platforms.substr(start, end - start);
            const std::string name = platform.substr(0, platform.find(':'));
            if (name == "xcb" ? !x.empty() && XDisplayAnswers(x)
                : name == "wayland" || name == "wayland-egl"
                    ? !wayland.empty() && WaylandAnswers(wayland)
                    : !name.empty())
                return true;
            if (end == std::string::npos)
                return false;
            start = end + 1;
        }
    }
    return (!x.empty() && XDisplayAnswers(x)) || (!wayland.empty() && WaylandAnswers(wayland));
}

// The plug-in lies beside this library (the build's bin/ folder, or the installed lib/).
std::filesystem::path PluginPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&GetDisplayDialogBackend), &info) == 0 ||
        info.dli_fname == nullptr)
        return kPluginName;
    return std::filesystem::path(info.dli_fname).parent_path() / kPluginName;
}

// Why the one attempt to load the plug-in failed; written once inside the call_once of the
// attempt, read only after it.
std::string g_loadProblem;

IDialogBackend* Load() {
    // Never closed: the backend and Qt live as long as the process.
    const std::filesystem::path path = PluginPath();
    if (!std::filesystem::exists(path)) {
        g_loadProblem = "the window's plug-in " + path.filename().string() +
                        " is not installed (the package qlpos-ui-qt holds it)";
        return nullptr;
    }
    void* plugin = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr) {
        const char* reason = dlerror();
        g_loadProblem = "the window's plug-in could not be loaded: " +
                        std::string(reason != nullptr ? reason : path.string());
        return nullptr;
    }
    using Factory = IDialogBackend* (*)();
    auto factory = reinterpret_cast<Factory>(dlsym(plugin, kDisplayBackendFactory));
    IDialogBackend* backend = factory != nullptr ? factory() : nullptr;
    if (backend == nullptr)
        g_loadProblem = "the window's plug-in " + path.string() + " made no window backend";
    return backend;
}

std::once_flag g_loadOnce;

}  // namespace

IDialogBackend* GetDisplayDialogBackend() {
    // A display may appear later in the process's life; one attempt is made once it has.
    static std::atomic<IDialogBackend*> backend{nullptr};
    if (IDialogBackend* loaded = backend.load())
        return loaded;
    if (!DisplayPresent())
        return nullptr;
    std::call_once(g_loadOnce, [] { backend = Load(); });
    return backend.load();
}

std::string DisplayDialogBackendProblem() {
    if (GetDisplayDialogBackend() != nullptr)
        return "";
    if (!DisplayPresent())
        return "no display to show the window on";
    // The attempt has been made (GetDisplayDialogBackend found the display): its reason stands.
    std::call_once(g_loadOnce, [] {});
    return g_loadProblem;
}
