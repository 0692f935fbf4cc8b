// Where a control object's service object is called from, in each threading mode: hosted, every
// call from any application thread reaches it on one host thread, one call at a time, by-reference
// answers coming back to the caller; on the caller's thread, the calls stay there. A handler the
// service object raises on the host thread may call back into its control object, and one raised
// on another thread may call it while it closes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "controls/event_sink.h"
#include "controls/service_object.h"
#include "tests/controls/recording_service.h"

namespace {

using namespace opos;
using qlpos::test::RecordingService;

// What one application thread does to the drawer, checking each answer: a method with
// by-reference parameters, a property read and set, and a method by name.
void UseDrawer(CashDrawer& drawer, int rounds) {
    for (int i = 0; i < rounds; ++i) {
        Long data = i;
        std::u16string text = u"round";
        EXPECT_EQ(drawer.DirectIO(1, data, text), RecordingService::kResult);
        EXPECT_EQ(data, RecordingService::kRefNumber);
        EXPECT_EQ(text, RecordingService::kRefText);
        EXPECT_EQ(drawer.GetPropertyNumber(PIDX_State), RecordingService::kResult);
        drawer.SetPropertyString(PIDX_DeviceName, u"name");
        EXPECT_EQ(drawer.OpenDrawer(), RecordingService::kResult);
    }
}

TEST(HostingTest, CallsReachTheServiceObjectOnTheThreadTheModeGives) {
    const struct {
        const char* label;
        Threading threading;
        int appThreads;
    } cases[] = {
        {"hosted, one application thread", Threading::Hosted, 1},
        {"hosted, two application threads at once", Threading::Hosted, 2},
        {"on the caller's thread", Threading::CallerThread, 1},
    };
    constexpr int kRounds = 200;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<RecordingService> service = RecordingService::Create();
        CashDrawer drawer(c.threading);
        EXPECT_EQ(drawer.Mode(), c.threading);
        ASSERT_EQ(OpenServiceObject(drawer, service.Get(), u"DEV"), OPOS_SUCCESS);
        std::set<std::thread::id> appThreads;
        if (c.appThreads == 1) {
            appThreads.insert(std::this_thread::get_id());
            UseDrawer(drawer, kRounds);
        } else {
            std::vector<std::thread> threads;
            for (int t = 0; t < c.appThreads; ++t)
                threads.emplace_back([&drawer] { UseDrawer(drawer, kRounds); });
            for (std::thread& thread : threads) {
                appThreads.insert(thread.get_id());
                thread.join();
            }
        }
        EXPECT_EQ(drawer.Close(), RecordingService::kResult);

        // OpenService and its version check, four calls a round from each thread and
        // CloseService, all on one thread and none while another ran.
        EXPECT_EQ(service->calls.size(), 2u + 4u * kRounds * c.appThreads + 1u);
        EXPECT_FALSE(service->overlapped.load());
        const std::vector<std::thread::id> seen = service->Threads();
        const std::set<std::thread::id> serviceThreads(seen.begin(), seen.end());
        ASSERT_EQ(serviceThreads.size(), 1u);
        const bool onAnApplicationThread = appThreads.count(*serviceThreads.begin()) != 0;
        EXPECT_EQ(onAnApplicationThread, c.threading == Threading::CallerThread);
    }
}

