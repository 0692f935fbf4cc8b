// The printer's readable numeric properties as data: each row is a property index with the way
// the printer object gives its value. GetPropertyNumber answers from this table (after the
// properties every service object shares), and the property tests walk the same rows, so an
// index cannot be readable without a test that names it.
#pragma once

#include <span>

#include "platform/base/wintypes.h"

class ServiceObject;

struct PrinterNumberProperty {
    LONG index;
    const char* name;  // the property's OPOS name, for tests
    LONG (*get)(const ServiceObject& printer);
};

// The rows, sorted by index, each index once. Indexes not in it (journal, slip station,
// concurrency, the input-only common properties) read 0.
std::span<const PrinterNumberProperty> PrinterNumberProperties();

// The row of an index; null when the table has none.
const PrinterNumberProperty* FindPrinterNumberProperty(LONG index);
