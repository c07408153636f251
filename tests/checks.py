"""The Python checks' one verdict helper, as tests/check.sh is the shell
tests': one line per check, in the marks the harness's verdicts use, and the
count of failures for the exit code.

    check(ok, what)   "ok      what" when ok, else "FAILED  what"
    checks_done()     exits 1 when a check failed, else 0
"""
import sys

failures = 0


def check(ok, what):
    global failures
    print(("ok      " if ok else "FAILED  ") + what)
    failures += not ok


def checks_done():
    sys.exit(1 if failures else 0)
