// The window table: one lock around an id -> window map and the id counter.
#include "platform/window/window_table.h"

#include <unordered_map>

#include "platform/sync/mutex.h"

namespace qlpos::window_internal {
namespace {

// Ids start above the 16-bit range so that no handle equals a small constant a caller might
// pass by mistake (HWND_BROADCAST = 0xFFFF and the like).
constexpr std::uintptr_t kFirstWindowId = 0x10000;

struct Table {
    CMutex lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<WindowRecord>> windows GUARDED_BY(lock);
    std::uintptr_t nextId GUARDED_BY(lock) = kFirstWindowId;
};

// Never destroyed: threads may still exit (and clean up here) during static destruction.
Table& TheTable() {
    static Table* const table = new Table;
    return *table;
}

std::uintptr_t IdOf(HWND hwnd) {
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

}  // namespace

std::shared_ptr<WindowRecord> AddWindow(std::shared_ptr<const WindowClass> windowClass,
                                        std::shared_ptr<ThreadQueue> queue, DWORD ownerThread) {
    auto window = std::make_shared<WindowRecord>();
    window->ownerThread = ownerThread;
    window->proc = windowClass->proc;
    window->windowClass = std::move(windowClass);
    window->queue = std::move(queue);
    Table& table = TheTable();
    CLock lock(table.lock);
    const std::uintptr_t id = table.nextId++;
    window->hwnd = reinterpret_cast<HWND>(id);
    table.windows.emplace(id, window);
    return window;
}

std::shared_ptr<WindowRecord> LookUpWindow(HWND hwnd) {
    Table& table = TheTable();
    CLock lock(table.lock);
    const auto it = table.windows.find(IdOf(hwnd));
    return it == table.windows.end() ? nullptr : it->second;
}

void RemoveWindow(HWND hwnd) {
    Table& table = TheTable();
    CLock lock(table.lock);
    table.windows.erase(IdOf(hwnd));
}

std::vector<std::shared_ptr<WindowRecord>> RemoveWindowsOf(DWORD ownerThread) {
    std::vector<std::shared_ptr<WindowRecord>> removed;
    Table& table = TheTable();
    CLock lock(table.lock);
    for (auto it = table.windows.begin(); it != table.windows.end();) {
        if (it->second->ownerThread == ownerThread) {
            removed.push_back(std::move(it->second));
            it = table.windows.erase(it);
        } else {
            ++it;
        }
    }
    return removed;
}

}  // namespace qlpos::window_internal
