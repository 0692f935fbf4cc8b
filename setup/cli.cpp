/*
 * Runs the setup program's commands without its window: listing, adding, editing, removing and
 * checking devices in the registry store. RunCommandLine answers help and version requests, parses
 * the remaining arguments, makes sure that there is a store, and calls the handler found in
 * kCommands. The add and edit handlers work on a settings copy: options are applied, the result is
 * checked, and the save comes last, so a refusal before it leaves the store as it was. Refusals
 * travel as a Refusal value up to Fail, which prints the message and yields the exit status.
 * Results go to out and messages to err, so a script can read the two apart.
 */
#include "setup/cli.h"

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <set>

#include "platform/opos/opos.h"
#include "platform/registry/registry.h"
#include "platform/trace/trace.h"
#include "platform/ui/control_state.h"
#include "platform/ui/number_text.h"
#include "setup/check_health.h"
#include "setup/connection_text.h"
#include "setup/devices.h"
#include "setup/model_table.h"
#include "setup/port_discovery.h"

namespace setup {

namespace {

// These are the process's exit statuses, which scripts rely on and UsageText documents; a changed
// value must be changed there too. kUsage also makes Fail put the program's name before the
// message.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;
constexpr int kSavedInPart = 3;

// The choices of the wizard's pick-only lists, as the command line accepts them.
const std::vector<const char16_t*> kBaudRates = {u"9600",  u"19200",  u"38400",
                                                 u"57600", u"115200", u"230400"};
const std::vector<const char16_t*> kDataBits = {u"7", u"8"};
const std::vector<const char16_t*> kParities = {u"None", u"Odd", u"Even"};
const std::vector<const char16_t*> kStopBits = {u"1", u"2"};
const std::vector<const char16_t*> kFlowControls = {u"XON/XOFF"};

// An option must be in this set or in kFlagOptions for Parse to know it, and also in the set of a
// command for OnlyOptions to let it through there. Adding it in one place alone gets it refused.
const std::set<std::string> kValueOptions = {
    "--ldn", "--serial", "--baud",     "--data-bits", "--parity", "--stop-bits", "--flow",
    "--tcp", "--pin",    "--pulse-on", "--pulse-off", "--tracks", "--wait",      "--level"};
const std::set<std::string> kFlagOptions = {"--usb", "--bluetooth", "--help"};

const std::set<std::string> kPrinterOptions = {
    "--ldn",       "--serial", "--baud", "--data-bits", "--parity",
    "--stop-bits", "--flow",   "--usb",  "--bluetooth", "--tcp"};
const std::set<std::string> kDrawerOptions = {"--ldn", "--pin", "--pulse-on", "--pulse-off"};
const std::set<std::string> kMsrOptions = {"--ldn", "--tracks", "--wait"};

// The command line after the command's name. An option given twice keeps its last value, because
// Parse assigns into the map.
struct Arguments {
    std::vector<std::string> positional;
    std::map<std::string, std::string> options;  // flags have ""
    bool Has(const std::string& name) const { return options.count(name) != 0; }
    // No value means that the option was not given, which the Apply functions take as "leave the
    // setting alone". An option given with an empty value returns an empty text instead, so --ldn
    // "" clears the LDN in the settings.
    std::optional<WString> Get(const std::string& name) const {
        const auto it = options.find(name);
        if (it == options.end())
            return std::nullopt;
        return Utf8ToWide(it->second);
    }
};

// A refusal: the message for standard error and the exit status.
struct Refusal {
    // The status defaults to kFailed, for a well-formed request that cannot be met; mistakes in
    // the usage name kUsage explicitly.
    std::string message;
    int status = kFailed;
};

std::string Utf8(WStringView text) {
    return WideToUtf8(text);
}

std::optional<Refusal> Parse(const std::vector<std::string>& args, Arguments* parsed) {
    // Starts at 1 because args[0] is the command's name, which RunCommandLine has already matched.
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // The test is for a leading "--", so a word with a single dash, such as -x, counts as
        // positional and is left to the command's count of arguments.
        if (arg.rfind("--", 0) != 0) {
            parsed->positional.push_back(arg);
        } else if (kFlagOptions.count(arg)) {
            parsed->options[arg] = "";
        } else if (kValueOptions.count(arg)) {
            if (i + 1 >= args.size())
                return Refusal{arg + " needs a value", kUsage};
            // The next word is taken as the value whatever it looks like, even when it starts with
            // "--"; the increment keeps the loop from reading it again as an option.
            parsed->options[arg] = args[++i];
        } else {
            return Refusal{"unknown option " + arg, kUsage};
        }
    }
    return std::nullopt;
}

std::optional<Refusal> OnlyOptions(const Arguments& a, const std::set<std::string>& allowed) {
    // The map is sorted, so with several misplaced options the message names the alphabetically
    // first one, not the first one typed.
    for (const auto& [name, value] : a.options) {
        if (name != "--help" && !allowed.count(name))
            return Refusal{name + " does not apply here", kUsage};
    }
    return std::nullopt;
}

// The item of choices that equals text ignoring case, as it is spelled in the list.
std::optional<Refusal> Choose(const std::string& option, const WString& text,
                              const std::vector<const char16_t*>& choices, WString* value) {
    for (const char16_t* choice : choices) {
        // The match ignores case but the list's own spelling is stored, so "none" is saved as
        // "None" and the settings hold no second spelling of a choice.
        if (CompareNoCase(choice, text) == 0) {
            *value = choice;
            return std::nullopt;
        }
    }
    std::string list;
    for (const char16_t* choice : choices)
        list += (list.empty() ? "" : ", ") + Utf8(choice);
    return Refusal{option + " must be one of " + list};
}

// A number as the dialogs' fields read it: the leading number of the text. Unsigned fields
// refuse a minus sign.
std::optional<Refusal> UnsignedField(const WString& text, UINT* value) {
    // Digits followed by other text are accepted as their leading number, and a magnitude above
    // 0xFFFFFFFF is capped to it instead of wrapping in the conversion to UINT. On a refusal
    // *value keeps what it had.
    LeadingNumber number;
    if (!ReadLeadingNumber(text, &number) || number.negative)
        return Refusal{Utf8(kPromptPositiveInteger)};
    *value = static_cast<UINT>(std::min<ULONGLONG>(number.magnitude, 0xFFFFFFFFu));
    return std::nullopt;
}

// "a.b.c.d" with four numbers of 0 to 255 written without leading zeros, as the IP address
// control would show it; other addresses and host names as they are.
WString NormalisedAddress(const WString& address) {
    // A character other than a digit or a dot marks a host name or an IPv6 address, which must not
    // be taken apart at its dots.
    if (address.find_first_not_of(u"0123456789.") != WString::npos)
        return address;
    WString normalised;
    size_t start = 0;
    for (;;) {
        const size_t dot = address.find(u'.', start);
        // Without a further dot the count is larger than what is left of the text, and substr then
        // takes the rest.
        const WString part = address.substr(start, dot - start);
        normalised += Utf8ToWide(std::to_string(std::stoi(Utf8(part))));
        if (dot == WString::npos)
            return normalised;
        normalised += u'.';
        start = dot + 1;
    }
}

std::optional<Refusal> ApplyPrinterOptions(const Arguments& a, bool isNew, PrinterSettings* s) {
    // Each test counts as 0 or 1, so the sum is the number of connections named. A new printer
    // needs exactly one; an edit may name none and then keeps the connection it has.
    const int interfaces = a.Has("--serial") + a.Has("--usb") + a.Has("--tcp");
    if (interfaces > 1)
        return Refusal{"give one of --serial, --usb and --tcp", kUsage};
    if (isNew && interfaces == 0)
        return Refusal{"give --serial PORT, --usb or --tcp ADDRESS[:PORT]", kUsage};
    const bool serialOptions = a.Has("--baud") || a.Has("--data-bits") || a.Has("--parity") ||
                               a.Has("--stop-bits") || a.Has("--flow") || a.Has("--bluetooth");
    // On an edit the serial options may come without --serial: they then change the stored values
    // but not the interface. A new printer has no stored port to apply them to, so there --serial
    // is required.
    if (serialOptions && (a.Has("--usb") || a.Has("--tcp") || (isNew && !a.Has("--serial"))))
        return Refusal{"the serial options go with --serial", kUsage};
    if (auto ldn = a.Get("--ldn"))
        s->ldn = *ldn;
    if (auto port = a.Get("--serial")) {
        // The interface numbers here are 0 for serial, 1 for USB and 2 for TCP; BindUsbPrinter
        // tests for the 1.
        s->interface = 0;
        s->port = *port;
        // Naming a port decides the Bluetooth setting afresh: --serial without --bluetooth clears
        // it, while --bluetooth alone on an edit sets it and keeps the stored port.
        s->bluetooth = a.Has("--bluetooth") ? 1 : 0;
    } else if (a.Has("--bluetooth")) {
        s->bluetooth = 1;
    }
    const std::pair<const char*, std::pair<const std::vector<const char16_t*>*, WString*>> lists[] =
        {{"--baud", {&kBaudRates, &s->baudRate}},
         {"--data-bits", {&kDataBits, &s->dataBits}},
         {"--parity", {&kParities, &s->parity}},
         {"--stop-bits", {&kStopBits, &s->stopBits}},
         {"--flow", {&kFlowControls, &s->flowControl}}};
    // The rows hold pointers into *s, so an accepted choice is written straight to its setting. A
    // refusal may come after earlier rows were written, which is harmless because the caller
    // passes its own copy and drops it.
    for (const auto& [option, target] : lists) {
        if (auto text = a.Get(option)) {
            if (auto refused = Choose(option, *text, *target.first, target.second))
                return refused;
        }
    }
    if (a.Has("--usb"))
        s->interface = 1;
    if (auto tcp = a.Get("--tcp")) {
        s->interface = 2;
        const auto endpoint = SplitTcpEndpoint(*tcp);
        if (!endpoint || !IsPrinterAddress(endpoint->address))
            return Refusal{Utf8(kPromptAddress)};
        // Without a port in the argument, ipPort keeps its value: that of NewPrinter for a new
        // entry, the stored one on an edit.
        if (endpoint->port) {
            const auto port = ParsePortNumber(*endpoint->port);
            if (!port)
                return Refusal{Utf8(kPromptPortNumber)};
            s->ipPort = *port;
        }
        s->ipAddress = NormalisedAddress(endpoint->address);
    }
    return std::nullopt;
}

// What the wizard's second page does on USB: bind the unit found before, or any present
// printer of the model.
std::optional<Refusal> BindUsbPrinter(PrinterSettings* s) {
    // Other interfaces need no unit to be present, so a serial or TCP printer can be saved while
    // it is switched off.
    if (s->interface != 1)
        return std::nullopt;
    // A stored product id means that this entry was tied to a unit before, so that same unit is
    // looked for by its serial number. Otherwise the model gives the product id, and an empty
    // serial number leaves the unit open.
    const bool bound = !s->usbProductId.empty();
    const WString productId = bound ? s->usbProductId : UsbProductIdForModel(s->model);
    const auto found = FindUsbPrinter(productId, bound ? s->usbSerialNumber : WString());
    if (!found)
        return Refusal{Utf8(kUsbNotReadyMessage)};
    // Storing the identity of the unit found makes the next edit look for this unit and not for
    // another of the same model.
    s->usbProductId = found->productId;
    s->usbSerialNumber = found->serialNumber;
    return std::nullopt;
}

std::optional<Refusal> ApplyDrawerOptions(const Arguments& a, DrawerSettings* s) {
    if (auto ldn = a.Get("--ldn"))
        s->ldn = *ldn;
    if (auto pin = a.Get("--pin")) {
        if (*pin != u"2" && *pin != u"5")
            return Refusal{"--pin must be 2 or 5"};
        // The setting is an index, not the pin itself: pin 2 is stored as 0 and pin 5 as 1.
        s->pinNumber = *pin == u"2" ? 0 : 1;
    }
    if (auto on = a.Get("--pulse-on")) {
        if (auto refused = UnsignedField(*on, &s->pulseOnTime))
            return refused;
    }
    if (auto off = a.Get("--pulse-off")) {
        if (auto refused = UnsignedField(*off, &s->pulseOffTime))
            return refused;
    }
    return std::nullopt;
}

std::optional<Refusal> ApplyMsrOptions(const Arguments& a, MsrSettings* s) {
    if (auto ldn = a.Get("--ldn"))
        s->ldn = *ldn;
    if (auto tracks = a.Get("--tracks")) {
        if (*tracks != u"123" && *tracks != u"23")
            return Refusal{"--tracks must be 123 or 23"};
        // Stored as an index too: "123" gives 0 and "23" gives 1.
        s->deviceTrack = *tracks == u"123" ? 0 : 1;
    }
    if (auto wait = a.Get("--wait")) {
        if (auto refused = UnsignedField(*wait, &s->waitTime))
            return refused;
    }
    return std::nullopt;
}

// Prints the key of a save and, on standard error, its message. An entry saved without all
// that was asked (its LDN in use, its character set not written) exits with its own status, so
// that a script does not add it a second time.
int Saved(const SaveResult& result, bool isNew, const WString& askedLdn, std::ostream& out,
          std::ostream& err) {
    // The key goes alone to standard output, so that a script can capture it and pass it to edit
    // or remove; the messages go to standard error.
    if (result.saved)
        out << Utf8(result.key) << "\n";
    if (!result.message.empty())
        err << Utf8(result.message) << "\n";
    if (!result.saved)
        return kFailed;
    if (result.ldnConflict) {
        err << "\"" << Utf8(result.key) << "\" was saved "
            << (isNew ? "without an LDN" : "with the LDN it had") << "; \"" << Utf8(askedLdn)
            << "\" is another device's.\n";
        return kSavedInPart;
    }
    // A message beside a successful save means that something asked for is missing from the entry,
    // hence the status for a partial save and not kDone.
    return result.message.empty() ? kDone : kSavedInPart;
}

// The class of this maker's entry key.
std::optional<DeviceKind> KindOfEntry(WStringView key) {
    // The classes are tried in the order of kDeviceClasses, and the first one that has the key
    // decides the kind.
    for (const DeviceClass& c : kDeviceClasses) {
        if (HasOwnDevice(c.kind, key))
            return c.kind;
    }
    return std::nullopt;
}

using Command = int (*)(const Arguments&, std::ostream&, std::ostream&);

int List(const Arguments&, std::ostream& out, std::ostream&) {
    // Without a store RunCommandLine has refused already: an empty list means no devices.
    for (const DeviceClass& c : kDeviceClasses) {
        // One tab-separated line per device. The LDN comes last, so a device without one ends its
        // line with a tab and keeps the count of fields.
        for (const DeviceItem& item : ListDevices(c.kind))
            out << Utf8(c.oposName) << "\t" << Utf8(item.key) << "\t" << Utf8(item.ldn) << "\n";
    }
    return kDone;
}

int Models(const Arguments&, std::ostream& out, std::ostream& err) {
    const WString folder = GetInstDir();
    if (folder.empty()) {
        err << "The installation folder of the model files is not set.\n";
        return kFailed;
    }
    for (const WString& model : ModelNames(folder))
        out << Utf8(model) << "\n";
    return kDone;
}

int Discover(const Arguments&, std::ostream& out, std::ostream&) {
    // The map keeps the names of unplugged ports; only those that are there are listed.
    for (const SerialPort& port : FindSerialPorts()) {
        if (!port.present)
            continue;
        // The space goes in only when both names are known; with one of them missing, joining the
        // two gives the other alone, without a stray space.
        const WString adapter = port.manufacturer.empty() || port.product.empty()
                                    ? port.manufacturer + port.product
                                    : port.manufacturer + u" " + port.product;
        out << "serial\t" << Utf8(port.path) << "\t" << Utf8(port.comName) << "\t" << Utf8(adapter)
            << "\n";
    }
    for (const UsbIdentity& printer : FindUsbPrinters()) {
        // USB printers with another vendor id are left out of the list.
        if (CompareNoCase(printer.vendorId, kUsbVendorId) == 0)
            out << "usb\t" << Utf8(printer.devicePath) << "\t" << Utf8(printer.productId) << "\t"
                << Utf8(printer.serialNumber) << "\n";
    }
    return kDone;
}

int Fail(std::ostream& err, const Refusal& refusal) {
    err << (refusal.status == kUsage ? "qlpos-setup: " : "") << refusal.message << "\n";
    return refusal.status;
}

int SavePrinterSettings(const Arguments& a, PrinterSettings s, bool isNew, const WString& previous,
                        std::ostream& out, std::ostream& err) {
    // The order matters: the options settle the interface and address that CheckPrinter judges,
    // and the search for a USB unit waits until the rest has passed. SavePrinter comes last, so an
    // earlier refusal writes nothing.
    if (auto refused = ApplyPrinterOptions(a, isNew, &s))
        return Fail(err, *refused);
    if (const WString prompt = CheckPrinter(s); !prompt.empty())
        return Fail(err, {Utf8(prompt)});
    if (auto refused = BindUsbPrinter(&s))
        return Fail(err, *refused);
    return Saved(SavePrinter(s, isNew, previous), isNew, s.ldn, out, err);
}

int AddPrinter(const Arguments& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1)
        return Fail(err, {"add-printer takes one MODEL", kUsage});
    if (auto refused = OnlyOptions(a, kPrinterOptions))
        return Fail(err, *refused);
    const WString wanted = Utf8ToWide(a.positional[0]);
    for (const WString& model : ModelNames(GetInstDir())) {
        // Case is ignored in the comparison, but the settings are made from the name as ModelNames
        // gives it, not as it was typed.
        if (CompareNoCase(model, wanted) == 0)
            return SavePrinterSettings(a, NewPrinter(model), true, u"", out, err);
    }
    return Fail(err, {"There is no model file for \"" + a.positional[0] +
                      "\" (qlpos-setup models lists them)."});
}

