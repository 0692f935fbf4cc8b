// The dispatch tables of the three interfaces: names, DISPIDs and parameter names, bound to
// the C++ interfaces of opos_interfaces.h.
#pragma once

#include "service/foundation/dispatch_table.h"
#include "service/foundation/opos_interfaces.h"

const CDispatchTable<IServiceObject>& ServiceObjectDispatch();
const CDispatchTable<ICashDrawerSO>& CashDrawerDispatch();
const CDispatchTable<IMsrSO>& MsrDispatch();

// Which dispatch table and interface id belong to a C++ interface.
template <class I>
struct DispatchOf;
template <>
struct DispatchOf<IServiceObject> {
    static const CDispatchTable<IServiceObject>& Table() { return ServiceObjectDispatch(); }
};
template <>
struct DispatchOf<ICashDrawerSO> {
    static const CDispatchTable<ICashDrawerSO>& Table() { return CashDrawerDispatch(); }
};
template <>
struct DispatchOf<IMsrSO> {
    static const CDispatchTable<IMsrSO>& Table() { return MsrDispatch(); }
};
