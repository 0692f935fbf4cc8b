#include "setup/check_health.h"

#include <memory>

#include "controls/controls.h"

namespace setup {

namespace {

struct ClassMessages {
    const char16_t* openFormat;   // followed by "%d/%d"
    const char16_t* claimFormat;  // followed by "%d"
};

// By DeviceKind: the texts of the open and claim failures.
constexpr ClassMessages kMessages[] = {
    {u"POSPrinter Open Error : ", u"POSPrinter Claim Error : "},
    {u"Cash Drawer Open Error : ", u"Cash Drawer Claim Error : "},
    {u"MSR Open Error : ", u"MSR Claim Error : "},
};

// On the calling thread: the setup window's Qt loop runs there and dispatches the service
// objects' messages, and the interactive check-health dialog must come up on it.
std::unique_ptr<opos::CControlObject> ControlObjectFor(DeviceKind kind) {
    constexpr opos::Threading kThreading = opos::Threading::CallerThread;
    switch (kind) {
        case DeviceKind::Printer:
            return std::make_unique<opos::POSPrinter>(kThreading);
        case DeviceKind::CashDrawer:
            return std::make_unique<opos::CashDrawer>(kThreading);
        case DeviceKind::Msr:
            return std::make_unique<opos::MSR>(kThreading);
    }
    return nullptr;
}

WString Number(long value) {
    return Utf8ToWide(std::to_string(value));
}

}  // namespace

CheckHealthOutcome CheckHealthOfDevice(DeviceKind kind, WStringView name, LONG level) {
    CheckHealthOutcome outcome;
    const ClassMessages& messages = kMessages[static_cast<int>(kind)];
    std::unique_ptr<opos::CControlObject> device = ControlObjectFor(kind);
    const LONG opened = device->Open(name);
    if (opened != 0) {
        outcome.message =
            messages.openFormat + Number(opened) + u"/" + Number(device->ResultCodeExtended());
        return outcome;
    }
    const LONG claimed = device->ClaimDevice(500);
    if (claimed != 0) {
        device->Close();
        outcome.message = messages.claimFormat + Number(claimed);
        return outcome;
    }
    device->DeviceEnabled(true);
    outcome.opened = true;
    outcome.result = device->CheckHealth(level);
    outcome.checkHealthText = device->CheckHealthText();
    device->DeviceEnabled(false);
    device->ReleaseDevice();
    device->Close();
    return outcome;
}

}  // namespace setup
