// Apartment initialisation. Nothing here needs an apartment: the count only lets code written
// for COM pair its CoInitialize and CoUninitialize calls and see S_FALSE on a repeated call.
#include "platform/automation/com.h"

namespace {
thread_local unsigned t_initCount = 0;
}

HRESULT CoInitialize(void* reserved) {
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

HRESULT CoInitializeEx(void* /*reserved*/, DWORD /*coInit*/) {
    return t_initCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize() {
    if (t_initCount > 0)
        --t_initCount;
}
