// Every escape sequence printed through the control object on the virtual printer: each row of
// the escape table, on a printer whose model file gives the row's capabilities, arrives
// byte-exact. Synchronous calls send whatever the sequence translates to; asynchronous calls
// are judged first, so a sequence the printer refuses sends nothing and returns its verdict. A
// barcode description is judged in both modes.
#include <map>
#include <string>
#include <vector>

#include "service/printer/translate/escape_table.h"
#include "tests/service/printer/endtoend/endtoend_fixture.h"
#include "tests/service/printer/translate/escape_cases.h"

namespace qlpos::test {
namespace {

// The row's sequence as bytes, '^' standing for ESC.
std::vector<BYTE> SequenceOf(const EscapeCase& c) {
    std::vector<BYTE> sequence;
    for (const char* p = c.sequence; *p != '\0'; ++p)
        sequence.push_back(*p == '^' ? 0x1B : static_cast<BYTE>(*p));
    return sequence;
}

const EscapeRule& RuleOf(const EscapeCase& c) {
    const std::vector<BYTE> sequence = SequenceOf(c);
    return *FindEscapeRule(sequence.data(), sequence.size());
}

// The printer has no stamp; rows that need one are only run where they expect its absence.
bool NeedsStamp(const EscapeCase& c) {
    const EscapeRule& rule = RuleOf(c);
    return rule.cap == ESCAPE_CAP_REC_STAMP || rule.verdict == EscapeVerdict::CutAndStamp;
}

// The model file of a printer with exactly these capabilities, four lines to the cutter.
std::string ModelWith(DWORD caps) {
    struct Key {
        DWORD cap;
        const char* name;
    };
    static constexpr Key kKeys[] = {
        {ESCAPE_CAP_REC_2COLOR, "CapRec2Color"},
        {ESCAPE_CAP_REC_BARCODE, "CapRecBarCode"},
        {ESCAPE_CAP_REC_BITMAP, "CapRecBitmap"},
        {ESCAPE_CAP_REC_BOLD, "CapRecBold"},
        {ESCAPE_CAP_REC_DHIGH, "CapRecDhigh"},
        {ESCAPE_CAP_REC_DWIDE, "CapRecDwide"},
        {ESCAPE_CAP_REC_DWIDE_DHIGH, "CapRecDwideDhigh"},
        {ESCAPE_CAP_REC_ITALIC, "CapRecItalic"},
        {ESCAPE_CAP_REC_PAPERCUT, "CapRecPapercut"},
        {ESCAPE_CAP_REC_RULED_LINE, "CapRecRuledLine"},
        {ESCAPE_CAP_REC_UNDERLINE, "CapRecUnderline"},
    };
    std::string model = "[POSPRINTER]\nRecLinesToPaperCut=4\n";
    for (const Key& key : kKeys)
        model += std::string(key.name) + "=" + ((caps & key.cap) != 0 ? "1" : "0") + "\n";
    return model;
}

// The table's rows by the capabilities of the printer that runs them.
std::map<DWORD, std::vector<const EscapeCase*>> RowsByPrinter() {
    std::map<DWORD, std::vector<const EscapeCase*>> rows;
    for (const EscapeCase& c : kEscapeCases) {
        if ((c.caps & ESCAPE_CAP_REC_STAMP) != 0 && NeedsStamp(c))
            continue;
        rows[c.caps & ~DWORD{ESCAPE_CAP_REC_STAMP}].push_back(&c);
    }
    return rows;
}

std::vector<const EscapeCase*> RowsFor(DWORD printerCaps) {
    return RowsByPrinter()[printerCaps];
}

std::vector<DWORD> PrinterCaps() {
    std::vector<DWORD> caps;
    for (const auto& [printerCaps, rows] : RowsByPrinter())
        caps.push_back(printerCaps);
    return caps;
}

// The row's sequence followed by a line feed, as an application hands it to PrintNormal.
std::u16string PrintData(const EscapeCase& c) {
    std::u16string data;
    for (const BYTE b : SequenceOf(c))
        data += static_cast<char16_t>(b);
    return data + u"\n";
}

// What printing the sequence followed by a line feed sends.
std::string Printed(const EscapeCase& c) {
    const std::string hex = c.printed != nullptr ? c.printed : c.bytes;
    return hex.empty() ? "0A" : hex + " 0A";
}

// What printing the row returns. ESC|#R's # bytes describe a barcode, and the rows' ESC|0R
// describes none: the printer refuses it in every mode, unless the sequence itself is refused
// first (barcode_print_test.cpp prints real descriptions).
LONG ResultOf(const EscapeCase& c, bool async) {
    if (RuleOf(c).action == EscapeAction::Barcode)
        return async && c.verdict != OPOS_SUCCESS ? c.verdict : OPOS_E_ILLEGAL;
    return async ? c.verdict : OPOS_SUCCESS;
}

class EscapePrint : public EndToEnd, public ::testing::WithParamInterface<DWORD> {};

TEST_P(EscapePrint, SynchronousPrintsSendEachSequencesBytes) {
    OpenRecording(ModelWith(GetParam()));
    for (const EscapeCase* c : RowsFor(GetParam())) {
        SCOPED_TRACE(c->sequence);
        const LONG rc = m_printer.PrintNormal(PTR_S_RECEIPT, PrintData(*c));
        EXPECT_EQ(rc, ResultOf(*c, false));
        if (rc == OPOS_SUCCESS)
            ExpectSent(Transmission(Printed(*c)));
    }
}

TEST_P(EscapePrint, AsynchronousPrintsSendAcceptedSequencesAndRefuseTheRest) {
    OpenRecording(ModelWith(GetParam()));
    ASSERT_EQ(Set(PIDXPtr_AsyncMode, TRUE), OPOS_SUCCESS);
    LONG jobs = 0;
    for (const EscapeCase* c : RowsFor(GetParam())) {
        SCOPED_TRACE(c->sequence);
        const LONG rc = m_printer.PrintNormal(PTR_S_RECEIPT, PrintData(*c));
        EXPECT_EQ(rc, ResultOf(*c, true));
        if (rc != OPOS_SUCCESS) {
            EXPECT_EQ(m_printer.ResultCode(), rc);
            continue;
        }
        ++jobs;
        ASSERT_TRUE(PumpUntilEvent("complete " + std::to_string(jobs)));
        ExpectSent(Transmission(Printed(*c)));
    }
    // Refused calls sent nothing: the next job's bytes follow the last accepted one's.
    ASSERT_EQ(m_printer.PrintNormal(PTR_S_RECEIPT, u"z\n"), OPOS_SUCCESS);
    ASSERT_TRUE(PumpUntilEvent("complete " + std::to_string(jobs + 1)));
    ExpectSent(Transmission("7A 0A"));
}

INSTANTIATE_TEST_SUITE_P(Printers, EscapePrint, ::testing::ValuesIn(PrinterCaps()),
                         [](const auto& info) {
                             char name[16];
                             std::snprintf(name, sizeof name, "Caps%03X",
                                           static_cast<unsigned>(info.param));
                             return std::string(name);
                         });

}  // namespace
}  // namespace qlpos::test
