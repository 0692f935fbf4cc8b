// qlpos-setup: the setup window, or with a command its command line (setup/cli.h).
#include <iostream>
#include <string>

#include "platform/comm/comm.h"
#include "platform/registry/registry.h"
#include "platform/ui/backend.h"
#include "setup/cli.h"
#include "setup/main_window.h"
#include "setup/templates.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    setup::TakeTraceOption(&args);
    // Without a store nothing can be set up: say why and how to make one (the commands say it
    // themselves, and fail).
    if (args.empty()) {
        if (const std::string problem = RegStoreProblem(); !problem.empty())
            std::cerr << "qlpos-setup: " << problem << "\n";
    }
    SetAppTitle(u"QuorelPOSSetup");
    setup::RegisterProgramIcon();
    // The serial device map offers the ports present now; a store that cannot be written
    // leaves it as it is.
    FillSerialCommMap();
    if (!args.empty())
        return setup::RunCommandLine(args, std::cout, std::cerr);
    setup::CQuorelPOSSetupDlg window;
    if (window.DoModal() == -1) {
        std::string problem = DisplayDialogBackendProblem();
        if (problem.empty())
            problem = "the window could not be shown";
        std::cerr << "qlpos-setup: " << problem
                  << "; the commands work without the window (see qlpos-setup --help)\n";
        return 1;
    }
    return 0;
}
