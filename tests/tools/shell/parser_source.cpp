// The tool's folder builds only its program, so the parser under test is compiled into this
// test program from the tool's own source.
#include "tools/qlpos-shell/script.cpp"
