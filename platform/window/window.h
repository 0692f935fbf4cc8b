// The window-manager stand-in: window classes, hidden windows whose user data holds their
// object, WM_CREATE with creation data, PostMessage from any thread and a message queue per
// thread with GetMessage / PeekMessage / DispatchMessage, under the Win32 names and rules.
//
// Contract:
// - A window belongs to the thread that created it; messages posted to it (from any thread)
//   go to that thread's queue and are dispatched there. Messages are delivered in the order
//   they were posted. A thread's queue is created when it first uses a window or message
//   function (GetCurrentThreadId alone makes none).
// - HWND values are ids looked up in a process-wide table and never reused, so posting to a
//   destroyed window fails safely (FALSE, ERROR_INVALID_WINDOW_HANDLE) and messages still
//   queued for it are dropped, never dispatched. Posting to a window whose DestroyWindow has
//   begun fails the same way.
// - CreateWindowExW sends WM_NCCREATE and WM_CREATE (lParam: CREATESTRUCTW*) to the class's
//   window procedure before it returns; a WM_CREATE answer of -1 (or FALSE from WM_NCCREATE)
//   destroys the window (WM_DESTROY, WM_NCDESTROY) and CreateWindowExW returns null.
//   DestroyWindow sends WM_DESTROY and WM_NCDESTROY (user data is still readable in both) and
//   is refused on any thread but the owner's (ERROR_WINDOW_OF_OTHER_THREAD).
// - A thread's windows are destroyed when it exits, silently as on Windows: the thread is
//   past running its own code, so the procedures get no WM_DESTROY. Whatever a window's user
//   data holds must be released by DestroyWindow before the thread ends. Pending senders are
//   released with 0, and posts to the thread or its windows fail from then on.
// - SendMessageW on the owner's thread calls the window procedure directly; from another
//   thread it waits until the owner takes it in GetMessageW / PeekMessageW (the owner must be
//   pumping messages). While it waits, the sender itself handles messages sent to its own
//   windows, so two threads sending to each other do not deadlock. A window destroyed (or an
//   owner thread ending) before the message is handled releases the sender with 0.
// - Each thread's queue exposes an eventfd (GetMessageQueueFd) that is readable exactly while
//   the queue holds input (posted or sent messages, or a pending WM_QUIT), so an application
//   can fold the queue into poll, select or its own event loop and call PeekMessageW until it
//   returns FALSE whenever the descriptor fires. The queue keeps the descriptor's counter
//   itself: poll it, never read it.
// - A thread's queue holds at most kPostMessageLimit posted messages (thread and window
//   messages together; sent messages and WM_QUIT are not counted), as Windows' default
//   quota: a post beyond it fails with ERROR_NOT_ENOUGH_QUOTA, so a thread that stops taking
//   its messages cannot make the posters grow memory without bound.
// - No lock is held while a window procedure runs: a procedure may post, send, create and
//   destroy windows re-entrantly. All functions may be called from any thread unless stated.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/sync/sync.h"

struct HWND__;
using HWND = HWND__*;
using HINSTANCE = void*;
using HICON = void*;
using HCURSOR = void*;
using HBRUSH = void*;
using HMENU = void*;
using ATOM = WORD;
using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_NULL = 0x0000;
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_USER = 0x0400;

constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_OVERLAPPEDWINDOW = 0x00CF0000;
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);
constexpr int GWLP_USERDATA = -21;
constexpr UINT PM_NOREMOVE = 0x0000;
constexpr UINT PM_REMOVE = 0x0001;
constexpr DWORD QS_ALLINPUT = 0x04FF;

struct WNDCLASSW {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCWSTR lpszMenuName;
    LPCWSTR lpszClassName;
};

struct CREATESTRUCTW {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCWSTR lpszName;
    LPCWSTR lpszClass;
    DWORD dwExStyle;
};

