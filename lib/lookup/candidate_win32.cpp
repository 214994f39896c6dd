/* The machine this process runs as: the machine its own code was built for. */
#include "lookup/lookup_internal.h"

uint16_t lookup__own_machine(void)
{
#if defined(__x86_64__) || defined(_M_X64)
    return 0x8664;   /* IMAGE_FILE_MACHINE_AMD64 */
#elif defined(__i386__) || defined(_M_IX86)
    return 0x014c;   /* IMAGE_FILE_MACHINE_I386 */
#elif defined(__aarch64__) || defined(_M_ARM64)
    return 0xaa64;   /* IMAGE_FILE_MACHINE_ARM64 */
#else
    return 0;
#endif
}