template <typename Settings, typename Apply, typename Check, typename Save>
int SaveAccessory(const Arguments& a, Settings s, bool isNew, Apply apply, Check check, Save save,
                  std::ostream& out, std::ostream& err) {
    // Taken before apply can overwrite it with --ldn, because the save needs the LDN the entry had
    // as well as the one asked for.
    const WString previous = s.ldn;
    if (auto refused = apply(a, &s))
        return Fail(err, *refused);
    if (const WString prompt = check(s); !prompt.empty())
        return Fail(err, {Utf8(prompt)});
    return Saved(save(s, isNew, previous), isNew, s.ldn, out, err);
}

int AddDrawer(const Arguments& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1)
        return Fail(err, {"add-drawer takes one PRINTER-KEY", kUsage});
    if (auto refused = OnlyOptions(a, kDrawerOptions))
        return Fail(err, *refused);
    const WString printer = Utf8ToWide(a.positional[0]);
    const auto offered = PrintersForDrawer();
    // The key must match exactly, case included, unlike a model name in AddPrinter. The check
    // comes before NewDrawer, so a printer that cannot take a drawer is refused before any
    // settings are made.
    if (std::find(offered.begin(), offered.end(), printer) == offered.end())
        return Fail(err,
                    {"\"" + a.positional[0] + "\" is no printer of a model with a drawer port."});
    return SaveAccessory(a, NewDrawer(printer), true, ApplyDrawerOptions, CheckDrawer, SaveDrawer,
                         out, err);
}

