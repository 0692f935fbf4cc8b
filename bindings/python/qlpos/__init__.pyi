"""Type stubs of qlpos (made by bindings/python/make_stubs.py)."""

import asyncio
from typing import Any, Callable

class OposError(Exception):
    result: int
    extended: int
    name: str
    text: str
    extended_name: str
    extended_text: str
    method: str
    open_result: int | None
    open_text: str

class POSPrinter:
    def __init__(self, device_name: str | None = None) -> None: ...
    def __enter__(self) -> POSPrinter: ...
    def __exit__(self, *exc: Any) -> bool: ...
    async def next_event(self, name: str, timeout: float | None = None) -> tuple[Any, ...]: ...
    async def output_complete(self, output_id: int, timeout: float | None = None) -> int: ...
    AsyncMode: int
    def BeginInsertion(self, timeout: int) -> None: ...
    def BeginRemoval(self, timeout: int) -> None: ...
    BinaryConversion: int
    def COFreezeEvents(self, freeze: bool) -> None: ...
    CapCharacterSet: int
    CapCompareFirmwareVersion: int
    CapConcurrentJrnRec: int
    CapConcurrentJrnSlp: int
    CapConcurrentPageMode: int
    CapConcurrentRecSlp: int
    CapCoverSensor: int
    CapJrn2Color: int
    CapJrnBold: int
    CapJrnCartridgeSensor: int
    CapJrnColor: int
    CapJrnDhigh: int
    CapJrnDwide: int
    CapJrnDwideDhigh: int
    CapJrnEmptySensor: int
    CapJrnItalic: int
    CapJrnNearEndSensor: int
    CapJrnPresent: int
    CapJrnUnderline: int
    CapMapCharacterSet: int
    CapPowerReporting: int
    CapRec2Color: int
    CapRecBarCode: int
    CapRecBitmap: int
    CapRecBold: int
    CapRecCartridgeSensor: int
    CapRecColor: int
    CapRecDhigh: int
    CapRecDwide: int
    CapRecDwideDhigh: int
    CapRecEmptySensor: int
    CapRecItalic: int
    CapRecLeft90: int
    CapRecMarkFeed: int
    CapRecNearEndSensor: int
    CapRecPageMode: int
    CapRecPapercut: int
    CapRecPresent: int
    CapRecRight90: int
    CapRecRotate180: int
    CapRecRuledLine: int
    CapRecStamp: int
    CapRecUnderline: int
    CapSlp2Color: int
    CapSlpBarCode: int
    CapSlpBitmap: int
    CapSlpBold: int
    CapSlpBothSidesPrint: int
    CapSlpCartridgeSensor: int
    CapSlpColor: int
    CapSlpDhigh: int
    CapSlpDwide: int
    CapSlpDwideDhigh: int
    CapSlpEmptySensor: int
    CapSlpFullslip: int
    CapSlpItalic: int
    CapSlpLeft90: int
    CapSlpNearEndSensor: int
    CapSlpPageMode: int
    CapSlpPresent: int
    CapSlpRight90: int
    CapSlpRotate180: int
    CapSlpRuledLine: int
    CapSlpUnderline: int
    CapStatisticsReporting: int
    CapTransaction: int
    CapUpdateFirmware: int
    CapUpdateStatistics: int
    CartridgeNotify: int
    def ChangePrintSide(self, side: int) -> None: ...
    CharacterSet: int
    CharacterSetList: str
    def CheckHealth(self, level: int) -> None: ...
    CheckHealthText: str
    def ClaimDevice(self, timeout: int) -> None: ...
    Claimed: int
    def ClearOutput(self) -> None: ...
    def ClearPrintArea(self) -> None: ...
    def Close(self) -> None: ...
    def CompareFirmwareVersion(self, firmware_file_name: str, result: int = 0) -> int:
        """Returns result as the device left it (given: the initial value)."""
    @property
    def ControlObjectDescription(self) -> str: ...
    @property
    def ControlObjectVersion(self) -> int: ...
    CoverOpen: int
    def CutPaper(self, percentage: int) -> None: ...
    DeviceDescription: str
    DeviceEnabled: int
    DeviceName: str
    def DirectIO(self, command: int, data: int = 0, string: str = '') -> tuple[int, str]:
        """Returns (data, string) as the device left them (given: the initial values)."""
    def DrawRuledLine(self, station: int, position_list: str, line_direction: int, line_width: int, line_style: int, line_color: int) -> None: ...
    def EndInsertion(self) -> None: ...
    def EndRemoval(self) -> None: ...
    ErrorLevel: int
    ErrorStation: int
    ErrorString: str
    FlagWhenIdle: int
    FontTypefaceList: str
    FreezeEvents: int
    JrnCartridgeState: int
    JrnCurrentCartridge: int
    JrnEmpty: int
    JrnLetterQuality: int
    JrnLineChars: int
    JrnLineCharsList: str
    JrnLineHeight: int
    JrnLineSpacing: int
    JrnLineWidth: int
    JrnNearEnd: int
    MapCharacterSet: int
    MapMode: int
    def MarkFeed(self, type: int) -> None: ...
    @property
    def OpenResult(self) -> int: ...
    OutputID: int
    PageModeArea: str
    PageModeDescriptor: int
    PageModeHorizontalPosition: int
    def PageModePrint(self, control: int) -> None: ...
    PageModePrintArea: str
    PageModePrintDirection: int
    PageModeStation: int
    PageModeVerticalPosition: int
    PowerNotify: int
    PowerState: int
    def PrintBarCode(self, station: int, data: str, symbology: int, height: int, width: int, alignment: int, text_position: int) -> None: ...
    def PrintBitmap(self, station: int, file_name: str, width: int, alignment: int) -> None: ...
    def PrintImmediate(self, station: int, data: str) -> None: ...
    def PrintMemoryBitmap(self, station: int, data: str, type: int, width: int, alignment: int) -> None: ...
    def PrintNormal(self, station: int, data: str) -> None: ...
    def PrintTwoNormal(self, stations: int, data1: str, data2: str) -> None: ...
    RecBarCodeRotationList: str
    RecBitmapRotationList: str
    RecCartridgeState: int
    RecCurrentCartridge: int
    RecEmpty: int
    RecLetterQuality: int
    RecLineChars: int
    RecLineCharsList: str
    RecLineHeight: int
    RecLineSpacing: int
    RecLineWidth: int
    RecLinesToPaperCut: int
    RecNearEnd: int
    RecSidewaysMaxChars: int
    RecSidewaysMaxLines: int
    def ReleaseDevice(self) -> None: ...
    def ResetStatistics(self, statistics_buffer: str) -> None: ...
    ResultCode: int
    ResultCodeExtended: int
    def RetrieveStatistics(self, statistics_buffer: str = '') -> str:
        """Returns statistics_buffer as the device left it (given: the initial value)."""
    def RotatePrint(self, station: int, rotation: int) -> None: ...
    RotateSpecial: int
    ServiceObjectDescription: str
    ServiceObjectVersion: int
    def SetBitmap(self, bitmap_number: int, station: int, file_name: str, width: int, alignment: int) -> None: ...
    def SetLogo(self, location: int, data: str) -> None: ...
    SlpBarCodeRotationList: str
    SlpBitmapRotationList: str
    SlpCartridgeState: int
    SlpCurrentCartridge: int
    SlpEmpty: int
    SlpLetterQuality: int
    SlpLineChars: int
    SlpLineCharsList: str
    SlpLineHeight: int
    SlpLineSpacing: int
    SlpLineWidth: int
    SlpLinesNearEndToEnd: int
    SlpMaxLines: int
    SlpNearEnd: int
    SlpPrintSide: int
    SlpSidewaysMaxChars: int
    SlpSidewaysMaxLines: int
    State: int
    def TransactionPrint(self, station: int, control: int) -> None: ...
    def UpdateFirmware(self, firmware_file_name: str) -> None: ...
    def UpdateStatistics(self, statistics_buffer: str) -> None: ...
    def ValidateData(self, station: int, data: str) -> None: ...
    @property
    def is_open(self) -> bool: ...
    on_direct_io: Callable[..., Any] | None
    on_error: Callable[..., Any] | None
    on_output_complete: Callable[..., Any] | None
    on_status_update: Callable[..., Any] | None
    def Open(self, device_name: str) -> None: ...

