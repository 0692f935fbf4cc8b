// The printer models this program knows: their USB product ids and whether the cash drawer
// and MSR setups offer a printer of the model. Names compare ignoring case. The models that
// can be set up at all are those with a model file in the installation folder (ModelNames).
#pragma once

#include <vector>

#include "platform/base/wintypes.h"

namespace setup {

struct ModelRow {
    const char16_t* model;
    const char16_t* usbProductId;  // "" when the model has none
    bool drawerPort;
    bool msr;
};

extern const std::vector<ModelRow> kModelTable;

// The model's product id, "" for an unknown model or one without.
WString UsbProductIdForModel(WStringView model);
// Whether a printer entry whose DeviceName is deviceName is offered for a drawer / an MSR. A
// name with "(" is compared by its text before the "(" (without the blank before it).
bool ModelHasDrawerPort(WStringView deviceName);
bool ModelHasMsr(WStringView deviceName);

// The titles of the "*.ini" files in folder, sorted ignoring case; none for "".
std::vector<WString> ModelNames(WStringView folder);

}  // namespace setup
