#!/usr/bin/env python3
"""Checks the closing counts of a tarvik-tune JSON run.

Usage: check_summary.py RUN.jsonl NAME=COUNT...

The last line of RUN.jsonl must be {"summary": {...}} with each NAME at its COUNT. Exit status
0 when every count agrees; otherwise each mismatch (or a missing summary) is printed.
"""
import json
import sys


def main():
    path, wanted = sys.argv[1], sys.argv[2:]
    with open(path, encoding="utf-8", newline="") as f:
        lines = [line for line in f.read().replace("\r\n", "\n").splitlines() if line.strip()]
    summary = json.loads(lines[-1]).get("summary") if lines else None
    if summary is None:
        print(f"FAIL: {path}: no summary line")
        return 1
    failed = False
    for item in wanted:
        name, count = item.split("=", 1)
        if summary.get(name) != int(count):
            print(f"FAIL: {path}: {name} is {summary.get(name)}, expected {count}; summary {summary}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