class CashDrawer:
    def __init__(self, device_name: str | None = None) -> None: ...
    def __enter__(self) -> CashDrawer: ...
    def __exit__(self, *exc: Any) -> bool: ...
    async def next_event(self, name: str, timeout: float | None = None) -> tuple[Any, ...]: ...
    BinaryConversion: int
    def COFreezeEvents(self, freeze: bool) -> None: ...
    CapCompareFirmwareVersion: int
    CapPowerReporting: int
    CapStatisticsReporting: int
    CapStatus: int
    CapStatusMultiDrawerDetect: int
    CapUpdateFirmware: int
    CapUpdateStatistics: int
    def CheckHealth(self, level: int) -> None: ...
    CheckHealthText: str
    def ClaimDevice(self, timeout: int) -> None: ...
    Claimed: int
    def Close(self) -> None: ...
    def CompareFirmwareVersion(self, firmware_file_name: str, result: int = 0) -> int:
        """Returns result as the device left it (given: the initial value)."""
    @property
    def ControlObjectDescription(self) -> str: ...
    @property
    def ControlObjectVersion(self) -> int: ...
    DeviceDescription: str
    DeviceEnabled: int
    DeviceName: str
    def DirectIO(self, command: int, data: int = 0, string: str = '') -> tuple[int, str]:
        """Returns (data, string) as the device left them (given: the initial values)."""
    DrawerOpened: int
    FreezeEvents: int
    def OpenDrawer(self) -> None: ...
    @property
    def OpenResult(self) -> int: ...
    PowerNotify: int
    PowerState: int
    def ReleaseDevice(self) -> None: ...
    def ResetStatistics(self, statistics_buffer: str) -> None: ...
    ResultCode: int
    ResultCodeExtended: int
    def RetrieveStatistics(self, statistics_buffer: str = '') -> str:
        """Returns statistics_buffer as the device left it (given: the initial value)."""
    ServiceObjectDescription: str
    ServiceObjectVersion: int
    State: int
    def UpdateFirmware(self, firmware_file_name: str) -> None: ...
    def UpdateStatistics(self, statistics_buffer: str) -> None: ...
    def WaitForDrawerClose(self, beep_timeout: int, beep_frequency: int, beep_duration: int, beep_delay: int) -> None: ...
    @property
    def is_open(self) -> bool: ...
    on_direct_io: Callable[..., Any] | None
    on_status_update: Callable[..., Any] | None
    def Open(self, device_name: str) -> None: ...

