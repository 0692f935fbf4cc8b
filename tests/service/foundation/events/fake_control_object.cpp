/*
 * Maps five event method names to fixed DISPIDs and acts as a scripted handler that logs what its
 * caller passes. Tests set the answer, hook and block first; Invoke picks them up as it records a
 * call, then may hold it, runs the hook, writes the answer back and counts the return. One mutex
 * guards the log and the script, and one condition variable announces each change, so a waiter
 * rechecks its own condition on every wake.
 */
#include "tests/service/foundation/events/fake_control_object.h"

#include <chrono>

namespace qlpos::test {
namespace {

struct Method {
    std::u16string_view name;
    DISPID id;
};
constexpr Method kMethods[] = {{u"SOData", kFakeData},
                               {u"SODirectIO", kFakeDirectIO},
                               {u"SOError", kFakeError},
                               {u"SOOutputComplete", kFakeOutputComplete},
                               {u"SOStatusUpdate", kFakeStatusUpdate}};

std::u16string NameOf(DISPID id) {
    for (const Method& method : kMethods) {
        if (method.id == id)
            return std::u16string(method.name);
    }
    return u"";
}

}  // namespace

ComPtr<CFakeControlObject> CFakeControlObject::Create(std::vector<std::u16string> knownNames) {
    // Attach takes over the reference the object is born with, m_refs starting at 1, so a fake
    // nobody else holds shows a count of 1.
    return ComPtr<CFakeControlObject>::Attach(new CFakeControlObject(std::move(knownNames)));
}

CFakeControlObject::CFakeControlObject(std::vector<std::u16string> knownNames)
    : m_knownNames(std::move(knownNames)) {}

// Invoke runs the answer function with m_lock held, so it must not call back into this object.
void CFakeControlObject::AnswerErrors(
    std::function<std::optional<LONG>(const InvokeCall&)> answer) {
    CLock guard(m_lock);
    m_answer = std::move(answer);
}

void CFakeControlObject::OnInvoke(std::function<void(const InvokeCall&)> hook) {
    CLock guard(m_lock);
    m_hook = std::move(hook);
}

// The index counts calls since the object was created, not since this call. Clearing the flag
// keeps an earlier Unblock from opening the new block.
void CFakeControlObject::BlockCall(size_t index) {
    CLock guard(m_lock);
    m_blockAt = index;
    m_unblocked = false;
}

void CFakeControlObject::Unblock() {
    CLock guard(m_lock);
    m_unblocked = true;
    m_changed.notify_all();
}

bool CFakeControlObject::WaitForCalls(size_t count, unsigned limitMs) {
    CLock guard(m_lock);
    return m_changed.wait_for(guard.Std(), std::chrono::milliseconds(limitMs),
                              [&]() REQUIRES(m_lock) { return m_calls.size() >= count; });
}

bool CFakeControlObject::WaitForReturns(size_t count, unsigned limitMs) {
    CLock guard(m_lock);
    return m_changed.wait_for(guard.Std(), std::chrono::milliseconds(limitMs),
                              [&]() REQUIRES(m_lock) { return m_returns >= count; });
}

bool CFakeControlObject::WaitForRefs(ULONG refs, unsigned limitMs) {
    CLock guard(m_lock);
    return m_changed.wait_for(guard.Std(), std::chrono::milliseconds(limitMs),
                              [&] { return m_refs.load() == refs; });
}

std::vector<InvokeCall> CFakeControlObject::Calls() {
    CLock guard(m_lock);
    return m_calls;
}

std::vector<IdQuery> CFakeControlObject::IdQueries() {
    CLock guard(m_lock);
    return m_idQueries;
}

HRESULT CFakeControlObject::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
        *ppv = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CFakeControlObject::AddRef() {
    CLock guard(m_lock);
    const ULONG refs = ++m_refs;
    m_changed.notify_all();
    return refs;
}

ULONG CFakeControlObject::Release() {
    ULONG refs = 0;
    {
        // Notifying inside the lock keeps a waiter from seeing the new count, dropping the last
        // reference and destroying m_changed before it is signalled. The scope ends before the
        // delete, because the guard must not unlock a destroyed mutex.
        CLock guard(m_lock);
        refs = --m_refs;
        m_changed.notify_all();
    }
    if (refs == 0)
        delete this;
    return refs;
}

HRESULT CFakeControlObject::GetTypeInfoCount(UINT* pctinfo) {
    *pctinfo = 0;
    return S_OK;
}

HRESULT CFakeControlObject::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    *ppTInfo = nullptr;
    return DISP_E_BADINDEX;
}

