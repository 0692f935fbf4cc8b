#include "platform/codepage/code_pages.h"

#include <array>
#include <mutex>

namespace codepage {
namespace {

struct CodePageEntry {
    UINT number;
    const char* icuName;
};

// The ICU names of the Windows tables. The plain "cpNNN" names of 874, 949 and 950 open IBM
// tables without the euro sign and the extended Hangul, and Shift_JIS is not 932, so the
// "windows-" aliases are used wherever ICU has them.
constexpr std::array<CodePageEntry, 30> kCodePages = {{
    {437, "ibm-437"},       {720, "windows-720"},     {737, "ibm-737"},
    {775, "ibm-775"},       {850, "ibm-850"},         {852, "ibm-852"},
    {855, "ibm-855"},       {857, "ibm-857"},         {858, "ibm-858"},
    {860, "ibm-860"},       {862, "ibm-862"},         {863, "ibm-863"},
    {865, "ibm-865"},       {866, "ibm-866"},         {874, "windows-874"},
    {932, "windows-932"},   {936, "windows-936"},     {949, "windows-949"},
    {950, "windows-950"},   {1250, "windows-1250"},   {1251, "windows-1251"},
    {1252, "windows-1252"}, {1253, "windows-1253"},   {1254, "windows-1254"},
    {1255, "windows-1255"}, {1256, "windows-1256"},   {1257, "windows-1257"},
    {1258, "windows-1258"}, {28605, "windows-28605"}, {54936, "windows-54936"},
}};
constexpr std::size_t kCount = kCodePages.size();

// One converter per code page for the whole process, opened on first use and never used to
// convert: it is only the template that each thread clones, which ICU allows concurrently.
struct MasterConverter {
    std::once_flag once;
    UConverter* converter = nullptr;  // written once inside `once`, then only read
    bool swapsControls = false;
    int maxCharSize = 1;
    std::array<BYTE, 12> leadBytes{};  // ranges as pairs, ending with 0, 0
};
std::array<MasterConverter, kCount> g_masters;

void OpenMaster(std::size_t index) {
    MasterConverter& master = g_masters[index];
    UErrorCode error = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(kCodePages[index].icuName, &error);
    if (U_FAILURE(error) || !converter)
        return;
    const char swapped = 0x1A;
    UChar unit = 0;
    error = U_ZERO_ERROR;
    ucnv_toUChars(converter, &unit, 1, &swapped, 1, &error);
    master.swapsControls = unit != 0x1A;
    master.maxCharSize = ucnv_getMaxCharSize(converter);
    UBool starters[256] = {};
    error = U_ZERO_ERROR;
    ucnv_getStarters(converter, starters, &error);
    std::size_t pair = 0;
    for (int byte = 1; byte < 256 && U_SUCCESS(error) && pair + 3 < 12; ++byte) {
        if (!starters[byte] || starters[byte - 1])
            continue;
        int last = byte;
        while (last + 1 < 256 && starters[last + 1])
            ++last;
        master.leadBytes[pair++] = static_cast<BYTE>(byte);
        master.leadBytes[pair++] = static_cast<BYTE>(last);
    }
    ucnv_reset(converter);
    master.converter = converter;
}

const MasterConverter* Master(std::size_t index) {
    MasterConverter& master = g_masters[index];
    std::call_once(master.once, OpenMaster, index);
    return master.converter ? &master : nullptr;
}

// The calling thread's clones, closed when the thread ends.
struct ThreadConverters {
    std::array<UConverter*, kCount> clones{};
    ~ThreadConverters() {
        for (UConverter* clone : clones)
            if (clone)
                ucnv_close(clone);
    }
};
thread_local ThreadConverters t_converters;

}  // namespace

std::optional<std::size_t> FindCodePage(UINT codePage) {
    for (std::size_t i = 0; i < kCodePages.size(); ++i)
        if (kCodePages[i].number == codePage)
            return i;
    return std::nullopt;
}

UINT CodePageAt(std::size_t index) {
    return kCodePages[index].number;
}

UConverter* ThreadConverter(std::size_t index) {
    UConverter*& clone = t_converters.clones[index];
    if (!clone) {
        const MasterConverter* master = Master(index);
        if (!master)
            return nullptr;
        UErrorCode error = U_ZERO_ERROR;
        clone = ucnv_clone(master->converter, &error);
        if (U_FAILURE(error))
            clone = nullptr;
        if (!clone)
            return nullptr;
    }
    ucnv_reset(clone);
    return clone;
}

bool SwapsControls(std::size_t index) {
    return g_masters[index].swapsControls;
}

int MaxCharSize(std::size_t index) {
    const MasterConverter* master = Master(index);
    return master ? master->maxCharSize : 1;
}

std::array<BYTE, 12> LeadByteRanges(std::size_t index) {
    const MasterConverter* master = Master(index);
    return master ? master->leadBytes : std::array<BYTE, 12>{};
}

}  // namespace codepage