int AddMsr(const Arguments& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1)
        return Fail(err, {"add-msr takes one PRINTER-KEY", kUsage});
    if (auto refused = OnlyOptions(a, kMsrOptions))
        return Fail(err, *refused);
    const WString printer = Utf8ToWide(a.positional[0]);
    const auto offered = PrintersForMsr();
    // The list is fetched anew for each call, so a printer that has gained a card reader entry
    // since is refused here.
    if (std::find(offered.begin(), offered.end(), printer) == offered.end())
        return Fail(err,
                    {"\"" + a.positional[0] +
                     "\" is no printer of a model with a card reader, or it has one already."});
    return SaveAccessory(a, NewMsr(printer), true, ApplyMsrOptions, CheckMsr, SaveMsr, out, err);
}

// The entry named by the one positional argument: its kind, or a refusal.
std::optional<DeviceKind> Entry(const Arguments& a, const char* command, std::ostream& err,
                                int* status) {
    // *status is written only when no kind is returned; callers must read it in that case alone.
    if (a.positional.size() != 1) {
        *status = Fail(err, {std::string(command) + " takes one KEY", kUsage});
        return std::nullopt;
    }
    const auto kind = KindOfEntry(Utf8ToWide(a.positional[0]));
    if (!kind)
        *status = Fail(err, {"There is no device entry \"" + a.positional[0] + "\"."});
    return kind;
}

