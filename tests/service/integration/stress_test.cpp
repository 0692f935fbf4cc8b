// A stress run of the three devices sharing one port, meant for the ThreadSanitizer and
// AddressSanitizer builds as much as for the plain one. Two application threads: one prints
// asynchronously, clears its output, freezes and thaws its events and closes its printer at
// random points; the other kicks the drawer, arms the card reader, freezes its events and
// closes both at random points. A third thread plays the printer's bad day on the virtual
// printer: card swipes, sensor storms, unasked status bytes, line noise.
//
// What must hold: every output identifier is completed at most once, in order, and only when it
// was issued; every identifier issued after the last ClearOutput of a printer session is
// completed once the storm calms down; no event reaches an application after its Close; every
// drawer kick that was accepted reaches the printer; no card is read that was not swiped.
//
// Runs for QLPOS_STRESS_SECONDS (default 3) with the seed QLPOS_STRESS_SEED (default: a random
// one); a failure names the seed, so that the same run can be asked for again.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "controls/controls.h"
#include "platform/opos/opos.h"
#include "tests/service/foundation/virtual_printer_devices.h"
#include "tests/service/msr/msr_fixture.h"

namespace qlpos::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How long the storm lasts and how patient a check is once it has calmed down.
constexpr auto kCalmPatience = 20s;

long EnvNumber(const char* name, long fallback) {
    const char* text = std::getenv(name);
    return text && *text ? std::strtol(text, nullptr, 10) : fallback;
}

// Everything that went wrong, from any thread; the test reports it at the end with the seed.
class Violations {
  public:
    void Add(std::string what) {
        CLock lock(m_lock);
        if (m_list.size() < 50)
            m_list.push_back(std::move(what));
    }
    std::vector<std::string> List() const {
        CLock lock(m_lock);
        return m_list;
    }

  private:
    mutable CMutex m_lock;
    std::vector<std::string> m_list;
};

// The storm thread keeps quiet (sensors good, no unasked bytes) while calm is above 0.
struct Weather {
    std::atomic<int> calm{0};
    std::atomic<bool> over{false};
};

class Calm {
  public:
    explicit Calm(Weather& weather) : m_weather(weather) { ++m_weather.calm; }
    ~Calm() { --m_weather.calm; }
    Calm(const Calm&) = delete;
    Calm& operator=(const Calm&) = delete;

  private:
    Weather& m_weather;
};

// One printer session, from Open to Close: what the application was given and what its
// handlers saw.
struct PrinterSession {
    explicit PrinterSession(int number, Violations& violations)
        : name("printer session " + std::to_string(number)), violations(violations) {}

    void Completed(opos::Long id) {
        CLock lock(mutex);
        if (closed)
            violations.Add(name + ": OutputCompleteEvent " + std::to_string(id) + " after Close");
        if (++completed[id] > 1)
            violations.Add(name + ": output " + std::to_string(id) + " completed twice");
        if (id <= lastCompleted)
            violations.Add(name + ": output " + std::to_string(id) + " completed after " +
                           std::to_string(lastCompleted));
        lastCompleted = std::max(lastCompleted, id);
    }
    void OtherEvent(const char* kind) {
        CLock lock(mutex);
        if (closed)
            violations.Add(name + ": " + kind + " after Close");
    }
    void Issued(opos::Long id) {
        CLock lock(mutex);
        issued.insert(id);
    }
    // ClearOutput: what was issued so far may be gone without completion.
    void Cleared() {
        CLock lock(mutex);
        clearedUpTo = issued.empty() ? 0 : *issued.rbegin();
    }
    // Issued after the last clear and not completed.
    std::vector<opos::Long> Outstanding() {
        CLock lock(mutex);
        std::vector<opos::Long> open;
        for (const opos::Long id : issued) {
            if (id > clearedUpTo && !completed.contains(id))
                open.push_back(id);
        }
        return open;
    }
    void Close() {
        CLock lock(mutex);
        closed = true;
        for (const auto& [id, count] : completed) {
            if (!issued.contains(id))
                violations.Add(name + ": output " + std::to_string(id) + " was never issued");
        }
    }

    const std::string name;
    Violations& violations;
    CMutex mutex;
    std::set<opos::Long> issued;          // OutputID after each accepted print
    std::map<opos::Long, int> completed;  // OutputCompleteEvents per identifier
    opos::Long lastCompleted = 0;
    opos::Long clearedUpTo = 0;  // identifiers up to here may have been cleared
    bool closed = false;         // Close has returned
};

// The card reader's and drawer's session: events counted, none after Close.
struct ReaderSession {
    explicit ReaderSession(int number, Violations& violations)
        : name("reader session " + std::to_string(number)), violations(violations) {}
    void Event(const char* kind) {
        CLock lock(mutex);
        if (closed)
            violations.Add(name + ": " + kind + " after Close");
        ++events;
    }
    const std::string name;
    Violations& violations;
    CMutex mutex;
    bool closed = false;
    int events = 0;
};

