#!/usr/bin/env python3
"""Prints, after a test run, what each failed test printed.

CTest shows a failed test's output where the test ended, which on a long
parallel run is far from the end of the log; CI keeps only the log's tail.
This repeats the tail of each failed test's output last, where it is read.
"""
import sys

LINES = 120


def main() -> int:
    log = sys.argv[1] if len(sys.argv) > 1 else "build/Testing/Temporary/LastTest.log"
    try:
        with open(log, encoding="utf-8", errors="replace") as f:
            text = f.read()
    except OSError as e:
        print(f"no test log to read: {e}")
        return 0
    # Each test's record runs from "<n>/<total> Testing: <name>" to its
    # verdict, "Test Passed." or "Test Failed.".
    for record in text.split("Testing: ")[1:]:
        name = record.split("\n", 1)[0].strip()
        if "Test Passed." in record:
            continue
        output = record.split("Output:\n", 1)[-1]
        output = output.split("<end of output>", 1)[0]
        lines = output.splitlines()
        if lines and set(lines[0]) == {"-"}:
            lines = lines[1:]
        print(f"==== {name}: the last {min(LINES, len(lines))} of {len(lines)} lines it printed")
        print("\n".join(lines[-LINES:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
