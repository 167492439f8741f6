#!/usr/bin/env bash
# valgrind memcheck over the command-line test suite: the suite runs under
# valgrind with --trace-children, so every pixfold process it starts is
# checked for invalid accesses, uses of uninitialised memory and leaks.
#
#   fuzz/valgrind.sh [BUILD_DIR]     (default build-valgrind)
#
# Left out: the emulator test (no pixfold process of interest); the cases
# that limit the child's file size or trace it with ptrace, which valgrind
# itself cannot run under; the decompression bombs, which take minutes
# under memcheck and run under the sanitizers instead; those that run pixfold as
# another user, who cannot reopen the log file valgrind made before exec;
# and the one that checks the program name in the usage line, which
# valgrind replaces by the full path. Exits 1 on any error.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-valgrind}
"$root/scripts/deps.sh" valgrind
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" pixfold cli_tests >/dev/null

logs=$build/valgrind-logs
rm -rf "$logs"
mkdir -p "$logs"
skip='*Emulator*:Faults.HugePictures:Faults.InterruptedWriteLeavesNoTemporaryFile'
skip+=':Faults.FileSizeLimitDuringWrite:SingleImage.FailedWriteKeepsEarlierOutput'
skip+=':Faults.InputChangesWhileLoading:Faults.ReadOnlyOutputDirectory:Options.MalformedCommandLineExitsWithTwo'
skip+=':Faults.EveryTerminatingSignalRemovesTheTemporaryFile:Faults.IgnoredSignalsStayIgnored:Faults.OutOfMemoryAtEveryPoint'

status=0
# System programs the tests start (cp, make, man) are not ours to check.
valgrind --tool=memcheck --trace-children=yes --trace-children-skip='/usr/*,/bin/*,/sbin/*' --leak-check=full \
  --errors-for-leak-kinds=definite,indirect --error-exitcode=99 --log-file="$logs/%p.log" \
  "$build/tests/cli_tests" --gtest_filter="-$skip" >"$logs/suite.txt" 2>&1 || status=1

checked=$(grep -l 'Command: .*/pixfold' "$logs"/*.log | wc -l)
# A log is clean when its process reported no error. A fork of the suite
# that went on to run a system program ends without a summary; a pixfold
# process must always have one.
dirty=""
for log in "$logs"/*.log; do
  if grep -q 'ERROR SUMMARY' "$log"; then
    grep -q 'ERROR SUMMARY: 0 errors' "$log" || dirty+="$log"$'\n'
  elif grep -q 'Command: .*/pixfold' "$log"; then
    dirty+="$log (no summary)"$'\n'
  fi
done
tail -3 "$logs/suite.txt"
echo "pixfold processes checked: $checked"
if [ -n "$dirty" ]; then
  echo "valgrind reported errors in:"
  printf '%s' "$dirty"
  status=1
else
  echo "valgrind: 0 errors, no leaks in every process"
fi
exit $status
