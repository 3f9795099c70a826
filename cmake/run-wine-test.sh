#!/bin/sh
# Runs one Windows test program under wine for ctest. Its output goes to a file first: services
# that wine starts on the way would otherwise inherit ctest's pipe and keep the test "running"
# long after the program ended. Standard input stays as it is (a terminal lets the console API work).
log=$(mktemp)
"$@" >"$log" 2>&1
rc=$?
cat "$log"
rm -f "$log"
exit $rc
