// A control object's event dispatch interface for driving an EventSink: it records every
// GetIDsOfNames and Invoke with their arguments, can hold one call open until the test lets
// it go, answers "SOError" through the by-reference argument as the test says, and counts
// its references so a test can see when the sink has let go of it.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/comptr.h"

namespace qlpos::test {

// DISPIDs the fake hands out; deliberately not 1..5, so a sink that guessed them is caught.
constexpr DISPID kFakeData = 41;
constexpr DISPID kFakeDirectIO = 42;
constexpr DISPID kFakeError = 43;
constexpr DISPID kFakeOutputComplete = 44;
constexpr DISPID kFakeStatusUpdate = 45;

struct IdQuery {
    std::u16string name;
    UINT count;
    LCID lcid;
    bool riidNull;
};

struct InvokeCall {
    DISPID dispid;
    std::u16string name;       // "SOError"... or "" for an unknown DISPID
    std::vector<LONG> args;    // first to last; a by-reference long as the value it held
    std::vector<VARTYPE> vts;  // first to last
    LCID lcid;
    WORD flags;
    bool riidNull;
    bool resultAsked, excepInfoAsked, argErrAsked;
    UINT namedArgs;
};

class CFakeControlObject final : public IDispatch {
  public:
    // knownNames: the event methods it answers GetIDsOfNames for (all five by default).
    static ComPtr<CFakeControlObject> Create(std::vector<std::u16string> knownNames = {
                                                 u"SOData", u"SODirectIO", u"SOError",
                                                 u"SOOutputComplete", u"SOStatusUpdate"});

    // What an "SOError" call leaves in the by-reference answer; nullopt keeps the preset.
    void AnswerErrors(std::function<std::optional<LONG>(const InvokeCall&)> answer);
    // Runs inside every Invoke on the calling thread, after the call was recorded.
    void OnInvoke(std::function<void(const InvokeCall&)> hook);
    // The call with this index (0 = first) waits inside Invoke until Unblock.
    void BlockCall(size_t index);
    void Unblock();

    // Wait up to limitMs: for at least count recorded calls (a blocked call counts), for
    // count calls that have returned, for the reference count to equal refs.
    bool WaitForCalls(size_t count, unsigned limitMs = 10000);
    bool WaitForReturns(size_t count, unsigned limitMs = 10000);
    bool WaitForRefs(ULONG refs, unsigned limitMs = 10000);

    std::vector<InvokeCall> Calls();
    std::vector<IdQuery> IdQueries();
    ULONG Refs() const { return m_refs.load(); }

    // IUnknown
    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override;
    ULONG Release() override;
    // IDispatch
    HRESULT GetTypeInfoCount(UINT* pctinfo) override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                          DISPID* rgDispId) override;
    HRESULT Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                   DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                   UINT* puArgErr) override;

  private:
    explicit CFakeControlObject(std::vector<std::u16string> knownNames);
    ~CFakeControlObject() = default;

    const std::vector<std::u16string> m_knownNames;
    std::atomic<ULONG> m_refs{1};

    CMutex m_lock;
    std::condition_variable m_changed;
    std::vector<IdQuery> m_idQueries GUARDED_BY(m_lock);
    std::vector<InvokeCall> m_calls GUARDED_BY(m_lock);
    size_t m_returns GUARDED_BY(m_lock) = 0;
    std::optional<size_t> m_blockAt GUARDED_BY(m_lock);
    bool m_unblocked GUARDED_BY(m_lock) = false;
    std::function<std::optional<LONG>(const InvokeCall&)> m_answer GUARDED_BY(m_lock);
    std::function<void(const InvokeCall&)> m_hook GUARDED_BY(m_lock);
};

// Names of the calls, in order.
std::vector<std::u16string> CallNames(const std::vector<InvokeCall>& calls);
// First arguments of the calls, in order.
std::vector<LONG> FirstArgs(const std::vector<InvokeCall>& calls);

}  // namespace qlpos::test