int Edit(const Arguments& a, std::ostream& out, std::ostream& err) {
    int status = kFailed;
    const auto kind = Entry(a, "edit", err, &status);
    if (!kind)
        return status;
    const WString key = Utf8ToWide(a.positional[0]);
    // Entry found the key a moment ago, but another process may remove it before the load below,
    // so each load is tested again and reports this text.
    const std::string gone = "The device \"" + a.positional[0] + "\" no longer exists.";
    switch (*kind) {
        case DeviceKind::Printer: {
            if (auto refused = OnlyOptions(a, kPrinterOptions))
                return Fail(err, *refused);
            auto s = LoadPrinter(key);
            if (!s)
                return Fail(err, {gone});
            // Kept apart because SavePrinterSettings applies --ldn to its own copy, and the save
            // then needs both the old LDN and the new one.
            const WString previous = s->ldn;
            return SavePrinterSettings(a, *s, false, previous, out, err);
        }
        case DeviceKind::CashDrawer: {
            if (auto refused = OnlyOptions(a, kDrawerOptions))
                return Fail(err, *refused);
            auto s = LoadDrawer(key);
            if (!s)
                return Fail(err, {gone});
            return SaveAccessory(a, *s, false, ApplyDrawerOptions, CheckDrawer, SaveDrawer, out,
                                 err);
        }
        case DeviceKind::Msr: {
            if (auto refused = OnlyOptions(a, kMsrOptions))
                return Fail(err, *refused);
            auto s = LoadMsr(key);
            if (!s)
                return Fail(err, {gone});
            return SaveAccessory(a, *s, false, ApplyMsrOptions, CheckMsr, SaveMsr, out, err);
        }
    }
    // Reached only if the kind is none of the three cases, as each of those returns.
    return kFailed;
}

