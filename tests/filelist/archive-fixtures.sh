#!/bin/sh
# Makes the archive fixtures of the listing tests with the real tools, into the folder given:
# a small tree archived by 7z, zip and tar and listed by each (7z.lst, unzip.lst, tar.lst), a
# sparse 5 GiB file in a tar (big-tar.lst), and ar archives with and without a symbol table
# (sym.a, nosym.a). Every date is fixed and every listing made in UTC, so a listing reads the
# same wherever it is read. A missing tool leaves its files out; the tests then skip those cases.
set -u
out=$1
rm -rf "$out"
mkdir -p "$out/tree/docs" "$out/tree/with blank" "$out/big" "$out/ar"
export TZ=UTC LC_ALL=C.UTF-8
when='2019-03-01 12:34:56'
cd "$out/tree" || exit 1
printf 'hello\n' > docs/main.txt
: > empty
head -c 1234 /dev/zero | tr '\0' x > "with blank/$(printf '\303\251').txt"
touch -d "$when" docs/main.txt empty "with blank"/* docs "with blank"

if command -v 7z >/dev/null; then
  7z a -bd ../t.7z docs empty "with blank" >/dev/null && 7z l ../t.7z > ../7z.lst
fi
if command -v zip >/dev/null && command -v unzip >/dev/null; then
  zip -qrX ../t.zip docs empty "with blank" && unzip -C -v ../t.zip > ../unzip.lst
fi
if command -v tar >/dev/null; then
  # In the C locale tar writes bytes outside ASCII as octal escapes.
  tar -cf ../t.tar docs empty "with blank" && LC_ALL=C tar --full-time -tvf ../t.tar > ../tar.lst
  truncate -s 5G ../big/big.img && touch -d "$when" ../big/big.img &&
    tar -S -cf ../big.tar -C ../big big.img && tar --full-time -tvf ../big.tar > ../big-tar.lst
  rm -f ../big/big.img
fi
if command -v ar >/dev/null; then
  cd ../ar || exit 1
  printf 'abcdefg' > short.o                       # odd size: a padding byte follows
  printf '0123456789' > averyveryverylongname.o    # longer than 15: the long-name table
  touch -d "$when" short.o averyveryverylongname.o
  ar rcSU ../nosym.a short.o averyveryverylongname.o
  if command -v cc >/dev/null && echo 'int fixture_symbol(void) { return 1; }' | cc -c -x c -o f.o -; then
    touch -d "$when" f.o
    ar rcsU ../sym.a f.o averyveryverylongname.o short.o
  fi
fi
touch "$out/done"
