#!/usr/bin/env python3
"""Compares tarvik-tune's JSON lines from the Linux build and the Windows build under Wine.

Usage: compare_tool_runs.py LINUX.jsonl WINDOWS.jsonl KEY

Each line is one file's result, and the last the run's summary; files are matched by the last component of their path (the
paths differ: /x/y on Linux, Z:\\x\\y on Windows), which must be the same UTF-8 name on both.
Numbers must agree to 0.01 (the tool prints them rounded to 0.01) and everything else exactly.
KEY names the path field: "file" for analyse, "input" for tune. Exit status 0 when they agree.
"""
import json
import sys


def load(path, key):
    results = {}
    with open(path, encoding="utf-8", newline="") as f:
        for line in f.read().replace("\r\n", "\n").splitlines():
            if not line.strip():
                continue
            item = json.loads(line)
            if "summary" in item:
                # The run's closing counts must agree as well.
                results["(summary)"] = item["summary"]
                continue
            name = item.pop(key).replace("\\", "/").rsplit("/", 1)[-1]
            item.pop("output", None)  # a path as well; the files themselves are compared
            results[name] = item
    return results


def main():
    linux, windows, key = load(sys.argv[1], sys.argv[3]), load(sys.argv[2], sys.argv[3]), sys.argv[3]
    failures = []
    if sorted(linux) != sorted(windows):
        failures.append(f"different files: Linux {sorted(linux)}, Windows {sorted(windows)}")
    for name in sorted(set(linux) & set(windows)):
        a, b = linux[name], windows[name]
        for field in sorted(set(a) | set(b)):
            x, y = a.get(field), b.get(field)
            if isinstance(x, float) or isinstance(y, float):
                same = isinstance(x, (int, float)) and isinstance(y, (int, float)) and abs(x - y) <= 0.01 + 1e-9
            else:
                same = x == y
            if not same:
                failures.append(f"{name}: {field} is {x!r} on Linux, {y!r} on Windows")
        hz = a.get("hz")
        if name == "(summary)":
            print(f"  summary: {a} on both")
            continue
        print(f"  {name}: " + (f"{hz} Hz" if hz is not None else f"root {a.get('root')} -> {a.get('target')}")
              + " on both")
    for failure in failures:
        print("  MISMATCH " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
