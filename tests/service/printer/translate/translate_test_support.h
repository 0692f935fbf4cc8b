// What the translation tests share: print data written with '^' for ESC, expected bytes in
// hexadecimal as printer commands are written (tests/support/hex.h), a recording barcode builder
// and a fake printer behind IPrintCallContext that records what a print call would hand to the
// output engine.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/translate/character_scale.h"
#include "service/printer/translate/print_call.h"
#include "service/printer/translate/print_data.h"
#include "tests/support/hex.h"
#include "tests/support/settable_print_context.h"

namespace qlpos::test {

using Bytes = std::vector<BYTE>;

// The text's bytes, each '^' standing for ESC.
inline Bytes Data(std::string_view text) {
    Bytes bytes;
    for (char c : text)
        bytes.push_back(c == '^' ? 0x1B : static_cast<BYTE>(c));
    return bytes;
}

inline Bytes ResetBytes() {
    return Bytes(kResetBytes.begin(), kResetBytes.end());
}

// The settings of a printer with the given capabilities, 4 lines to the cutter, dots.
inline EscapeSettings Settings(DWORD caps) {
    EscapeSettings settings;
    settings.caps = caps;
    settings.recLinesToPaperCut = 4;
    return settings;
}

// Puts "BC[" description "]" into the output for each barcode; refuses the description "bad".
class RecordingBarcodeBuilder : public IEmbeddedBarcodeBuilder {
  public:
    LONG BuildEmbeddedBarcode(std::span<const BYTE> description, Bytes& out) override {
        descriptions.emplace_back(description.begin(), description.end());
        if (Bytes(description.begin(), description.end()) == refused)
            return OPOS_E_ILLEGAL;
        const Bytes marked =
            Data("BC[") + Bytes(description.begin(), description.end()) + Data("]");
        out.insert(out.end(), marked.begin(), marked.end());
        return OPOS_SUCCESS;
    }
    std::vector<Bytes> descriptions;
    Bytes refused = Data("bad");  // the one description it refuses
};

// A claimed, enabled printer with a receipt station, synchronous, every capability, nothing
// collecting; what it submits is recorded.
class FakePrintContext : public CSettablePrintContext {
  public:
    FakePrintContext() { settings = Settings(ESCAPE_CAP_ALL); }
    LONG SubmitOutput(const BYTE* data, DWORD count, bool immediate) override {
        submitted.emplace_back(data, data + count);
        immediateFlags.push_back(immediate);
        return submitResult;
    }

    LONG submitResult = OPOS_SUCCESS;
    std::vector<Bytes> submitted;
    std::vector<bool> immediateFlags;
};

// Every test starts from normal character size: the scale is process-wide.
class TranslateTest : public ::testing::Test {
  protected:
    void SetUp() override { SetCharacterScale(0, 0); }
    void TearDown() override { SetCharacterScale(0, 0); }
};

}  // namespace qlpos::test
