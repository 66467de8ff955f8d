// The operating-system version query. This system answers as a modern NT
// system (platform 2, version 10.0), so every "is it at least" test holds.
#pragma once

namespace sysinfo {

struct OsVersionInfo {
    int dwMajorVersion = 0;
    int dwMinorVersion = 0;
    int dwBuildNumber = 0;
    int dwPlatformId = 0;
};

inline constexpr int VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr int VER_PLATFORM_WIN32_NT = 2;

// Fills the record; true on success.
bool GetVersionEx(OsVersionInfo& info);

} // namespace sysinfo
