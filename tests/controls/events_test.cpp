// The control object's event sink as a service object's delivery thread sees it: names,
// argument checking, each event reaching its handler, answers written back by reference,
// calls from several threads at once, and disconnecting while a callback runs.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "controls/event_sink.h"

namespace {

using namespace opos;

// Arguments given first to last, passed in COM's reverse order.
class Args {
  public:
    // Reverse iterators copy the list back to front, so the last argument ends at index 0. For
    // DirectIO that puts the text at 0, the data at 1 and the number at 2, the indexes an argument
    // error is reported with.
    explicit Args(std::vector<CVariant> firstToLast)
        : m_reversed(firstToLast.rbegin(), firstToLast.rend()) {}
    // The result points into this object, so the Args must outlive the call it is used in. An
    // empty list gives a null argument pointer with a count of 0, and named arguments are absent
    // in either case.
    DISPPARAMS* Params() {
        m_params = {m_reversed.empty() ? nullptr : m_reversed.data(), nullptr,
                    static_cast<UINT>(m_reversed.size()), 0};
        return &m_params;
    }

  private:
    std::vector<CVariant> m_reversed;
    DISPPARAMS m_params{};
};

// Passes null for the result and the exception info, so a caller sees only the HRESULT and, if
// asked for, the argument index. Tests that need other flags, named arguments or an EXCEPINFO call
// Invoke directly.
HRESULT Call(IDispatch* sink, DISPID id, Args& args, UINT* argErr = nullptr) {
    return sink->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, args.Params(), nullptr,
                        nullptr, argErr);
}

// Everything the handlers saw, as text lines, under a lock: events may come from any thread.
class Recorder {
  public:
    // The handlers capture this recorder by pointer, so it has to outlive every sink that was
    // given them.
    Events Handlers() {
        Events events;
        events.DataEvent = [this](Long status) { Add("Data " + std::to_string(status)); };
        events.DirectIOEvent = [this](Long number, Long& data, std::u16string& text) {
            // The line is built before data and text are changed, so it shows the values as they
            // came in: 21 is recorded although the caller gets 42 back.
            Add("DirectIO " + std::to_string(number) + " " + std::to_string(data) + " " +
                WideToUtf8(text));
            data = data * 2;
            text += u"!";
        };
        events.ErrorEvent = [this](Long rc, Long ext, Long locus, Long& response) {
            Add("Error " + std::to_string(rc) + " " + std::to_string(ext) + " " +
                std::to_string(locus) + " " + std::to_string(response));
            // Only output errors are answered. For any other locus the caller's preset stays,
            // which lets tests tell an answer from an untouched value.
            if (locus == OPOS_EL_OUTPUT)
                response = OPOS_ER_CLEAR;
        };
        events.OutputCompleteEvent = [this](Long id) {
            Add("OutputComplete " + std::to_string(id));
        };
        events.StatusUpdateEvent = [this](Long status) {
            Add("StatusUpdate " + std::to_string(status));
        };
        return events;
    }
    // Returns a copy, made while the lock is held, so the caller can go through it while other
    // threads keep adding lines.
    std::vector<std::string> Seen() {
        CLock lock(m_lock);
        return m_seen;
    }

  private:
    void Add(std::string line) {
        CLock lock(m_lock);
        m_seen.push_back(std::move(line));
    }
    CMutex m_lock;
    std::vector<std::string> m_seen;
};

class EventSinkTest : public ::testing::Test {
  protected:
    // Declared before the sink because members are built in order and destroyed in reverse: the
    // handlers' recorder exists before the sink gets them and is still there when the sink goes.
    Recorder m_recorder;
    ComPtr<CEventDispatch> m_sink =
        CEventDispatch::Create(std::make_shared<const Events>(m_recorder.Handlers()));
};

TEST_F(EventSinkTest, NamesTheFiveEventMethodsInAnyCase) {
    const std::vector<std::pair<std::u16string, DISPID>> cases = {
        {u"SOData", DISPID_SOData},
        {u"sodirectio", DISPID_SODirectIO},
        {u"SOERROR", DISPID_SOError},
        {u"SOOutputComplete", DISPID_SOOutputComplete},
        {u"soStatusUpdate", DISPID_SOStatusUpdate},
        {u"SODataX", DISPID_UNKNOWN},
        {u"DataEvent", DISPID_UNKNOWN},
        {u"", DISPID_UNKNOWN},
    };
    // Each pair is taken by value on purpose: the copy is not const, so name.data() gives the
    // writable pointer that LPOLESTR needs.
    for (auto [name, expected] : cases) {
        LPOLESTR names[] = {name.data()};
        // A start value that no case expects, so the check below also proves that a failed lookup
        // writes DISPID_UNKNOWN instead of leaving id alone.
        DISPID id = 12345;
        const HRESULT hr = m_sink->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_SYSTEM_DEFAULT, &id);
        EXPECT_EQ(id, expected) << WideToUtf8(name);
        EXPECT_EQ(hr, expected == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK) << WideToUtf8(name);
    }
    std::u16string name = u"SOData";
    LPOLESTR names[] = {name.data()};
    DISPID id = 0;
    // The name is a valid one, so only the interface id, which is not the null GUID here, can
    // cause the refusal.
    EXPECT_EQ(m_sink->GetIDsOfNames(IID_IDispatch, names, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);
}

