// The in-process side of COM: apartment initialisation, ProgID and CLSID lookup in the
// registry store (HKEY_CLASSES_ROOT), and CoCreateInstance / CoGetClassObject of in-process
// servers. A server is a shared library named by CLSID\{clsid}\InprocServer32, loaded with
// dlopen and asked through its exported DllGetClassObject; it stays loaded until
// CoFreeUnusedLibraries finds that its DllCanUnloadNow answers S_OK. Loaded servers are kept
// in one process-wide list under a lock, so every call may come from any thread.
#pragma once

#include "platform/automation/interfaces.h"

using CLSCTX = DWORD;
constexpr CLSCTX CLSCTX_INPROC_SERVER = 0x1;
constexpr CLSCTX CLSCTX_INPROC_HANDLER = 0x2;
constexpr CLSCTX CLSCTX_LOCAL_SERVER = 0x4;
constexpr CLSCTX CLSCTX_ALL = 0x17;

constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_MULTITHREADED = 0x0;

// Counted per thread; S_OK on the first call of a thread, S_FALSE on later ones. Nothing else
// depends on them: the functions below work on a thread that never called CoInitialize.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD coInit);
void CoUninitialize();

// HKCR\<progid>\CLSID default value. CO_E_CLASSSTRING when the ProgID is not registered
// or its CLSID text does not parse; REGDB_E_READREGDB when the store cannot be read.
HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// HKCR\CLSID\{clsid}\ProgID default value as a new BSTR (the caller frees it);
// REGDB_E_CLASSNOTREG when absent.
HRESULT ProgIDFromCLSID(REFCLSID clsid, BSTR* progId);

// REGDB_E_CLASSNOTREG when the class or its InprocServer32 is not registered or only other
// contexts are asked; CO_E_DLLNOTFOUND when the library cannot be loaded; E_ACCESSDENIED,
// said once on standard error with the reason, when the library or its folder may be written
// by someone other than its owner and root (it is never loaded); CO_E_ERRORINDLL when it
// lacks DllGetClassObject; REGDB_E_READREGDB when the store cannot be read; otherwise
// what the server answers. serverInfo is ignored. CoCreateInstance refuses aggregation
// (outer non-null) with CLASS_E_NOAGGREGATION before looking the class up; the server stays
// loaded while its class factory is in use, so it need not count factories in
// DllCanUnloadNow. A server without DllCanUnloadNow is never unloaded.
HRESULT CoGetClassObject(REFCLSID clsid, CLSCTX context, void* serverInfo, REFIID riid, void** ppv);
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, CLSCTX context, REFIID riid, void** ppv);
// Unloads every loaded server whose DllCanUnloadNow answers S_OK.
void CoFreeUnusedLibraries();

// The exports of an in-process server.
using PFN_DllGetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using PFN_DllCanUnloadNow = HRESULT (*)();
using PFN_DllRegisterServer = HRESULT (*)();
using PFN_DllUnregisterServer = HRESULT (*)();
