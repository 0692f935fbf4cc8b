"""The devices of the Python tests on the virtual printer: a registry store of the session's
own, the service library registered in it, and a QLP-D70 on a virtual printer on a loopback
port as ReceiptPrinter, with its cash drawer QLStdCD and card reader QLP-D70_MSR.

QLPOS_BIN_DIR names the built programs' folder; the build tree's Python folder is on
PYTHONPATH (the test command of the build sets both)."""

import json
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pytest

BIN = pathlib.Path(os.environ["QLPOS_BIN_DIR"])
SOURCE = pathlib.Path(__file__).resolve().parents[2]

# The store is chosen before qlpos is first imported: the registry reads the variable once.
_FOLDER = pathlib.Path(tempfile.mkdtemp(prefix="qlpos-pytest-"))
os.environ["QLPOS_REGISTRY"] = str(_FOLDER / "registry.db")
os.environ["XDG_STATE_HOME"] = str(_FOLDER / "state")


def pytest_unconfigure(config):
    shutil.rmtree(_FOLDER, ignore_errors=True)


def _run(*args):
    subprocess.run([str(a) for a in args], check=True, stdout=subprocess.DEVNULL)


def wait_until(condition, timeout=20.0):
    """Waits until condition() holds (True) or timeout seconds have gone by (False)."""
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True


class VirtualPrinter:
    """qlpos-printer-sim as a child: commands on its standard input, its decoded log read
    back as records."""

    def __init__(self, folder):
        self.log_path = folder / "printer-log.jsonl"
        self.process = subprocess.Popen(
            [str(BIN / "qlpos-printer-sim"), "--tcp", "127.0.0.1:0", "--log",
             str(self.log_path), "--model", str(SOURCE / "models" / "QLP-D70.ini")],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline().split()[-1].rsplit(":", 1)[1])

    def send(self, command):
        self.process.stdin.write(command + "\n")
        self.process.stdin.flush()

    def records(self):
        if not self.log_path.exists():
            return []
        with open(self.log_path, encoding="utf-8") as log:
            return [json.loads(line) for line in log if line.endswith("\n")]

    def wait_for(self, predicate, timeout=10.0):
        """The first record that predicate accepts, waiting up to timeout seconds for it."""
        deadline = time.monotonic() + timeout
        while True:
            for record in self.records():
                if predicate(record):
                    return record
            if time.monotonic() > deadline:
                return None
            time.sleep(0.01)

    def stop(self):
        try:
            self.send("quit")
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def start_devices():
    """The virtual printer started and the devices registered on it."""
    printer = VirtualPrinter(_FOLDER)
    install = _FOLDER / "install.reg"
    install.write_text(
        "Windows Registry Editor Version 5.00\n\n"
        "[HKEY_LOCAL_MACHINE\\Software\\OLEforRetail\\ServiceInfo\\Quorel OPOS]\n"
        f'"InstDir"="{SOURCE / "models"}"\n')
    _run(BIN / "qlpos-reg", "import", install)
    _run(BIN / "qlpos-regsvr", BIN / "libQLPOSPrinter.so")
    setup = BIN / "qlpos-setup"
    _run(setup, "add-printer", "QLP-D70", "--ldn", "ReceiptPrinter", "--tcp",
         f"127.0.0.1:{printer.port}")
    _run(setup, "add-drawer", "QLP-D70")
    _run(setup, "add-msr", "QLP-D70")
    return printer


@pytest.fixture(scope="session")
def virtual_printer():
    printer = start_devices()
    yield printer
    printer.stop()


@pytest.fixture
def sim(virtual_printer):
    """The session's virtual printer, its sensors and replies back to normal after the
    test."""
    yield virtual_printer
    virtual_printer.send("status")
    virtual_printer.send("unmute")


@pytest.fixture
def printer(sim):
    """ReceiptPrinter opened, claimed and enabled; closed after the test."""
    import qlpos

    with qlpos.POSPrinter("ReceiptPrinter") as device:
        device.ClaimDevice(1000)
        device.DeviceEnabled = True
        yield device
