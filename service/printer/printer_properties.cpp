// The printer's property access: the numeric, capability and string tables for the getters,
// and SetPropertyNumber / SetPropertyString with the setters that only store a value.
#include <cstdio>

#include "service/printer/service_object.h"

namespace {

// Fixed values of the printer.
constexpr LONG kPageModeDescriptor = 15;
constexpr LONG kCapRecPresent = 1;
constexpr LONG kCapRecCartridgeSensor = 0;
constexpr LONG kCapRecStamp = 0;

}  // namespace

LONG ServiceObject::GetPropertyNumber(LONG PropIndex) {
    LONG value = 0;
    if (GetCommonNumber(PropIndex, &value))
        return value;
    const PrinterModel& m = m_model;
    switch (PropIndex) {
        case PIDX_OutputID:
            return m_engine.OutputID();
        case PIDXPtr_AsyncMode:
            return m_asyncMode;
        case PIDXPtr_CharacterSet:
            return m_characterSet;
        case PIDXPtr_CoverOpen:
            return m_status.CoverOpen();
        case PIDXPtr_ErrorStation:
            return PTR_S_RECEIPT;
        case PIDXPtr_FlagWhenIdle:
            return m_flagWhenIdle;
        case PIDXPtr_MapMode:
            return m_mapMode;
        case PIDXPtr_RecEmpty:
            return m_status.RecEmpty();
        case PIDXPtr_RecLetterQuality:
            return m_recLetterQuality;
        case PIDXPtr_RecLineChars:
            return m_recLineChars;
        case PIDXPtr_RecLineHeight:
            return DotsToUnits(m_recLineHeight);
        case PIDXPtr_RecLineSpacing:
            return DotsToUnits(m_recLineSpacing);
        case PIDXPtr_RecLinesToPaperCut:
            return m.recLinesToPaperCut;
        case PIDXPtr_RecLineWidth:
            return DotsToUnits(m_recLineWidth);
        case PIDXPtr_RecNearEnd:
            return m_status.RecNearEnd();
        case PIDXPtr_RecSidewaysMaxChars:
            return static_cast<LONG>(LONGLONG{m_sidewaysWidth} /
                                     (m_sidewaysCharWidth != 0 ? m_sidewaysCharWidth : 12));
        case PIDXPtr_RecSidewaysMaxLines:
            return m.recSidewaysMaxLines;
        case PIDXPtr_ErrorLevel:
            return m_errorLevel;
        case PIDXPtr_RotateSpecial:
            return m_rotateSpecial;
        case PIDXPtr_CartridgeNotify:
            return FALSE;
        case PIDXPtr_RecCartridgeState:
            return PTR_CART_OK;
        case PIDXPtr_RecCurrentCartridge:
            return m_recCurrentCartridge;
        case PIDXPtr_MapCharacterSet:
            return FALSE;
        case PIDXPtr_PageModeDescriptor:
            return PageModeOnReceipt() ? kPageModeDescriptor : 0;
        case PIDXPtr_PageModeHorizontalPosition:
            return PageModeOnReceipt() ? DotsToUnits(m_pageModeHorizontalPosition) : 0;
        case PIDXPtr_PageModePrintDirection:
            return PageModeOnReceipt() ? m_pageModePrintDirection : 0;
        case PIDXPtr_PageModeStation:
            return m_pageModeStation;
        case PIDXPtr_PageModeVerticalPosition:
            return PageModeOnReceipt() ? DotsToUnits(m_pageModeVerticalPosition) : 0;

        case PIDXPtr_CapCoverSensor:
            return m.capCoverSensor;
        case PIDXPtr_CapRec2Color:
            return m.capRec2Color;
        case PIDXPtr_CapRecBarCode:
            return m.capRecBarCode;
        case PIDXPtr_CapRecBitmap:
            return m.capRecBitmap;
        case PIDXPtr_CapRecBold:
            return m.capRecBold;
        case PIDXPtr_CapRecDhigh:
            return m.capRecDhigh;
        case PIDXPtr_CapRecDwide:
            return m.capRecDwide;
        case PIDXPtr_CapRecDwideDhigh:
            return m.capRecDwideDhigh;
        case PIDXPtr_CapRecEmptySensor:
            return m.capRecEmptySensor;
        case PIDXPtr_CapRecItalic:
            return m.capRecItalic;
        case PIDXPtr_CapRecLeft90:
            return m.capRecLeft90;
        case PIDXPtr_CapRecNearEndSensor:
            return m.capRecNearEndSensor;
        case PIDXPtr_CapRecPapercut:
            return m.capRecPapercut;
        case PIDXPtr_CapRecPresent:
            return kCapRecPresent;
        case PIDXPtr_CapRecRight90:
            return m.capRecRight90;
        case PIDXPtr_CapRecRotate180:
            return m.capRecRotate180;
        case PIDXPtr_CapRecStamp:
            return kCapRecStamp;
        case PIDXPtr_CapRecUnderline:
            return m.capRecUnderline;
        case PIDXPtr_CapCharacterSet:
            return m.capCharacterSet;
        case PIDXPtr_CapTransaction:
            return m.capTransaction;
        case PIDXPtr_CapRecCartridgeSensor:
            return kCapRecCartridgeSensor;
        case PIDXPtr_CapRecColor:
            return PTR_COLOR_PRIMARY;
        case PIDXPtr_CapRecMarkFeed:
            return m.capRecMarkFeed;
        case PIDXPtr_CapMapCharacterSet:
            return m.capMapCharacterSet;
        case PIDXPtr_CapRecPageMode:
            return m.capRecPageMode;
        case PIDXPtr_CapRecRuledLine:
            return m.capRecRuledLine;
        default:
            // Journal, slip station, concurrency and the input-only common properties.
            return 0;
    }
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
            return PageModeOnReceipt() ? m_pageModePrintArea : u"";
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
            m_recLineSpacing = 30;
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
    if (number != 0 && !m_asyncMode) {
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
        if (number != 0)
            SetResult(OPOS_E_ILLEGAL);
        return;
    }
    m_flagWhenIdle = number != 0;
    if (m_flagWhenIdle && m_state == OPOS_S_IDLE) {
        QueueStatusUpdate(PTR_SUE_IDLE);
        m_flagWhenIdle = false;
    }
}