TEST_F(EventSinkTest, EachEventRaisesItsHandlerWithItsArguments) {
    Args data({CVariant::Long(3)});
    Args status({CVariant::Long(2001)});
    Args complete({CVariant::Long(17)});
    LONG response = OPOS_ER_CLEAR;
    Args errorArgs({CVariant::Long(OPOS_E_EXTENDED), CVariant::Long(OPOS_EPTR_COVER_OPEN),
                    CVariant::Long(OPOS_EL_INPUT), CVariant::RefLong(&response)});
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOData, data), S_OK);
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOStatusUpdate, status), S_OK);
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOOutputComplete, complete), S_OK);
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOError, errorArgs), S_OK);
    // The lines come in call order, since all four calls are made on this thread. The last one
    // shows the error's four arguments in their first-to-last order, ending with the preset
    // response, 12.
    EXPECT_EQ(m_recorder.Seen(),
              (std::vector<std::string>{"Data 3", "StatusUpdate 2001", "OutputComplete 17",
                                        "Error 114 201 2 12"}));
    EXPECT_EQ(response, OPOS_ER_CLEAR);  // the handler left an input error's preset alone
}

TEST_F(EventSinkTest, ErrorResponseAndDirectIOValuesGoBackByReference) {
    // The preset differs from the handler's answer, so finding clear afterwards proves that the
    // answer was written through the reference.
    LONG response = OPOS_ER_RETRY;
    Args error({CVariant::Long(OPOS_E_FAILURE), CVariant::Long(0), CVariant::Long(OPOS_EL_OUTPUT),
                CVariant::RefLong(&response)});
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOError, error), S_OK);
    EXPECT_EQ(response, OPOS_ER_CLEAR);

    LONG data = 21;
    // Passed by address, because a longer text may need a new BSTR. The test frees whatever the
    // variable holds after the call, not the pointer it allocated.
    BSTR text = SysAllocString(u"abc");
    Args direct({CVariant::Long(5), CVariant::RefLong(&data), CVariant::RefString(&text)});
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SODirectIO, direct), S_OK);
    EXPECT_EQ(data, 42);
    EXPECT_EQ(BstrView(text), u"abc!");
    SysFreeString(text);
    // Looks at the last line only, as the error event above has already recorded one.
    EXPECT_EQ(m_recorder.Seen().back(), "DirectIO 5 21 abc");
}

