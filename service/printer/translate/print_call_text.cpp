// The print calls' entry points on wide text: ConvertPrintText, then the steps over bytes.
#include <vector>

#include "platform/opos/opos.h"
#include "service/printer/text/print_text.h"
#include "service/printer/translate/print_call.h"

namespace {

// A thread's converted text keeps at most this much memory between calls.
constexpr std::size_t kKeptCapacity = 1u << 20;

// Step 4 into the calling thread's buffer, reused from call to call (a print call on that
// thread does not start another before it returns): the converted bytes for the length of the
// call, emptied as it ends.
class ConvertedText {
  public:
    ConvertedText() : m_bytes(Buffer()) {}
    ~ConvertedText() {
        m_bytes.clear();
        if (m_bytes.capacity() > kKeptCapacity)
            std::vector<BYTE>().swap(m_bytes);
    }
    ConvertedText(const ConvertedText&) = delete;
    ConvertedText& operator=(const ConvertedText&) = delete;

    // FALSE when the data converts to nothing.
    bool Convert(IPrintCallContext& context, WStringView data) {
        return ConvertPrintTextInto(data, context.CharacterSet(), context.BinaryConversion(),
                                    m_bytes);
    }
    const std::vector<BYTE>& Bytes() const { return m_bytes; }

  private:
    static std::vector<BYTE>& Buffer() {
        thread_local std::vector<BYTE> buffer;
        return buffer;
    }

    std::vector<BYTE>& m_bytes;
};

}  // namespace

LONG RunPrintCall(IPrintCallContext& context, LONG station, WStringView data, bool immediate) {
    const LONG checked = CheckPrintCall(context, station);
    if (checked != OPOS_SUCCESS)
        return checked;
    ConvertedText converted;
    if (!converted.Convert(context, data))
        return OPOS_E_ILLEGAL;
    return PrintConvertedData(context, station, converted.Bytes(), immediate);
}

LONG RunValidateData(IPrintCallContext& context, LONG station, WStringView data) {
    const LONG checked = CheckPrintCall(context, station);
    if (checked != OPOS_SUCCESS)
        return checked;
    ConvertedText converted;
    if (!converted.Convert(context, data))
        return OPOS_E_ILLEGAL;
    return ValidateConvertedData(context, converted.Bytes());
}
