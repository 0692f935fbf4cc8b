// The one shared port of a process as the printer, drawer and MSR objects open, claim,
// release and close it: which entry it is made from, who reuses it, and that no CloseService
// deletes it while another open object still uses it.
#include "platform/opos/opos.h"
#include "tests/service/ports/service_objects.h"

namespace qlpos::test {
namespace {

class SharedPort : public ServiceObjectsOnScriptedPorts {
  protected:
    // Entries P, D and M, the drawer and the MSR naming the printer.
    static void WriteThreeEntries() {
        WritePrinter(u"P");
        WriteDrawer(u"D", u"P");
        WriteMsr(u"M", u"P");
    }
    // Opens (claims) the objects in the order given, up to the first that fails; a fatal
    // failure then.
    template <class... Objects>
    static void OpenAll(Objects&... objects) {
        // The fold stops at the first failure, so later objects stay unopened. ASSERT_TRUE returns
        // from this helper only, which is why callers wrap it in ASSERT_NO_FATAL_FAILURE to end
        // the test as well.
        ASSERT_TRUE((Succeeded("Open", objects.Open()) && ...));
    }
    template <class... Objects>
    static void ClaimAll(Objects&... objects) {
        ASSERT_TRUE((Succeeded("ClaimDevice", objects->ClaimDevice(0)) && ...));
    }

