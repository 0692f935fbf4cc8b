// Icon resources: small pictures kept as XPM text (the X pixmap format, lines of C strings), in
// a process-wide table by resource id, as a program's resource file holds its icons. A dialog
// shows one through SetIcon, or in a static control with SS_ICON whose text is "#id".
#pragma once

#include "platform/ui/ui.h"

// Enters xpm (which must outlive the process's dialogs: a namespace-scope constant) under id,
// replacing what was there; returns its handle.
HICON RegisterIconResource(UINT id, const char* const* xpm);
// The icon entered under id, or null (LoadIcon of a program's own resource).
HICON LoadIconResource(UINT id);
// The picture behind a handle, or null.
const char* const* IconXpm(HICON icon);
