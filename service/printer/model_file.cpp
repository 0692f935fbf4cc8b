/*
 * Turns one printer model's INI settings into a PrinterModel and starts a service object from it.
 * A small reader fetches each key either through the profile functions or from text in memory, so
 * both entry points share one key list, one set of defaults and one way of deriving widths. Keys
 * are read in order because later defaults are computed from earlier values. LoadModelFile stores
 * the model first, then copies its values into the service object's working state and resets the
 * rest of that state to its opening values. A file that cannot be read is reported only in the
 * trace.
 */
#include "service/printer/model_file.h"

#include <algorithm>
#include <array>
#include <string>

#include "platform/base/bounded_file.h"
#include "platform/profile/profile.h"
#include "platform/trace/trace.h"
#include "service/printer/service_object.h"

namespace {

// Strings are read into a buffer of this many characters, so longer values are cut to 511.
constexpr DWORD kValueBuffer = 512;
// Used both for the default RecLineWidth and for the sideways width: 48 characters per line give a
// default line of 576 dots.
constexpr LONG kDotsPerSidewaysChar = 12;
constexpr LONG kDefaultResolution = 203;

// The model's keys, from the file by the profile functions or from text already in memory.
class CModelFileReader {
  public:
    // The reader keeps only a pointer to its path or text, so whatever is passed in must outlive
    // it.
    explicit CModelFileReader(LPCWSTR path) : m_path(path) {}
    explicit CModelFileReader(const CProfileText& text) : m_text(&text) {}

    LONG Number(LPCWSTR section, LPCWSTR key, LONG fallback) const {
        return static_cast<LONG>(m_text ? m_text->GetInt(section, key, fallback)
                                        : GetPrivateProfileIntW(section, key, fallback, m_path));
    }
    WString String(LPCWSTR section, LPCWSTR key, LPCWSTR fallback) const {
        std::array<WCHAR, kValueBuffer> buffer{};
        const DWORD count =
            m_text ? m_text->GetString(section, key, fallback, buffer.data(), kValueBuffer)
                   : GetPrivateProfileStringW(section, key, fallback, buffer.data(), kValueBuffer,
                                              m_path);
        // Built from the returned count, which leaves out the terminating null, so the unused rest
        // of the buffer does not end up in the string.
        return WString(buffer.data(), count);
    }

