// A port for the drawer's tests: opens when told to, records every write, never reads, and
// starts no reader (the drawer only sends). Installed as the port factory with the drawer's
// entries in a temporary registry store.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/registry/registry.h"
#include "service/foundation/claim_retry.h"
#include "service/ports/shared_port.h"
#include "tests/support/fixtures.h"

namespace qlpos::test {

using Bytes = std::vector<BYTE>;

class CRecordingPort : public CPort {
  public:
    explicit CRecordingPort(bool opens) : m_opens(opens) {}

    BOOL Attach(HWND window, DWORD client) override;
    BOOL Open() override;
    void Close() override;
    DWORD Write(const BYTE* data, DWORD length) override;
    DWORD Read(BYTE*, DWORD) override { return 0; }

    Bytes Written() const;
    int OpenAttempts() const;
    // From now on each write takes at most bytes (the rest is lost, as on a link that failed).
    void TakeAtMost(DWORD bytes) { m_takeAtMost = bytes; }

  private:
    mutable CMutex m_lock;
    const bool m_opens;
    Bytes m_written GUARDED_BY(m_lock);
    int m_openAttempts GUARDED_BY(m_lock) = 0;
    std::atomic<DWORD> m_takeAtMost{0xFFFFFFFFu};
};

// A temporary store with printer entry "P" and drawer entry "D" naming it; ports come from
// CRecordingPort; claims do not wait between attempts.
class DrawerFixture : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // The drawer entry "D": ConnPrinter "P" and the given values (a null pointer: missing).
    static void WriteDrawer(const DWORD* pinNo, const DWORD* onTime, const DWORD* offTime,
                            const OLECHAR* name = u"D");
    static CRecordingPort* Shared() { return static_cast<CRecordingPort*>(g_pSharedPort.load()); }

    TempRegistry m_registry;
    bool m_opens = true;
    int m_waits = 0;
};

}  // namespace qlpos::test
