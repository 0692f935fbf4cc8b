// The hidden message windows of the printer and MSR objects. Other threads (the port's
// reader, the event delivery thread) post to them, and the window procedure runs the work on
// the thread that opened the device. The window keeps its object as user data from
// WM_CREATE on; what exactly it keeps is the creation data the object passes, so the object
// chooses the pointer type its readers expect.
//
// Create and destroy on the thread that opens and closes the device; the window belongs to
// that thread, which must keep dispatching messages while the device is open.
#pragma once

#include "platform/window/window.h"

// The application's answer to an error event, posted by the delivery thread (wParam).
constexpr UINT WM_ERROR_RESPONSE = WM_USER + 2;

// Registers className once (redraw on size changes, white background, arrow cursor,
// application icon) and creates a hidden overlapped window of it on the calling thread with
// object as creation data. Null when the window cannot be created.
HWND CreateServiceWindow(LPCWSTR className, WNDPROC windowProc, void* object);
// Destroys the window; the class is unregistered with its last window, so that a library
// unloaded and loaded again never finds a class whose procedure has gone with the old copy.
// Called from another thread than the owner's, it only cuts the window off its object.
void DestroyServiceWindow(HWND window, LPCWSTR className);

// For a service window's procedure: stores the creation data as user data at WM_CREATE and
// returns what the window holds (null before WM_CREATE and after it was cut off).
void* ServiceWindowObject(HWND window, UINT message, LPARAM lParam);
