"""The module's names against the sources they come from: every property of the table on
its classes with its kind, every constant of the standard header with its value, and the
type stubs as the stub maker writes them today."""

import inspect
import re
import subprocess
import sys

import pytest

import qlpos
from conftest import SOURCE

GROUPS = {  # the table's groups and the classes that have them
    "All": ("POSPrinter", "CashDrawer", "MSR"), "Input": ("MSR",), "Output": ("POSPrinter",),
    "Ptr": ("POSPrinter",), "Cash": ("CashDrawer",), "Msr": ("MSR",),
}


def table_rows():
    text = (SOURCE / "platform/opos/property_table.inc").read_text()
    return re.findall(r"^QLPOS_(NUMBER|STRING)\((\w+), (\w+), (\w+), (\d+)\)", text, re.M)


def test_every_property_of_the_table_is_an_attribute_of_its_classes_only():
    rows = table_rows()
    assert len(rows) > 100
    for kind, group, _, name, _ in rows:
        for cls in ("POSPrinter", "CashDrawer", "MSR"):
            device = getattr(qlpos, cls)()
            if cls in GROUPS[group]:
                # Read closed: 0 (State: closed) or "", in the property's own type.
                value = getattr(device, name)
                assert isinstance(value, int if kind == "NUMBER" else str), (cls, name)
            else:
                assert not hasattr(device, name), (cls, name)


def test_every_constant_of_the_standard_header_has_its_value():
    header = (SOURCE / "platform/opos/opos.h").read_text()
    constants = re.findall(r"^constexpr opos::Long (\w+) = (-?(?:0x)?[0-9A-Fa-f]+);", header,
                           re.M)
    assert len(constants) > 100
    for name, value in constants:
        assert getattr(qlpos, name) == int(value, 0), name
    for _, _, prefix, name, index in table_rows():
        assert getattr(qlpos, prefix + name) == int(index)


def test_a_set_refused_on_a_closed_device_raises_with_the_property_name():
    with pytest.raises(qlpos.OposError) as raised:
        qlpos.POSPrinter().AsyncMode = True
    assert (raised.value.result, raised.value.method) == (qlpos.OPOS_E_CLOSED, "AsyncMode")


def test_the_type_stubs_are_current():
    made = subprocess.run([sys.executable, "-P", str(SOURCE / "bindings/python/make_stubs.py")],
                          check=True, capture_output=True, text=True).stdout
    kept = (SOURCE / "bindings/python/qlpos/__init__.pyi").read_text()
    assert made == kept, "run bindings/python/make_stubs.py to write the stubs again"


def method_rows():
    """(group, name, [(type, passing, name)...]) of every application method of the table."""
    text = (SOURCE / "platform/opos/method_table.inc").read_text()
    rows = []
    for group, name, params in re.findall(
            r"^QLPOS_METHOD\((\w+), \w+, (\w+)((?:,\s*\(\w+, \w+, \w+\))*)\)", text, re.M):
        rows.append((group, name, re.findall(r"\((\w+), (\w+), (\w+)\)", params)))
    return rows


def python_name(name, passing):
    if passing == "Ref" and re.match(r"p[A-Z]", name):
        name = name[1:]
    return re.sub(r"(?<!^)([A-Z])", r"_\1", name).lower()


SAMPLE = {"Long": 1, "Boolean": True, "Text": "x", "Tracks": ["1", "2", "", ""]}
METHOD_GROUPS = {"All": ("POSPrinter", "CashDrawer", "MSR"), "Ptr": ("POSPrinter",),
                 "Cash": ("CashDrawer",), "Msr": ("MSR",)}


@pytest.mark.parametrize("group, name, params", method_rows(), ids=lambda v: str(v))
def test_every_method_of_the_table_takes_its_parameters_by_name(group, name, params):
    for cls in ("POSPrinter", "CashDrawer", "MSR"):
        device = getattr(qlpos, cls)()
        if cls not in METHOD_GROUPS[group]:
            assert not hasattr(device, name), (cls, name)
            continue
        signature = getattr(device, name).__doc__.splitlines()[0]
        names = re.findall(r"(\w+): ", signature.split("(", 1)[1])[1:]  # after self
        assert names == [python_name(n, passing) for _, passing, n in params], signature
        # Every parameter by keyword, outputs left out: the closed device refuses the call.
        inputs = {python_name(n, p): SAMPLE[t] for t, p, n in params if p == "In"}
        with pytest.raises(qlpos.OposError) as raised:
            getattr(device, name)(**inputs)
        assert (raised.value.result, raised.value.method) == (qlpos.OPOS_E_CLOSED, name)


def test_the_methods_of_each_class_are_the_tables():
    rows = method_rows()
    for cls in ("POSPrinter", "CashDrawer", "MSR"):
        native = getattr(qlpos._qlpos, cls)
        methods = {name for name, member in vars(native).items()
                   if not name.startswith("_") and callable(member) and not inspect.isfunction(member)
                   and not isinstance(member, property)} - {"Open", "Close"}
        assert methods == {name for group, name, _ in rows if cls in METHOD_GROUPS[group]}, cls