  private:
    // Each constructor sets one of these two; a non-null m_text decides the source in Number and
    // String.
    LPCWSTR m_path = nullptr;
    const CProfileText* m_text = nullptr;
};

// The decimal number at the start of text (after blanks, with an optional sign); 0 when there
// is none. Advances text past it.
LONG LeadingNumber(WStringView& text) {
    while (!text.empty() && (text.front() == u' ' || text.front() == u'\t'))
        text.remove_prefix(1);
    // A sign is consumed even when no digit follows, and the result is then 0.
    bool negative = false;
    if (!text.empty() && (text.front() == u'-' || text.front() == u'+')) {
        negative = text.front() == u'-';
        text.remove_prefix(1);
    }
    // Unsigned, so too many digits wrap modulo 2^32 instead of overflowing a signed value:
    // 4294967297 gives 1.
    ULONG value = 0;
    while (!text.empty() && text.front() >= u'0' && text.front() <= u'9') {
        value = value * 10u + static_cast<ULONG>(text.front() - u'0');
        text.remove_prefix(1);
    }
    // The negation is unsigned too: for "-5", 0 - 5 wraps to 4294967291, which converts to -5.
    return static_cast<LONG>(negative ? 0u - value : value);
}

// "width,height": each the number at the start of its part, 0 where there is none.
void ParsePageModeArea(WStringView text, LONG* width, LONG* height) {
    // The width is parsed from a copy, so the comma is searched for in the whole text and
    // characters left after the first number do not matter: "384 dots,2400" still gives 384 and
    // 2400. Without a comma the height is 0, not the default 2400, which applies only when the key
    // itself is missing.
    WStringView rest = text;
    *width = LeadingNumber(rest);
    const size_t comma = text.find(u',');
    WStringView second = comma == WStringView::npos ? WStringView{} : text.substr(comma + 1);
    *height = LeadingNumber(second);
}

// The fallbacks repeat PrinterModel's member initialisers, derived ones included (32 x 12 = 384
// dots, 384 / 30 = 12 sideways lines). Change both together, or a default-constructed model no
// longer equals one read from an empty file.
PrinterModel ReadModel(const CModelFileReader& file) {
    PrinterModel m;

    m.capPowerReporting = file.Number(u"COMMON", u"CapPowerReporting", 0);
    m.deviceDescription = file.String(u"COMMON", u"DeviceDescription", u"Quorel Systems Printer");
    m.deviceName = file.String(u"COMMON", u"DeviceName", u"QLP Printer");

    constexpr LPCWSTR kPrinter = u"POSPRINTER";
    // Capabilities are stored as the number read, not reduced to 0 or 1.
    m.capCharacterSet = file.Number(kPrinter, u"CapCharacterSet", PTR_CCS_ASCII);
    m.capCoverSensor = file.Number(kPrinter, u"CapCoverSensor", 1);
    m.capMapCharacterSet = file.Number(kPrinter, u"CapMapCharacterSet", 0);
    m.capRec2Color = file.Number(kPrinter, u"CapRec2Color", 0);
    m.capRecBarCode = file.Number(kPrinter, u"CapRecBarCode", 1);
    m.capRecBitmap = file.Number(kPrinter, u"CapRecBitmap", 1);
    m.capRecBold = file.Number(kPrinter, u"CapRecBold", 1);
    m.capRecDhigh = file.Number(kPrinter, u"CapRecDhigh", 1);
    m.capRecDwide = file.Number(kPrinter, u"CapRecDwide", 1);
    m.capRecDwideDhigh = file.Number(kPrinter, u"CapRecDwideDhigh", 1);
    m.capRecEmptySensor = file.Number(kPrinter, u"CapRecEmptySensor", 1);
    m.capRecItalic = file.Number(kPrinter, u"CapRecItalic", 0);
    m.capRecLeft90 = file.Number(kPrinter, u"CapRecLeft90", 1);
    m.capRecMarkFeed = file.Number(kPrinter, u"CapRecMarkFeed", 0);
    m.capRecNearEndSensor = file.Number(kPrinter, u"CapRecNearEndSensor", 0);
    m.capRecPageMode = file.Number(kPrinter, u"CapRecPageMode", 1);
    m.capRecPapercut = file.Number(kPrinter, u"CapRecPapercut", 0);
    m.capRecRight90 = file.Number(kPrinter, u"CapRecRight90", 1);
    m.capRecRotate180 = file.Number(kPrinter, u"CapRecRotate180", 1);
    m.capRecRuledLine = file.Number(kPrinter, u"CapRecRuledLine", 0);
    m.capRecUnderline = file.Number(kPrinter, u"CapRecUnderline", 1);
    m.capTransaction = file.Number(kPrinter, u"CapTransaction", 1);
    m.characterSet = file.Number(kPrinter, u"CharacterSet", 437);
    m.characterSetList = file.String(kPrinter, u"CharacterSetList", u"437");
    // The temporary string lives until the call returns, which is long enough for the view the
    // parser takes of it.
    ParsePageModeArea(file.String(kPrinter, u"PageModeArea", u"384,2400"), &m.pageModeAreaWidth,
                      &m.pageModeAreaHeight);
    m.recBarCodeRotationList = file.String(kPrinter, u"RecBarCodeRotationList", u"0,R90,L90,180");
    m.recBitmapRotationList = file.String(kPrinter, u"RecBitmapRotationList", u"0,R90,L90,180");
    // Must be read before RecLineWidth and RecSidewaysMaxChars, whose defaults are multiples of
    // it.
    m.recLineChars = file.Number(kPrinter, u"RecLineChars", 32);
    m.recLineCharsList = file.String(kPrinter, u"RecLineCharsList", u"32,42,48");
    m.recLineHeight = file.Number(kPrinter, u"RecLineHeight", 24);
    m.recLineSpacing = file.Number(kPrinter, u"RecLineSpacing", 30);
    m.recLinesToPaperCut = file.Number(kPrinter, u"RecLinesToPaperCut", 0);
    // Products in unsigned arithmetic: a huge value wraps as the printer's 32-bit one did
    // instead of overflowing.
    m.recLineWidth =
        file.Number(kPrinter, u"RecLineWidth",
                    static_cast<LONG>(static_cast<ULONG>(m.recLineChars) * kDotsPerSidewaysChar));
    // Only the product with the character width is kept in the model: the default 32 characters
    // give 64 sideways, hence 768 dots.
    const LONG sidewaysMaxChars =
        file.Number(kPrinter, u"RecSidewaysMaxChars",
                    static_cast<LONG>(static_cast<ULONG>(m.recLineChars) * 2));
    m.sidewaysWidth =
        static_cast<LONG>(static_cast<ULONG>(sidewaysMaxChars) * kDotsPerSidewaysChar);
    // A model without line spacing has no sideways lines to offer rather than a division by 0.
    m.recSidewaysMaxLines = file.Number(
        kPrinter, u"RecSidewaysMaxLines",
        m.recLineSpacing == 0 ? 0 : static_cast<LONG>(LONGLONG{m.recLineWidth} / m.recLineSpacing));

    constexpr LPCWSTR kCustom = u"CUSTOM";
    // The cast keeps the low 8 bits, so 300 in the file becomes 44.
    m.markFeedToCurrentTof = static_cast<BYTE>(file.Number(kCustom, u"Mark2CurrentTOFFeed", 0));
    m.markFeedToCutter = static_cast<BYTE>(file.Number(kCustom, u"Mark2CutterFeed", 0));
    m.markFeedToNextTof = static_cast<BYTE>(file.Number(kCustom, u"Mark2NextTOFFeed", 0));
    m.markFeedToTakeup = static_cast<BYTE>(file.Number(kCustom, u"Mark2TakeupFeed", 0));
    m.resolution = file.Number(kCustom, u"Resolution", kDefaultResolution);
    if (m.resolution <= 0)
        m.resolution = kDefaultResolution;
    return m;
}

}  // namespace

