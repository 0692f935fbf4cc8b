#!/usr/bin/env python3
"""A receipt from Python: printed line by line, a barcode, a cut, one more job printed
asynchronously and awaited, and the cash drawer kicked.

Run it where the devices are set up (scripts/demo.sh's registry store or one's own):
    python3 receipt.py [PRINTER [DRAWER]]      (default ReceiptPrinter, QLStdCD)
"""

import asyncio
import sys

import qlpos

R = qlpos.PTR_S_RECEIPT


def on_error(result, extended, locus, response):
    # Paper out or cover open mid-job: say so and try again (the job is not lost).
    print(f"printer: {qlpos.ResultText(extended or result)}; retrying", file=sys.stderr)
    return qlpos.OPOS_ER_RETRY


async def print_receipt(printer_name, drawer_name):
    with qlpos.POSPrinter(printer_name) as printer:
        printer.ClaimDevice(1000)
        printer.DeviceEnabled = True
        printer.on_error = on_error
        width = printer.RecLineChars

        printer.PrintNormal(R, "\x1b|cA\x1b|4CQUOREL CAFE\n")
        printer.PrintNormal(R, "\x1b|cA12 Harbour Street\n\n")
        for item, price in (("Espresso", "2.50"), ("Croissant", "3.10")):
            printer.PrintNormal(R, item + price.rjust(width - len(item)) + "\n")
        printer.PrintNormal(R, "\x1b|bCTOTAL\x1b|N" + "5.60".rjust(width - 5) + "\n")
        printer.PrintBarCode(R, "4006381000048", qlpos.PTR_BCS_EAN13, 80, 300,
                             qlpos.PTR_BC_CENTER, qlpos.PTR_BC_TEXT_BELOW)
        printer.CutPaper(100)

        # The kitchen's ticket goes out in the background while the loop stays free.
        printer.AsyncMode = True
        printer.PrintNormal(R, "Kitchen: 1 x Espresso, 1 x Croissant\n\x1b|fP")
        await printer.output_complete(printer.OutputID, timeout=30)
        print(f"printed on {printer.DeviceName}")

    with qlpos.CashDrawer(drawer_name) as drawer:
        drawer.ClaimDevice(1000)
        drawer.DeviceEnabled = True
        drawer.OpenDrawer()
        print("drawer opened")


if __name__ == "__main__":
    try:
        asyncio.run(print_receipt(*(sys.argv[1:3] or ["ReceiptPrinter", "QLStdCD"])))
    except qlpos.OposError as error:
        sys.exit(f"receipt: {error}")
