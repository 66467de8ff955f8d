/*
 * Answers every version query with the same fixed numbers, and always reports success.
 */
#include "platform/sysinfo.h"

namespace sysinfo {

bool GetVersionEx(OsVersionInfo& info)
{
    info.dwMajorVersion = 10;
    info.dwMinorVersion = 0;
    info.dwBuildNumber = 19045;
    info.dwPlatformId = VER_PLATFORM_WIN32_NT;
    return true;
}

} // namespace sysinfo