WString EntryLdn(DeviceKind kind, WStringView key) {
    CRegKey entry;
    // An entry that cannot be opened counts as one without an LDN, and CheckHealth then opens the
    // device by its key.
    if (entry.Open(HKEY_LOCAL_MACHINE, EntryPath(kind, key).c_str(), KEY_READ) != ERROR_SUCCESS)
        return {};
    return ReadRegString(entry.Get(), u"LDN");
}

int Remove(const Arguments& a, std::ostream&, std::ostream& err) {
    int status = kFailed;
    const auto kind = Entry(a, "remove", err, &status);
    if (!kind)
        return status;
    // The empty set refuses all options, so a mistyped command such as remove KEY --usb deletes
    // nothing.
    if (auto refused = OnlyOptions(a, {}))
        return Fail(err, *refused);
    const WString key = Utf8ToWide(a.positional[0]);
    // The LDN is read while the entry still exists, since it is stored in the entry that
    // RemoveDevice is about to delete.
    const WString problem = RemoveDevice(*kind, key, EntryLdn(*kind, key));
    if (!problem.empty())
        return Fail(err, {Utf8(problem)});
    return kDone;
}

// The entry a name stands for: this maker's device key of that name, or the device an LDN
// mapping of that name points to. Its class and key.
std::optional<std::pair<DeviceKind, WString>> DeviceByKeyOrLdn(const WString& name) {
    // A device key wins over an LDN of the same name, so the mappings are searched only when no
    // entry has that key.
    if (const auto kind = KindOfEntry(name))
        return std::pair{*kind, name};
    for (const DeviceClass& c : kDeviceClasses) {
        CRegKey classKey;
        if (classKey.Open(HKEY_LOCAL_MACHINE, c.classKey, KEY_READ) != ERROR_SUCCESS)
            continue;
        const WString key = ReadRegString(classKey.Get(), name.c_str());
        // An LDN can point to an entry that is gone or belongs to another maker; such a mapping is
        // passed over and the search goes on with the next class.
        if (!key.empty() && HasOwnDevice(c.kind, key))
            return std::pair{c.kind, key};
    }
    return std::nullopt;
}

