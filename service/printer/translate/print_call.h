// The print calls PrintNormal, PrintImmediate and ValidateData over a small context, so that
// the printer service object wires each of them in a line and tests run them on a fake.
//
// Steps of a print call (PrintNormal, PrintImmediate), in order:
//   1. PrintImmediate's immediate mark: set by the context right before step 9 (see
//      IPrintCallContext::SubmitOutput), so no outcome can leave it set;
//   2. access: not claimed -> OPOS_E_NOTCLAIMED; claimed but disabled -> OPOS_E_DISABLED;
//   3. station: PTR_S_JOURNAL or PTR_S_SLIP, or PTR_S_RECEIPT without a receipt station ->
//      OPOS_E_ILLEGAL; every other value prints on the receipt;
//   4. the data converted to printer bytes (ConvertPrintText); no result -> OPOS_E_ILLEGAL;
//   5. in AsyncMode, or while a transaction or page mode collects output: ValidateEscapes, and
//      a nonzero verdict is the result (nothing printed); in every mode, a barcode description
//      (ESC|#R) the builder refuses -> OPOS_E_ILLEGAL (ValidateEmbeddedBarcodes);
//   6. TranslatePrintData;
//   7. outside AsyncMode: bytes that break the line-end rule (EndsWithLineEnd) ->
//      OPOS_E_FAILURE, nothing sent (the character scale may already have changed);
//   8. the 15 reset bytes appended (the character scale back to normal);
//   9. the bytes handed to the output engine; its result is the result.
// Data whose translation would exceed kMaxTranslatedSize gives OPOS_E_FAILURE after step 6,
// and nothing is sent.
//
// Results. Each function returns the OPOS result; the caller stores it as ResultCode (the
// functions never set it themselves): `return SetResult(RunPrintCall(...));`.
//
// Threads. Called on the application thread that calls the service object. The converted text
// and the translation are built in buffers of the calling thread that are reused from call to
// call, so a call of ASCII or single-byte text allocates nothing once they have grown;
// SubmitOutput must not start another print call on the same thread before it returns.
#pragma once

#include <span>

#include "platform/base/wintypes.h"
#include "service/printer/graphics/stored_images.h"
#include "service/printer/translate/print_data.h"
#include "service/printer/translate/translate_escape.h"

// What a print call needs from the printer service object. Every member is called on the
// print call's thread, during the call; none may call into the control object.
class IPrintCallContext {
  public:
    virtual bool IsClaimed() = 0;
    virtual bool IsDeviceEnabled() = 0;
    // CapRecPresent.
    virtual bool HasReceiptStation() = 0;
    virtual bool IsAsyncMode() = 0;
    // TRUE while a transaction is collecting or suspended, or page mode is on.
    virtual bool CollectingOutput() = 0;
    // CharacterSet and BinaryConversion, for ConvertPrintText.
    virtual LONG CharacterSet() = 0;
    virtual LONG BinaryConversion() = 0;
    // The capabilities, RecLinesToPaperCut, MapMode and Resolution the escape table consults.
    virtual EscapeSettings GetEscapeSettings() = 0;
    // The rotation state (rotation.h).
    virtual BYTE Rotation() = 0;
    // The stored bitmap and logo slots.
    virtual const CStoredImages& StoredImages() = 0;
    // The barcode builder for ESC|#R; null while there is none (ESC|#R then yields its LF).
    virtual IEmbeddedBarcodeBuilder* EmbeddedBarcodeBuilder() = 0;
    // Step 9: the output engine's SubmitOutput. immediate: PrintImmediate's bytes, which go out
    // at once: the context sets the engine's immediate mark right before SubmitOutput (the
    // synchronous send clears it), so the mark is never left set when a call ends.
    virtual LONG SubmitOutput(const BYTE* data, DWORD count, bool immediate) = 0;

  protected:
    ~IPrintCallContext() = default;
};

// PrintNormal (immediate FALSE) and PrintImmediate (TRUE): steps 2 to 9.
LONG RunPrintCall(IPrintCallContext& context, LONG station, WStringView data, bool immediate);

// ValidateData: steps 2 to 4 (the same results; empty data gives OPOS_E_ILLEGAL), then the
// verdict of ValidateEscapes over the converted bytes, and when that is OPOS_SUCCESS the
// verdict over the barcode descriptions. No line-end rule.
LONG RunValidateData(IPrintCallContext& context, LONG station, WStringView data);

// The parts, for callers that hold converted bytes already.
// Steps 2 and 3: OPOS_SUCCESS when the call may go on, else its result.
LONG CheckPrintCall(IPrintCallContext& context, LONG station);

// Steps 5 to 9 over converted bytes, for a call that passed steps 2 to 4.
LONG PrintConvertedData(IPrintCallContext& context, LONG station, std::span<const BYTE> converted,
                        bool immediate);

// ValidateData after steps 2 to 4: the verdict of ValidateEscapes and the barcodes.
LONG ValidateConvertedData(IPrintCallContext& context, std::span<const BYTE> converted);
