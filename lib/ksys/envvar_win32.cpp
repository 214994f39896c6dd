/* Environment variables kept in the registry, the user's and the machine's. */
#include "klib/ksys.h"
#include "klib/mem.h"
#include "win/registry_internal.h"

// `machine` picks the hive and key through win_env_key. An empty value deletes the variable
// instead of storing an empty string. Returns -1 if the key cannot be opened for query and set, or
// if the store or delete fails.
int ksys_set_envvar(const char *name, const char *value, int machine)
{
    HKEY hive, k;
    const char *key = win_env_key(machine, &hive);
    if (win_reg_open(hive, key, KEY_QUERY_VALUE | KEY_SET_VALUE, &k) != ERROR_SUCCESS) return -1;
    LONG rc;
    if (value[0]) {
        rc = win_reg_store_text(k, name, value);
    } else {
        wchar16 *w = win_wide_text_alloc(name);
        rc = w ? RegDeleteValueW(k, (const wchar_t *)w) : ERROR_NO_UNICODE_TRANSLATION;
        klm_mem_free(&w, "ksys_set_envvar");
    }
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return -1;
    // Runs only after a successful store or delete.
    win_env_changed();
    return 0;
}

// Reads only the key that win_env_key gives for machine 0. `dst` is emptied first, so it holds an
// empty string after any -10 return.
int ksys_get_envvar_ex(const char *name, char *dst, int32_t size)
{
    if (dst && size > 0) dst[0] = 0;
    HKEY hive, k;
    const char *key = win_env_key(0, &hive);
    if (win_reg_open(hive, key, KEY_READ, &k) != ERROR_SUCCESS) return -10;
    char *text = nullptr;
    LONG rc = win_reg_read_text(k, name, &text);
    RegCloseKey(k);
    if (rc != ERROR_SUCCESS) return -10;
    win_text_copy(dst, size, text, 1);
    klm_mem_free(&text, "ksys_get_envvar_ex");
    return 0;
}
