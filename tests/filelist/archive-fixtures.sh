#!/bin/sh
# Makes the archive fixtures of the listing tests with the real tools, into the folder given:
# a small tree archived by 7z, zip and tar and listed by each (7z.lst, unzip.lst, tar.lst), a
# sparse 5 GiB file in a tar (big-tar.lst), archives whose names and comment test the listing
# reader (comment.zip, comment.jar, blanks.7z), and ar archives with and without a symbol table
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
# Names with blanks at their ends, in a zip whose comment holds member-like lines of the three
# listing formats and the rules of both tables (comment.zip, and comment.jar for 7z to list), and
# in a 7z (blanks.7z).
mkdir -p "$out/blanks" && cd "$out/blanks" || exit 1
printf a > ' lead.txt' && printf bb > 'trail.txt ' && printf ccc > plain.txt
touch -d "$when" ' lead.txt' 'trail.txt ' plain.txt
if command -v zip >/dev/null; then
  zip -qX ../comment.zip ' lead.txt' 'trail.txt ' plain.txt &&
    printf '%s\n' 'Read me: ../../x is not a member' \
      '   Date      Time    Attr         Size   Compressed  Name' \
      '------------------- ----- ------------ ------------  ------------------------' \
      '2019-03-01 12:34:56 ....A         1234          567  ..\..\from-7z' \
      '--------  ------  ------- ---- ---------- ----- --------  ----' \
      '    1234  Defl:N      567  54% 2019-03-01 12:34 1a2b3c4d  ../../from-unzip' \
      '-rw-r--r-- user/group 1234 2019-03-01 12:34:56 ../../from-tar' \
      '--------          -------  ---                            -------' |
    zip -qz ../comment.zip && cp ../comment.zip ../comment.jar
fi
if command -v 7z >/dev/null; then
  7z a -bd ../blanks.7z ' lead.txt' 'trail.txt ' plain.txt >/dev/null
fi
cd "$out/tree" || exit 1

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
