// The setup program's dialog templates (its resource file): one constant per dialog, laid
// out in dialog units with the dialog font, 8 pt "MS Shell Dlg".
#pragma once

#include "platform/ui/ui.h"

namespace setup {

extern const DialogTemplate kAboutTemplate;          // 100
extern const DialogTemplate kMainTemplate;           // 102
extern const DialogTemplate kPrinterSelectTemplate;  // 103
extern const DialogTemplate kSetupSerialTemplate;    // 104
extern const DialogTemplate kSetupConnTemplate;      // 105
extern const DialogTemplate kCDSelectTemplate;       // 107
extern const DialogTemplate kCDSetupTemplate;        // 108
extern const DialogTemplate kMsrSelectTemplate;      // 109
extern const DialogTemplate kMsrSetupTemplate;       // 110
extern const DialogTemplate kPrinterOptionTemplate;  // 112

// Every template above, for tests that look at each.
const std::vector<const DialogTemplate*>& AllTemplates();

// Enters the program's icon (IDR_MAINFRAME) in the icon table.
void RegisterProgramIcon();

}  // namespace setup
