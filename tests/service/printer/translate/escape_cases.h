// Every escape sequence the printer knows, as (sequence, capabilities, bytes, verdict): what
// the sequence sends and ValidateData's verdict under those capabilities. Shared by the table's
// own tests and the end-to-end prints.
#pragma once

#include "platform/base/wintypes.h"
#include "service/printer/translate/escape_table.h"

namespace qlpos::test {

inline constexpr DWORD kAll = ESCAPE_CAP_ALL;
inline constexpr DWORD kNone = ESCAPE_CAP_NONE;

struct EscapeCase {
    const char* sequence;  // '^' = ESC
    DWORD caps;
    const char* bytes;  // hexadecimal
    LONG verdict;
    // What print data holding just the sequence sends, when that is more than its own bytes:
    // a recalled image or a barcode ends with a line feed.
    const char* printed = nullptr;
};

// RecLinesToPaperCut 4, MapMode dots; the character scale starts at normal size.
inline constexpr EscapeCase kEscapeCases[] = {
    {"^|cA", kNone, "1B 61 31", 0},
    {"^|lA", kNone, "1B 61 30", 0},
    {"^|rA", kNone, "1B 61 32", 0},
    {"^|xA", kAll, "", 111},
    {"^|A", kAll, "", 111},
    {"^|1C", kNone, "1D 21 00", 0},
    {"^|2C", kAll, "1D 21 01", 0},
    {"^|2C", kAll & ~ESCAPE_CAP_REC_DWIDE, "1D 21 01", 111},
    {"^|3C", kAll, "1D 21 10", 0},
    {"^|3C", kAll & ~ESCAPE_CAP_REC_DHIGH, "1D 21 10", 111},
    {"^|4C", kAll, "1D 21 11", 0},
    {"^|4C", kAll & ~ESCAPE_CAP_REC_DWIDE_DHIGH, "1D 21 11", 111},
    {"^|12C", kAll, "", 111},  // sizes go by the number, not by the last digit
    {"^|0C", kAll, "", 111},
    {"^|hC", kNone, "1D 21 00", 0},
    {"^|1hC", kNone, "1D 21 00", 0},
    {"^|3hC", kNone, "1D 21 02", 0},
    {"^|8hC", kNone, "1D 21 07", 0},
    {"^|9hC", kNone, "1D 21 07", 106},
    {"^|300hC", kNone, "1D 21 07", 106},
    {"^|3vC", kNone, "1D 21 20", 0},
    {"^|9vC", kNone, "1D 21 70", 106},
    {"^|bC", kAll, "1B 45 31", 0},
    {"^|bC", kAll & ~ESCAPE_CAP_REC_BOLD, "1B 45 31", 111},
    {"^|!bC", kAll, "1B 45 30", 0},
    {"^|!bC", kNone, "1B 45 30", 111},
    {"^|tbC", kAll, "", 111},
    {"^|uC", kAll, "1B 2D 01", 0},
    {"^|1uC", kAll, "1B 2D 01", 0},
    {"^|2uC", kAll, "1B 2D 02", 0},
    {"^|3uC", kAll, "1B 2D 02", 106},
    {"^|3uC", kAll & ~ESCAPE_CAP_REC_UNDERLINE, "1B 2D 02", 111},
    {"^|!uC", kAll, "1B 2D 00", 0},
    {"^|!uC", kNone, "1B 2D 00", 111},
    {"^|rvC", kAll, "1D 42 01", 111},
    {"^|!rvC", kAll, "1D 42 00", 111},
    {"^|iC", kAll, "", 0},
    {"^|iC", kAll & ~ESCAPE_CAP_REC_ITALIC, "", 111},
    {"^|rC", kAll, "", 0},
    {"^|rC", kAll & ~ESCAPE_CAP_REC_2COLOR, "", 111},
    {"^|2fC", kAll, "", 111},
    {"^|tpC", kAll, "", 111},
    {"^|50sC", kAll, "", 111},
    {"^|5E", kNone, "", 0},
    {"^|E", kNone, "", 0},
    {"^|3lF", kNone, "1B 64 02", 0},
    {"^|lF", kNone, "1B 64 00", 0},
    {"^|1lF", kNone, "1B 64 00", 0},
    {"^|300lF", kNone, "1B 64 2B", 0},  // 299, low 8 bits
    {"^|uF", kNone, "1B 4A 01", 0},
    {"^|24uF", kNone, "1B 4A 18", 0},
    {"^|rF", kAll, "1B 42", 111},
    {"^|3rF", kAll, "1B 42 1B 42 1B 42", 111},
    {"^|99rF", kAll, "1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42 1B 42", 111},
    {"^|3xF", kAll, "", 111},
    {"^|tL", kNone, "", 0, "0A"},
    {"^|bL", kNone, "", 0, "0A"},
    {"^|dL", kAll, "", 0},
    {"^|dL", kAll & ~ESCAPE_CAP_REC_RULED_LINE, "", 111},
    {"^|sL", kAll, "", 0},
    {"^|sL", kAll & ~ESCAPE_CAP_REC_STAMP, "", 111},
    {"^|xL", kAll, "", 111},
    {"^|N", kNone, "1B 61 30 1D 21 00 1B 45 30 1B 2D 00 1D 42 00", 0},
    {"^|P", kAll, "1D 56 00", 0},
    {"^|P", kAll & ~ESCAPE_CAP_REC_PAPERCUT, "1D 56 00", 111},
    {"^|0P", kAll, "1D 56 00", 0},
    {"^|1P", kAll, "1D 56 01", 106},
    {"^|50P", kAll, "1D 56 01", 106},
    {"^|89P", kAll, "1D 56 01", 106},
    {"^|90P", kAll, "1D 56 01", 0},
    {"^|100P", kAll, "1D 56 01", 0},
    {"^|50xP", kAll, "1D 56 01", 106},  // any other selector is the plain cut
    {"^|fP", kAll, "1B 64 04 1D 56 00", 0},
    {"^|fP", kAll & ~ESCAPE_CAP_REC_PAPERCUT, "1B 64 04 1D 56 00", 111},
    {"^|50fP", kAll, "1B 64 04 1D 56 01", 106},
    {"^|100fP", kAll, "1B 64 04 1D 56 01", 0},
    {"^|sP", kAll, "1B 64 04 1D 56 00", 0},
    {"^|sP", kAll & ~ESCAPE_CAP_REC_STAMP, "1B 64 04 1D 56 00", 111},
    {"^|0R", kAll, "", 0, "0A"},
    {"^|0R", kAll & ~ESCAPE_CAP_REC_BARCODE, "", 111, "0A"},
    {"^|1B", kAll, "", 0, "0A"},
    {"^|20B", kAll, "", 0, "0A"},
    {"^|0B", kAll, "", 111},
    {"^|21B", kAll, "", 111},
    {"^|1B", kAll & ~ESCAPE_CAP_REC_BITMAP, "", 111, "0A"},
    {"^|D", kAll, "", 111},
    {"^|3G", kAll, "", 111},
    {"^|xZ", kAll, "", 111},
};

}  // namespace qlpos::test
