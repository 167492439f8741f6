#!/usr/bin/env bash
# The release binary writes what the normal build writes: every example
# picture through each mode and option, the files and the messages and exit
# status, compared byte for byte (timings and log dates aside).
# Usage: same_bytes_test.sh RELEASE_PIXFOLD REFERENCE_PIXFOLD EXAMPLES_DIR
# Exits 77 (skipped) without a reference binary.
set -euo pipefail
release=$1 reference=$2 examples=$3
if [ -z "$reference" ] || [ ! -x "$reference" ]; then
  echo "skipped: no reference binary (configure with -DPIXFOLD_REFERENCE_BINARY=build/pixfold)"
  exit 77
fi

# One case a line: the arguments, with @ standing for the examples directory.
cases=(
  "@/koala.png" "-d @/koala.png" "-d @/hires.png" "-d @/mccharset.png" "-d @/sccharset.png"
  "-d @/mcsprites.png" "-d @/scsprites.png" "-d @/spin.gif" "-d @/ball0.png @/ball1.png @/ball2.png @/ball3.png"
  "-np @/mccharset.png" "-m mccharset @/koala.png" "-m sccharset @/hires.png" "-m mcsprites @/mcsprites.png"
  "-bpc 0,6,14,3 @/koala.png" "-ng -d @/koala.png" "-o named.prg @/hires.png" "@/koala.png @/hires.png @/mcsprites.png"
  "@/clash.png" "-m hires @/koala.png" "@/missing.png" "-h" "-mode" "-v @/koala.png"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Both run as "pixfold" from the PATH: the usage text names the program.
mkdir -p "$work/bin/release" "$work/bin/reference"
cp "$release" "$work/bin/release/pixfold"
cp "$reference" "$work/bin/reference/pixfold"
# Output as compared: no log date, no elapsed time.
normalize() { sed -E -e 's#^[0-9]{4}/[0-9]{2}/[0-9]{2} [0-9:]{8} ##' -e 's#^elapsed: .*#elapsed: (time)#'; }

failed=0
for i in "${!cases[@]}"; do
  read -r -a args <<<"${cases[$i]//@/$examples}"
  for side in release reference; do
    dir=$work/$i/$side
    mkdir -p "$dir/out"
    status=0
    (cd "$dir/out" && PATH=$work/bin/$side:$PATH pixfold "${args[@]}") >"$dir/stdout" 2>"$dir/stderr" || status=$?
    echo "$status" >"$dir/status"
    normalize <"$dir/stdout" >"$dir/stdout.n"
    normalize <"$dir/stderr" >"$dir/stderr.n"
  done
  a=$work/$i/release b=$work/$i/reference
  if ! diff -r "$a/out" "$b/out" >/dev/null || ! cmp -s "$a/stdout.n" "$b/stdout.n" ||
     ! cmp -s "$a/stderr.n" "$b/stderr.n" || ! cmp -s "$a/status" "$b/status"; then
    echo "FAIL: pixfold ${cases[$i]}: release and reference differ"
    diff -r "$a" "$b" | head -20 || true
    failed=1
  elif [ -z "$(ls "$a/out")" ] && [ "$(cat "$a/status")" = 0 ] && [ "${cases[$i]}" != -h ]; then
    echo "FAIL: pixfold ${cases[$i]}: succeeded without writing a file"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "${#cases[@]} cases: same files, messages and statuses"
exit "$failed"