TEST(HostingTest, AHandlerRaisedOnTheHostThreadCallsBackIntoItsControlObject) {
    ComPtr<RecordingService> service = RecordingService::Create();
    POSPrinter printer;
    Long readInHandler = 0;
    std::thread::id handlerThread;
    Events events;
    events.StatusUpdateEvent = [&](Long) {
        handlerThread = std::this_thread::get_id();
        readInHandler = printer.GetPropertyNumber(PIDX_State);
    };
    printer.SetEvents(events);
    ASSERT_EQ(OpenServiceObject(printer, service.Get(), u"DEV"), OPOS_SUCCESS);
    // The service object raises the event from inside CheckHealth, on the thread it runs on.
    service->onInvoke = [&](const qlpos::test::SeenCall& call) {
        if (call.method != u"CheckHealth")
            return;
        CVariant status = CVariant::Long(PTR_SUE_IDLE);
        DISPPARAMS params{&status, nullptr, 1, 0};
        service->sink->Invoke(DISPID_SOStatusUpdate, GUID_NULL, LOCALE_USER_DEFAULT,
                              DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(printer.CheckHealth(OPOS_CH_INTERNAL), RecordingService::kResult);
    EXPECT_EQ(readInHandler, RecordingService::kResult);
    EXPECT_NE(handlerThread, std::this_thread::get_id());
    EXPECT_EQ(service->Threads().back(), handlerThread);
    service->onInvoke = {};
}

// The service object's delivery thread raises an event whose handler calls its control object
// while the application closes it: the close waits for the handler, so the host thread takes
// the handler's call meanwhile, and answers it as closed.
TEST(HostingTest, AHandlerCallingItsControlObjectWhileItClosesIsAnsweredClosed) {
    ComPtr<RecordingService> service = RecordingService::Create();
    MSR msr;
    std::promise<void> entered;
    std::promise<void> closing;
    std::shared_future<void> closingSeen = closing.get_future().share();
    std::atomic<Long> readInHandler{-1};
    Events events;
    events.DataEvent = [&](Long) {
        entered.set_value();
        closingSeen.wait();
        readInHandler = msr.GetPropertyNumber(PIDX_State);
    };
    msr.SetEvents(events);
    ASSERT_EQ(OpenServiceObject(msr, service.Get(), u"DEV"), OPOS_SUCCESS);
    service->onInvoke = [&](const qlpos::test::SeenCall& call) {
        if (call.method == u"CloseService")
            closing.set_value();
    };
    std::thread delivery([&] {
        CVariant status = CVariant::Long(0);
        DISPPARAMS params{&status, nullptr, 1, 0};
        service->sink->Invoke(DISPID_SOData, GUID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                              &params, nullptr, nullptr, nullptr);
    });
    entered.get_future().wait();
    std::future<Long> closed = std::async(std::launch::async, [&] { return msr.Close(); });
    // Generous: the two take milliseconds; waiting for each other, they never finish.
    if (closed.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "Close and the handler's call wait for each other";
        std::fflush(nullptr);
        std::_Exit(1);
    }
    EXPECT_EQ(closed.get(), RecordingService::kResult);
    delivery.join();
    EXPECT_EQ(readInHandler.load(), OPOS_S_CLOSED);
}

TEST(HostingTest, AHostedControlObjectMayBeOpenedClosedAndDestroyedOnDifferentThreads) {
    ComPtr<RecordingService> service = RecordingService::Create();
    auto printer = std::make_unique<POSPrinter>();
    std::thread::id opener;
    std::thread::id destroyer;
    std::thread open(
        [&] { EXPECT_EQ(OpenServiceObject(*printer, service.Get(), u"DEV"), OPOS_SUCCESS); });
    opener = open.get_id();
    open.join();
    EXPECT_TRUE(printer->IsOpen());
    std::thread destroy([&] { printer.reset(); });
    destroyer = destroy.get_id();
    destroy.join();

    // OpenService with its version check, and CloseService from the destructor, met the
    // service object on one thread, neither of the two that asked.
    ASSERT_EQ(service->calls.size(), 3u);
    EXPECT_EQ(service->calls.front().method, u"OpenService");
    EXPECT_EQ(service->calls.back().method, u"CloseService");
    const std::vector<std::thread::id> seen = service->Threads();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(std::set<std::thread::id>(seen.begin(), seen.end()).size(), 1u);
    EXPECT_NE(seen[0], opener);
    EXPECT_NE(seen[0], destroyer);
}

// A control object kept in a static the application made before its first control object
// outlives the host thread, which stops at exit: its destructor still closes the device, on
// the exiting thread.
TEST(HostingDeathTest, AControlObjectThatOutlivesTheHostThreadStillClosesAtExit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, without a host thread
    EXPECT_EXIT(
        {
            static ComPtr<RecordingService> service;
            static std::unique_ptr<POSPrinter> held;
            service = RecordingService::Create();
            service->onInvoke = [](const qlpos::test::SeenCall& call) {
                if (call.method == u"CloseService")
                    std::fputs("closed\n", stderr);
            };
            held = std::make_unique<POSPrinter>();
            if (OpenServiceObject(*held, service.Get(), u"DEV") == OPOS_SUCCESS)
                std::exit(3);
        },
        ::testing::ExitedWithCode(3), "closed");
}

}  // namespace