TEST_F(EventSinkTest, MalformedCallsAreRefusedWithoutRaisingAnything) {
    LONG number = 0;
    BSTR text = nullptr;
    struct Case {
        const char* label;
        DISPID id;
        std::vector<CVariant> args;
        HRESULT expected;
        UINT argErr;  // expected puArgErr (index in COM's reversed order) for a type mismatch
    };
    // The index is counted from the last argument. In the DirectIO cases a wrong data argument,
    // the middle of three, is reported as 1 and a wrong text, the last, as 0; the error response
    // is also last, hence 0.
    const std::vector<Case> cases = {
        {"too few",
         DISPID_SOError,
         {CVariant::Long(1), CVariant::Long(2)},
         DISP_E_BADPARAMCOUNT,
         0},
        {"too many",
         DISPID_SOData,
         {CVariant::Long(1), CVariant::Long(2)},
         DISP_E_BADPARAMCOUNT,
         0},
        {"none", DISPID_SOOutputComplete, {}, DISP_E_BADPARAMCOUNT, 0},
        {"text for a long",
         DISPID_SOStatusUpdate,
         {CVariant::String(u"x")},
         DISP_E_TYPEMISMATCH,
         0},
        {"response by value",
         DISPID_SOError,
         {CVariant::Long(1), CVariant::Long(2), CVariant::Long(1), CVariant::Long(11)},
         DISP_E_TYPEMISMATCH,
         0},
        {"string reference where a long one belongs",
         DISPID_SODirectIO,
         {CVariant::Long(1), CVariant::RefString(&text), CVariant::RefString(&text)},
         DISP_E_TYPEMISMATCH,
         1},
        {"long reference where a string one belongs",
         DISPID_SODirectIO,
         {CVariant::Long(1), CVariant::RefLong(&number), CVariant::RefLong(&number)},
         DISP_E_TYPEMISMATCH,
         0},
        {"unknown member", 99, {CVariant::Long(1)}, DISP_E_MEMBERNOTFOUND, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Args args(c.args);
        // Lies outside every argument list used here, so an index that was never written cannot
        // pass for a right one.
        UINT argErr = 1000;
        EXPECT_EQ(Call(m_sink.Get(), c.id, args, &argErr), c.expected);
        if (c.expected == DISP_E_TYPEMISMATCH) {
            EXPECT_EQ(argErr, c.argErr);
        }
    }
    // The member and its argument are valid here; the call is refused for asking for a property
    // get instead of a method.
    Args one({CVariant::Long(1)});
    EXPECT_EQ(m_sink->Invoke(DISPID_SOData, GUID_NULL, 0, DISPATCH_PROPERTYGET, one.Params(),
                             nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    DISPID named = 0;
    // Borrows the argument array from one, which must stay alive for the call, and declares its
    // single argument as named.
    DISPPARAMS withNames{one.Params()->rgvarg, &named, 1, 1};
    EXPECT_EQ(m_sink->Invoke(DISPID_SOData, GUID_NULL, 0, DISPATCH_METHOD, &withNames, nullptr,
                             nullptr, nullptr),
              DISP_E_NONAMEDARGS);
    // One check at the end covers every call above, since each test starts with an empty recorder.
    EXPECT_TRUE(m_recorder.Seen().empty());
}

TEST_F(EventSinkTest, CallsFromSeveralThreadsAllArriveWithTheirOwnAnswers) {
    constexpr int kThreads = 4;
    constexpr int kEach = 200;
    std::vector<std::thread> threads;
    std::atomic<int> wrongAnswers{0};
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads run. The rest
        // is captured by reference, which holds because the threads are joined before those locals
        // go.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Gives each call its own id: thread 0 sends 0 to 199 and thread 3 sends 600 to
                // 799, so no two lines should be equal.
                Args complete({CVariant::Long(t * kEach + i)});
                Call(m_sink.Get(), DISPID_SOOutputComplete, complete);
                // Output errors are answered with clear, input errors keep their preset.
                const Long locus = (i % 2) ? OPOS_EL_OUTPUT : OPOS_EL_INPUT;
                LONG response = OPOS_ER_RETRY;
                Args error({CVariant::Long(OPOS_E_FAILURE), CVariant::Long(0),
                            CVariant::Long(locus), CVariant::RefLong(&response)});
                Call(m_sink.Get(), DISPID_SOError, error);
                // Even rounds expect the preset retry and odd rounds expect clear, so an answer
                // that reached another call's variable can show up as a mismatch.
                if (response != (locus == OPOS_EL_OUTPUT ? OPOS_ER_CLEAR : OPOS_ER_RETRY))
                    ++wrongAnswers;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrongAnswers.load(), 0);
    const std::vector<std::string> seen = m_recorder.Seen();
    // Two events a round, from 4 threads with 200 rounds each, make 1600 lines.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(2 * kThreads * kEach));
    std::set<std::string> completes;
    for (const std::string& line : seen) {
        if (line.rfind("OutputComplete ", 0) == 0)
            completes.insert(line);
    }
    // The set drops duplicates, so 800 distinct lines mean that no completion was lost or
    // delivered twice in place of another.
    EXPECT_EQ(completes.size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(EventSinkTest, AfterDisconnectNothingIsRaisedAndCallsStillSucceed) {
    m_sink->Disconnect();
    // The second call checks that disconnecting again is harmless.
    m_sink->Disconnect();
    LONG response = OPOS_ER_RETRY;
    Args error({CVariant::Long(OPOS_E_FAILURE), CVariant::Long(0), CVariant::Long(OPOS_EL_OUTPUT),
                CVariant::RefLong(&response)});
    EXPECT_EQ(Call(m_sink.Get(), DISPID_SOError, error), S_OK);
    // The handler would have answered this output error with clear, so the kept preset shows that
    // it did not run even though the call returned S_OK.
    EXPECT_EQ(response, OPOS_ER_RETRY);
    EXPECT_TRUE(m_recorder.Seen().empty());
}

// A handler that blocks until released, to hold a callback open on another thread.
struct Gate {
    // Guards entered and released. Both waits share one condition variable, so each has its own
    // predicate and every change notifies all waiters.
    CMutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    // Atomic because the disconnecting thread reads it without taking the lock.
    std::atomic<bool> finished{false};

    void Enter() {
        CLock guard(lock);
        entered = true;
        changed.notify_all();
        // The wait gives up the lock while it blocks, which lets WaitEntered and Release take it.
        // The time limit keeps a failed test from hanging; finished is set even when it runs out.
        changed.wait_for(guard.Std(), std::chrono::seconds(30), [&] { return released; });
        finished = true;
    }
    // Returns at once if the handler is already inside, since the predicate is tested before
    // waiting, and false if it has not entered within the limit.
    bool WaitEntered() {
        CLock guard(lock);
        return changed.wait_for(guard.Std(), std::chrono::seconds(30), [&] { return entered; });
    }
    void Release() {
        CLock guard(lock);
        released = true;
        changed.notify_all();
    }
};

TEST(EventSinkDisconnect, WaitsForACallbackRunningOnAnotherThread) {
    Gate gate;
    std::atomic<int> statusEvents{0};
    Events events;
    events.DataEvent = [&](Long) { gate.Enter(); };
    events.StatusUpdateEvent = [&](Long) { ++statusEvents; };
    ComPtr<CEventDispatch> sink = CEventDispatch::Create(std::make_shared<const Events>(events));

    std::thread delivery([&] {
        Args data({CVariant::Long(1)});
        Call(sink.Get(), DISPID_SOData, data);
    });
    // The callback must be running before Disconnect is called, or there would be nothing to wait
    // for.
    ASSERT_TRUE(gate.WaitEntered());

    std::atomic<bool> finishedWhenDisconnectReturned{false};
    std::thread closer([&] {
        sink->Disconnect();
        // Read right after Disconnect returns, on the same thread. After the joins below it would
        // be true whether or not Disconnect had waited.
        finishedWhenDisconnectReturned = gate.finished.load();
    });
    // Disconnect has begun once a new event is no longer raised; only then is the running
    // callback let go, so Disconnect really had to wait for it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    Args status({CVariant::Long(1)});
    // Sends status events while the data handler is still blocked. A count going from 5 to 6 means
    // the sink is still connected, so try again; 6 staying 6 means it has stopped raising. The
    // deadline ends the loop if that never happens.
    for (;;) {
        const int before = statusEvents.load();
        Call(sink.Get(), DISPID_SOStatusUpdate, status);
        if (statusEvents.load() == before || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::yield();
    }
    // Has to come before the joins: the closer waits for the callback, and the callback waits for
    // this.
    gate.Release();
    closer.join();
    delivery.join();
    EXPECT_TRUE(finishedWhenDisconnectReturned.load());
}

TEST(EventSinkDisconnect, FromInsideACallbackDoesNotWaitForItself) {
    // Declared before the handler that captures it by reference and filled afterwards, so the
    // handler finds the finished sink when it runs.
    ComPtr<CEventDispatch> sink;
    int raised = 0;
    Events events;
    events.OutputCompleteEvent = [&](Long) {
        ++raised;
        sink->Disconnect();
        // The control object lets its sink go once disconnected; the call in progress must
        // still unwind safely.
        sink.Reset();
    };
    sink = CEventDispatch::Create(std::make_shared<const Events>(events));
    // A plain pointer that holds no reference. The handler resets the only ComPtr here during the
    // call, so raw must not be used once the call has returned.
    IDispatch* raw = sink.Get();
    Args complete({CVariant::Long(1)});
    EXPECT_EQ(Call(raw, DISPID_SOOutputComplete, complete), S_OK);
    EXPECT_EQ(raised, 1);
}

TEST(EventSinkHandlers, AThrowingHandlerIsReportedAndLaterEventsStillArrive) {
    int calls = 0;
    Events events;
    events.StatusUpdateEvent = [&](Long status) {
        // Counted before the throw, so the failing call is included and the total expected below
        // is 2.
        ++calls;
        if (status == 1)
            throw std::runtime_error("handler failure");
    };
    ComPtr<CEventDispatch> sink = CEventDispatch::Create(std::make_shared<const Events>(events));
    Args first({CVariant::Long(1)});
    Args second({CVariant::Long(2)});
    EXCEPINFO info{};
    // Calls Invoke directly to pass an EXCEPINFO, which Call leaves null.
    EXPECT_EQ(sink->Invoke(DISPID_SOStatusUpdate, GUID_NULL, 0, DISPATCH_METHOD, first.Params(),
                           nullptr, &info, nullptr),
              DISP_E_EXCEPTION);
    EXPECT_EQ(Call(sink.Get(), DISPID_SOStatusUpdate, second), S_OK);
    EXPECT_EQ(calls, 2);
}

TEST(EventSinkHandlers, MissingHandlersAreSkipped) {
    // These Events have no handler set. The event must still succeed, with the by-reference number
    // and text coming back as they were.
    ComPtr<CEventDispatch> sink = CEventDispatch::Create(std::make_shared<const Events>());
    LONG data = 4;
    BSTR text = SysAllocString(u"keep");
    Args direct({CVariant::Long(1), CVariant::RefLong(&data), CVariant::RefString(&text)});
    EXPECT_EQ(Call(sink.Get(), DISPID_SODirectIO, direct), S_OK);
    EXPECT_EQ(data, 4);
    EXPECT_EQ(BstrView(text), u"keep");
    SysFreeString(text);
}

}  // namespace
