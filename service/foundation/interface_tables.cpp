/*
 * Binds the numbers and names an automation client uses to the C++ methods of the printer, cash
 * drawer and MSR interfaces. Each interface has a constant member array, and an accessor wraps
 * that array, the interface name and its IID in one dispatch table built on first use. DispatchOf
 * in the header picks the accessor from the interface type, so code written for an arbitrary
 * interface reaches the right table at compile time. The tables hold no device state, so objects
 * of one interface can share a table.
 */
#include "service/foundation/interface_tables.h"

#include "service/foundation/guids.h"

namespace {

using P = IServiceObject;
// The numbers are a contract with clients: one that has stored a DISPID from an earlier lookup
// keeps calling by number, so an existing entry must keep its number and a new method takes the
// next free one, here 39. Parameter names stand in the order of the C++ declaration; PrintBitmap,
// for example, lists Station, FileName, Width, Alignment just as IServiceObject declares them.
constexpr DispMember<P> kServiceObjectMembers[] = {
    DISP_MEMBER(P, COFreezeEvents, 1, u"Freeze"),
    DISP_MEMBER(P, GetPropertyNumber, 2, u"PropIndex"),
    DISP_MEMBER(P, SetPropertyNumber, 3, u"PropIndex", u"Number"),
    DISP_MEMBER(P, GetPropertyString, 4, u"PropIndex"),
    DISP_MEMBER(P, SetPropertyString, 5, u"PropIndex", u"String"),
    DISP_MEMBER(P, OpenService, 6, u"DeviceClass", u"DeviceName", u"pDispatch"),
    DISP_MEMBER(P, CheckHealth, 7, u"Level"),
    DISP_MEMBER(P, ClaimDevice, 8, u"Timeout"),
    DISP_MEMBER(P, ClearOutput, 9),
    DISP_MEMBER(P, CloseService, 10),
    DISP_MEMBER(P, DirectIO, 11, u"Command", u"pData", u"pString"),
    DISP_MEMBER(P, ReleaseDevice, 12),
    DISP_MEMBER(P, BeginInsertion, 13, u"Timeout"),
    DISP_MEMBER(P, BeginRemoval, 14, u"Timeout"),
    DISP_MEMBER(P, CutPaper, 15, u"Percentage"),
    DISP_MEMBER(P, EndInsertion, 16),
    DISP_MEMBER(P, EndRemoval, 17),
    DISP_MEMBER(P, PrintBarCode, 18, u"Station", u"Data", u"Symbology", u"Height", u"Width",
                u"Alignment", u"TextPosition"),
    DISP_MEMBER(P, PrintBitmap, 19, u"Station", u"FileName", u"Width", u"Alignment"),
    DISP_MEMBER(P, PrintImmediate, 20, u"Station", u"Data"),
    DISP_MEMBER(P, PrintNormal, 21, u"Station", u"Data"),
    DISP_MEMBER(P, PrintTwoNormal, 22, u"Stations", u"Data1", u"Data2"),
    DISP_MEMBER(P, RotatePrint, 23, u"Station", u"Rotation"),
    DISP_MEMBER(P, SetBitmap, 24, u"BitmapNumber", u"Station", u"FileName", u"Width", u"Alignment"),
    DISP_MEMBER(P, SetLogo, 25, u"Location", u"Data"),
    DISP_MEMBER(P, TransactionPrint, 26, u"Station", u"Control"),
    DISP_MEMBER(P, ValidateData, 27, u"Station", u"Data"),
    DISP_MEMBER(P, ChangePrintSide, 28, u"Side"),
    DISP_MEMBER(P, MarkFeed, 29, u"Type"),
    DISP_MEMBER(P, ResetStatistics, 30, u"StatisticsBuffer"),
    DISP_MEMBER(P, RetrieveStatistics, 31, u"pStatisticsBuffer"),
    DISP_MEMBER(P, UpdateStatistics, 32, u"StatisticsBuffer"),
    DISP_MEMBER(P, CompareFirmwareVersion, 33, u"FirmwareFileName", u"pResult"),
    DISP_MEMBER(P, UpdateFirmware, 34, u"FirmwareFileName"),
    DISP_MEMBER(P, ClearPrintArea, 35),
    DISP_MEMBER(P, PageModePrint, 36, u"Control"),
    DISP_MEMBER(P, PrintMemoryBitmap, 37, u"Station", u"Data", u"Type", u"Width", u"Alignment"),
    DISP_MEMBER(P, DrawRuledLine, 38, u"Station", u"PositionList", u"LineDirection", u"LineWidth",
                u"LineStyle", u"LineColor"),
};

using D = ICashDrawerSO;
// Methods inherited from IOposCommon are listed again because their numbers differ between
// interfaces. DISPIDs 1 to 8 agree in the three tables, but 9 is CloseService here and ClearOutput
// for the printer, and ResetStatistics is 14 here against 30 there. A DISPID therefore means
// something only together with its interface.
constexpr DispMember<D> kCashDrawerMembers[] = {
    DISP_MEMBER(D, COFreezeEvents, 1, u"Freeze"),
    DISP_MEMBER(D, GetPropertyNumber, 2, u"PropIndex"),
    DISP_MEMBER(D, SetPropertyNumber, 3, u"PropIndex", u"Number"),
    DISP_MEMBER(D, GetPropertyString, 4, u"PropIndex"),
    DISP_MEMBER(D, SetPropertyString, 5, u"PropIndex", u"String"),
    DISP_MEMBER(D, OpenService, 6, u"DeviceClass", u"DeviceName", u"pDispatch"),
    DISP_MEMBER(D, CheckHealth, 7, u"Level"),
    DISP_MEMBER(D, ClaimDevice, 8, u"Timeout"),
    DISP_MEMBER(D, CloseService, 9),
    DISP_MEMBER(D, DirectIO, 10, u"Command", u"pData", u"pString"),
    DISP_MEMBER(D, ReleaseDevice, 11),
    DISP_MEMBER(D, OpenDrawer, 12),
    DISP_MEMBER(D, WaitForDrawerClose, 13, u"BeepTimeout", u"BeepFrequency", u"BeepDuration",
                u"BeepDelay"),
    DISP_MEMBER(D, ResetStatistics, 14, u"StatisticsBuffer"),
    DISP_MEMBER(D, RetrieveStatistics, 15, u"pStatisticsBuffer"),
    DISP_MEMBER(D, UpdateStatistics, 16, u"StatisticsBuffer"),
    DISP_MEMBER(D, CompareFirmwareVersion, 17, u"FirmwareFileName", u"pResult"),
    DISP_MEMBER(D, UpdateFirmware, 18, u"FirmwareFileName"),
};

using M = IMsrSO;
// DISPID 9 is ClearInput here, which puts CloseService, DirectIO and ReleaseDevice back on the
// printer's numbers 10 to 12; from 13 on the two tables part again. WriteTracks is the one method
// whose Data arrives as a whole VARIANT instead of a LONG or BSTR.
constexpr DispMember<M> kMsrMembers[] = {
    DISP_MEMBER(M, COFreezeEvents, 1, u"Freeze"),
    DISP_MEMBER(M, GetPropertyNumber, 2, u"PropIndex"),
    DISP_MEMBER(M, SetPropertyNumber, 3, u"PropIndex", u"Number"),
    DISP_MEMBER(M, GetPropertyString, 4, u"PropIndex"),
    DISP_MEMBER(M, SetPropertyString, 5, u"PropIndex", u"String"),
    DISP_MEMBER(M, OpenService, 6, u"DeviceClass", u"DeviceName", u"pDispatch"),
    DISP_MEMBER(M, CheckHealth, 7, u"Level"),
    DISP_MEMBER(M, ClaimDevice, 8, u"Timeout"),
    DISP_MEMBER(M, ClearInput, 9),
    DISP_MEMBER(M, CloseService, 10),
    DISP_MEMBER(M, DirectIO, 11, u"Command", u"pData", u"pString"),
    DISP_MEMBER(M, ReleaseDevice, 12),
    DISP_MEMBER(M, ResetStatistics, 13, u"StatisticsBuffer"),
    DISP_MEMBER(M, RetrieveStatistics, 14, u"pStatisticsBuffer"),
    DISP_MEMBER(M, UpdateStatistics, 15, u"StatisticsBuffer"),
    DISP_MEMBER(M, CompareFirmwareVersion, 16, u"FirmwareFileName", u"pResult"),
    DISP_MEMBER(M, UpdateFirmware, 17, u"FirmwareFileName"),
    DISP_MEMBER(M, ClearInputProperties, 18),
    DISP_MEMBER(M, WriteTracks, 19, u"Data", u"Timeout"),
    DISP_MEMBER(M, AuthenticateDevice, 20, u"Response"),
    DISP_MEMBER(M, DeauthenticateDevice, 21, u"Response"),
    DISP_MEMBER(M, RetrieveCardProperty, 22, u"Name", u"pValue"),
    DISP_MEMBER(M, RetrieveDeviceAuthenticationData, 23, u"pChallenge"),
    DISP_MEMBER(M, UpdateKey, 24, u"Key", u"KeyName"),
};

}  // namespace

const CDispatchTable<IServiceObject>& ServiceObjectDispatch() {
    // The static local is constructed by the first call; C++ makes other threads arriving
    // meanwhile wait for it, so callers need no lock of their own.
    static const CDispatchTable<IServiceObject> table(u"IServiceObject", IID_IServiceObject,
                                                      kServiceObjectMembers);
    return table;
}

const CDispatchTable<ICashDrawerSO>& CashDrawerDispatch() {
    // The template argument ties the table to members of ICashDrawerSO, but the name and IID are
    // plain values the compiler cannot match against it; keep the three in step by hand.
    static const CDispatchTable<ICashDrawerSO> table(u"ICashDrawerSO", IID_ICashDrawerSO,
                                                     kCashDrawerMembers);
    return table;
}

const CDispatchTable<IMsrSO>& MsrDispatch() {
    static const CDispatchTable<IMsrSO> table(u"IMsrSO", IID_IMsrSO, kMsrMembers);
    // The caller borrows the table, which lives until the library's static objects are destroyed.
    return table;
}
