// What DllRegisterServer and DllUnregisterServer write and remove under HKEY_CLASSES_ROOT:
// the type library, and for each class its ProgID and CLSID keys with InprocServer32.
#pragma once

#include "platform/automation/interfaces.h"

// libraryPath: the full path of the library file that InprocServer32 and the type library
// registration name.
HRESULT RegisterServer(WStringView libraryPath);
HRESULT UnregisterServer();
