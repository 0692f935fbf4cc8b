// The printer's property access: the numeric getter over the property table (property_table.h),
// the string getter, and SetPropertyNumber / SetPropertyString with the setters that only store a
// value.
#include <cstdio>

#include "service/printer/property_table.h"
#include "service/printer/service_object.h"

// Answers property reads and writes by index. Reads first offer the index to the lookup shared by
// the service objects, then fall back to the printer's own table or switch, and a read sets no
// ResultCode here. Writes pass an access gate first, then either store a checked value or hand it
// to a setter with rules of its own, which reports refusals through SetResult. The AsyncMode and
// FlagWhenIdle setters at the end share m_asyncMode, since FlagWhenIdle can be turned on only
// while AsyncMode is TRUE.
LONG ServiceObject::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    if (GetCommonNumber(PropIndex, &value))
        return value;
    const PrinterNumberProperty* row = FindPrinterNumberProperty(PropIndex);
    // An index without a row reads 0, so a caller cannot tell an unknown property from one whose
    // value is 0.
    return row ? row->get(*this) : 0;
}

WString ServiceObject::GetPropertyString(LONG PropIndex) {
    WString value;
    if (GetCommonString(PropIndex, &value))
        return value;
    switch (PropIndex) {
        case PIDXPtr_CharacterSetList:
            return m_model.characterSetList;
        case PIDXPtr_RecLineCharsList:
            return m_model.recLineCharsList;
        case PIDXPtr_ErrorString:
            return ErrorString();
        case PIDXPtr_FontTypefaceList:
            return u"";
        case PIDXPtr_RecBarCodeRotationList:
            return m_model.recBarCodeRotationList;
        case PIDXPtr_RecBitmapRotationList:
            return m_model.recBitmapRotationList;
        case PIDXPtr_PageModeArea: {
            if (!PageModeOnReceipt())
                return u"";
            char text[32];
            std::snprintf(text, sizeof text, "%d,%d", DotsToUnits(m_model.pageModeAreaWidth),
                          DotsToUnits(m_model.pageModeAreaHeight));
            return Utf8ToWide(text);
        }
        case PIDXPtr_PageModePrintArea:
            return PageModeOnReceipt() ? m_pageMode.PrintAreaText() : u"";
        default:
            return u"[Error]";
    }
}

void ServiceObject::SetPropertyNumber(LONG PropIndex, LONG Number) {
    if (!BeginSetPropertyNumber(PropIndex))
        return;
    switch (PropIndex) {
        case PIDX_DeviceEnabled:
            SetDeviceEnabled(Number);
            return;
        case PIDX_FreezeEvents:
            SetFrozen(Number != 0);
            return;
        case PIDX_BinaryConversion:
            SetBinaryConversion(Number);
            return;
        case PIDX_PowerNotify:
            SetPowerNotify(Number);
            return;
        case PIDXPtr_AsyncMode:
            SetAsyncMode(Number);
            return;
        case PIDXPtr_CharacterSet:
            SetCharacterSet(Number);
            return;
        case PIDXPtr_FlagWhenIdle:
            SetFlagWhenIdleProperty(Number);
            return;
        case PIDXPtr_MapMode:
            if (Number >= PTR_MM_DOTS && Number <= PTR_MM_METRIC)
                m_mapMode = Number;
            else
                SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXPtr_RecLetterQuality:
            m_recLetterQuality = Number != 0;
            return;
        case PIDXPtr_RecLineChars:
            SetRecLineChars(Number);
            return;
        case PIDXPtr_RecLineHeight:
            // The height follows from the font; asking for one only restores the spacing.
            m_lineFormat.ResetLineSpacing();
            ResetLineSpacing();
            return;
        case PIDXPtr_RecLineSpacing:
            SetRecLineSpacing(Number);
            return;
        case PIDXPtr_RotateSpecial:
            if (Number == PTR_RP_NORMAL || Number == PTR_RP_ROTATE180)
                m_rotateSpecial = Number;
            else
                SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXPtr_RecCurrentCartridge:
            if (Number != PTR_COLOR_PRIMARY)
                SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXPtr_MapCharacterSet:
            if (Number != 0)
                SetResult(OPOS_E_ILLEGAL);
            return;
        case PIDXPtr_PageModeStation:
            SetPageModeStation(Number);
            return;
        case PIDXPtr_PageModeHorizontalPosition:
            SetPageModePosition(Number, true);
            return;
        case PIDXPtr_PageModeVerticalPosition:
            SetPageModePosition(Number, false);
            return;
        case PIDXPtr_PageModePrintDirection:
            SetPageModePrintDirection(Number);
            return;
        default:
            SetResult(OPOS_E_ILLEGAL);
            return;
    }
}

void ServiceObject::SetPropertyString(LONG PropIndex, BSTR String) {
    if (AccessCheck() != OPOS_SUCCESS)
        return;
    if (PropIndex == PIDXPtr_PageModePrintArea)
        SetPageModePrintArea(BstrView(String));
    else
        SetResult(OPOS_E_ILLEGAL);
}

void ServiceObject::SetAsyncMode(LONG number) {
    // Only a real change acts. Writing TRUE twice does not start a second thread, and writing
    // FALSE twice does not clear output again.
    if (number != 0 && !m_asyncMode) {
        // Set before the thread starts, so the thread reads AsyncMode as TRUE from its first look
        // through IOutputHost.
        m_asyncMode = true;
        StartOutputThread();
    } else if (number == 0 && m_asyncMode) {
        // Stopped while AsyncMode still reads TRUE, so that the queued jobs are cleared.
        StopOutputThread();
        m_asyncMode = false;
    }
}

void ServiceObject::SetFlagWhenIdleProperty(LONG number) {
    if (!m_asyncMode) {
        // Without AsyncMode, turning the flag off is accepted as a no-op and only turning it on is
        // refused.
        if (number != 0)
            SetResult(OPOS_E_ILLEGAL);
        return;
    }
    m_flagWhenIdle = number != 0;
    // The flag is one-shot. Set while the state is already idle, it queues PTR_SUE_IDLE at once
    // and reads FALSE again; set while output is pending, it stays TRUE.
    if (m_flagWhenIdle && m_state == OPOS_S_IDLE) {
        QueueStatusUpdate(PTR_SUE_IDLE);
        m_flagWhenIdle = false;
    }
}
