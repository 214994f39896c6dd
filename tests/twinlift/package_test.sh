#!/bin/sh
# The ready-made package, as a user gets it: made by cpack from the build tree, unpacked into a
# scratch root (never installed on this machine), and the program in it run on a small pair of trees.
#   package_test.sh <build dir> deb|zip [<folder for the scratch root>]
# Under Wine the scratch root must lie on a drive of the test prefix: the tests' folder.
set -eu
build=$1 kind=$2 under=${3:-${TMPDIR:-/tmp}}
scratch=$(mktemp -d "$under/twinlift-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

case $kind in
  deb) gen=DEB ;;
  zip) gen=ZIP ;;
  *) echo "unknown package kind $kind" >&2; exit 2 ;;
esac
(cd "$build" && cpack -G "$gen" -B "$scratch/out" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log"; exit 1; }

mkdir "$scratch/root"
if [ "$kind" = deb ]; then
  pkg=$(ls "$scratch"/out/*.deb)
  dpkg-deb -x "$pkg" "$scratch/root"
  exe="$scratch/root/usr/bin/twinlift"
  for f in usr/share/man/man1/twinlift.1 usr/share/doc/twinlift/README.md usr/share/doc/twinlift/LICENSE; do
    [ -f "$scratch/root/$f" ] || { echo "missing in the package: $f" >&2; exit 1; }
  done
  run() { "$exe" "$@"; }
else
  pkg=$(ls "$scratch"/out/*.zip)
  unzip -q "$pkg" -d "$scratch/root"
  for f in twinlift.exe README.md LICENSE; do
    [ -f "$scratch/root/$f" ] || { echo "missing in the package: $f" >&2; exit 1; }
  done
  # Linked statically: the program needs nothing but the system's own DLLs.
  if x86_64-w64-mingw32-objdump -p "$scratch/root/twinlift.exe" | grep 'DLL Name' | grep -viE 'kernel32|msvcrt|advapi32|user32|gdi32|shell32|ole32|mpr|version|ntdll' ; then
    echo "the program needs a DLL that Windows does not have" >&2; exit 1
  fi
  exe="$scratch/root/twinlift.exe"
  run() { wine "$exe" "$@"; }
fi

cd "$scratch"
mkdir -p x64/lib x32/lib
printf same >x64/lib/a.dll; printf same >x32/lib/a.dll
printf one >x64/b.dll; printf two >x32/b.dll
run --version | grep -q '^twinlift [0-9]' || { echo "no version from the packaged program" >&2; exit 1; }
run x64 x32 >"$scratch/out.txt" 2>/dev/null || { echo "the packaged program failed" >&2; cat "$scratch/out.txt"; exit 1; }
grep -q '1 duplicate files, 1 differing files' "$scratch/out.txt" || { cat "$scratch/out.txt"; exit 1; }
[ "$(cat lib/a.dll)" = same ] && [ ! -e x64/lib ] && [ ! -e x32/lib ] && [ -f x64/b.dll ] && [ -f x32/b.dll ] ||
  { echo "the packaged program did not merge as it should" >&2; find . >&2; exit 1; }
echo "package $kind: ok"
