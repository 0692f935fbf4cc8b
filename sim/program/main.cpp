// qlpos-printer-sim: the virtual printer as a program, driven through standard input (the
// language of sim/console.h). Its first output line is the endpoint the host connects to.
#include <signal.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>

#include "sim/com_name.h"
#include "sim/console.h"
#include "sim/virtual_printer.h"

namespace {

using qlpos::sim::ConsoleCommand;
using qlpos::sim::CVirtualPrinter;

// Runs one virtual printer from the command line. The arguments are parsed into one Arguments
// value, from which the printer is built and then started on exactly one transport. Once the COM
// name, if any, is entered and the endpoint printed, a loop on one thread reads standard input and
// turns each line into one call on the printer. Results and endpoints go to standard output,
// complaints to standard error, so a program reading the output sees only the former. The loop's
// exits, a quit command or the end of input, both go through Quit, which stops the printer before
// listing its receipts.
constexpr char kUsage[] =
    "usage: qlpos-printer-sim (--tcp HOST:PORT | --pty [--com COMn] | --usb-root DIR\n"
    "                          [--usb-pid XXXX] [--usb-serial TEXT])\n"
    "                         [--record FILE] [--log FILE] [--two-track-msr]\n"
    "                         [--render DIR [--model MODEL.ini | --width DOTS] [--dbcs CP]]\n"
    "Prints its endpoint (tcp 127.0.0.1:PORT, pty /dev/pts/N or usb DIR) as the first line,\n"
    "then reads commands on standard input: status [cover-open] [paper-empty] [near-end],\n"
    "mute, unmute, delay MS, ignore N, swipe \"T1\" \"T2\" \"T3\", send \"BYTES\", garbage N,\n"
    "flood N, drop, unplug, plug, quit.\n"
    "On USB it is vendor 3e8b, product 7b51 (a QLP-D70, as qlpos-setup knows it) and serial\n"
    "QLSIM0001 unless --usb-pid and --usb-serial say otherwise.\n"
    "--render draws the receipts into DIR, one PNG per cut (receipt-0001.png ...) and one for\n"
    "what is left at quit, and lists them (\"rendered PATH\") when it quits; the paper is\n"
    "--width dots wide (default 576) or as the model file says, and table 255 is the\n"
    "double-byte code page --dbcs (932, 936, 949, 950 or 54936; default 932).\n";

// What the command line said. The optional transports tell "not given" from "given but empty",
// which the count of transports relies on. The usb and options members keep their own defaults for
// whatever is not named.
struct Arguments {
    std::optional<std::string> tcp;
    bool pty = false;
    std::string comName;
    std::optional<std::string> usbRoot;
    qlpos::sim::UsbIdentity usb;
    qlpos::sim::PrinterOptions options;
};

// Returns the exit status for main to pass on: 2 for bad arguments or a printer that does not
// start. A COM name that cannot be entered ends with 1 instead, as ComEntry has already printed
// the reason.
int Fail(const std::string& message) {
    std::cerr << "qlpos-printer-sim: " << message << '\n';
    return 2;
}

// --model, --width and --dbcs: how the receipts are drawn.
bool RenderOption(const std::string& option, const std::string& text,
                  qlpos::sim::render::RenderOptions* render, std::string* error) {
    // A model file and the single options write into the same RenderOptions as they are met, so
    // each works on what the options before it left there.
    if (option == "--model") {
        if (qlpos::sim::render::ReadModelOptions(text, render))
            return true;
        *error = "cannot read the model file " + text;
        return false;
    }
    unsigned value = 0;
    const char* last = text.data() + text.size();
    // The whole text has to be digits: "576" parses up to last, while "576px" stops at the 'p' and
    // "-5" at the sign. Empty text needs its own test, because there the parse would end at last
    // without having read anything.
    const bool number = !text.empty() && std::from_chars(text.data(), last, value).ptr == last;
    if (option == "--width") {
        // A number too large for unsigned leaves value at 0, so the lower bound turns it away too.
        if (number && value >= 8 && value <= 4096) {
            render->paperWidth = static_cast<int>(value);
            return true;
        }
        *error = "--width wants dots from 8 to 4096, not " + text;
        return false;
    }
    // Only --dbcs is left here, since ParseArguments passes no option but the three handled in
    // this function.
    if (number && qlpos::sim::render::IsDoubleByteCodePage(value)) {
        render->doubleByteCodePage = value;
        return true;
    }
    *error = "--dbcs wants 932, 936, 949, 950 or 54936, not " + text;
    return false;
}

// Returns nothing with *error set at the first argument it cannot take. The rules between options
// are checked after the loop, so options may come in any order.
std::optional<Arguments> ParseArguments(int argc, char** argv, std::string* error) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        // Takes the next argument as the option's value and moves i past it, so the loop does not
        // read it as an option: for "--com COM5", i ends on COM5 and the loop goes on after it.
        // The value is taken as it stands, even if it starts with dashes.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= argc) {
                *error = option + " needs a value";
                return std::nullopt;
            }
            return std::string(argv[++i]);
        };
        std::optional<std::string> text;
        if (option == "--pty") {
            arguments.pty = true;
        } else if (option == "--two-track-msr") {
            arguments.options.msrReader = qlpos::sim::MsrReader::TwoTrack;
        } else if (option == "--tcp" || option == "--com" || option == "--usb-root" ||
                   option == "--usb-pid" || option == "--usb-serial" || option == "--record" ||
                   option == "--log" || option == "--render" || option == "--model" ||
                   option == "--width" || option == "--dbcs") {
            if (!(text = value()))
                return std::nullopt;
            // A plain option given twice keeps its last value.
            if (option == "--tcp")
                arguments.tcp = *text;
            else if (option == "--com")
                arguments.comName = *text;
            else if (option == "--usb-root")
                arguments.usbRoot = *text;
            else if (option == "--usb-pid")
                arguments.usb.productId = *text;
            else if (option == "--usb-serial")
                arguments.usb.serial = *text;
            else if (option == "--record")
                arguments.options.recordFile = *text;
            else if (option == "--log")
                arguments.options.logFile = *text;
            else if (option == "--render")
                arguments.options.renderDir = *text;
            else if (!RenderOption(option, *text, &arguments.options.render, error))
                return std::nullopt;
        } else {
            *error = "unknown option " + option;
            return std::nullopt;
        }
    }
    // Counts the kinds of transport, not the options: --tcp with --pty makes 2 and none makes 0,
    // and both are refused. Start depends on the count being 1.
    const int transports =
        (arguments.tcp ? 1 : 0) + (arguments.pty ? 1 : 0) + (arguments.usbRoot ? 1 : 0);
    if (transports != 1) {
        *error = "choose exactly one of --tcp, --pty and --usb-root";
        return std::nullopt;
    }
    if (!arguments.comName.empty() && !arguments.pty) {
        *error = "--com goes with --pty";
        return std::nullopt;
    }
    return arguments;
}

