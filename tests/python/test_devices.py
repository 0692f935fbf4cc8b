"""The three devices through import qlpos against the virtual printer: printing, jobs and
their events, the drawer, the card reader, errors as exceptions and the context manager."""

import asyncio
import sys
import threading

import pytest

import qlpos
from conftest import wait_until


def printed_text(sim):
    return "".join(r.get("text", "") for r in sim.records() if r.get("cmd") == "text")


def test_receipt_with_a_barcode_reaches_the_printer(printer, sim):
    printer.PrintNormal(qlpos.PTR_S_RECEIPT, "\x1b|cAPYTHON CAFE\nEspresso    2.50 \u20ac\n")
    printer.PrintBarCode(qlpos.PTR_S_RECEIPT, "4006381000048", qlpos.PTR_BCS_EAN13, 80, 300,
                         qlpos.PTR_BC_CENTER, qlpos.PTR_BC_TEXT_BELOW)
    printer.CutPaper(100)

    barcode = sim.wait_for(lambda r: r.get("cmd") == "barcode"
                           and r.get("data") == "4006381000048")
    assert barcode is not None and barcode["symbology"] == "EAN-13"
    assert sim.wait_for(lambda r: "PYTHON CAFE" in r.get("text", "")) is not None
    assert printer.RecLineChars > 0
    assert printer.DeviceName and printer.State == qlpos.OPOS_S_IDLE


def test_async_jobs_complete_with_their_events_on_the_delivery_thread(printer):
    completed, status, threads = [], [], set()

    def on_output_complete(output_id):
        threads.add(threading.get_ident())
        completed.append(output_id)

    printer.on_output_complete = on_output_complete
    printer.on_status_update = status.append
    printer.AsyncMode = True
    ids = []
    for line in ("Order 1\n", "Order 2\n", "Order 3\n"):
        printer.PrintNormal(qlpos.PTR_S_RECEIPT, line)
        ids.append(printer.OutputID)
    printer.FlagWhenIdle = True

    async def wait_for_the_last():
        return await printer.output_complete(ids[-1], timeout=20)

    assert asyncio.run(wait_for_the_last()) == ids[-1]
    assert completed == ids
    assert threads and threading.get_ident() not in threads
    assert wait_until(lambda: qlpos.PTR_SUE_IDLE in status)


def run_out_of_paper(printer, sim):
    """The printer's paper runs out, and the printer has seen it (the status reaches it
    apart from the print data, so a print sent at once could overtake it)."""
    sim.send("status paper-empty")
    assert wait_until(lambda: printer.RecEmpty)


def test_error_event_answered_with_retry_prints_the_job(printer, sim):
    errors = []

    def on_error(result, extended, locus, response):
        errors.append((result, extended, locus, response))
        sim.send("status")  # paper loaded again
        return qlpos.OPOS_ER_RETRY

    printer.on_error = on_error
    printer.AsyncMode = True
    run_out_of_paper(printer, sim)
    printer.PrintNormal(qlpos.PTR_S_RECEIPT, "after the paper ran out\n")
    job = printer.OutputID

    assert asyncio.run(asyncio.wait_for(printer.output_complete(job), 30)) == job
    assert errors and errors[0][:3] == (qlpos.OPOS_E_EXTENDED, qlpos.OPOS_EPTR_REC_EMPTY,
                                        qlpos.OPOS_EL_OUTPUT)
    assert sim.wait_for(lambda r: "after the paper ran out" in r.get("text", "")) is not None


def test_error_event_answered_with_clear_ends_the_wait_with_oposerror(printer, sim):
    printer.on_error = lambda result, extended, locus, response: qlpos.OPOS_ER_CLEAR
    printer.AsyncMode = True
    run_out_of_paper(printer, sim)
    printer.PrintNormal(qlpos.PTR_S_RECEIPT, "never printed\n")

    with pytest.raises(qlpos.OposError) as raised:
        asyncio.run(printer.output_complete(printer.OutputID, timeout=30))
    assert (raised.value.result, raised.value.extended) == (qlpos.OPOS_E_EXTENDED,
                                                            qlpos.OPOS_EPTR_REC_EMPTY)


def test_the_drawer_opens(sim):
    with qlpos.CashDrawer("QLStdCD") as drawer:
        drawer.ClaimDevice(1000)
        drawer.DeviceEnabled = True
        drawer.OpenDrawer()
        assert drawer.CapStatus in (0, 1)
    assert sim.wait_for(lambda r: r.get("cmd") == "drawer-kick") is not None