  private:
    // Reports the actual result code and the call's name; the ASSERT_TRUE around the fold could
    // only say that something was false.
    static bool Succeeded(const char* call, LONG result) {
        EXPECT_EQ(result, OPOS_SUCCESS) << call;
        return result == OPOS_SUCCESS;
    }
};

TEST_F(SharedPort, FirstOpenServiceMakesThePortFromItsPrinterEntryWithoutOpeningIt) {
    struct Row {
        const char* what;
        std::function<LONG()> open;
    };
    WritePrinter(u"P", 2, u"10.1.2.3");
    WriteDrawer(u"D", u"P");
    WriteMsr(u"M", u"P");
    Printer printer;
    Drawer drawer;
    Msr msr;
    const Row rows[] = {
        {"printer", [&] { return printer.Open(); }},
        {"drawer", [&] { return drawer.Open(); }},
        {"msr", [&] { return msr.Open(); }},
    };
    for (const Row& row : rows) {
        // Leaves just this round's request in the list, so that a size of 1 and index 0 below
        // refer to the object opened in this round.
        m_made.clear();
        ASSERT_EQ(row.open(), OPOS_SUCCESS) << row.what;
        ASSERT_EQ(m_made.size(), 1u) << row.what;
        EXPECT_EQ(m_made[0].kind, CONNECTION_LAN) << row.what;
        EXPECT_EQ(m_made[0].ipAddress, u"10.1.2.3") << row.what;
        ASSERT_NE(Shared(), nullptr);
        // OpenService only creates the port. Both the open count and the attempts stay at 0
        // because connecting is left to ClaimDevice.
        EXPECT_EQ(Shared()->OpenCount(), 0u) << row.what;
        EXPECT_EQ(Shared()->OpenAttempts(), 0) << row.what;
        // Alone in the process, its close takes the port along.
        EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
        // All three objects are closed in every round although one was opened, so CloseService
        // must also succeed on an object that was never opened or is closed already.
        EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
        EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
        EXPECT_EQ(g_pSharedPort.load(), nullptr) << row.what;
    }
}

TEST_F(SharedPort, UnknownInterfaceHasNoServiceAndMakesNoPort) {
    for (DWORD kind : {3u, 7u}) {
        WritePrinter(u"P", kind);
        WriteDrawer(u"D", u"P");
        Printer printer;
        Drawer drawer;
        EXPECT_EQ(printer.Open(), OPOS_E_NOSERVICE);
        // The result code stays readable on the object after its OpenService has failed.
        EXPECT_EQ(printer->GetPropertyNumber(PIDX_ResultCode), OPOS_E_NOSERVICE);
        // The drawer takes its connection from the printer entry it names, so it fails with the
        // same code as the printer itself.
        EXPECT_EQ(drawer.Open(), OPOS_E_NOSERVICE);
        EXPECT_TRUE(m_made.empty());
        EXPECT_EQ(g_pSharedPort.load(), nullptr);
    }
}

TEST_F(SharedPort, MissingEntriesDoNotExist) {
    WriteDrawer(u"D", u"Gone");
    WriteMsr(u"M", u"");
    Printer printer;
    Drawer drawer;
    Msr msr;
    EXPECT_EQ(printer.Open(u"Gone"), OPOS_E_NOEXIST);
    // Here the drawer's own entry is missing, while in the next check the entry exists but its
    // printer does not; both give the same code.
    EXPECT_EQ(drawer.Open(u"Nope"), OPOS_E_NOEXIST);
    EXPECT_EQ(drawer.Open(), OPOS_E_NOEXIST) << "its ConnPrinter names no printer";
    EXPECT_EQ(msr.Open(), OPOS_E_NOEXIST) << "its ConnPrinter is empty";
    EXPECT_EQ(msr->GetPropertyNumber(PIDX_ResultCode), OPOS_E_NOEXIST);
    // A failed OpenService leaves the object closed rather than half open.
    EXPECT_EQ(msr->GetPropertyNumber(PIDX_State), OPOS_S_CLOSED);
    EXPECT_TRUE(m_made.empty());
}

TEST_F(SharedPort, DrawerWithoutItsPrinterOpensOntoAPortAPrinterMade) {
    WritePrinter(u"P");
    WriteDrawer(u"D", u"Gone");
    Drawer first;
    // With no shared port yet, the drawer needs its printer's entry to make one, and that entry is
    // missing.
    EXPECT_EQ(first.Open(), OPOS_E_NOEXIST) << "first object of the process";

    Printer printer;
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS);
    Drawer drawer;
    // The same drawer entry works now because a port exists already. The count of 1 below shows
    // that the drawer joined it and asked for no port of its own.
    EXPECT_EQ(drawer.Open(), OPOS_SUCCESS);
    EXPECT_EQ(drawer->GetPropertyNumber(PIDX_State), OPOS_S_IDLE);
    EXPECT_EQ(m_made.size(), 1u);
    drawer->CloseService();
    printer->CloseService();
}

TEST_F(SharedPort, PrinterOpenedAfterItsDrawerUsesTheDrawersPort) {
    WritePrinter(u"P", 2, u"10.0.0.1");
    WriteDrawer(u"D", u"P");
    Drawer drawer;
    ASSERT_EQ(drawer.Open(), OPOS_SUCCESS);
    CPort* made = g_pSharedPort.load();

    WritePrinter(u"P", 0);  // the entry changes to serial while the drawer is open
    Printer printer;
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS);
    // An equal pointer alone would not rule out a port deleted and remade at the same address; the
    // single entry in m_made does.
    EXPECT_EQ(g_pSharedPort.load(), made);
    ASSERT_EQ(m_made.size(), 1u);
    EXPECT_EQ(m_made[0].kind, CONNECTION_LAN);
    ASSERT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    EXPECT_NE(made->PrinterWindow(), nullptr);
    printer->CloseService();
    drawer->CloseService();
}

TEST_F(SharedPort, ClaimsCountOpensAndOnlyAttachesStartAReader) {
    WriteThreeEntries();
    Printer printer;
    Drawer drawer;
    Msr msr;
    ASSERT_NO_FATAL_FAILURE(OpenAll(drawer, printer, msr));

    // The drawer claims first so that the port is open without a reader; the attaches that follow
    // must then start one on a connection that is already up.
    ASSERT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->OpenCount(), 1u);
    EXPECT_EQ(Shared()->ReaderStarts(), 0) << "the drawer only sends";
    ASSERT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    ASSERT_EQ(msr->ClaimDevice(0), OPOS_SUCCESS);
    // One open for each claim, drawer, printer and MSR, makes 3, yet both attached objects share a
    // single reader.
    EXPECT_EQ(Shared()->OpenCount(), 3u);
    EXPECT_EQ(Shared()->ReaderStarts(1), 1);
    // Repeating a claim succeeds but must not add an open, or the single release later would leave
    // the count above 0.
    EXPECT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS) << "claimed already";
    EXPECT_EQ(Shared()->OpenCount(), 3u);

    // Releases run the count back from 3 to 1, and each clears its own window from the port so
    // that nothing more is handed to that object.
    EXPECT_EQ(msr->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->MsrWindow(), nullptr);
    EXPECT_EQ(printer->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->PrinterWindow(), nullptr);
    EXPECT_EQ(Shared()->OpenCount(), 1u);
    EXPECT_EQ(Shared()->ReaderEnds(), 0) << "the drawer's open keeps the connection";
    // The last open goes here, taking the count from 1 to 0, and only now does the reader end.
    EXPECT_EQ(drawer->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->OpenCount(), 0u);
    EXPECT_EQ(Shared()->ReaderEnds(), 1);
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
}

