#include "controls/message_pump.h"

#include "platform/sync/sync.h"
#include "platform/window/window.h"

namespace opos {

bool PumpMessages() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return false;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return true;
}

bool PumpMessagesFor(std::uint32_t ms) {
    const ULONGLONG deadline = GetTickCount64() + ms;
    for (;;) {
        if (!PumpMessages())
            return false;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return true;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(deadline - now),
                                  QS_ALLINPUT);
    }
}

int MessageQueueFd() {
    return GetMessageQueueFd();
}

}  // namespace opos