def test_a_card_swipe_read_in_a_data_event_handler(sim):
    read = []
    with qlpos.MSR("QLP-D70_MSR") as msr:
        def on_data(status):
            read.append((msr.AccountNumber, msr.Track2Data))

        msr.on_data = on_data
        msr.ClaimDevice(1000)
        msr.DataEventEnabled = True
        msr.DeviceEnabled = True
        assert sim.wait_for(lambda r: r.get("cmd") == "msr-read-mode") is not None
        sim.send('swipe "B4111111111111111^DOE/JOHN Q.MR^2512101000001234" '
                 '"4111111111111111=25121010000" "0112345678901234567890"')
        assert wait_until(lambda: read)
        assert read == [("4111111111111111", "4111111111111111=25121010000")]
        assert msr.AccountNumber == "4111111111111111"
        assert "DOE/JOHN" in msr.Track1Data or msr.Surname == "DOE"


@pytest.mark.parametrize("call, expected", [
    (lambda p: p.PrintNormal(qlpos.PTR_S_RECEIPT, "x\n"), qlpos.OPOS_E_DISABLED),
    (lambda p: p.CutPaper(100), qlpos.OPOS_E_DISABLED),
    (lambda p: setattr(p, "DeviceEnabled", True), qlpos.OPOS_E_NOTCLAIMED),
], ids=["PrintNormal", "CutPaper", "enable unclaimed"])
def test_a_refused_call_raises_oposerror(sim, call, expected):
    with qlpos.POSPrinter("ReceiptPrinter") as printer:
        if expected != qlpos.OPOS_E_NOTCLAIMED:
            printer.ClaimDevice(1000)
        with pytest.raises(qlpos.OposError) as raised:
            call(printer)
        error = raised.value
        assert error.result == expected == printer.ResultCode
        assert error.extended == printer.ResultCodeExtended
        assert error.text == qlpos.ResultText(expected)
        assert error.name == error.text.split(" (")[0] and error.name.startswith("OPOS_E_")


def test_the_context_manager_releases_and_closes_on_an_exception(sim):
    with pytest.raises(ValueError):
        with qlpos.POSPrinter("ReceiptPrinter") as first:
            first.ClaimDevice(1000)
            raise ValueError("the sale was cancelled")
    assert not first.is_open and first.State == qlpos.OPOS_S_CLOSED
    with qlpos.POSPrinter("ReceiptPrinter") as second:
        second.ClaimDevice(0)  # would time out if the first still held it
        assert second.Claimed


def test_a_handler_that_raises_is_reported_and_events_go_on(printer, monkeypatch):
    reports, completed = [], []
    monkeypatch.setattr(sys, "unraisablehook", reports.append)

    def on_output_complete(output_id):
        completed.append(output_id)
        if len(completed) == 1:
            raise KeyError("no such order")

    printer.on_output_complete = on_output_complete
    printer.AsyncMode = True
    printer.PrintNormal(qlpos.PTR_S_RECEIPT, "one\n")
    printer.PrintNormal(qlpos.PTR_S_RECEIPT, "two\n")
    last = printer.OutputID
    assert asyncio.run(printer.output_complete(last, timeout=20)) == last

    assert len(completed) == 2
    assert len(reports) == 1 and isinstance(reports[0].exc_value, KeyError)
    assert "OutputCompleteEvent" in str(reports[0].object)


def test_jobs_awaited_together_each_complete(printer):
    printer.AsyncMode = True
    ids = []
    for line in ("first\n", "second\n"):
        printer.PrintNormal(qlpos.PTR_S_RECEIPT, line)
        ids.append(printer.OutputID)

    async def both():
        return await asyncio.gather(*(printer.output_complete(i, timeout=20) for i in ids))

    assert asyncio.run(both()) == ids


def test_by_reference_outputs_come_back_as_the_result(printer):
    # The service objects refuse these (OPOS_E_ILLEGAL) and leave their outputs alone.
    for call in (lambda: printer.DirectIO(1, 5, "in"), lambda: printer.RetrieveStatistics(),
                 lambda: printer.CompareFirmwareVersion("fw.bin")):
        with pytest.raises(qlpos.OposError) as raised:
            call()
        assert raised.value.result == qlpos.OPOS_E_ILLEGAL


def test_write_tracks_takes_the_four_tracks_as_a_list(sim):
    with qlpos.MSR("QLP-D70_MSR") as msr:
        msr.ClaimDevice(1000)
        msr.DeviceEnabled = True
        for tracks in (["1234", "5678", "", ""], ["only track 1"]):
            with pytest.raises(qlpos.OposError) as raised:
                msr.WriteTracks(tracks, 1000)
            assert (raised.value.result, raised.value.method) == (qlpos.OPOS_E_ILLEGAL,
                                                                  "WriteTracks")
        with pytest.raises(TypeError):
            msr.WriteTracks("1234", 1000)