class MSR:
    def __init__(self, device_name: str | None = None) -> None: ...
    def __enter__(self) -> MSR: ...
    def __exit__(self, *exc: Any) -> bool: ...
    async def next_event(self, name: str, timeout: float | None = None) -> tuple[Any, ...]: ...
    AccountNumber: str
    AdditionalSecurityInformation: str
    def AuthenticateDevice(self, response: str) -> None: ...
    AutoDisable: int
    BinaryConversion: int
    def COFreezeEvents(self, freeze: bool) -> None: ...
    CapCardAuthentication: str
    CapCompareFirmwareVersion: int
    CapDataEncryption: int
    CapDeviceAuthentication: int
    CapISO: int
    CapJISOne: int
    CapJISTwo: int
    CapPowerReporting: int
    CapStatisticsReporting: int
    CapTrackDataMasking: int
    CapTransmitSentinels: int
    CapUpdateFirmware: int
    CapUpdateStatistics: int
    CapWritableTracks: int
    CardAuthenticationData: str
    CardAuthenticationDataLength: int
    CardPropertyList: str
    CardType: str
    CardTypeList: str
    def CheckHealth(self, level: int) -> None: ...
    CheckHealthText: str
    def ClaimDevice(self, timeout: int) -> None: ...
    Claimed: int
    def ClearInput(self) -> None: ...
    def ClearInputProperties(self) -> None: ...
    def Close(self) -> None: ...
    def CompareFirmwareVersion(self, firmware_file_name: str, result: int = 0) -> int:
        """Returns result as the device left it (given: the initial value)."""
    @property
    def ControlObjectDescription(self) -> str: ...
    @property
    def ControlObjectVersion(self) -> int: ...
    DataCount: int
    DataEncryptionAlgorithm: int
    DataEventEnabled: int
    def DeauthenticateDevice(self, response: str) -> None: ...
    DecodeData: int
    DeviceAuthenticated: int
    DeviceAuthenticationProtocol: int
    DeviceDescription: str
    DeviceEnabled: int
    DeviceName: str
    def DirectIO(self, command: int, data: int = 0, string: str = '') -> tuple[int, str]:
        """Returns (data, string) as the device left them (given: the initial values)."""
    EncodingMaxLength: int
    ErrorReportingType: int
    ExpirationDate: str
    FirstName: str
    FreezeEvents: int
    MiddleInitial: str
    @property
    def OpenResult(self) -> int: ...
    ParseDecodeData: int
    PowerNotify: int
    PowerState: int
    def ReleaseDevice(self) -> None: ...
    def ResetStatistics(self, statistics_buffer: str) -> None: ...
    ResultCode: int
    ResultCodeExtended: int
    def RetrieveCardProperty(self, name: str, value: str = '') -> str:
        """Returns value as the device left it (given: the initial value)."""
    def RetrieveDeviceAuthenticationData(self, challenge: str = '') -> str:
        """Returns challenge as the device left it (given: the initial value)."""
    def RetrieveStatistics(self, statistics_buffer: str = '') -> str:
        """Returns statistics_buffer as the device left it (given: the initial value)."""
    ServiceCode: str
    ServiceObjectDescription: str
    ServiceObjectVersion: int
    State: int
    Suffix: str
    Surname: str
    Title: str
    Track1Data: str
    Track1DiscretionaryData: str
    Track1EncryptedData: str
    Track1EncryptedDataLength: int
    Track2Data: str
    Track2DiscretionaryData: str
    Track2EncryptedData: str
    Track2EncryptedDataLength: int
    Track3Data: str
    Track3EncryptedData: str
    Track3EncryptedDataLength: int
    Track4Data: str
    Track4EncryptedData: str
    Track4EncryptedDataLength: int
    TracksToRead: int
    TracksToWrite: int
    TransmitSentinels: int
    def UpdateFirmware(self, firmware_file_name: str) -> None: ...
    def UpdateKey(self, key: str, key_name: str) -> None: ...
    def UpdateStatistics(self, statistics_buffer: str) -> None: ...
    WriteCardType: str
    def WriteTracks(self, data: list[str], timeout: int) -> None: ...
    @property
    def is_open(self) -> bool: ...
    on_data: Callable[..., Any] | None
    on_direct_io: Callable[..., Any] | None
    on_error: Callable[..., Any] | None
    on_status_update: Callable[..., Any] | None
    def Open(self, device_name: str) -> None: ...