// Expects arguments that ParseArguments accepted. On failure *error holds either the complaint
// about HOST:PORT or the printer's own last error.
bool Start(CVirtualPrinter& printer, const Arguments& arguments, std::string* error) {
    if (arguments.tcp) {
        const std::string& text = *arguments.tcp;
        // Splits at the last colon, so a host may contain colons itself: "::1:9100" gives host
        // "::1" and port 9100.
        const auto colon = text.rfind(':');
        unsigned port = 0;
        // Without a colon, npos + 1 wraps to 0 and first is the start of the text; the npos test
        // below then refuses it.
        const char* first = text.data() + colon + 1;
        const char* last = text.data() + text.size();
        if (colon == std::string::npos || std::from_chars(first, last, port).ptr != last ||
            first == last || port > 65535) {
            *error = "--tcp wants HOST:PORT, not " + text;
            return false;
        }
        if (!printer.StartTcp(static_cast<std::uint16_t>(port), text.substr(0, colon))) {
            *error = printer.LastError();
            return false;
        }
        return true;
    }
    // With no --tcp and no --pty, usbRoot must hold a value, because exactly one transport was
    // given.
    const bool started =
        arguments.pty ? printer.StartPty() : printer.StartUsb(*arguments.usbRoot, arguments.usb);
    if (!started)
        *error = printer.LastError();
    return started;
}

// Keeps the COM name pointing at the current pseudo-terminal, which a drop replaces.
class ComEntry {
  public:
    explicit ComEntry(std::string comName) : m_comName(std::move(comName)) {}
    // An empty path only removes the present entry, so the name does not outlive the program's
    // normal end.
    ~ComEntry() { Update(""); }
    // Moves the entry from the old path to the new one. Going from /dev/pts/3 to /dev/pts/5
    // removes the value named by the first, then enters the second with the same COM name. Returns
    // false only when entering fails, after printing why.
    bool Update(const std::string& path) {
        // Without --com this does nothing, so main can call it for every transport.
        if (m_comName.empty() || path == m_path)
            return true;
        if (!m_path.empty())
            qlpos::sim::RemoveComName(m_path);
        // Recorded before the entry is made, so the next move or the destructor removes this
        // path's value whatever the result below.
        m_path = path;
        if (path.empty())
            return true;
        const LONG result = qlpos::sim::EnterComName(path, m_comName);
        if (result != ERROR_SUCCESS) {
            std::cerr << "qlpos-printer-sim: cannot enter " << m_comName
                      << " in the registry store (error " << result << ")\n";
            return false;
        }
        return true;
    }