class StressRun : public MsrOnVirtualPrinter {
  protected:
    void SetUp() override {
        MsrOnVirtualPrinter::SetUp();
        WriteDrawerEntry();
    }
    void TearDown() override { DevicesOnVirtualPrinter::TearDown(); }

    // The printing thread: sessions until the storm is over.
    void PrintUntilOver(unsigned seed) {
        std::mt19937 random(seed);
        for (int number = 1; !m_weather.over; ++number) {
            auto session = std::make_shared<PrinterSession>(number, m_violations);
            RunPrinterSession(random, session);
            m_printerSessions.fetch_add(1);
        }
    }

    void RunPrinterSession(std::mt19937& random, const std::shared_ptr<PrinterSession>& session) {
        opos::POSPrinter printer;
        opos::Events events;
        events.OutputCompleteEvent = [this, session](opos::Long id) {
            session->Completed(id);
            m_completions.fetch_add(1);
        };
        events.StatusUpdateEvent = [session](opos::Long) { session->OtherEvent("status"); };
        events.ErrorEvent = [session](opos::Long, opos::Long, opos::Long, opos::Long&) {
            session->OtherEvent("error");  // the preset answer, retry, stands
        };
        printer.SetEvents(events);
        if (printer.Open(u"QL-80") != OPOS_SUCCESS || printer.ClaimDevice(3000) != OPOS_SUCCESS) {
            m_violations.Add(session->name + ": could not open and claim the printer");
            printer.Close();
            session->Close();
            return;
        }
        printer.DeviceEnabled(true);
        printer.SetPropertyNumber(PIDXPtr_AsyncMode, 1);
        bool frozen = false;
        std::uniform_int_distribution<int> dice(0, 99);
        int jobs = 0;
        for (;;) {
            const int roll = dice(random);
            if (m_weather.over || roll < 2)
                break;  // Close at a random point, jobs and events still pending
            if (roll < 6) {
                Drain(printer, *session, &frozen);
                break;
            }
            if (roll < 60) {
                const std::u16string text = u"job " + Utf8ToWide(std::to_string(++jobs)) + u"\n";
                if (printer.PrintNormal(PTR_S_RECEIPT, text) == OPOS_SUCCESS)
                    session->Issued(printer.GetPropertyNumber(PIDX_OutputID));
            } else if (roll < 66) {
                if (printer.ClearOutput() != OPOS_SUCCESS)
                    m_violations.Add(session->name + ": ClearOutput failed");
                session->Cleared();
            } else if (roll < 74) {
                frozen = !frozen;
                printer.COFreezeEvents(frozen);
            }
            opos::PumpMessagesFor(static_cast<DWORD>(dice(random) % 3));
        }
        printer.Close();
        session->Close();
    }

    // With the storm held off and events thawed, every identifier issued since the last clear
    // must complete.
    void Drain(opos::POSPrinter& printer, PrinterSession& session, bool* frozen) {
        Calm calm(m_weather);
        *frozen = false;
        printer.COFreezeEvents(false);
        const auto deadline = Clock::now() + kCalmPatience;
        while (!session.Outstanding().empty() && Clock::now() < deadline)
            opos::PumpMessagesFor(5);
        m_drains.fetch_add(1);
        const auto lost = session.Outstanding();
        if (!lost.empty()) {
            m_violations.Add(session.name + ": " + std::to_string(lost.size()) +
                             " outputs never completed, the first " + std::to_string(lost[0]));
        }
    }

    // The drawer and card reader thread: sessions until the storm is over.
    void KickAndReadUntilOver(unsigned seed) {
        std::mt19937 random(seed);
        for (int number = 1; !m_weather.over; ++number) {
            auto session = std::make_shared<ReaderSession>(number, m_violations);
            RunReaderSession(random, session);
        }
    }

