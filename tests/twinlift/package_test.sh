#!/bin/sh
# The ready-made package, as a user gets it: made by cpack from the build tree, unpacked into a
# scratch root (never installed on this machine), checked (contents, dependencies, lintian, the
# manual page), and the program in it run on a small pair of trees.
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
  ls "$scratch"/out/twinlift_*.deb "$scratch"/out/libklib-dev_*.deb >/dev/null || { ls "$scratch/out" >&2; exit 1; }
  # What each package holds: the command alone, and the library's development files alone.
  dpkg-deb -c "$scratch"/out/twinlift_*.deb | awk '{print $6}' | grep -v '/$' | sort >"$scratch/twinlift.list"
  printf '%s\n' ./usr/bin/twinlift ./usr/share/doc/twinlift/README.md ./usr/share/doc/twinlift/changelog.gz \
    ./usr/share/doc/twinlift/copyright ./usr/share/man/man1/twinlift.1.gz >"$scratch/want.list"
  diff "$scratch/want.list" "$scratch/twinlift.list" || { echo "the twinlift package holds other files" >&2; exit 1; }
  dpkg-deb -c "$scratch"/out/libklib-dev_*.deb | awk '{print $6}' | grep -v '/$' >"$scratch/dev.list"
  for f in ./usr/include/klib/klib.h ./usr/lib/libklib.a ./usr/lib/cmake/klib/klibConfig.cmake \
           ./usr/lib/cmake/klib/klibConfigVersion.cmake ./usr/lib/pkgconfig/klib.pc; do
    grep -qx "$f" "$scratch/dev.list" || { echo "missing in libklib-dev: $f" >&2; exit 1; }
  done
  if grep -v '^./usr/\(include/klib\|lib/cmake/klib\|lib/pkgconfig\|lib/libklib.a\|share/doc/libklib-dev\)' "$scratch/dev.list"; then
    echo "libklib-dev holds more than the library" >&2; exit 1
  fi
  # Dependencies: the run-times the command links (from dpkg-shlibdeps), and zlib for developers.
  dpkg-deb -f "$scratch"/out/twinlift_*.deb Depends | grep -q 'libc6' || { echo "twinlift lacks its libc6 dependency" >&2; exit 1; }
  dpkg-deb -f "$scratch"/out/twinlift_*.deb Depends | grep -q 'zlib' && { echo "twinlift depends on zlib" >&2; exit 1; }
  [ "$(dpkg-deb -f "$scratch"/out/libklib-dev_*.deb Depends)" = zlib1g-dev ] || { echo "libklib-dev: wrong Depends" >&2; exit 1; }
  if command -v lintian >/dev/null; then
    lintian --fail-on error "$scratch"/out/*.deb >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log" >&2; exit 1; }
  fi
  # Installed by dpkg itself, into a scratch root with its own database (never this machine's).
  mkdir -p "$scratch/admin/info" "$scratch/admin/updates"
  : >"$scratch/admin/status"; : >"$scratch/admin/available"
  dpkg --instdir="$scratch/root" --admindir="$scratch/admin" --force-not-root --force-depends --force-script-chrootless \
    --log=/dev/null -i "$scratch"/out/twinlift_*.deb "$scratch"/out/libklib-dev_*.deb >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; exit 1; }
  exe="$scratch/root/usr/bin/twinlift"
  if objdump -h "$exe" | grep -q debug_info; then echo "the packaged program is not stripped" >&2; exit 1; fi
  MANWIDTH=80 man -l "$scratch/root/usr/share/man/man1/twinlift.1.gz" >"$scratch/man.txt" 2>"$scratch/man.err"
  [ -s "$scratch/man.txt" ] && [ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err" >&2; exit 1; }
  [ "$(LC_ALL=C.UTF-8 wc -L <"$scratch/man.txt")" -le 80 ] || { echo "the manual page is wider than 80" >&2; exit 1; }
  for part in EXAMPLES .twinlift-moves 'EXIT STATUS' --dry-run; do
    grep -q -- "$part" "$scratch/man.txt" || { echo "the manual page lacks $part" >&2; exit 1; }
  done
  run() { "$exe" "$@"; }
else
  pkg=$(ls "$scratch"/out/*.zip)
  # The zip holds what the README says: the command, the README and the licence, nothing else.
  [ "$(unzip -Z1 "$pkg" | sort | tr '\n' ' ')" = "LICENSE README.md twinlift.exe " ] ||
    { echo "the zip holds other files:" >&2; unzip -Z1 "$pkg" >&2; exit 1; }
  unzip -q "$pkg" -d "$scratch/root"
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
run x64 x32 >"$scratch/out.txt" 2>&1 || { echo "the packaged program failed" >&2; cat "$scratch/out.txt"; exit 1; }
grep -q '1 duplicate files, 1 differing files' "$scratch/out.txt" || { cat "$scratch/out.txt"; exit 1; }
[ "$(cat lib/a.dll)" = same ] && [ ! -e x64/lib ] && [ ! -e x32/lib ] && [ -f x64/b.dll ] && [ -f x32/b.dll ] ||
  { echo "the packaged program did not merge as it should" >&2; find . >&2; exit 1; }
echo "package $kind: ok"
