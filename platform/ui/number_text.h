// Decimal numbers typed into controls, read the way GetDlgItemInt and field exchange read
// them: blanks around the number are allowed, an optional sign, at least one digit, and the
// value must fit the 32-bit type asked for.
#pragma once

#include "platform/base/wintypes.h"

// isSigned: a LONG, optionally with '-' or '+'; otherwise a UINT, a '-' refused. FALSE for
// anything else, or a value out of range.
bool ParseDecimal(WStringView text, bool isSigned, LONGLONG* value);