PrinterModel ReadModelFile(LPCWSTR path) {
    return ReadModel(CModelFileReader(path));
}

// The parsed text is a local that the reader points to; the returned model holds its own strings,
// so nothing refers to content afterwards.
PrinterModel ReadModelText(std::string_view content) {
    const CProfileText text(content);
    return ReadModel(CModelFileReader(text));
}

namespace {

// Whether the model file can be read, as the profile functions would read it; "" when it can,
// else why not. Only asked while the trace is on.
std::string ModelFileProblem(LPCWSTR path) {
    // Checked before the conversion below, which needs a real string.
    if (path == nullptr || *path == u'\0')
        return "the entry names no model file (IniPath)";
    std::string native = WideToUtf8(path);
    // Backslashes in the entry's path become slashes, as the native file call expects.
    std::replace(native.begin(), native.end(), '\\', '/');
    constexpr std::size_t kLargestModelFile = std::size_t{1} << 20;
    std::string content;
    // The content is discarded; only the error code matters here.
    if (const int error = qlpos::ReadBoundedFile(native, kLargestModelFile, &content); error != 0)
        return "the model file " + native + " could not be read: " + qlpos::trace::ErrorText(error);
    return {};
}

}  // namespace

// m_model keeps the values as configured, while the line format built from it below holds the ones
// that setters such as SetCharacterSet change later.
void ServiceObject::LoadModelFile(LPCWSTR path) {
    m_model = ReadModelFile(path);
    qlpos::trace::LineOf("printer", [&] {
        // Opens the file a second time, because ReadModelFile returns defaults without telling
        // that it failed.
        const std::string problem = ModelFileProblem(path);
        const std::string values = "DeviceName \"" + WideToUtf8(m_model.deviceName) +
                                   "\", RecLineChars " + std::to_string(m_model.recLineChars) +
                                   ", CharacterSet " + std::to_string(m_model.characterSet) +
                                   ", Resolution " + std::to_string(m_model.resolution) +
                                   ", CapPowerReporting " +
                                   std::to_string(m_model.capPowerReporting);
        // The path is converted only when no problem was found, so a null path does not get that
        // far.
        return TraceName() + ": " +
               (problem.empty() ? "model file " + WideToUtf8(path) + " read: " + values
                                : problem + "; the defaults are used: " + values);
    });

    m_power.SetCapability(m_model.capPowerReporting);
    m_deviceDescription = m_model.deviceDescription;
    m_deviceName = m_model.deviceName;
    // A whole new object, so line settings changed during an earlier open do not carry over.
    m_lineFormat =
        CRecLineFormat(m_model.characterSet, m_model.recLineChars, m_model.recLineHeight,
                       m_model.recLineSpacing, m_model.recLineWidth, m_model.sidewaysWidth);

    // The values every open starts from, whatever the model.
    m_power.Reset();
    m_binaryConversion = 0;
    m_asyncMode = false;
    m_flagWhenIdle = false;
    m_recLetterQuality = false;
    SetOutputError(PTR_EL_NONE, u"");
    // In dots, UnitsToDots and DotsToUnits return their argument unchanged.
    m_mapMode = PTR_MM_DOTS;
    m_rotateSpecial = PTR_RP_NORMAL;
    m_recCurrentCartridge = PTR_COLOR_PRIMARY;
    m_pageMode = CPageModeState();
}
