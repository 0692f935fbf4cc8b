// A printer as a print call sees it, every answer a field the test, fuzz target or benchmark
// sets; what becomes of the output is the subclass's SubmitOutput. Free of gtest, so fuzz
// targets and benchmarks include it too.
#pragma once

#include "platform/opos/opos.h"
#include "service/printer/translate/print_call.h"

namespace qlpos::test {

// Until set: claimed, enabled, a receipt station, synchronous, nothing collecting, code page
// 1252 without binary conversion, default escape settings, no rotation, empty image slots and
// no barcode builder.
class CSettablePrintContext : public IPrintCallContext {
  public:
    bool IsClaimed() override { return claimed; }
    bool IsDeviceEnabled() override { return enabled; }
    bool HasReceiptStation() override { return receipt; }
    bool IsAsyncMode() override { return asyncMode; }
    bool CollectingOutput() override { return collecting; }
    LONG CharacterSet() override { return characterSet; }
    LONG BinaryConversion() override { return binaryConversion; }
    EscapeSettings GetEscapeSettings() override { return settings; }
    BYTE Rotation() override { return rotation; }
    const CStoredImages& StoredImages() override { return images; }
    IEmbeddedBarcodeBuilder* EmbeddedBarcodeBuilder() override { return barcode; }

    bool claimed = true;
    bool enabled = true;
    bool receipt = true;
    bool asyncMode = false;
    bool collecting = false;
    LONG characterSet = 1252;
    LONG binaryConversion = OPOS_BC_NONE;
    EscapeSettings settings;
    BYTE rotation = 0;
    CStoredImages images;
    IEmbeddedBarcodeBuilder* barcode = nullptr;

  protected:
    ~CSettablePrintContext() = default;
};

}  // namespace qlpos::test
