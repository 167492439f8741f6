#!/usr/bin/env bash
# Checks that the C++ lines changed since a base commit are formatted as
# .clang-format says, with Debian's clang-format 14: prints what it would
# change and fails, changes nothing. Only changed lines are looked at (and
# the include blocks around them), so that the tables laid out by hand
# elsewhere in a file stay as they are.
#   scripts/format_check.sh BASE        e.g. scripts/format_check.sh main
# Changes in the work tree count too. To apply the formatting:
#   git clang-format-14 --binary clang-format-14 BASE
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 BASE" >&2
  exit 2
fi
base=$1
scripts/deps.sh clang-format-14

git rev-parse --verify --quiet "$base^{commit}" >/dev/null || { echo "format_check: no commit $base" >&2; exit 2; }
out=$(git clang-format-14 --binary clang-format-14 --diff "$base" -- '*.h' '*.cpp')
case "$out" in
  "no modified files to format"* | "clang-format did not modify any files"*)
    echo "format_check: the C++ changes since $base are formatted"
    ;;
  *)
    printf '%s\n' "$out"
    echo "format_check: the changes above are not formatted" >&2
    exit 1
    ;;
esac
