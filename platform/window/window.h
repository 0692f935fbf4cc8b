// The window-manager stand-in: window classes, hidden windows whose user data holds their
// object, WM_CREATE with creation data, PostMessage from any thread and a message queue per
// thread with GetMessage / PeekMessage / DispatchMessage, under the Win32 names and rules.
//
// Contract:
// - A window belongs to the thread that created it; messages posted to it (from any thread)
//   go to that thread's queue and are dispatched there. Messages are delivered in the order
//   they were posted.
// - HWND values are ids looked up in a process-wide table and never reused, so posting to a
//   destroyed window fails safely (FALSE, ERROR_INVALID_WINDOW_HANDLE) and messages still
//   queued for it are dropped.
// - CreateWindowExW sends WM_NCCREATE and WM_CREATE (lParam: CREATESTRUCTW*) to the class's
//   window procedure before it returns; a WM_CREATE answer of -1 (or FALSE from WM_NCCREATE)
//   destroys the window and CreateWindowExW returns null. DestroyWindow sends WM_DESTROY and
//   WM_NCDESTROY and is refused on any thread but the owner's
//   (ERROR_WINDOW_OF_OTHER_THREAD). A thread's windows are destroyed when it exits.
// - SendMessageW on the owner's thread calls the window procedure directly; from another
//   thread it waits until the owner dispatches it (the owner must be pumping messages).
// - Each thread's queue exposes an eventfd (GetMessageQueueFd) that is readable while the
//   queue holds messages, so an application can fold the queue into poll, select or its own
//   event loop and call PeekMessageW when it fires.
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

// Registers a class process-wide (class names are case-insensitive). Returns 0 with
// ERROR_CLASS_ALREADY_EXISTS when the name is taken.
ATOM RegisterClassW(const WNDCLASSW* wc);
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE hInstance);

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE hInstance,
                     LPVOID lpParam);
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, DWORD* processId);
LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

// Blocks until a message (optionally only for hwnd and within [filterMin, filterMax]; 0, 0 =
// all) arrives; returns FALSE for WM_QUIT, -1 for an invalid hwnd, else TRUE.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg);
BOOL TranslateMessage(const MSG* msg);
LRESULT DispatchMessageW(const MSG* msg);
// Waits up to ms for a message in the calling thread's queue. Only nCount 0 is supported
// (other counts: WAIT_FAILED with ERROR_INVALID_PARAMETER). Returns WAIT_OBJECT_0 + nCount when
// input is available, else WAIT_TIMEOUT.
DWORD MsgWaitForMultipleObjects(DWORD nCount, const void* handles, BOOL waitAll, DWORD ms,
                                DWORD wakeMask);
// The calling thread's queue as a file descriptor (an eventfd owned by the queue): readable
// while messages are queued. Valid until the thread exits.
int GetMessageQueueFd();

DWORD GetCurrentThreadId();

// Stand-ins for the class resources a window class names; they carry no meaning here.
HCURSOR LoadCursorW(HINSTANCE hInstance, LPCWSTR cursorName);
HICON LoadIconW(HINSTANCE hInstance, LPCWSTR iconName);
HBRUSH GetStockObject(int object);
inline LPCWSTR const IDC_ARROW = reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512));
inline LPCWSTR const IDI_APPLICATION =
    reinterpret_cast<LPCWSTR>(static_cast<std::uintptr_t>(32512));
constexpr int WHITE_BRUSH = 0;
