#include "service/foundation/module.h"

#include "service/foundation/coclasses.h"

CQLPOSPrinterApp& TheApp() {
    static CQLPOSPrinterApp app;
    return app;
}

void CQLPOSPrinterApp::InitInstance() {
    m_factoriesRegistered = true;
}

HRESULT CQLPOSPrinterApp::GetClassObject(REFCLSID clsid, REFIID iid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    for (const CoClassInfo& coclass : CoClasses()) {
        if (*coclass.clsid == clsid)
            return coclass.factory->QueryInterface(iid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

namespace {
// Library load: the module object exists and its factories are registered before any export
// can be called.
const bool g_initialized = (TheApp().InitInstance(), true);
}  // namespace
