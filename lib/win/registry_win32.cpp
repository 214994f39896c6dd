/* The registry: a value found anywhere below a key, the desktop folder's value and the PATH
 * setting. Values are read at the length the registry reports, never past it, and come back as
 * UTF-8. */
#include "klib/mem.h"
#include "klib/string.h"
#include "klib/win.h"
#include "win/registry_internal.h"

#include <limits.h>
#include <string.h>

static_assert(sizeof(wchar_t) == sizeof(wchar16), "wide calls take UTF-16 units");

#define SUBKEY_NAMEMAX 256    /* the registry's key names are at most 255 units */
#define SEARCH_DEPTHMAX 512   /* keys nest no deeper on Windows */

static const char envkey_machine[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
static const char envkey_user[] = "Environment";

const char *win__env_key(int machine, HKEY *hive)
{
    *hive = machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    return machine ? envkey_machine : envkey_user;
}

LONG win__reg_open(HKEY hive, const char *key, REGSAM access, HKEY *out)
{
    wchar16 *w = win__wide_text_alloc(key);
    /* Never a null name: that would open the hive itself. */
    LONG rc = w ? RegOpenKeyExW(hive, (const wchar_t *)w, 0, access, out) : ERROR_NO_UNICODE_TRANSLATION;
    klm_mem_free(&w, "win_registry");
    return rc;
}

/* Registry data as text: `got` bytes, ended there or at the first zero. */
static char *data_to_text(const unsigned char *data, DWORD got, DWORD type)
{
    char *text = nullptr;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        const size_t units = got / 2;
        wchar16 *w = nullptr;
        klm_mem_alloc_warn(&w, (units + 1) * sizeof(wchar16), "win_registry", 10);
        memcpy(w, data, units * sizeof(wchar16));
        w[units] = 0;
        const size_t cap = units * 3 + 1;   /* a unit gives at most three bytes */
        klm_mem_alloc_warn(&text, cap, "win_registry", 10);
        utf16_to_utf8(text, w, cap > INT_MAX ? INT_MAX : (int)cap);
        klm_mem_free(&w, "win_registry");
    } else {
        klm_mem_alloc_warn(&text, (uint64_t)got + 1, "win_registry", 10);
        memcpy(text, data, got);
        text[got] = 0;
    }
    return text;
}

LONG win__reg_read_text(HKEY key, const char *name, char **text)
{
    *text = nullptr;
    wchar16 *wname = win__wide_text_alloc(name);
    /* Never a null name: that would read the key's default value. */
    LONG rc = wname ? ERROR_MORE_DATA : ERROR_NO_UNICODE_TRANSLATION;
    /* The value may grow between asking its size and reading it: ask again a few times. */
    for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; attempt++) {
        DWORD type = 0, size = 0;
        rc = RegQueryValueExW(key, (const wchar_t *)wname, nullptr, &type, nullptr, &size);
        if (rc != ERROR_SUCCESS) break;
        unsigned char *data = nullptr;
        klm_mem_alloc_warn(&data, (uint64_t)size + 1, "win_registry", 10);
        DWORD got = size;
        rc = RegQueryValueExW(key, (const wchar_t *)wname, nullptr, &type, data, &got);
        if (rc == ERROR_SUCCESS) *text = data_to_text(data, got <= size ? got : size, type);
        klm_mem_free(&data, "win_registry");
    }
    klm_mem_free(&wname, "win_registry");
    return rc;
}

LONG win__reg_store_text(HKEY key, const char *name, const char *value)
{
    wchar16 *wname = win__wide_text_alloc(name), *wvalue = win__wide_text_alloc(value);
    if (!wname || !wvalue) {
        klm_mem_free(&wname, "win_registry");
        klm_mem_free(&wvalue, "win_registry");
        return ERROR_NO_UNICODE_TRANSLATION;
    }
    DWORD type = 0;
    LONG rc = RegQueryValueExW(key, (const wchar_t *)wname, nullptr, &type, nullptr, nullptr);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
        type = strchr(value, '%') ? REG_EXPAND_SZ : REG_SZ;
    const DWORD bytes = (DWORD)((wide_strlen(wvalue) + 1) * sizeof(wchar16));
    rc = RegSetValueExW(key, (const wchar_t *)wname, 0, type, (const BYTE *)wvalue, bytes);
    klm_mem_free(&wname, "win_registry");
    klm_mem_free(&wvalue, "win_registry");
    return rc;
}

void win__env_changed(void)
{
    DWORD_PTR answer;
    SendMessageTimeoutW(HWND_BROADCAST, WM_SETTINGCHANGE, 0, (LPARAM)L"Environment",
                        SMTO_ABORTIFHUNG, 5000, &answer);
}

