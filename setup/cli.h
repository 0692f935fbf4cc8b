// The command line of qlpos-setup: a second front end on the dialogs' logic for headless
// terminals and provisioning scripts. It writes exactly what the window writes (through
// setup/devices.h), and where the window would show a message it prints the same text on
// standard error and exits non-zero, with the same outcome in the registry.
//
//   qlpos-setup                      the window
//   qlpos-setup list | models | discover
//   qlpos-setup add-printer MODEL [--ldn NAME] (--serial PORT [serial options] | --usb |
//                                               --tcp ADDRESS[:PORT])
//   qlpos-setup add-drawer PRINTER-KEY [--ldn NAME] [--pin N] [--pulse-on MS] [--pulse-off MS]
//   qlpos-setup add-msr PRINTER-KEY [--ldn NAME] [--tracks 123|23] [--wait MS]
//   qlpos-setup edit KEY [the options of its kind] | remove KEY
//   qlpos-setup check-health KEY|LDN [--level internal|external|interactive]
//   qlpos-setup --version
//   --trace with any of them: the library's trace on standard error for the run
//
// Exit status: 0 done, 1 refused or failed with nothing changed (the message on standard
// error), 2 bad usage, 3 an entry saved in part (its LDN in use, its character set not
// written: the key is printed and the message says what was left out).
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace setup {

// Runs the command args (without the program's name); the window is not the command line's
// (an empty args is the caller's). Writes to out and err. A --trace among args switches the
// trace on (standard error) for the rest of the process.
int RunCommandLine(std::vector<std::string> args, std::ostream& out, std::ostream& err);

// Takes every --trace out of args and switches the trace on (standard error) when there was
// one; TRUE then.
bool TakeTraceOption(std::vector<std::string>* args);

// The program's usage text.
std::string UsageText();

}  // namespace setup
