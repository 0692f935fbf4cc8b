#include "service/printer/translate/print_call.h"

#include <vector>

#include "platform/opos/opos.h"

namespace {

// A thread's buffer keeps at most this much between calls; a larger one, grown by one big
// print, is given back.
constexpr std::size_t kKeptCapacity = 1u << 20;

std::vector<BYTE>& ThreadBuffer() {
    thread_local std::vector<BYTE> buffer;
    return buffer;
}

// Empties the buffer when the call ends, giving back memory above kKeptCapacity.
class BufferUse {
  public:
    BufferUse() : m_buffer(ThreadBuffer()) { m_buffer.clear(); }
    ~BufferUse() {
        m_buffer.clear();
        if (m_buffer.capacity() > kKeptCapacity)
            std::vector<BYTE>().swap(m_buffer);
    }
    BufferUse(const BufferUse&) = delete;
    BufferUse& operator=(const BufferUse&) = delete;
    std::vector<BYTE>& Bytes() { return m_buffer; }

  private:
    std::vector<BYTE>& m_buffer;
};

// The verdict a call acts on: ValidateEscapes when the whole data is judged (AsyncMode,
// collecting output, ValidateData), then the barcode descriptions, which are judged in every
// mode: a refused barcode fails the call instead of vanishing from it.
LONG Verdict(IPrintCallContext& context, std::span<const BYTE> converted, bool wholeData) {
    const LONG verdict =
        wholeData ? ValidateEscapes(converted.data(), converted.size(), context.GetEscapeSettings())
                  : OPOS_SUCCESS;
    IEmbeddedBarcodeBuilder* barcode = context.EmbeddedBarcodeBuilder();
    if (verdict != OPOS_SUCCESS || barcode == nullptr)
        return verdict;
    return ValidateEmbeddedBarcodes(converted.data(), converted.size(), *barcode);
}

}  // namespace

LONG CheckPrintCall(IPrintCallContext& context, LONG station) {
    if (!context.IsClaimed())
        return OPOS_E_NOTCLAIMED;
    if (!context.IsDeviceEnabled())
        return OPOS_E_DISABLED;
    if (station == PTR_S_JOURNAL || station == PTR_S_SLIP)
        return OPOS_E_ILLEGAL;
    if (station == PTR_S_RECEIPT && !context.HasReceiptStation())
        return OPOS_E_ILLEGAL;
    return OPOS_SUCCESS;
}

LONG PrintConvertedData(IPrintCallContext& context, LONG station, std::span<const BYTE> converted,
                        bool immediate) {
    const bool async = context.IsAsyncMode();
    const EscapeSettings settings = context.GetEscapeSettings();
    const LONG verdict = Verdict(context, converted, async || context.CollectingOutput());
    if (verdict != OPOS_SUCCESS)
        return verdict;

    BufferUse use;
    std::vector<BYTE>& bytes = use.Bytes();
    PrintDataSources sources;
    sources.station = station;
    sources.rotation = context.Rotation();
    sources.images = &context.StoredImages();
    sources.barcode = context.EmbeddedBarcodeBuilder();
    if (!TranslatePrintData(converted.data(), converted.size(), settings, sources, bytes))
        return OPOS_E_FAILURE;
    if (!async && !EndsWithLineEnd(bytes))
        return OPOS_E_FAILURE;
    AppendReset(bytes);
    return context.SubmitOutput(bytes.data(), static_cast<DWORD>(bytes.size()), immediate);
}

LONG ValidateConvertedData(IPrintCallContext& context, std::span<const BYTE> converted) {
    return Verdict(context, converted, true);
}