/* Depth first below an open key: its own value, then its subkeys from the last index down. The
 * subkeys are opened through their parent's handle, so no key name is ever joined or cut. */
static int search_open_key(HKEY key, char *result, int32_t size, const char *value_name,
                           int recursive, int depth)
{
    DWORD subkeys = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return -2;
    char *text = nullptr;
    if (win__reg_read_text(key, value_name, &text) == ERROR_SUCCESS) {
        win__text_copy(result, size, text, 1);
        klm_mem_free(&text, "win_registry_search");
        return 0;
    }
    if (!recursive || depth >= SEARCH_DEPTHMAX) return -3;
    for (DWORD i = subkeys; i-- > 0;) {
        wchar_t name[SUBKEY_NAMEMAX];
        DWORD len = SUBKEY_NAMEMAX;
        HKEY sub;
        if (RegEnumKeyExW(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            continue;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &sub) != ERROR_SUCCESS) continue;
        int found = search_open_key(sub, result, size, value_name, recursive, depth + 1);
        RegCloseKey(sub);
        if (found == 0) return 0;
    }
    return -3;
}

int win_registry_search1(char *result, int32_t size, void *hive, const char *key,
                         const char *value_name, int recursive)
{
    HKEY k;
    if (win__reg_open((HKEY)hive, key, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    int rc = search_open_key(k, result, size, value_name, recursive, 0);
    RegCloseKey(k);
    return rc;
}

int win_registry_search(char *result, int32_t size, const char *value_name, const char *key,
                        int recursive)
{
    if (win_registry_search1(result, size, WIN_HKEY_CURRENT_USER, key, value_name, recursive) == 0)
        return 0;
    return win_registry_search1(result, size, WIN_HKEY_LOCAL_MACHINE, key, value_name, recursive);
}

int get_desktop_directory_1(char *result, int32_t size, void *hive, const char *key)
{
    HKEY k;
    if (win__reg_open((HKEY)hive, key, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    int rc = -2;
    if (RegQueryInfoKeyW(k, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
        char *text = nullptr;
        rc = -3;
        /* A folder name that does not fit is no answer: cut, it would name another folder. */
        if (win__reg_read_text(k, "desktop", &text) == ERROR_SUCCESS && win__text_copy(result, size, text, 0) == 0)
            rc = 0;
        klm_mem_free(&text, "get_desktop_directory_1");
    }
    RegCloseKey(k);
    return rc;
}

int win_get_path(char *result, int32_t size, int machine)
{
    if (result && size > 0) result[0] = 0;
    HKEY hive, k;
    const char *key = win__env_key(machine, &hive);
    if (win__reg_open(hive, key, KEY_READ, &k) != ERROR_SUCCESS) return -1;
    char *text = nullptr;
    int rc = -2;
    /* A cut list of folders would lose the last ones when it is stored back. */
    if (win__reg_read_text(k, "path", &text) == ERROR_SUCCESS && win__text_copy(result, size, text, 0) == 0)
        rc = 0;
    klm_mem_free(&text, "win_get_path");
    RegCloseKey(k);
    return rc;
}

int win_set_path(const char *value, int machine)
{
    HKEY hive, k;
    const char *key = win__env_key(machine, &hive);
    if (win__reg_open(hive, key, KEY_QUERY_VALUE | KEY_SET_VALUE, &k) != ERROR_SUCCESS) return -1;
    LONG rc = win__reg_store_text(k, "PATH", value);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return -2;
    win__env_changed();
    return 0;
}

int win_set_envvar(const char *name, const char *value, int machine)
{
    HKEY hive, k;
    const char *key = win__env_key(machine, &hive);
    if (win__reg_open(hive, key, KEY_QUERY_VALUE | KEY_SET_VALUE, &k) != ERROR_SUCCESS) return -1;
    LONG rc;
    if (value[0]) {
        rc = win__reg_store_text(k, name, value);
    } else {
        wchar16 *w = win__wide_text_alloc(name);
        rc = w ? RegDeleteValueW(k, (const wchar_t *)w) : ERROR_NO_UNICODE_TRANSLATION;
        klm_mem_free(&w, "win_set_envvar");
    }
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return -1;
    win__env_changed();
    return 0;
}

int win_get_envvar(const char *name, char *dst, int32_t size)
{
    if (dst && size > 0) dst[0] = 0;
    HKEY hive, k;
    const char *key = win__env_key(0, &hive);
    if (win__reg_open(hive, key, KEY_READ, &k) != ERROR_SUCCESS) return -10;
    char *text = nullptr;
    LONG rc = win__reg_read_text(k, name, &text);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return -10;
    win__text_copy(dst, size, text, 1);
    klm_mem_free(&text, "win_get_envvar");
    return 0;
}