def pump_messages(timeout: float = 0.0) -> None: ...
def ResultText(code: int) -> str: ...

MSR_DE_3DEA_DUKPT: int
MSR_DE_NONE: int
MSR_DE_VENDOR_BASE: int
MSR_ERT_CARD: int
MSR_ERT_TRACK: int
OPOS_BC_DECIMAL: int
OPOS_BC_NIBBLE: int
OPOS_BC_NONE: int
OPOS_CH_EXTERNAL: int
OPOS_CH_INTERACTIVE: int
OPOS_CH_INTERNAL: int
OPOS_EL_INPUT: int
OPOS_EL_INPUT_DATA: int
OPOS_EL_OUTPUT: int
OPOS_EPTR_BADFORMAT: int
OPOS_EPTR_COVER_OPEN: int
OPOS_EPTR_REC_EMPTY: int
OPOS_EPTR_TOOBIG: int
OPOS_ER_CLEAR: int
OPOS_ER_CONTINUEINPUT: int
OPOS_ER_RETRY: int
OPOS_E_BUSY: int
OPOS_E_CLAIMED: int
OPOS_E_CLOSED: int
OPOS_E_DISABLED: int
OPOS_E_EXISTS: int
OPOS_E_EXTENDED: int
OPOS_E_FAILURE: int
OPOS_E_ILLEGAL: int
OPOS_E_NOEXIST: int
OPOS_E_NOHARDWARE: int
OPOS_E_NOSERVICE: int
OPOS_E_NOTCLAIMED: int
OPOS_E_OFFLINE: int
OPOS_E_TIMEOUT: int
OPOS_FOREVER: int
OPOS_ORS_CONFIG: int
OPOS_ORS_NOPORT: int
OPOS_ORS_NOTSUPPORTED: int
OPOS_ORS_SPECIFIC: int
OPOS_OR_ALREADYOPEN: int
OPOS_OR_BADIF: int
OPOS_OR_BADVERSION: int
OPOS_OR_CREATE: int
OPOS_OR_FAILEDOPEN: int
OPOS_OR_REGBADNAME: int
OPOS_OR_REGPROGID: int
OPOS_PN_DISABLED: int
OPOS_PN_ENABLED: int
OPOS_PR_ADVANCED: int
OPOS_PR_NONE: int
OPOS_PR_STANDARD: int
OPOS_PS_OFF: int
OPOS_PS_OFFLINE: int
OPOS_PS_OFF_OFFLINE: int
OPOS_PS_ONLINE: int
OPOS_PS_UNKNOWN: int
OPOS_SUCCESS: int
OPOS_SUE_POWER_OFF: int
OPOS_SUE_POWER_OFFLINE: int
OPOS_SUE_POWER_OFF_OFFLINE: int
OPOS_SUE_POWER_ONLINE: int
OPOS_S_BUSY: int
OPOS_S_CLOSED: int
OPOS_S_ERROR: int
OPOS_S_IDLE: int
PIDXCash_CapStatus: int
PIDXCash_CapStatusMultiDrawerDetect: int
PIDXCash_DrawerOpened: int
PIDXMsr_AccountNumber: int
PIDXMsr_AdditionalSecurityInformation: int
PIDXMsr_CapCardAuthentication: int
PIDXMsr_CapDataEncryption: int
PIDXMsr_CapDeviceAuthentication: int
PIDXMsr_CapISO: int
PIDXMsr_CapJISOne: int
PIDXMsr_CapJISTwo: int
PIDXMsr_CapTrackDataMasking: int
PIDXMsr_CapTransmitSentinels: int
PIDXMsr_CapWritableTracks: int
PIDXMsr_CardAuthenticationData: int
PIDXMsr_CardAuthenticationDataLength: int
PIDXMsr_CardPropertyList: int
PIDXMsr_CardType: int
PIDXMsr_CardTypeList: int
PIDXMsr_DataEncryptionAlgorithm: int
PIDXMsr_DecodeData: int
PIDXMsr_DeviceAuthenticated: int
PIDXMsr_DeviceAuthenticationProtocol: int
PIDXMsr_EncodingMaxLength: int
PIDXMsr_ErrorReportingType: int
PIDXMsr_ExpirationDate: int
PIDXMsr_FirstName: int
PIDXMsr_MiddleInitial: int
PIDXMsr_ParseDecodeData: int
PIDXMsr_ServiceCode: int
PIDXMsr_Suffix: int
PIDXMsr_Surname: int
PIDXMsr_Title: int
PIDXMsr_Track1Data: int
PIDXMsr_Track1DiscretionaryData: int
PIDXMsr_Track1EncryptedData: int
PIDXMsr_Track1EncryptedDataLength: int
PIDXMsr_Track2Data: int
PIDXMsr_Track2DiscretionaryData: int
PIDXMsr_Track2EncryptedData: int
PIDXMsr_Track2EncryptedDataLength: int
PIDXMsr_Track3Data: int
PIDXMsr_Track3EncryptedData: int
PIDXMsr_Track3EncryptedDataLength: int
PIDXMsr_Track4Data: int
PIDXMsr_Track4EncryptedData: int
PIDXMsr_Track4EncryptedDataLength: int
PIDXMsr_TracksToRead: int
PIDXMsr_TracksToWrite: int
PIDXMsr_TransmitSentinels: int
PIDXMsr_WriteCardType: int
PIDXPtr_AsyncMode: int
PIDXPtr_CapCharacterSet: int
PIDXPtr_CapConcurrentJrnRec: int
PIDXPtr_CapConcurrentJrnSlp: int
PIDXPtr_CapConcurrentPageMode: int
PIDXPtr_CapConcurrentRecSlp: int
PIDXPtr_CapCoverSensor: int
PIDXPtr_CapJrn2Color: int
PIDXPtr_CapJrnBold: int
PIDXPtr_CapJrnCartridgeSensor: int
PIDXPtr_CapJrnColor: int
PIDXPtr_CapJrnDhigh: int
PIDXPtr_CapJrnDwide: int
PIDXPtr_CapJrnDwideDhigh: int
PIDXPtr_CapJrnEmptySensor: int
PIDXPtr_CapJrnItalic: int
PIDXPtr_CapJrnNearEndSensor: int
PIDXPtr_CapJrnPresent: int
PIDXPtr_CapJrnUnderline: int
PIDXPtr_CapMapCharacterSet: int
PIDXPtr_CapRec2Color: int
PIDXPtr_CapRecBarCode: int
PIDXPtr_CapRecBitmap: int
PIDXPtr_CapRecBold: int
PIDXPtr_CapRecCartridgeSensor: int
PIDXPtr_CapRecColor: int
PIDXPtr_CapRecDhigh: int
PIDXPtr_CapRecDwide: int
PIDXPtr_CapRecDwideDhigh: int
PIDXPtr_CapRecEmptySensor: int
PIDXPtr_CapRecItalic: int
PIDXPtr_CapRecLeft90: int
PIDXPtr_CapRecMarkFeed: int
PIDXPtr_CapRecNearEndSensor: int
PIDXPtr_CapRecPageMode: int
PIDXPtr_CapRecPapercut: int
PIDXPtr_CapRecPresent: int
PIDXPtr_CapRecRight90: int
PIDXPtr_CapRecRotate180: int
PIDXPtr_CapRecRuledLine: int
PIDXPtr_CapRecStamp: int
PIDXPtr_CapRecUnderline: int
PIDXPtr_CapSlp2Color: int
PIDXPtr_CapSlpBarCode: int
PIDXPtr_CapSlpBitmap: int
PIDXPtr_CapSlpBold: int
PIDXPtr_CapSlpBothSidesPrint: int
PIDXPtr_CapSlpCartridgeSensor: int
PIDXPtr_CapSlpColor: int
PIDXPtr_CapSlpDhigh: int
PIDXPtr_CapSlpDwide: int
PIDXPtr_CapSlpDwideDhigh: int
PIDXPtr_CapSlpEmptySensor: int
PIDXPtr_CapSlpFullslip: int
PIDXPtr_CapSlpItalic: int
PIDXPtr_CapSlpLeft90: int
PIDXPtr_CapSlpNearEndSensor: int
PIDXPtr_CapSlpPageMode: int
PIDXPtr_CapSlpPresent: int
PIDXPtr_CapSlpRight90: int
PIDXPtr_CapSlpRotate180: int
PIDXPtr_CapSlpRuledLine: int
PIDXPtr_CapSlpUnderline: int
PIDXPtr_CapTransaction: int
PIDXPtr_CartridgeNotify: int
PIDXPtr_CharacterSet: int
PIDXPtr_CharacterSetList: int
PIDXPtr_CoverOpen: int
PIDXPtr_ErrorLevel: int
PIDXPtr_ErrorStation: int
PIDXPtr_ErrorString: int
PIDXPtr_FlagWhenIdle: int
PIDXPtr_FontTypefaceList: int
PIDXPtr_JrnCartridgeState: int
PIDXPtr_JrnCurrentCartridge: int
PIDXPtr_JrnEmpty: int
PIDXPtr_JrnLetterQuality: int
PIDXPtr_JrnLineChars: int
PIDXPtr_JrnLineCharsList: int
PIDXPtr_JrnLineHeight: int
PIDXPtr_JrnLineSpacing: int
PIDXPtr_JrnLineWidth: int
PIDXPtr_JrnNearEnd: int
PIDXPtr_MapCharacterSet: int
PIDXPtr_MapMode: int
PIDXPtr_PageModeArea: int
PIDXPtr_PageModeDescriptor: int
PIDXPtr_PageModeHorizontalPosition: int
PIDXPtr_PageModePrintArea: int
PIDXPtr_PageModePrintDirection: int
PIDXPtr_PageModeStation: int
PIDXPtr_PageModeVerticalPosition: int
PIDXPtr_RecBarCodeRotationList: int
PIDXPtr_RecBitmapRotationList: int
PIDXPtr_RecCartridgeState: int
PIDXPtr_RecCurrentCartridge: int
PIDXPtr_RecEmpty: int
PIDXPtr_RecLetterQuality: int
PIDXPtr_RecLineChars: int
PIDXPtr_RecLineCharsList: int
PIDXPtr_RecLineHeight: int
PIDXPtr_RecLineSpacing: int
PIDXPtr_RecLineWidth: int
PIDXPtr_RecLinesToPaperCut: int
PIDXPtr_RecNearEnd: int
PIDXPtr_RecSidewaysMaxChars: int
PIDXPtr_RecSidewaysMaxLines: int
PIDXPtr_RotateSpecial: int
PIDXPtr_SlpBarCodeRotationList: int
PIDXPtr_SlpBitmapRotationList: int
PIDXPtr_SlpCartridgeState: int
PIDXPtr_SlpCurrentCartridge: int
PIDXPtr_SlpEmpty: int
PIDXPtr_SlpLetterQuality: int
PIDXPtr_SlpLineChars: int
PIDXPtr_SlpLineCharsList: int
PIDXPtr_SlpLineHeight: int
PIDXPtr_SlpLineSpacing: int
PIDXPtr_SlpLineWidth: int
PIDXPtr_SlpLinesNearEndToEnd: int
PIDXPtr_SlpMaxLines: int
PIDXPtr_SlpNearEnd: int
PIDXPtr_SlpPrintSide: int
PIDXPtr_SlpSidewaysMaxChars: int
PIDXPtr_SlpSidewaysMaxLines: int
PIDX_AutoDisable: int
PIDX_BinaryConversion: int
PIDX_CASH: int
PIDX_CapCompareFirmwareVersion: int
PIDX_CapPowerReporting: int
PIDX_CapStatisticsReporting: int
PIDX_CapUpdateFirmware: int
PIDX_CapUpdateStatistics: int
PIDX_CheckHealthText: int
PIDX_Claimed: int
PIDX_DataCount: int
PIDX_DataEventEnabled: int
PIDX_DeviceDescription: int
PIDX_DeviceEnabled: int
PIDX_DeviceName: int
PIDX_FreezeEvents: int
PIDX_MSR: int
PIDX_NUMBER: int
PIDX_OutputID: int
PIDX_PTR: int
PIDX_PowerNotify: int
PIDX_PowerState: int
PIDX_ResultCode: int
PIDX_ResultCodeExtended: int
PIDX_STRING: int
PIDX_ServiceObjectDescription: int
PIDX_ServiceObjectVersion: int
PIDX_State: int
PTR_BCS_Codabar: int
PTR_BCS_Code128: int
PTR_BCS_Code39: int
PTR_BCS_Code93: int
PTR_BCS_DATAMATRIX: int
PTR_BCS_EAN13: int
PTR_BCS_EAN8: int
PTR_BCS_GS1DATABAR: int
PTR_BCS_GS1DATABAR_E: int
PTR_BCS_GS1DATABAR_E_S: int
PTR_BCS_GS1DATABAR_S: int
PTR_BCS_ITF: int
PTR_BCS_JAN13: int
PTR_BCS_JAN8: int
PTR_BCS_MAXICODE: int
PTR_BCS_PDF417: int
PTR_BCS_QRCODE: int
PTR_BCS_UPCA: int
PTR_BCS_UPCE: int
PTR_BCS_UPDF417: int
PTR_BC_CENTER: int
PTR_BC_LEFT: int
PTR_BC_RIGHT: int
PTR_BC_TEXT_ABOVE: int
PTR_BC_TEXT_BELOW: int
PTR_BC_TEXT_NONE: int
PTR_BMT_BMP: int
PTR_BMT_GIF: int
PTR_BMT_JPEG: int
PTR_BM_ASIS: int
PTR_BM_CENTER: int
PTR_BM_LEFT: int
PTR_BM_RIGHT: int
PTR_CART_OK: int
PTR_CCS_ALPHA: int
PTR_CCS_ASCII: int
PTR_CCS_KANA: int
PTR_CCS_KANJI: int
PTR_CCS_UNICODE: int
PTR_COLOR_PRIMARY: int
PTR_EL_FATAL: int
PTR_EL_NONE: int
PTR_EL_RECOVERABLE: int
PTR_L_BOTTOM: int
PTR_L_TOP: int
PTR_MF_TO_CURRENT_TOF: int
PTR_MF_TO_CUTTER: int
PTR_MF_TO_NEXT_TOF: int
PTR_MF_TO_TAKEUP: int
PTR_MM_DOTS: int
PTR_MM_ENGLISH: int
PTR_MM_METRIC: int
PTR_MM_TWIPS: int
PTR_PD_BOTTOM_TO_TOP: int
PTR_PD_LEFT_TO_RIGHT: int
PTR_PD_RIGHT_TO_LEFT: int
PTR_PD_TOP_TO_BOTTOM: int
PTR_PM_CANCEL: int
PTR_PM_NORMAL: int
PTR_PM_PAGE_MODE: int
PTR_PM_PRINT_SAVE: int
PTR_RP_BARCODE: int
PTR_RP_BITMAP: int
PTR_RP_LEFT90: int
PTR_RP_NORMAL: int
PTR_RP_RIGHT90: int
PTR_RP_ROTATE180: int
PTR_SUE_COVER_OK: int
PTR_SUE_COVER_OPEN: int
PTR_SUE_IDLE: int
PTR_SUE_REC_EMPTY: int
PTR_SUE_REC_NEAREMPTY: int
PTR_SUE_REC_PAPEROK: int
PTR_S_JOURNAL: int
PTR_S_RECEIPT: int
PTR_S_SLIP: int
PTR_TP_NORMAL: int
PTR_TP_TRANSACTION: int
