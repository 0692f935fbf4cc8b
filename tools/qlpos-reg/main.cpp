// qlpos-reg: inspects, exports, imports and deletes keys of the registry store from the
// command line, the way regedit and reg.exe serve a Windows machine.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/bounded_file.h"
#include "platform/registry/default_store.h"
#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"

namespace {

// Status when a command cannot be carried out, such as a missing key, an unusable store or an
// unreadable file. Wrong arguments give kExitUsage instead, so a script can tell the two apart.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr char kUsage[] =
    "usage: qlpos-reg list KEY\n"
    "       qlpos-reg export KEY [FILE]\n"
    "       qlpos-reg import FILE\n"
    "       qlpos-reg delete KEY\n"
    "\n"
    "  list    shows the subkeys and values of KEY\n"
    "  export  writes KEY and everything below it as a .reg file to FILE, or to standard\n"
    "          output without FILE\n"
    "  import  applies a .reg file (\"-\" reads standard input); a faulty file changes nothing\n"
    "  delete  deletes KEY with everything below it\n"
    "\n"
    "KEY is HKEY_LOCAL_MACHINE\\... or HKLM\\..., HKEY_CLASSES_ROOT\\... or HKCR\\...; names are\n"
    "case-insensitive. The store is the file $QLPOS_REGISTRY names, else the installation's:\n"
    "/var/lib/qlpos/registry.db for one into /usr or /usr/local, else PREFIX/var/registry.db.\n";

// An empty QLPOS_REGISTRY counts as unset. In this tool the path only fills in the messages of
// ErrorText; opening the store does not go through here.
std::string StorePath() {
    const char* path = std::getenv("QLPOS_REGISTRY");
    return path && *path ? std::string(path) : qlpos::registry::DefaultStorePath();
}

// Codes about the store itself first ask RegStoreProblem, whose text, if there is any, replaces
// the general one. When it is empty the same code goes on to the switch, so those three need their
// cases there too. An unlisted code is shown as its number.
std::string ErrorText(LONG rc) {
    if (rc == ERROR_CANTOPEN || rc == ERROR_ACCESS_DENIED || rc == ERROR_BADDB) {
        if (std::string problem = RegStoreProblem(); !problem.empty())
            return problem;
    }
    switch (rc) {
        case ERROR_FILE_NOT_FOUND:
            return "no such key";
        case ERROR_ACCESS_DENIED:
            return "access denied: the registry store " + StorePath() + " is read-only";
        case ERROR_INVALID_PARAMETER:
            return "invalid key name";
        case ERROR_INVALID_DATA:
            return "a key or value name holds a line break, which a .reg file cannot carry";
        case ERROR_BADDB:
            return "the registry store " + StorePath() + " is damaged or not a registry store";
        case ERROR_CANTOPEN:
            return "cannot open the registry store " + StorePath();
        case ERROR_SHARING_VIOLATION:
            return "the registry store is busy; try again";
        case ERROR_REGISTRY_IO_FAILED:
            return "the registry store could not be read or written";
        case ERROR_OUTOFMEMORY:
            return "out of memory";
        default:
            return "error " + std::to_string(rc);
    }
}

int Fail(const std::string& subject, const std::string& message) {
    std::cerr << "qlpos-reg: " << subject << ": " << message << '\n';
    return kExitFailure;
}

int Usage(const char* problem) {
    std::cerr << "qlpos-reg: " << problem << "\n\n" << kUsage;
    return kExitUsage;
}

// A KEY argument: its root and the path below it.
struct CKeyArg {
    HKEY root = nullptr;
    // Empty when the argument names a root alone; List and Delete both test for that.
    WString subKey;
    std::string text;  // as the user wrote it, for messages
};

// Stores the text before parsing, because BadKey quotes it when the parse fails.
bool ParseKey(const char* argument, CKeyArg* key) {
    key->text = argument;
    return RegParseKeyPath(Utf8ToWide(argument), &key->root, &key->subKey);
}

int BadKey(const CKeyArg& key) {
    std::cerr << "qlpos-reg: " << key.text
              << ": unknown root key (use HKEY_LOCAL_MACHINE, HKLM, HKEY_CLASSES_ROOT or HKCR)\n";
    return kExitUsage;
}

// The data of a value in one line, as reg.exe shows it.
std::string Show(DWORD type, const std::vector<BYTE>& data) {
    // Joins byte pairs, low byte first, whatever the host's byte order: 41 00 42 00 becomes "AB".
    // An odd last byte is dropped. Writing the bound as i + 1 < size keeps empty data from
    // wrapping below zero.
    const auto text = [&data] {
        WString units;
        for (size_t i = 0; i + 1 < data.size(); i += 2)
            units += static_cast<WCHAR>(data[i] | data[i + 1] << 8);
        return units;
    };
    char number[32];
    switch (type) {
        case REG_SZ:
        case REG_EXPAND_SZ: {
            WString value = text();
            // Ends the text at its first null, leaving out the terminator and whatever follows it.
            // Without a null, find gives npos and substr keeps everything.
            value = value.substr(0, value.find(u'\0'));
            return WideToUtf8(value);
        }
        case REG_MULTI_SZ: {
            WString value = text();
            // Drops the closing nulls, then spells each inner one as \0, so a list of the strings
            // a and b shows as a\0b.
            while (!value.empty() && value.back() == u'\0')
                value.pop_back();
            std::string shown;
            for (const char c : WideToUtf8(value))
                shown += c == '\0' ? std::string("\\0") : std::string(1, c);
            return shown;
        }
        case REG_DWORD:
            // Bytes 2C 01 00 00 show as 0x12c (300). The top byte is cast before its shift, since
            // a BYTE promotes to int and a value from 80 hex up would reach the sign bit. Data of
            // another length breaks out to the hex dump.
            if (data.size() == 4) {
                const DWORD value =
                    data[0] | data[1] << 8 | data[2] << 16 | static_cast<DWORD>(data[3]) << 24;
                std::snprintf(number, sizeof(number), "0x%" PRIx32 " (%" PRIu32 ")", value, value);
                return number;
            }
            break;
        case REG_QWORD:
            if (data.size() == 8) {
                std::uint64_t value = 0;
                for (int i = 7; i >= 0; --i)
                    value = value << 8 | data[static_cast<size_t>(i)];
                std::snprintf(number, sizeof(number), "0x%" PRIx64, value);
                return number;
            }
            break;
        default:
            break;
    }
    // Reached by binary data, types without a case and numbers of the wrong length. Two digits a
    // byte keep the byte bounds readable: 01 0A gives 010A. Empty data gives an empty string.
    std::string hex;
    for (const BYTE byte : data) {
        std::snprintf(number, sizeof(number), "%02X", byte);
        hex += number;
    }
    return hex;
}

std::string TypeName(DWORD type) {
    switch (type) {
        case REG_NONE:
            return "REG_NONE";
        case REG_SZ:
            return "REG_SZ";
        case REG_EXPAND_SZ:
            return "REG_EXPAND_SZ";
        case REG_BINARY:
            return "REG_BINARY";
        case REG_DWORD:
            return "REG_DWORD";
        case REG_MULTI_SZ:
            return "REG_MULTI_SZ";
        case REG_QWORD:
            return "REG_QWORD";
        default:
            // The number of an unlisted type is in hex, so 32 gives REG_0x20.
            return "REG_0x" + [type] {
                char hex[16];
                std::snprintf(hex, sizeof(hex), "%" PRIx32, type);
                return std::string(hex);
            }();
    }
}

// Gathers the whole listing before printing, so an error on a later value leaves standard output
// empty rather than cut short.
int List(const CKeyArg& arg) {
    CRegKey key;
    if (const LONG rc = key.Open(arg.root, arg.subKey.c_str(), KEY_READ); rc != ERROR_SUCCESS)
        return Fail(arg.text, ErrorText(rc));
    // The heading uses the full root name, even when the user typed HKLM or HKCR.
    const std::string root =
        arg.root == HKEY_CLASSES_ROOT ? "HKEY_CLASSES_ROOT" : "HKEY_LOCAL_MACHINE";
    const std::string path = arg.subKey.empty() ? root : root + "\\" + WideToUtf8(arg.subKey);
    std::ostringstream out;
    out << path << '\n';
    for (const WString& name : key.ValueNames()) {
        DWORD type = REG_NONE;
        std::vector<BYTE> data;
        if (const LONG rc = key.QueryValue(name.c_str(), &type, &data); rc != ERROR_SUCCESS)
            return Fail(arg.text, ErrorText(rc));
        out << "    " << (name.empty() ? "(Default)" : WideToUtf8(name)) << "    " << TypeName(type)
            << "    " << Show(type, data) << '\n';
    }
    const auto subKeys = key.SubKeyNames();
    if (!subKeys.empty())
        out << '\n';
    for (const WString& name : subKeys)
        out << path << '\\' << WideToUtf8(name) << '\n';
    std::cout << out.str();
    return 0;
}

// The text is complete before the file is opened: a key that cannot be exported leaves an existing
// FILE as it was, since opening truncates it.
int Export(const CKeyArg& key, const char* file) {
    std::string text;
    if (const LONG rc = RegExportText(key.root, key.subKey.c_str(), &text); rc != ERROR_SUCCESS)
        return Fail(key.text, ErrorText(rc));
    if (!file) {
        // Without the flush, output could still sit in the buffer when the stream is tested, and
        // its failure would go unseen.
        std::cout << text << std::flush;
        return std::cout ? 0 : Fail("standard output", "cannot write");
    }
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing writes out what is buffered and sets the fail state on error, so the test below must
    // come after it.
    out.close();
    return out ? 0 : Fail(file, "cannot write the file");
}

// A .reg file is a few kilobytes, an export of a whole store a few megabytes: anything past
// this is no .reg file, and reading it whole (a device such as /dev/zero) would never end.
constexpr std::size_t kMaxRegFileBytes = 64 << 20;

// Standard input up to the bound; FALSE when it holds more or cannot be read.
bool ReadStandardInput(std::string* bytes) {
    char chunk[64 * 1024];
    // A short last chunk makes read fail yet leaves gcount above zero, so the body must still run.
    // With 100 KiB the passes take 65536 and 36864 bytes; the third finds gcount 0 and ends.
    while (std::cin.read(chunk, sizeof chunk) || std::cin.gcount() > 0) {
        bytes->append(chunk, static_cast<std::size_t>(std::cin.gcount()));
        if (bytes->size() > kMaxRegFileBytes)
            return false;
    }
    // Plain end of input also sets the fail bit; only the bad bit marks a read error.
    return !std::cin.bad();
}

int Import(const std::string& file) {
    std::string bytes;
    if (file == "-") {
        if (!ReadStandardInput(&bytes))
            return Fail("standard input", "more than 64 MiB or unreadable: not a .reg file");
    } else if (const int error = qlpos::ReadBoundedFile(file, kMaxRegFileBytes, &bytes)) {
        const char* problem = error == EINVAL  ? "not a regular file"
                              : error == EFBIG ? "larger than 64 MiB: not a .reg file"
                                               : "cannot read the file";
        return Fail(file, problem);
    }
    RegImportError error;
    const LONG rc = RegImportText(bytes, &error);
    if (rc == ERROR_BAD_FORMAT) {
        // A line of 0 or less means there is no line to point at; otherwise the subject reads like
        // shop.reg:12.
        const std::string where = error.line > 0 ? file + ":" + std::to_string(error.line) : file;
        return Fail(where, error.message);
    }
    return rc == ERROR_SUCCESS ? 0 : Fail(file, ErrorText(rc));
}

int Delete(const CKeyArg& key) {
    // An empty path would aim the tree deletion at the root itself.
    if (key.subKey.empty())
        return Fail(key.text, "a root key cannot be deleted");
    const LONG rc = RegDeleteTreeW(key.root, key.subKey.c_str());
    return rc == ERROR_SUCCESS ? 0 : Fail(key.text, ErrorText(rc));
}

// Every command needs the store: when it cannot be used, says why (once) and how to mend it.
bool StoreUsable() {
    const std::string problem = RegStoreProblem();
    if (!problem.empty())
        std::cerr << "qlpos-reg: " << problem << '\n';
    return problem.empty();
}

}  // namespace

