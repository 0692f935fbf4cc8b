"""The README's Python example prints its receipt and kicks the drawer on the virtual
printer."""

import os
import subprocess
import sys

from conftest import SOURCE


def test_the_example_prints_its_receipt_and_opens_the_drawer(sim):
    before = len(sim.records())
    run = subprocess.run([sys.executable, str(SOURCE / "examples/python/receipt.py")],
                         env=os.environ, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert run.stdout.splitlines()[-1] == "drawer opened"
    records = sim.records()[before:]
    assert any(r.get("cmd") == "barcode" and r.get("data") == "4006381000048" for r in records)
    assert any("Kitchen: 1 x Espresso" in r.get("text", "") for r in records)
    assert any(r.get("cmd") == "drawer-kick" for r in records)
