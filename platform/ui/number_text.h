// Decimal numbers typed into controls, read the way field exchange (on the C library's
// strtol / strtoul) and GetDlgItemInt read them: blanks first, an optional sign, then decimal
// digits up to the first other character; whatever follows is ignored.
#pragma once

#include "platform/base/wintypes.h"

struct LeadingNumber {
    bool negative = false;
    ULONGLONG magnitude = 0;  // stops growing above 2^40: every such value is out of range
};

// FALSE when the text does not begin (after blanks) with a number.
bool ReadLeadingNumber(WStringView text, LeadingNumber* number);
