// Cursors, icons and brushes that window classes name; hidden windows never draw, so any
// non-null value serves.
#include "platform/window/window.h"

namespace {
// One byte whose address stands for every resource.
char g_resource;
}  // namespace

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR) {
    return &g_resource;
}

HICON LoadIconW(HINSTANCE, LPCWSTR) {
    return &g_resource;
}

HBRUSH GetStockObject(int) {
    return &g_resource;
}