  private:
    std::string m_comName;
    std::string m_path;
};

// Does nothing, but having a handler replaces the default action, which would end the process
// before any cleanup.
void OnSignal(int) {}

// Stops the printer (the last receipt is drawn then) and lists the receipts drawn.
int Quit(CVirtualPrinter& printer) {
    printer.Stop();
    for (const auto& path : printer.RenderedFiles())
        std::cout << "rendered " << path.string() << '\n';
    std::cout << std::flush;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string error;
    // Looked for before parsing, so --help and --version answer even beside arguments that would
    // be refused.
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (std::string(argv[i]) == "--version") {
            std::cout << "qlpos-printer-sim " << QLPOS_PACKAGE_VERSION << "\n";
            return 0;
        }
    }
    const auto arguments = ParseArguments(argc, argv, &error);
    if (!arguments)
        return Fail(error + "\n" + kUsage);

    // A terminating signal interrupts the read of standard input, so the printer cleans up
    // (its USB tree, its COM name) as it does at end of input.
    struct sigaction action {};
    // The zeroed structure leaves SA_RESTART out of the flags; with it the interrupted read would
    // resume and the loop would not end.
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    CVirtualPrinter printer(arguments->options);
    if (!Start(printer, *arguments, &error))
        return Fail(error);
    // Declared after printer, so it is destroyed first, and on each return from here on its
    // destructor takes the COM name out.
    ComEntry com(arguments->comName);
    if (!com.Update(printer.PtyPath()))
        return 1;
    std::string endpoint = printer.Endpoint();
    // Printed after the COM name is entered, so a host that waits for this line can already look
    // the name up. The flush matters when output goes to a pipe, where the line would otherwise
    // sit in the buffer.
    std::cout << endpoint << std::endl;

    std::string line;
    while (std::getline(std::cin, line)) {
        auto command = qlpos::sim::ParseConsoleLine(line, &error);
        // A line that does not parse costs only a message; the printer keeps running.
        if (!command) {
            std::cerr << "qlpos-printer-sim: " << error << '\n';
            continue;
        }
        // Stays true for commands that report no result. The cases below may set error even on
        // success, as it is printed only when done is false.
        bool done = true;
        switch (command->kind) {
            case ConsoleCommand::Empty:
                break;
            case ConsoleCommand::Status:
                printer.SetSensors(command->sensors);
                break;
            case ConsoleCommand::Mute:
                printer.SetMuted(true);
                break;
            case ConsoleCommand::Unmute:
                printer.SetMuted(false);
                break;
            case ConsoleCommand::Delay:
                printer.SetReplyDelay(CVirtualPrinter::Milliseconds(command->number));
                break;
            case ConsoleCommand::Ignore:
                printer.IgnoreStatusRequests(static_cast<unsigned>(command->number));
                break;
            case ConsoleCommand::Swipe:
                done = printer.Swipe(command->tracks[0], command->tracks[1], command->tracks[2]);
                if (!done)
                    error = "the card reader is not armed (or nobody is connected)";
                break;
            case ConsoleCommand::Send:
                done = printer.Send(command->bytes);
                error = "nobody is connected";
                break;
            case ConsoleCommand::Garbage:
                done = printer.SendGarbage(command->number);
                error = "nobody is connected";
                break;
            case ConsoleCommand::Drop:
                done = printer.Drop();
                error = "nobody is connected";
                break;
            case ConsoleCommand::Unplug:
                done = printer.Unplug();
                error = "no USB printer is plugged in";
                break;
            case ConsoleCommand::Plug:
                done = printer.Plug();
                error = "cannot plug in a USB printer";
                break;
            case ConsoleCommand::Quit:
                return Quit(printer);
        }
        if (!done)
            std::cerr << "qlpos-printer-sim: " << error << '\n';
        // A pseudo-terminal comes back from a drop under a new path: say where.
        if (printer.Endpoint() != endpoint) {
            // Remembered so that the new endpoint is announced once, not after each later command.
            endpoint = printer.Endpoint();
            com.Update(printer.PtyPath());
            std::cout << endpoint << std::endl;
        }
    }
    return Quit(printer);
}
