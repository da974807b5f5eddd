"""What every Python test script shares: failing with one line, and skipping."""
import sys

SKIP = 77  # the status ctest counts as skipped


def fail(message):
    """Ends the test with one line saying what failed (cleanup in `finally` blocks still runs)."""
    raise SystemExit("FAIL: " + message)


def skip(message):
    """Ends the test as skipped: a tool it needs is missing."""
    print("SKIP: " + message, file=sys.stderr)
    sys.exit(SKIP)
