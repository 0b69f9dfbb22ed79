#!/bin/sh
# Names, after a run of the suite, what its test processes recorded
# (tests/support/TestWatch.h) in the given folder, one record per CTest entry:
# every skipped test with its reason, and each test a process ended in (a
# crash, or a test stopped for running too long) with the tests of that
# process that did not run. Fails when a process ended inside a test or
# outside any.
# Usage: test-summary.sh <records folder>
set -eu
records=${1:?usage: test-summary.sh <records folder>}
set -- "$records"/*
[ -f "$1" ] || set --
awk '
function finish(    i, notRun) {
    if (share == "" || ended)
        return
    if (current == "")
        stops[++stopCount] = "  " share " ended outside its tests (in a set-up or tear-down of a suite or the process)"
    else if (hung != "")
        stops[++stopCount] = "  " current " (" share ") ran longer than " hung " s and was stopped"
    else
        stops[++stopCount] = "  " current " (" share ") did not finish: its process ended inside it"
    notRun = ""
    for (i = 1; i <= listed; i++)
        if (!(names[i] in started))
            notRun = notRun "\n    " names[i]
    if (notRun != "")
        stops[++stopCount] = "  the tests of " share " that did not run:" notRun
}
FNR == 1 {
    finish()
    share = FILENAME
    sub(/.*\//, "", share)
    listed = 0; current = ""; hung = ""; ended = 0
    split("", started)
}
$1 == "test" { names[++listed] = $2 }
$1 == "start" { current = $2; started[$2] = 1 }
$1 == "done" { current = "" }
$1 == "skip" {
    current = ""
    reason = $0
    sub(/^skip [^ ]* /, "", reason)
    skips[++skipCount] = "  " $2 " (" share "): " reason
}
$1 == "hung" { hung = $3 }
$1 == "end" { ended = 1 }
END {
    finish()
    if (skipCount == 0)
        print "Skipped tests: none"
    else {
        print "Skipped tests:"
        for (i = 1; i <= skipCount; i++)
            print skips[i]
    }
    if (stopCount > 0) {
        print "Test processes that ended before their last test:"
        for (i = 1; i <= stopCount; i++)
            print stops[i]
        exit 1
    }
}
' "$@" </dev/null
