#!/usr/bin/env python3
"""Makes the subset of the 8086 hardware suite kept in tests/cpu_suite/tests:
from every opcode file of a copy of the suite, the first 24 tests and up to 8
more that carry a REP prefix or raise the divide error, with their cycle
traces and queue contents for the exact mode's comparison.

    scripts/cpu_suite_subset.py SUITE_DIR [OUT_DIR]
"""
import gzip
import json
import os
import shutil
import sys

src = sys.argv[1]
if os.path.isdir(os.path.join(src, "v1")):
    src = os.path.join(src, "v1")
out = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(__file__), "..", "tests", "cpu_suite", "tests")
os.makedirs(out, exist_ok=True)


def interesting(t):
    prefixes = [b for b in t["bytes"][:4] if b in (0xF2, 0xF3)]
    regs = t["final"]["regs"]
    return bool(prefixes) or (regs.get("cs") == 0 and regs.get("ip") == 0x400)


for name in sorted(os.listdir(src)):
    if not name.endswith(".json.gz"):
        continue
    with gzip.open(os.path.join(src, name)) as f:
        tests = json.load(f)
    chosen = tests[:24] + [t for t in tests[24:] if interesting(t)][:8]
    with gzip.GzipFile(os.path.join(out, name), "wb", mtime=0) as f:
        f.write(json.dumps(chosen, separators=(",", ":")).encode())
shutil.copy(os.path.join(src, "metadata.json"), out)
