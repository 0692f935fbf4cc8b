// The four entry points of the in-process server.
#include "platform/automation/com.h"

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID, REFIID,
                                                                            void** ppv) {
    if (ppv)
        *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
    return S_OK;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return E_NOTIMPL;
}
extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return E_NOTIMPL;
}