struct POINT {
    LONG x;
    LONG y;
};

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// Registers a class process-wide (class names are case-insensitive; hInstance does not
// scope them). Returns the class atom, or 0 with ERROR_CLASS_ALREADY_EXISTS when the name is
// taken, ERROR_INVALID_PARAMETER without a name or a window procedure.
ATOM RegisterClassW(const WNDCLASSW* wc);
// FALSE with ERROR_CLASS_DOES_NOT_EXIST for an unknown name, ERROR_CLASS_HAS_WINDOWS while
// windows of the class exist. className may be a name or an atom (MAKEINTATOM).
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE hInstance);

// Creates a window owned by the calling thread (className: a name or an atom). Null with
// ERROR_CANNOT_FIND_WND_CLASS for an unknown class. Position, size, styles, parent and menu
// are kept in CREATESTRUCTW for the procedure and otherwise ignored: every window is hidden.
HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE hInstance,
                     LPVOID lpParam);
// Owner thread only. FALSE with ERROR_INVALID_WINDOW_HANDLE for a window that is gone or
// already being destroyed.
BOOL DestroyWindow(HWND hwnd);
// TRUE from creation until DestroyWindow has sent WM_NCDESTROY.
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
// Only GWLP_USERDATA is kept (others: 0 with ERROR_INVALID_INDEX); readable and writable from
// any thread. Set returns the previous value.
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
// TRUE for WM_NCCREATE, DestroyWindow for WM_CLOSE, 0 for everything else.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Posted messages a thread's queue holds at most.
constexpr DWORD kPostMessageLimit = 10000;

// hwnd null posts a thread message to the calling thread, as Windows does. FALSE with
// ERROR_NOT_ENOUGH_QUOTA when the receiving queue is full.
BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// FALSE with ERROR_INVALID_THREAD_ID when the thread has no queue (it has not used a window or
// message function yet, or has exited), ERROR_NOT_ENOUGH_QUOTA when its queue is full.
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Marks the calling thread's queue for quitting: WM_QUIT (wParam = exitCode) comes out of
// GetMessageW / PeekMessageW once no posted message passing the filter is left, whatever the
// filter. Another call before that only replaces the exit code.
void PostQuitMessage(int exitCode);
// 0 with ERROR_INVALID_WINDOW_HANDLE for a window that is gone.
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Message filters: hwnd null takes every message of the thread, (HWND)-1 only thread messages
// (hwnd null), a window only its own. filterMin = filterMax = 0 takes every message number,
// else those in [filterMin, filterMax] (when filterMin > filterMax: those outside the
// numbers between them). Messages sent from other threads are handled first, whatever the
// filter, and are never returned.
//
// Blocks until a message passing the filter arrives; returns FALSE for WM_QUIT, -1 for an
// invalid hwnd or a null msg, else TRUE.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
// Never blocks. removeMsg: PM_REMOVE or PM_NOREMOVE (other PM_ flags are ignored).
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of msg->hwnd and returns its result. Thread messages (hwnd null) and
// messages for a window that is gone are not dispatched (0); a window of another thread is
// refused (0, ERROR_WINDOW_OF_OTHER_THREAD).
LRESULT DispatchMessageW(const MSG* msg);
// Waits up to ms for a message in the calling thread's queue. Only nCount 0 is supported
// (other counts: WAIT_FAILED with ERROR_INVALID_PARAMETER). Returns WAIT_OBJECT_0 + nCount when
// input is available, else WAIT_TIMEOUT.
DWORD MsgWaitForMultipleObjects(DWORD nCount, const void* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask);
// The calling thread's queue as a file descriptor (an eventfd owned by the queue): readable
// while messages are queued. Valid until the thread exits; poll it, do not read or close it.
// -1 when the system refused to create the descriptor.
int GetMessageQueueFd();

// A small nonzero id for the calling thread, stable for its lifetime and never given to
// another thread of the process.
DWORD GetCurrentThreadId();

// Stand-ins for the class resources a window class names; they carry no meaning here.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR cursorName);
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR iconName);
HBRUSH GetStockObject(int object);
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512));
inline LPCWSTR const IDI_APPLICATION =
    reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512));
constexpr int WHITE_BRUSH = 0;