struct LevelName {
    const char* name;
    LONG level;
};
// The first row is the default level of CheckHealth, so the order matters.
constexpr LevelName kLevels[] = {{"internal", OPOS_CH_INTERNAL},
                                 {"external", OPOS_CH_EXTERNAL},
                                 {"interactive", OPOS_CH_INTERACTIVE}};

int CheckHealth(const Arguments& a, std::ostream& out, std::ostream& err) {
    if (a.positional.size() != 1)
        return Fail(err, {"check-health takes one KEY or LDN", kUsage});
    if (auto refused = OnlyOptions(a, {"--level"}))
        return Fail(err, *refused);
    const LevelName* level = &kLevels[0];
    if (auto text = a.Get("--level")) {
        // The names must match exactly: "Internal" is refused, although the choices of the printer
        // options ignore case.
        level = std::find_if(std::begin(kLevels), std::end(kLevels),
                             [&](const LevelName& l) { return Utf8(*text) == l.name; });
        if (level == std::end(kLevels))
            return Fail(err, {"--level must be internal, external or interactive", kUsage});
    }
    const auto device = DeviceByKeyOrLdn(Utf8ToWide(a.positional[0]));
    if (!device)
        return Fail(err, {"There is no device entry or LDN \"" + a.positional[0] + "\"."});
    const auto& [kind, key] = *device;
    // Opened as the window opens it: by its LDN when it has one. The library's trace of the
    // check is the reason a failed one is given.
    const WString ldn = EntryLdn(kind, key);
    // Must exist before the device is opened, so that the trace covers a failure to open or claim
    // it and not just the check itself.
    const qlpos::trace::CTraceRecording recording;
    const CheckHealthOutcome outcome =
        CheckHealthOfDevice(kind, ldn.empty() ? key : ldn, level->level);
    const auto why = [&] {
        const std::string lines = recording.Lines();
        if (lines.empty())
            return;
        err << "why (the library's trace of the check):\n";
        // Prints the text up to each newline, indented. For "a\nb\n" it takes positions 0 to 1 and
        // 2 to 3, then finds no newline from 4 on and stops.
        for (size_t at = 0, end; (end = lines.find('\n', at)) != std::string::npos; at = end + 1)
            err << "  " << lines.substr(at, end - at) << "\n";
    };
    // A message is set only when opening or claiming failed, in which case no check ran and there
    // is no result to print.
    if (!outcome.message.empty()) {
        const int status = Fail(err, {Utf8(outcome.message)});
        why();
        return status;
    }
    out << Utf8(ClassOf(kind).oposName) << " \"" << Utf8(key) << "\"";
    if (!ldn.empty())
        out << " (opened as \"" << Utf8(ldn) << "\")";
    out << ", " << level->name << " check: result " << outcome.result;
    if (outcome.checkHealthText.empty())
        out << ", no CheckHealthText";
    out << "\n";
    if (!outcome.checkHealthText.empty())
        out << Utf8(outcome.checkHealthText) << "\n";
    // The result line goes to standard output even for a failed check; the trace follows on
    // standard error, and the status below tells a script which it was.
    if (outcome.result != 0)
        why();
    return outcome.result == 0 ? kDone : kFailed;
}

