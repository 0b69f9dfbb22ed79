#!/bin/sh
# Prints lines for the table of test costs (tests/support/test-costs.txt, read
# by tests/support/TestShares.h) from the log of a CTest run
# (build/debug/Testing/Temporary/LastTest.log): for each given test binary,
# the seconds each of its suites took, summed over the binary's shares, and
# each test that took LONG seconds or more (default 30) on a line of its own,
# its suite's line then holding the rest.
# Usage: [LONG=<seconds>] test-costs.sh <LastTest.log> <binary>...
set -eu
log=${1:?usage: test-costs.sh <LastTest.log> <binary>...}
shift
[ $# -gt 0 ] || { echo "usage: test-costs.sh <LastTest.log> <binary>..." >&2; exit 2; }
awk -v binaries="$*" -v long="${LONG:-30}" '
BEGIN {
    n = split(binaries, list, " ")
    for (i = 1; i <= n; i++)
        wanted[list[i]] = 1
}
/^Command: / {
    binary = $2
    gsub(/"/, "", binary)
    sub(/.*\//, "", binary)
    depth = 0
    next
}
!(binary in wanted) { next }
# A test that runs its binary again prints that run inside its own: only the
# outer run counts.
/^\[==========\] Running / { depth++; next }
/^\[==========\] [0-9]+ tests? from .* ran\./ { depth--; next }
depth != 1 { next }
# "[----------] 3 tests from Suite (1234 ms total)"
/^\[----------\] [0-9]+ tests? from .* \([0-9]+ ms total\)$/ {
    suite = $5
    ms = $6
    sub(/\(/, "", ms)
    suites[binary " " suite] += ms
    next
}
# "[       OK ] Suite.Test (1234 ms)", and so for skipped and failed tests
/^\[ +(OK|SKIPPED|FAILED) +\] [^ ]+ \([0-9]+ ms\)$/ {
    test = $(NF - 2)
    ms = $(NF - 1)
    sub(/\(/, "", ms)
    tests[binary " " test] += ms
}
END {
    for (key in tests)
        if (tests[key] >= long * 1000) {
            split(key, parts, " ")
            suite = parts[2]
            sub(/\.[^.]*$/, "", suite)
            suites[parts[1] " " suite] -= tests[key]
            lines[key] = tests[key]
        }
    for (key in suites)
        lines[key] = suites[key] < 0 ? 0 : suites[key]
    for (key in lines)
        printf "%s %.1f\n", key, lines[key] / 1000
}
' "$log" | sort
