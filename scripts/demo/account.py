#!/usr/bin/env python3
"""The demo's short account: one line per step of the OPOS session (the shell's JSON lines) with
its outcome, a refused call with what its result code means, then what the printer received.

usage: account.py SESSION.jsonl PRINTER-LOG.jsonl
"""
import collections
import json
import sys

RESULTS = {
    0: "ok",
    101: "OPOS_E_CLOSED: the device is not open",
    102: "OPOS_E_CLAIMED: another application holds it",
    103: "OPOS_E_NOTCLAIMED: it must be claimed first",
    104: "OPOS_E_NOSERVICE: its service object cannot be reached",
    105: "OPOS_E_DISABLED: it must be enabled first",
    106: "OPOS_E_ILLEGAL: not allowed with these arguments or in this state",
    107: "OPOS_E_NOHARDWARE: no such device is connected",
    108: "OPOS_E_OFFLINE: the device is off line",
    109: "OPOS_E_NOEXIST: there is no such device entry or file",
    110: "OPOS_E_EXISTS: it exists already",
    111: "OPOS_E_FAILURE: the device could not do it",
    112: "OPOS_E_TIMEOUT: the device did not answer in time",
    113: "OPOS_E_BUSY: the device is busy",
    114: "OPOS_E_EXTENDED",
}
PRINTER_EXTENDED = {
    201: "OPOS_EPTR_COVER_OPEN: the cover is open",
    203: "OPOS_EPTR_REC_EMPTY: the paper is out",
    206: "OPOS_EPTR_TOOBIG: the picture is too big",
    207: "OPOS_EPTR_BADFORMAT: the file is no picture the printer can take",
}


def short(value, limit=28):
    text = json.dumps(value, ensure_ascii=False)
    return text if len(text) <= limit else text[: limit - 4] + '..."'


def outcome(entry):
    result = entry.get("result", entry.get("ResultCode", 0))
    if result == 0:
        return "ok"
    why = RESULTS.get(result, "result %d" % result)
    if result == 114:
        extended = entry.get("ResultCodeExtended", 0)
        why += ", " + PRINTER_EXTENDED.get(extended, "extended %d" % extended)
    return "refused, %d (%s)" % (result, why)


def step(entry):
    dev = entry.get("dev", "shell")
    if "call" in entry:
        args = ", ".join(short(a) for a in entry.get("args", []))
        return "%-8s %s(%s): %s" % (dev, entry["call"], args, outcome(entry))
    if "set" in entry:
        return "%-8s set %s = %s: %s" % (dev, entry["set"], short(entry["value"]), outcome(entry))
    if "get" in entry:
        return "%-8s %s is %s" % (dev, entry["get"], short(entry["value"], 60))
    if "event" in entry:
        fields = ", ".join("%s %s" % (k, short(v)) for k, v in entry.items()
                           if k not in ("dev", "event"))
        return "%-8s event %s (%s)" % (dev, entry["event"], fields)
    return "%-8s %s" % (dev, short(entry, 100))


def main():
    session, printer_log = sys.argv[1], sys.argv[2]
    refused = 0
    with open(session, encoding="utf-8") as lines:
        for line in lines:
            line = line.strip()
            if not line:
                continue
            try:
                entry = json.loads(line)
            except ValueError:
                print("         " + line)
                continue
            text = step(entry)
            refused += " refused, " in text
            print(text)
    commands = collections.Counter()
    with open(printer_log, encoding="utf-8") as lines:
        for line in lines:
            if line.strip():
                commands[json.loads(line).get("cmd", "?")] += 1
    print("--- %d refused calls; the printer received %d commands: %s" % (
        refused, sum(commands.values()),
        ", ".join("%s %d" % item for item in commands.most_common(8))))


if __name__ == "__main__":
    main()