struct CommandEntry {
    const char* name;
    Command run;
};

// A new command needs a row here and its lines in UsageText. The names are compared exactly, and
// the handler gets arguments already parsed but not yet checked for count or for options that do
// not apply.
constexpr CommandEntry kCommands[] = {
    {"list", List},
    {"models", Models},
    {"discover", Discover},
    {"add-printer", AddPrinter},
    {"add-drawer", AddDrawer},
    {"add-msr", AddMsr},
    {"edit", Edit},
    {"remove", Remove},
    {"check-health", CheckHealth},
};

}  // namespace

std::string UsageText() {
    // The options, choices and exit statuses are written out by hand here, so a change to the
    // option sets, the pick lists or the status constants has to be repeated in this text.
    return "Usage: qlpos-setup [COMMAND [ARGUMENTS]]\n"
           "Sets up Quorel OPOS devices. Without a command it opens the setup window.\n"
           "\n"
           "  list                      one line per device: class, key, LDN (tab-separated)\n"
           "  models                    the printer models of the installation folder\n"
           "  discover                  the serial ports that are there (path, COM name, the USB\n"
           "                            adapter's maker and product) and Quorel USB printers\n"
           "                            (path, product id, serial number)\n"
           "  add-printer MODEL [--ldn NAME] CONNECTION\n"
           "      CONNECTION: --serial PORT [--baud N] [--data-bits 7|8] [--parity None|Odd|Even]\n"
           "                  [--stop-bits 1|2] [--flow XON/XOFF] [--bluetooth]\n"
           "                | --usb | --tcp ADDRESS[:PORT]\n"
           "      PORT: a COM name (COM1) or a device path (/dev/ttyUSB0, /dev/rfcomm0,\n"
           "            /dev/serial/by-id/...); ADDRESS: IPv4, IPv6 ([fe80::1]:9100) or a host\n"
           "            name; the TCP port is 1 to 65535 (default 1470)\n"
           "  add-drawer PRINTER-KEY [--ldn NAME] [--pin 2|5] [--pulse-on MS] [--pulse-off MS]\n"
           "  add-msr PRINTER-KEY [--ldn NAME] [--tracks 123|23] [--wait MS]\n"
           "  edit KEY [the options of its kind]\n"
           "  remove KEY\n"
           "  check-health KEY|LDN [--level internal|external|interactive]   (default internal)\n"
           "                            a check that fails is followed by the library's trace\n"
           "                            of it on standard error: the reason\n"
           "  --version                 the package's version\n"
           "  --trace                   with any command (or alone, with the window): the\n"
           "                            library's trace on standard error, a line per event\n"
           "\n"
           "The add commands print the key they created. Where the window would show a message\n"
           "it is printed on standard error. Exit status:\n"
           "  0  done\n"
           "  1  refused or failed; nothing was changed\n"
           "  2  bad usage; nothing was changed\n"
           "  3  saved in part: the entry was written (its key printed) without all that was\n"
           "     asked, such as an LDN that another device has; do not add it again\n"
           "The registry store is $QLPOS_REGISTRY (default /var/lib/qlpos/registry.db).\n";
}