    void RunReaderSession(std::mt19937& random, const std::shared_ptr<ReaderSession>& session) {
        opos::CashDrawer drawer;
        opos::MSR msr;
        opos::Events events;
        events.DataEvent = [this, session](opos::Long) {
            session->Event("DataEvent");
            m_cardsRead.fetch_add(1);
        };
        events.ErrorEvent = [session](opos::Long, opos::Long, opos::Long, opos::Long&) {
            session->Event("ErrorEvent");
        };
        msr.SetEvents(events);
        std::uniform_int_distribution<int> dice(0, 99);
        // Either may come first: the port is made from whichever opens first.
        const bool drawerFirst = dice(random) < 50;
        const auto openDrawer = [&] {
            return drawer.Open(u"QLStdCD") == OPOS_SUCCESS &&
                   drawer.ClaimDevice(3000) == OPOS_SUCCESS;
        };
        const auto openMsr = [&] {
            return msr.Open(u"QL-80_MSR") == OPOS_SUCCESS && msr.ClaimDevice(3000) == OPOS_SUCCESS;
        };
        const bool opened = drawerFirst ? openDrawer() && openMsr() : openMsr() && openDrawer();
        if (!opened) {
            m_violations.Add(session->name + ": could not open and claim the drawer and reader");
        } else {
            drawer.DeviceEnabled(true);
            bool frozen = false;
            for (;;) {
                const int roll = dice(random);
                if (m_weather.over || roll < 3)
                    break;
                if (roll < 30) {
                    if (drawer.OpenDrawer() == OPOS_SUCCESS)
                        m_kicks.fetch_add(1);
                } else if (roll < 70) {
                    if (msr.GetPropertyNumber(PIDX_DeviceEnabled) == 0) {
                        msr.SetPropertyNumber(PIDX_DataEventEnabled, 1);
                        msr.DeviceEnabled(true);
                    }
                } else if (roll < 78) {
                    frozen = !frozen;
                    msr.COFreezeEvents(frozen);
                }
                opos::PumpMessagesFor(static_cast<DWORD>(dice(random) % 3));
            }
        }
        const auto closeMsr = [&] {
            msr.Close();
            CLock lock(session->mutex);
            session->closed = true;
        };
        if (dice(random) < 50) {
            closeMsr();
            drawer.Close();
        } else {
            drawer.Close();
            closeMsr();
        }
    }

    // The storm: what the printer does on its own, until the time is up.
    void Storm(unsigned seed, Clock::time_point end) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> dice(0, 99);
        while (Clock::now() < end) {
            if (m_weather.calm > 0) {
                m_sim.SetSensors({});
            } else {
                const int roll = dice(random);
                if (roll < 25) {
                    if (m_sim.Swipe(kTrack1, kTrack2, kTrack3))
                        m_swipes.fetch_add(1);
                } else if (roll < 50) {
                    sim::SensorState sensors;
                    sensors.coverOpen = dice(random) < 30;
                    sensors.paperEmpty = dice(random) < 10;
                    sensors.nearEnd = dice(random) < 50;
                    m_sim.SetSensors(sensors);
                } else if (roll < 60) {
                    // Status bytes nobody asked for, flipping the cover bit: a status event
                    // each, and an output error when a job waits.
                    std::string storm;
                    for (int i = 0; i < 256; ++i)
                        storm += i % 2 ? '\x32' : '\x30';
                    m_sim.Send(storm);
                } else if (roll < 70) {
                    m_sim.Flood(4096);
                } else {
                    m_sim.SetSensors({});
                }
            }
            // Paces the storm; the other threads do the waiting that matters.
            CLock lock(m_paceLock);
            m_pace.wait_for(lock.Std(), std::chrono::milliseconds(1 + dice(random) % 4));
        }
        m_sim.SetSensors({});
    }

    Violations m_violations;
    Weather m_weather;
    std::atomic<int> m_kicks{0};      // OpenDrawer calls that succeeded
    std::atomic<int> m_swipes{0};     // cards the virtual printer sent
    std::atomic<int> m_cardsRead{0};  // DataEvents
    std::atomic<int> m_printerSessions{0};
    std::atomic<int> m_drains{0};       // sessions that waited for all their output
    std::atomic<int> m_completions{0};  // OutputCompleteEvents
    CMutex m_paceLock;
    std::condition_variable m_pace;  // never notified: a wait with a limit
};

TEST_P(StressRun, TwoApplicationThreadsInAStormLoseAndRepeatNothing) {
    const long seconds = EnvNumber("QLPOS_STRESS_SECONDS", 3);
    const unsigned seed =
        static_cast<unsigned>(EnvNumber("QLPOS_STRESS_SEED", std::random_device{}()));
    const std::string rerun = "QLPOS_STRESS_SEED=" + std::to_string(seed) +
                              " QLPOS_STRESS_SECONDS=" + std::to_string(seconds);
    SCOPED_TRACE(rerun);

    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::thread printing([&] { PrintUntilOver(seed); });
    std::thread reading([&] { KickAndReadUntilOver(seed + 1); });
    Storm(seed + 2, end);
    m_weather.over = true;
    printing.join();
    reading.join();

    for (const std::string& violation : m_violations.List())
        ADD_FAILURE() << violation;
    // Every accepted kick reached the printer (its bytes may still be on the way).
    const auto kicks = static_cast<size_t>(m_kicks.load());
    m_sim.WaitForCommands("drawer-kick", kicks, kCalmPatience);
    EXPECT_EQ(m_sim.Kicks().size(), kicks);
    EXPECT_LE(m_cardsRead.load(), m_swipes.load());
    EXPECT_GT(m_printerSessions.load(), 0);
    std::printf(
        "stress run (%s): %d printer sessions (%d drained), %d outputs completed, "
        "%d kicks, %d swipes, %d cards read\n",
        rerun.c_str(), m_printerSessions.load(), m_drains.load(), m_completions.load(),
        m_kicks.load(), m_swipes.load(), m_cardsRead.load());
}

INSTANTIATE_TEST_SUITE_P(Transports, StressRun, ::testing::Values(TcpTransport()),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace qlpos::test
