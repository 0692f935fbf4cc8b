// CMsrSO's property table: the numbers and texts, the setters with their rules, and the card
// properties (read as copies under the card lock).
#include <algorithm>

#include "platform/codepage/codepage.h"
#include "service/msr/msr_so.h"

namespace {

// Read-only numbers that never change: capabilities and the fields this reader lacks.
LONG FixedMsrNumber(LONG index) {
    // An index not named here gets 0, so GetPropertyNumber, which ends in this switch, also
    // answers 0 for an index it does not know.
    switch (index) {
        case PIDXMsr_CapISO:
            return 1;
        case PIDXMsr_CapDataEncryption:
            return MSR_DE_NONE;
        default:
            return 0;
    }
}

// Capabilities the setters test; none is offered.
constexpr LONG kCapWritableTracks = 0;
constexpr bool kCapTrackDataMasking = false;
// Serves as a bit mask in the DataEncryptionAlgorithm setter, which refuses a number with a bit
// set outside it.
constexpr LONG kCapDataEncryption = MSR_DE_NONE;

// Card text (8-bit, the ANSI code page) as a property. Converted in one pass into room for
// one character per byte (no code page makes more of a byte), so that no scratch copy of the
// card is made to learn the length first.
WString AnsiToWide(const std::string& text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    WString wide(text.size(), u'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, text.data(), size, wide.data(), size);
    wide.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return wide;
}

bool EqualsNoCase(WStringView a, WStringView b) {
    // The sizes must match first, because std::equal reads as many characters from b as a has.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
               const auto lower = [](char16_t c) {
                   // Folds A to Z only, whatever the locale; other characters must match exactly.
                   return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c;
               };
               return lower(x) == lower(y);
           });
}

}  // namespace

LONG CMsrSO::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    if (GetCommonNumber(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
            return m_dataEventEnabled.load();
        case PIDX_AutoDisable:
            return m_autoDisable.load();
        case PIDX_DataCount:
            return m_dataCount.load();
        case PIDXMsr_DecodeData:
            return m_decodeData;
        case PIDXMsr_ParseDecodeData:
            return m_parseDecodeData.load();
        case PIDXMsr_TracksToRead:
            return m_tracksToRead.load();
        case PIDXMsr_ErrorReportingType:
            return m_errorReportingType.load();
        case PIDXMsr_DataEncryptionAlgorithm:
            return m_dataEncryptionAlgorithm;
        default:
            return FixedMsrNumber(PropIndex);
    }
}