bool TakeTraceOption(std::vector<std::string>* args) {
    // Every "--trace" is taken out wherever it stands, so "--trace list" and "list --trace" both
    // work. This has to happen before Parse, which would refuse it as an unknown option.
    const auto kept = std::remove(args->begin(), args->end(), std::string("--trace"));
    // Compared before the erase, which invalidates the iterator kept.
    const bool given = kept != args->end();
    args->erase(kept, args->end());
    if (given)
        qlpos::trace::SwitchOn(qlpos::trace::Sink::StandardError);
    return given;
}

int RunCommandLine(std::vector<std::string> args, std::ostream& out, std::ostream& err) {
    TakeTraceOption(&args);
    // Help and version are answered before the store is looked at, so they work on a machine where
    // it cannot be opened.
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        out << UsageText();
        return kDone;
    }
    if (args[0] == "--version") {
        out << "qlpos-setup " << QLPOS_PACKAGE_VERSION << "\n";
        return kDone;
    }
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const CommandEntry& c) { return args[0] == c.name; });
    if (command == std::end(kCommands)) {
        err << "qlpos-setup: unknown command " << args[0] << " (see qlpos-setup --help)\n";
        return kUsage;
    }
    Arguments parsed;
    if (auto refused = Parse(args, &parsed))
        return Fail(err, *refused);
    // Tested after parsing but before the command runs, so "add-printer --help" prints the usage
    // instead of complaining about the absent MODEL.
    if (parsed.Has("--help")) {
        out << UsageText();
        return kDone;
    }
    // Every command reads or writes the store: without one there is nothing to list, and a
    // script must not take an empty answer for "no devices".
    if (const std::string problem = RegStoreProblem(); !problem.empty()) {
        err << "qlpos-setup: " << problem << "\n";
        return kFailed;
    }
    return command->run(parsed, out, err);
}

}  // namespace setup