TEST_F(SharedPort, ReleaseWithoutAClaimLeavesOtherObjectsOpensAlone) {
    WriteThreeEntries();
    Printer printer;
    Drawer drawer;
    Msr msr;
    ASSERT_NO_FATAL_FAILURE(OpenAll(drawer, printer, msr));
    // The MSR is opened but deliberately left unclaimed, for the release without a claim below.
    ASSERT_NO_FATAL_FAILURE(ClaimAll(drawer, printer));

    EXPECT_EQ(printer->ReleaseDevice(), OPOS_SUCCESS);
    // The first release takes the count from 2 to 1. This one holds no claim any more, and a
    // second decrement would close the port under the drawer.
    EXPECT_EQ(printer->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->OpenCount(), 1u) << "the drawer holds the port open";
    EXPECT_EQ(msr->ReleaseDevice(), OPOS_E_NOTCLAIMED) << "ClearInput's answer";
    EXPECT_EQ(Shared()->OpenCount(), 1u);
    EXPECT_EQ(drawer->ReleaseDevice(), OPOS_SUCCESS);
    // The count is already 0 here, so a release that decremented regardless would take it below
    // zero.
    EXPECT_EQ(drawer->ReleaseDevice(), OPOS_SUCCESS);
    EXPECT_EQ(Shared()->OpenCount(), 0u);
    printer->CloseService();
    drawer->CloseService();
    msr->CloseService();
}

TEST_F(SharedPort, CloseServiceNeverDeletesThePortAnotherOpenObjectUses) {
    WriteThreeEntries();
    Printer printer;
    Drawer drawer;
    Msr msr;
    ASSERT_NO_FATAL_FAILURE(OpenAll(printer, drawer, msr));
    CPort* port = g_pSharedPort.load();

    // Nobody has it open, yet two objects still use it.
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(g_pSharedPort.load(), port);
    // Claiming after the printer has gone shows that the port still works, not merely that the
    // pointer is unchanged.
    ASSERT_EQ(drawer->ClaimDevice(0), OPOS_SUCCESS);
    EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(g_pSharedPort.load(), port);
    EXPECT_EQ(port->OpenCount(), 1u);

    // The last object's close releases its claim and takes the port along.
    EXPECT_EQ(drawer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(g_pSharedPort.load(), nullptr);

    // A new OpenService makes a new port, from the entry as it is now.
    WritePrinter(u"P", 2, u"10.9.9.9");
    // The same printer object is opened again after its CloseService. m_made was not cleared, so
    // the new port is its second entry.
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS);
    ASSERT_EQ(m_made.size(), 2u);
    EXPECT_EQ(m_made[1].ipAddress, u"10.9.9.9");
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
}

TEST_F(SharedPort, ObjectsReleasedWithoutCloseServiceGiveBackTheirClaimAndUse) {
    WritePrinter(u"P");
    WriteMsr(u"M", u"P");
    {
        // The inner block destroys both objects while they are still claimed. Their release alone
        // must give back the claims and the uses, or the shared port would outlive them.
        Printer printer;
        Msr msr;
        ASSERT_NO_FATAL_FAILURE(OpenAll(printer, msr));
        ASSERT_NO_FATAL_FAILURE(ClaimAll(printer, msr));
    }
    EXPECT_EQ(g_pSharedPort.load(), nullptr);
}

