"""Writes the type stubs of the module qlpos (qlpos/__init__.pyi) from the built module, so
that editors complete every class, attribute, method and constant:

    PYTHONPATH=BUILD/bin/python3/dist-packages python3 -P make_stubs.py > qlpos/__init__.pyi

The tests check that the kept stubs are what this script writes today."""

import inspect
import re
import sys

import qlpos
from qlpos import _qlpos

_NATIVE = re.compile(r"qlpos\._qlpos\.")


def _signature(doc, name):
    """The pybind11 signature line of a function, as stub text."""
    line = doc.strip().splitlines()[0] if doc else f"{name}(*args) -> object"
    line = _NATIVE.sub("", line)
    line = re.sub(r"self: \w+", "self", line)
    line = line.replace("Optional[str]", "str | None").replace("object", "Any")
    line = line.replace("Tuple[", "tuple[").replace("List[", "list[")
    return line


def _returns(doc):
    """The sentence of a method's docstring that says what its outputs come back as."""
    match = re.search(r"Returns [^.]*\.", doc or "")
    return match.group(0) if match else None


def _kind(prop):
    doc = prop.fget.__doc__ or ""
    match = re.search(r"-> (\w+)", doc)
    return match.group(1) if match else "Any"


def stubs():
    out = ['"""Type stubs of qlpos (made by bindings/python/make_stubs.py)."""', "",
           "import asyncio", "from typing import Any, Callable", "",
           "class OposError(Exception):"]
    for field, kind in (("result", "int"), ("extended", "int"), ("name", "str"),
                        ("text", "str"), ("extended_name", "str"), ("extended_text", "str"),
                        ("method", "str"), ("open_result", "int | None"),
                        ("open_text", "str")):
        out.append(f"    {field}: {kind}")
    out.append("")
    events = {"on_data", "on_direct_io", "on_error", "on_output_complete",
              "on_status_update"}
    for cls in (_qlpos.POSPrinter, _qlpos.CashDrawer, _qlpos.MSR):
        out.append(f"class {cls.__name__}:")
        out.append(f"    def __init__(self, device_name: str | None = None) -> None: ...")
        out.append(f"    def __enter__(self) -> {cls.__name__}: ...")
        out.append("    def __exit__(self, *exc: Any) -> bool: ...")
        out.append("    async def next_event(self, name: str, timeout: float | None = None)"
                   " -> tuple[Any, ...]: ...")
        if cls is _qlpos.POSPrinter:
            out.append("    async def output_complete(self, output_id: int, timeout: float |"
                       " None = None) -> int: ...")
        for name, member in sorted(vars(cls).items()):
            if name.startswith("_"):
                continue
            if isinstance(member, property):
                if name in events:
                    out.append(f"    {name}: Callable[..., Any] | None")
                elif member.fset is None:
                    out.append(f"    @property\n    def {name}(self) -> {_kind(member)}: ...")
                else:
                    out.append(f"    {name}: {_kind(member)}")
            elif inspect.isfunction(member):
                continue  # the Python part's, written above
            elif callable(member):
                returns = _returns(member.__doc__)
                if returns:
                    out.append(f"    def {_signature(member.__doc__, name)}:")
                    out.append(f'        """{returns}"""')
                else:
                    out.append(f"    def {_signature(member.__doc__, name)}: ...")
        out.append("    def Open(self, device_name: str) -> None: ...")
        out.append("")
    for name in ("pump_messages", "ResultText"):
        out.append(f"def {_signature(getattr(_qlpos, name).__doc__, name)}: ...")
    out.append("")
    for name, value in sorted(vars(_qlpos).items()):
        if isinstance(value, int) and not name.startswith("_"):
            out.append(f"{name}: int")
    return "\n".join(out) + "\n"


if __name__ == "__main__":
    sys.stdout.write(stubs())