WString CMsrSO::GetPropertyString(LONG PropIndex) {
    WString value;
    if (GetCommonString(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDXMsr_CardTypeList:
            return u"BANK";
        case PIDXMsr_WriteCardType:
            return m_writeCardType;
        default:
            break;
    }
    std::string text;
    {
        CLock lock(m_cardLock);
        if (!CardPropertyText(*m_card, PropIndex, &text))
            text.clear();
    }
    if (!text.empty()) {
        value = AnsiToWide(text);
        SecureWipe(&text);
        return value;
    }
    // Track 4, the encrypted tracks and the authentication texts are never filled.
    if (PropIndex >= PIDXMsr_AccountNumber && PropIndex <= PIDXMsr_Track4EncryptedData)
        return u"";
    return u"[Error]";
}

void CMsrSO::SetPropertyNumber(LONG PropIndex, LONG Number) {
    // These five skip AccessCheck and start from a success result, which their own rules may still
    // replace. The others stop here when AccessCheck fails, leaving the property as it was.
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
        case PIDX_DeviceEnabled:
        case PIDX_AutoDisable:
        case PIDX_PowerNotify:
        case PIDXMsr_DataEncryptionAlgorithm:
            SetResult(OPOS_SUCCESS);
            break;
        default:
            if (AccessCheck() != OPOS_SUCCESS)
                return;
    }
    switch (PropIndex) {
        case PIDX_DataEventEnabled:
            SetDataEventEnabled(Number != 0);
            return;
        case PIDX_DeviceEnabled:
            SetDeviceEnabled(Number);
            return;
        case PIDX_FreezeEvents:
            COFreezeEvents(Number != 0 ? 1 : 0);
            return;
        case PIDX_AutoDisable:
            m_autoDisable = Number != 0;
            return;
        case PIDX_BinaryConversion:
            SetBinaryConversion(Number);
            return;
        case PIDX_PowerNotify:
            SetPowerNotify(Number);
            return;
        case PIDXMsr_DecodeData:
            // Decoding cannot be switched off: 0 is refused and any other number is stored as 1.
            if (Number == 0) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_decodeData = 1;
            }
            return;
        case PIDXMsr_ParseDecodeData:
            if (Number == 0) {
                m_parseDecodeData = 0;
            } else if (m_dataEncryptionAlgorithm == MSR_DE_NONE || kCapTrackDataMasking) {
                // Parsing needs decoded data, so turning it on sets decoding too. Turning it off
                // leaves m_decodeData alone.
                m_decodeData = 1;
                m_parseDecodeData = 1;
            } else {
                SetResult(OPOS_E_ILLEGAL);
            }
            return;
        case PIDXMsr_TracksToRead:
            // The range holds the non-empty combinations of four bits: the default 7 is 1 + 2 + 4,
            // and 15 adds 8.
            if (Number < 1 || Number > 15) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_tracksToRead = Number;
            }
            return;
        case PIDXMsr_ErrorReportingType:
            if (Number != MSR_ERT_CARD && Number != MSR_ERT_TRACK) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_errorReportingType = Number;
            }
            return;
        case PIDXMsr_TransmitSentinels:
            // Never offered, so never stored.
            SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXMsr_TracksToWrite:
            // While kCapWritableTracks is 0 the first test refuses every number; the mask test
            // matters only once some tracks are writable.
            if (kCapWritableTracks == 0 || (Number & ~kCapWritableTracks) != 0)
                SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXMsr_DataEncryptionAlgorithm: {
            const bool known = Number == MSR_DE_NONE || Number == MSR_DE_3DEA_DUKPT ||
                               Number >= MSR_DE_VENDOR_BASE;
            // The device must be claimed but not yet enabled, and the number's bits must all lie
            // within kCapDataEncryption. Otherwise the success set before the switch is replaced.
            if (!m_claimed || m_deviceEnabled || !known || (Number & ~kCapDataEncryption) != 0) {
                SetResult(OPOS_E_ILLEGAL);
            } else {
                m_dataEncryptionAlgorithm = Number;
            }
            return;
        }
        default:
            SetResult(OPOS_E_ILLEGAL);
            return;
    }
}

void CMsrSO::SetPropertyString(LONG PropIndex, BSTR String) {
    if (AccessCheck() != OPOS_SUCCESS)
        return;
    const WStringView text = BstrView(String);
    if (PropIndex == PIDXMsr_WriteCardType &&
        (EqualsNoCase(text, u"BANK") || EqualsNoCase(text, u"AAMVA") ||
         (!text.empty() && text.front() == u'_'))) {
        // Kept in the caller's spelling ("bank" stays "bank") and as a copy, so nothing depends on
        // the BSTR afterwards. A leading underscore admits any other name: "_CLUB" is stored,
        // "CLUB" refused.
        m_writeCardType = WString(text);
        return;
    }
    SetResult(OPOS_E_ILLEGAL);
}

LONG CMsrSO::ClearInputProperties() {
    // Only the claim is tested, not whether the device is enabled. Only the card properties are
    // cleared; DataCount keeps its value.
    if (!m_claimed)
        return SetResult(OPOS_E_NOTCLAIMED);
    ClearCardProperties();
    return SetResult(OPOS_SUCCESS);
}

void CMsrSO::ClearCardProperties() {
    CLock lock(m_cardLock);
    m_card->Clear();
}

LONG CMsrSO::RetrieveCardProperty(BSTR Name, BSTR* pValue) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    if (m_parseDecodeData == 0)
        return SetResult(OPOS_E_ILLEGAL);
    // Property names are ASCII; a name with anything else is no property.
    std::string name;
    for (const char16_t c : BstrView(Name))
        name += c < 0x80 ? static_cast<char>(c) : '\x7F';
    std::string value;
    bool found = false;
    {
        CLock lock(m_cardLock);
        found = RetrieveCardValue(*m_card, name, &value);
    }
    if (pValue) {
        WString wide = found ? AnsiToWide(value) : WString();
        SysFreeString(*pValue);
        *pValue = SysAllocStringView(wide);
        SecureWipe(&wide);
    }
    SecureWipe(&value);
    return SetResult(found ? OPOS_SUCCESS : OPOS_E_ILLEGAL);
}

LONG CMsrSO::UpdateKey(BSTR, BSTR) {
    if (const LONG rc = AccessCheck(); rc != OPOS_SUCCESS)
        return rc;
    return SetResult(OPOS_E_ILLEGAL);
}