TEST_F(SharedPort, HiddenWindowsHoldTheirObjectsAndGoWithCloseService) {
    WritePrinter(u"P");
    WriteMsr(u"M", u"P");
    Printer printer;
    Msr msr;
    ASSERT_NO_FATAL_FAILURE(OpenAll(printer, msr));
    ASSERT_NO_FATAL_FAILURE(ClaimAll(printer, msr));

    // The handles are saved now because the port that supplies them is gone after the closes at
    // the end.
    const HWND printerWindow = Shared()->PrinterWindow();
    const HWND msrWindow = Shared()->MsrWindow();
    ASSERT_TRUE(IsWindow(printerWindow));
    ASSERT_TRUE(IsWindow(msrWindow));
    EXPECT_NE(printerWindow, msrWindow);
    // The port hands status to the printer through the pointer in its window.
    EXPECT_EQ(
        reinterpret_cast<IPortPrinterClient*>(GetWindowLongPtrW(printerWindow, GWLP_USERDATA)),
        static_cast<IPortPrinterClient*>(printer.Get()));
    // The MSR's window holds a CMsrSO pointer, whereas the printer's holds its interface pointer.
    // A base subobject can lie at another address than the whole object, so each must be read back
    // as the type that was stored.
    EXPECT_EQ(reinterpret_cast<CMsrSO*>(GetWindowLongPtrW(msrWindow, GWLP_USERDATA)), msr.Get());
    // Posted messages go to the queue of the thread that owns the window, so the loop below can
    // only dispatch them if that is this thread.
    EXPECT_EQ(GetWindowThreadProcessId(printerWindow, nullptr), GetCurrentThreadId());

    // Messages the reader and the delivery thread post are handled on this thread.
    EXPECT_TRUE(PostMessageW(printerWindow, WM_PORT_DATA, 0, 0));
    EXPECT_TRUE(PostMessageW(msrWindow, WM_USER + 2, 12, 0));
    MSG msg;
    // PeekMessageW returns as soon as the queue is empty, where GetMessageW would block. The null
    // window filter takes the messages of both windows.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);

    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
    EXPECT_EQ(msr->CloseService(), OPOS_SUCCESS);
    EXPECT_FALSE(IsWindow(printerWindow));
    EXPECT_FALSE(IsWindow(msrWindow));
}

TEST_F(SharedPort, AFailedOpenServiceKeepsTheWindowUntilCloseService) {
    WritePrinter(u"P", 3);
    Printer printer;
    ASSERT_EQ(printer.Open(), OPOS_E_NOSERVICE);
    // The entry is corrected and the same object tried again, with no CloseService in between.
    WritePrinter(u"P", 2);
    ASSERT_EQ(printer.Open(), OPOS_SUCCESS) << "a second OpenService reuses the window";
    ASSERT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    const HWND window = Shared()->PrinterWindow();
    EXPECT_TRUE(IsWindow(window));
    EXPECT_EQ(printer->CloseService(), OPOS_SUCCESS);
    EXPECT_FALSE(IsWindow(window));
}

TEST_F(SharedPort, PortThatCannotBeMadeLeavesObjectsOpenAndTheirClaimsTimeOut) {
    // Replaces the fixture's factory with one that still records the request but yields no port.
    SetPortFactory([this](const DeviceConnection& connection) -> CPort* {
        m_made.push_back(connection);
        return nullptr;
    });
    WritePrinter(u"P");
    WriteDrawer(u"D", u"P");
    Printer printer;
    Drawer drawer;
    EXPECT_EQ(printer.Open(), OPOS_SUCCESS);
    EXPECT_EQ(printer->ClaimDevice(1000), OPOS_E_TIMEOUT);
    // The claim waited once, for its whole timeout of 1000 ms, before giving up. The wait is
    // recorded instead of slept, so the test does not take that second.
    EXPECT_EQ(ClaimWaits(), std::vector<DWORD>{1000});
    // The next OpenService that finds no port tries again.
    SetPortFactory([this](const DeviceConnection& connection) -> CPort* {
        m_made.push_back(connection);
        return new ScriptedPort(m_kind, m_opens);
    });
    EXPECT_EQ(drawer.Open(), OPOS_SUCCESS);
    // One request was refused and one served; the drawer's open made the second.
    EXPECT_EQ(m_made.size(), 2u);
    // The printer was opened while there was no port and is not opened again, so its claim must
    // use the shared port as it is now, not one remembered from its OpenService.
    EXPECT_EQ(printer->ClaimDevice(0), OPOS_SUCCESS);
    printer->CloseService();
    drawer->CloseService();
}

}  // namespace
}  // namespace qlpos::test
