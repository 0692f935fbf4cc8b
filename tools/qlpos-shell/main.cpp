// qlpos-shell: runs an OPOS script (a file, or standard input) against the control objects
// and prints one JSON object a line for every call and every event. Exits 0 when every line
// ran, 1 when some line could not be run, 2 when the script cannot be read.
#include <fstream>
#include <iostream>
#include <string>

#include "tools/qlpos-shell/shell.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::cerr << "usage: qlpos-shell [SCRIPT]   (standard input without SCRIPT or with -)\n";
        return 2;
    }
    std::ifstream file;
    std::istream* in = &std::cin;
    const std::string path = argc == 2 ? argv[1] : "-";
    if (path != "-") {
        file.open(path);
        if (!file) {
            std::cerr << "qlpos-shell: cannot read " << path << "\n";
            return 2;
        }
        in = &file;
    }

    qlpos::shell::Shell shell(std::cout);
    std::string line;
    int lineNumber = 0;
    while (std::getline(*in, line))
        shell.RunLine(line, ++lineNumber);
    shell.CloseAll();
    return shell.HadErrors() ? 1 : 0;
}
