"""qlpos: the package's POSPrinter, CashDrawer and MSR devices for Python programs.

    import qlpos

    with qlpos.POSPrinter("ReceiptPrinter") as printer:
        printer.ClaimDevice(1000)
        printer.DeviceEnabled = True
        printer.PrintNormal(qlpos.PTR_S_RECEIPT, "Hello\\n")

Every standard property of a class is an attribute (an int or a str) and every standard
method takes its standard parameters (by-reference ones are optional and come back as the
result: one value, or a tuple); a call the device does not answer with OPOS_SUCCESS raises
OposError. Events go to the callables set as on_data, on_direct_io, on_error,
on_output_complete and on_status_update, called on the service object's delivery thread.
A device may be used from any thread, its event handlers included (a DataEvent handler reads
the card's properties); an asyncio program awaits its jobs and events through the waits below.
"""

import asyncio as _asyncio
import atexit as _atexit
import threading as _threading
import weakref as _weakref

from ._error import OposError
from . import _qlpos
from ._qlpos import *  # noqa: F401,F403  the classes and the standard constants

_qlpos._set_error_class(OposError)

POSPrinter = _qlpos.POSPrinter
CashDrawer = _qlpos.CashDrawer
MSR = _qlpos.MSR
pump_messages = _qlpos.pump_messages
ResultText = _qlpos.ResultText

# Devices still open when the interpreter ends are closed before it goes, while their event
# handlers can still run.
_devices = _weakref.WeakSet()


def _init(self, device_name=None):
    _qlpos_init[type(self)](self, device_name)
    _waits(self)  # before its first job can complete
    if device_name is not None:
        _devices.add(self)


def _open(self, device_name):
    _qlpos_open[type(self)](self, device_name)
    _devices.add(self)


_qlpos_init = {cls: cls.__init__ for cls in (POSPrinter, CashDrawer, MSR)}
_qlpos_open = {cls: cls.Open for cls in (POSPrinter, CashDrawer, MSR)}


def _enter(self):
    _devices.add(self)
    return self


def _exit(self, exc_type, exc, tb):
    """Releases a claimed device and closes it. When the block ends by an exception, a
    failure to release or close does not hide it."""
    if not self.is_open:
        return False
    try:
        if self.Claimed:
            self.ReleaseDevice()
    except OposError:
        if exc_type is None:
            self.Close()
            raise
    try:
        self.Close()
    except OposError:
        if exc_type is None:
            raise
    return False


@_atexit.register
def _close_all():
    for device in list(_devices):
        if device.is_open:
            try:
                device.Close()
            except (OposError, RuntimeError):
                pass


class _Waits:
    """A device's asyncio waits: futures of the loop that waits, settled from the delivery
    thread through call_soon_threadsafe. Jobs complete in the order of their ids, and a hosted
    device may complete one before its wait begins: what became of the jobs so far is kept, so
    that a late wait is settled at once."""

    def __init__(self, device):
        self.device = _weakref.ref(device)
        self.lock = _threading.Lock()
        self.outputs = {}  # output id -> [(loop, future)]
        self.events = {}   # event name -> [(loop, future)]
        self.completed = 0  # the highest id completed so far
        self.dropped = []   # (first, last, error): ids a clear answer dropped, newest last

    def outcome(self, output_id):
        """What became of job output_id: its id, the OposError that dropped it, or None
        while it is still queued (called under the lock)."""
        for first, last, error in reversed(self.dropped):
            if first <= output_id <= last:
                return error
        return output_id if output_id <= self.completed else None

    def watch(self, name, *args):
        settle = []
        if name == "ErrorEvent" and args[3] == OPOS_ER_CLEAR:
            # The jobs still queued are dropped: none of them will complete. The device is
            # hosted, so its last id can be read here.
            device = self.device()
            last = device.OutputID if device is not None else 0
        with self.lock:
            settle += [(loop, future, args) for loop, future in self.events.pop(name, [])]
            if name == "OutputCompleteEvent":
                self.completed = max(self.completed, args[0])
                settle += [(loop, future, args[0])
                           for loop, future in self.outputs.pop(args[0], [])]
            elif name == "ErrorEvent" and args[3] == OPOS_ER_CLEAR:
                error = _error_of_event(*args)
                self.dropped = self.dropped[-15:] + [(self.completed + 1, last, error)]
                for futures in self.outputs.values():
                    settle += [(loop, future, error) for loop, future in futures]
                self.outputs.clear()
        for loop, future, value in settle:
            loop.call_soon_threadsafe(_settle, future, value)


def _settle(future, value):
    if future.done():
        return
    if isinstance(value, BaseException):
        future.set_exception(value)
    else:
        future.set_result(value)


def _error_of_event(result, extended, locus, response):
    text = ResultText(result)
    extended_text = ResultText(extended) if result == OPOS_E_EXTENDED else ""
    return OposError(result, extended, text.split(" (")[0], text, extended_text.split(" (")[0],
                     extended_text, "ErrorEvent (answered OPOS_ER_CLEAR)")


def _waits(device):
    waits = _all_waits.get(device)
    if waits is None:
        waits = _Waits(device)
        _all_waits[device] = waits
        device._set_watcher(waits.watch)
    return waits


_all_waits = _weakref.WeakKeyDictionary()


async def _wait(device, register, timeout):
    """Waits for a future the delivery thread settles."""
    loop = _asyncio.get_running_loop()
    future = loop.create_future()
    register(loop, future)
    return await _asyncio.wait_for(future, timeout)


async def _output_complete(self, output_id, timeout=None):
    """Waits without blocking the loop until asynchronous job output_id (the OutputID read
    after queueing it) completes, and returns output_id. An ErrorEvent answered with retry
    (by the on_error handler, or the preset answer) lets the wait go on; one answered with
    clear drops the queued jobs and raises OposError with the event's codes.
    asyncio.TimeoutError after timeout seconds."""
    waits = _waits(self)

    def register(loop, future):
        with waits.lock:
            outcome = waits.outcome(output_id)
            if outcome is None:
                waits.outputs.setdefault(output_id, []).append((loop, future))
        if outcome is not None:
            _settle(future, outcome)

    return await _wait(self, register, timeout)


async def _event(self, name, timeout=None):
    """Waits without blocking the loop for the device's next event of that standard name
    ("DataEvent", "StatusUpdateEvent", "ErrorEvent", ...) and returns its arguments as a
    tuple."""
    waits = _waits(self)

    def register(loop, future):
        with waits.lock:
            waits.events.setdefault(name, []).append((loop, future))

    return await _wait(self, register, timeout)


for _cls in (POSPrinter, CashDrawer, MSR):
    _cls.__init__ = _init
    _cls.Open = _open
    _cls.__enter__ = _enter
    _cls.__exit__ = _exit
    _cls.next_event = _event
POSPrinter.output_complete = _output_complete
del _cls
