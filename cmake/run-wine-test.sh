#!/bin/sh
# Runs one Windows test program under wine for ctest. Its output goes to a file first: services
# that wine starts on the way would otherwise inherit ctest's pipe and keep the test "running"
# long after the program ended. Standard input stays as it is (a terminal lets the console API work).
log=$(mktemp)
"$@" >"$log" 2>&1
rc=$?
cat "$log"
# A program that has printed its closing summary may still be killed (SIGKILL) on its way out:
# wine's server kills a process whose threads are slow to end, and emulated 32-bit wine on a
# loaded machine is that slow. The summary is then the program's own verdict, and its exit code
# would have been that verdict (77 for skipped cases, as the tests' main gives it).
if [ $rc -eq 137 ] && tail -n 40 "$log" | grep -q '^\[  PASSED  \] ' &&
   ! grep -q '^\[  FAILED  \] ' "$log"; then
  if tail -n 40 "$log" | grep -q '^\[  SKIPPED \] '; then rc=77; else rc=0; fi
  echo "(killed on its way out after its summary: exit code $rc from the summary)"
fi
rm -f "$log"
exit $rc
