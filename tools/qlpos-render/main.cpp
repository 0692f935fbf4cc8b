// qlpos-render: draws a recorded printer byte stream (the virtual printer's --record file, or
// bytes captured from a printer's port) as the paper would come out, one PNG per cut.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/base/bounded_file.h"
#include "sim/render/renderer.h"
#include "sim/render/sheet.h"

namespace {

using qlpos::sim::render::RenderOptions;

constexpr char kUsage[] =
    "usage: qlpos-render [--model MODEL.ini | --width DOTS] [--dbcs CODEPAGE] BYTES-FILE\n"
    "                    -o OUT.png\n"
    "Draws the printer commands in BYTES-FILE as paper. The first receipt goes to OUT.png,\n"
    "each one after a cut to OUT-2.png, OUT-3.png ...; the files written are listed.\n"
    "--model takes the print width, page area and double-byte table of a model file;\n"
    "--width gives the print width in dots (default 576); --dbcs the double-byte code page\n"
    "table 255 stands for (932, 936, 949, 950 or 54936; default 932).\n"
    "BYTES-FILE is a regular file of at most 64 MiB, MODEL.ini one of at most 1 MiB.\n";

// A whole roll of receipt paper (about 80 m, 640,000 rows at 203 dpi) printed solid with
// raster images 576 dots wide takes about 46 MB of commands; a recording is no bigger.
constexpr std::size_t kMaxStreamBytes = std::size_t{64} << 20;
// As much of a model file as the profile functions read.
constexpr std::size_t kMaxModelBytes = std::size_t{1} << 20;

// The status is 2 for bad arguments and for files that cannot be read or written; 1 is kept for a
// stream that prints nothing.
int Fail(const std::string& message) {
    std::cerr << "qlpos-render: " << message << '\n';
    return 2;
}

// Reads a file named on the command line. A missing file is a wrong argument (2); one that is
// not a file of bounded size is refused as bad input (1). *status is set unless it was read.
// Reads a bytes or model file through the bounded reader: a folder, a device, a FIFO or a
// file over maxBytes is refused at once with a message naming it (status 1); a file that
// cannot be opened at all gives status 2.
bool ReadInput(const std::string& what, const std::string& path, std::size_t maxBytes,
               std::string* content, int* status) {
    const int error = qlpos::ReadBoundedFile(path, maxBytes, content);
    if (error == 0)
        return true;
    std::string problem;
    struct stat info {};
    if (error == EINVAL)
        problem = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)
                      ? " is a folder, not a file"
                      : " is not a regular file (a FIFO, a device or a socket)";
    else if (error == EFBIG)
        problem = " is larger than " + std::to_string(maxBytes >> 20) +
                  " MiB, more than it could sensibly hold";
    else if (error == ENOENT || error == EACCES || error == ENOTDIR || error == ELOOP) {
        *status = Fail("cannot read " + what + path);
        return false;
    } else
        problem = std::string(" could not be read: ") + std::strerror(error);
    std::cerr << "qlpos-render: " << what << path << problem << '\n';
    *status = 1;
    return false;
}

// The whole text has to be a number: "576" is taken, while "576px" stops after three characters
// and gives nullopt. stoi throws when there are no digits or the value does not fit an int, and
// both end in nullopt too.
std::optional<int> Number(const std::string& text) {
    try {
        std::size_t used = 0;
        const int value = std::stoi(text, &used);
        if (used == text.size())
            return value;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

// OUT.png for the first image, OUT-N.png for image N after it.
std::string OutputName(const std::string& out, std::size_t index) {
    if (index == 0)
        return out;
    const auto dot = out.rfind('.');
    const auto slash = out.rfind('/');
    // A dot counts only after the last slash. For the second image, "out/r.png" becomes
    // "out/r-2.png", while "out.d/r" has no extension and becomes "out.d/r-2.png".
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? out.substr(0, dot) : out;
    const std::string extension = hasExtension ? out.substr(dot) : ".png";
    // The index starts at 0, so the image at index 1 is number 2.
    return stem + "-" + std::to_string(index + 1) + extension;
}

}  // namespace

int main(int argc, char** argv) {
    RenderOptions options;
    std::string input;
    std::string output;
    bool haveModel = false;
    bool haveWidth = false;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--help") {
            std::cout << kUsage;
            return 0;
        }
        if (option == "--version") {
            std::cout << "qlpos-render " << QLPOS_PACKAGE_VERSION << "\n";
            return 0;
        }
        const bool takesValue =
            option == "--model" || option == "--width" || option == "--dbcs" || option == "-o";
        if (takesValue && i + 1 >= argc)
            return Fail(option + " needs a value\n" + kUsage);
        if (option == "--model") {
            haveModel = true;
            // Checked here first: the model reader would wait on a FIFO's writer.
            std::string model;
            int status = 0;
            if (!ReadInput("the model file ", argv[++i], kMaxModelBytes, &model, &status))
                return status;
            if (!qlpos::sim::render::ReadModelOptions(argv[i], &options))
                return Fail(std::string("cannot read the model file ") + argv[i]);
        } else if (option == "--width") {
            haveWidth = true;
            const auto width = Number(argv[++i]);
            if (!width || *width < 8 || *width > 4096)
                return Fail(std::string("--width wants dots from 8 to 4096, not ") + argv[i]);
            options.paperWidth = *width;
        } else if (option == "--dbcs") {
            const auto codePage = Number(argv[++i]);
            if (!codePage ||
                !qlpos::sim::render::IsDoubleByteCodePage(static_cast<UINT>(*codePage)))
                return Fail(std::string("--dbcs wants 932, 936, 949, 950 or 54936, not ") +
                            argv[i]);
            options.doubleByteCodePage = static_cast<UINT>(*codePage);
        } else if (option == "-o") {
            output = argv[++i];
        } else if (!option.empty() && option[0] == '-') {
            return Fail("unknown option " + option + "\n" + kUsage);
        } else if (input.empty()) {
            input = option;
        } else {
            return Fail("one bytes file only\n" + std::string(kUsage));
        }
    }
    if (haveModel && haveWidth)
        return Fail("--model and --width exclude each other\n" + std::string(kUsage));
    if (input.empty() || output.empty())
        return Fail(std::string("a bytes file and -o OUT.png are needed\n") + kUsage);

    std::string bytes;
    if (int status = 0; !ReadInput("", input, kMaxStreamBytes, &bytes, &status))
        return status;
    const auto images = qlpos::sim::render::RenderStream(
        std::span(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size()), options);
    if (images.empty()) {
        std::cerr << "qlpos-render: " << input << " prints nothing\n";
        return 1;
    }
    for (std::size_t i = 0; i < images.size(); ++i) {
        const std::string name = OutputName(output, i);
        std::string error;
        if (!qlpos::sim::render::WritePng(qlpos::sim::render::ComposeSheet(images[i]), name,
                                          &error))
            return Fail(error);
        std::cout << name << '\n';
    }
    return 0;
}