// Arguments are checked before StoreUsable is asked: help and version work without a store, and a
// wrong argument gives status 2 even when the store is unusable.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty())
        return Usage("no command given");
    const std::string& command = args[0];
    if (command == "-h" || command == "--help" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "qlpos-reg " << QLPOS_PACKAGE_VERSION << "\n";
        return 0;
    }
    // Handled apart because its argument is a file, which must not go through ParseKey.
    if (command == "import") {
        if (args.size() != 2)
            return Usage("import takes one FILE");
        return StoreUsable() ? Import(args[1]) : kExitFailure;
    }
    if (command != "list" && command != "export" && command != "delete")
        return Usage(("unknown command \"" + command + "\"").c_str());
    const size_t maxArgs = command == "export" ? 3 : 2;
    if (args.size() < 2 || args.size() > maxArgs)
        return Usage(
            (command + (command == "export" ? " takes KEY and an optional FILE" : " takes one KEY"))
                .c_str());
    CKeyArg key;
    if (!ParseKey(args[1].c_str(), &key))
        return BadKey(key);
    if (!StoreUsable())
        return kExitFailure;
    if (command == "list")
        return List(key);
    if (command == "export")
        return Export(key, args.size() == 3 ? args[2].c_str() : nullptr);
    // Only delete is left here, as other words were turned away above.
    return Delete(key);
}