// Only the first name is looked up; further entries stay DISPID_UNKNOWN. The name must be in both
// m_knownNames and kMethods, so a test can withhold a method by leaving it out at Create.
HRESULT CFakeControlObject::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                          DISPID* rgDispId) {
    const std::u16string name = rgszNames[0];
    {
        CLock guard(m_lock);
        m_idQueries.push_back({name, cNames, lcid, riid == GUID_NULL});
    }
    for (UINT i = 0; i < cNames; ++i)
        rgDispId[i] = DISPID_UNKNOWN;
    for (const std::u16string& known : m_knownNames) {
        if (known == name) {
            for (const Method& method : kMethods) {
                if (method.name == name)
                    rgDispId[0] = method.id;
            }
        }
    }
    return rgDispId[0] == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
}

HRESULT CFakeControlObject::Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                   DISPPARAMS* pDispParams, VARIANT* pVarResult,
                                   EXCEPINFO* pExcepInfo, UINT* puArgErr) {
    InvokeCall call{dispIdMember,
                    NameOf(dispIdMember),
                    {},
                    {},
                    lcid,
                    wFlags,
                    riid == GUID_NULL,
                    pVarResult != nullptr,
                    pExcepInfo != nullptr,
                    puArgErr != nullptr,
                    pDispParams ? pDispParams->cNamedArgs : 0};
    LONG* answerSlot = nullptr;
    if (pDispParams) {
        // rgvarg holds the arguments last to first, so counting down gives call order: with cArgs
        // 4, i runs 3, 2, 1, 0. The test before the decrement lets the unsigned index stop at
        // zero.
        for (UINT i = pDispParams->cArgs; i-- > 0;) {
            VARIANT& arg = pDispParams->rgvarg[i];
            call.vts.push_back(arg.vt);
            if (arg.vt == (VT_I4 | VT_BYREF)) {
                call.args.push_back(*arg.plVal);
                answerSlot = arg.plVal;
            } else {
                // Any other type gets a marker value, so args and vts keep matching positions.
                call.args.push_back(arg.vt == VT_I4 ? arg.lVal : -999999);
            }
        }
    }

    std::function<void(const InvokeCall&)> hook;
    std::optional<LONG> answer;
    {
        CLock guard(m_lock);
        const size_t index = m_calls.size();
        m_calls.push_back(call);
        m_changed.notify_all();
        // Copied out to run without the lock, so the hook may itself call Calls() or cause an
        // AddRef or Release.
        hook = m_hook;
        if (dispIdMember == kFakeError && m_answer)
            answer = m_answer(call);
        // An unset m_blockAt never equals index. The wait gives up the lock, so a test can still
        // read Calls() and call Unblock meanwhile.
        if (m_blockAt == index)
            m_changed.wait(guard.Std(), [&]() REQUIRES(m_lock) { return m_unblocked; });
    }
    if (hook)
        hook(call);
    if (answer && answerSlot)
        *answerSlot = *answer;
    {
        CLock guard(m_lock);
        ++m_returns;
        m_changed.notify_all();
    }
    // An unknown DISPID fails only here, after being recorded and counted like any other call.
    return NameOf(dispIdMember).empty() ? DISP_E_MEMBERNOTFOUND : S_OK;
}

std::vector<std::u16string> CallNames(const std::vector<InvokeCall>& calls) {
    std::vector<std::u16string> names;
    for (const InvokeCall& call : calls)
        names.push_back(call.name);
    return names;
}

// A call without arguments gives -1, which keeps each value at the same index as its call.
std::vector<LONG> FirstArgs(const std::vector<InvokeCall>& calls) {
    std::vector<LONG> values;
    for (const InvokeCall& call : calls)
        values.push_back(call.args.empty() ? -1 : call.args.front());
    return values;
}

}  // namespace qlpos::test
