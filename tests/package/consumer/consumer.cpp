// Uses a few modules of the installed library; prints "consumer ok" when every result holds.
#include <klib/klib.h>

#include <cstdio>
#include <cstring>
#include <string>

int main()
{
    char path[KFILE_PATHMAX];
    wchar16 wide[8];
    bool ok = std::string(kfile_fullname(path, "dir", "f.txt")) == "dir\\f.txt" &&
              string_wild_match_ignore_case("*.TXT", "a.txt") == 1 &&
              utf8_to_utf16(wide, "\xc3\xa9", 8) == 2 && wide[0] == 0xE9 && kfile_status("") == 0;
    std::printf(ok ? "consumer ok\n" : "consumer failed\n");
    return ok ? 0 : 1;
}
