/*
 * Cuts the host out of a web address, tests the Windows version and fills two shared pictures.
 * GetUrlHost works on character positions alone, without a URL parser. Both version tests query
 * sysinfo afresh on each call and answer false when that fails.
 */
#include "app/mSystemUtil.h"
#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "platform/sysinfo.h"

QString GetUrlHost(QString& address, bool withScheme)
{
    if (address.isEmpty())
        return QString();
    address = address.trimmed();
    const QString& text = address;
    if (text.size() <= 7)
        return QString();
    const QString head = text.left(7);
    if (head != QLatin1String("http://") && head != QLatin1String("https:/"))
        return QString();
    const qsizetype start = text.indexOf(QLatin1String("//")) + 2;
    // The host ends at the first "/" from the ninth character on, or at an
    // earlier ":" (a port); without such a "/" there is no host.
    const qsizetype slash = text.indexOf(QLatin1Char('/'), 8);
    if (slash < 0)
        return QString();
    qsizetype end = slash;
    const qsizetype colon = text.indexOf(QLatin1Char(':'), 8);
    if (colon >= 0 && colon < end)
        end = colon;
    // "https:/a//b" gets here with start 10 and end 8.
    if (end < start)
        return QString();
    const QString host = text.mid(start, end - start);
    if (!withScheme)
        return host;
    return (head == QLatin1String("http://") ? QStringLiteral("http://") : QStringLiteral("https://")) + host;
}

bool IsWin2000OrLater()
{
    sysinfo::OsVersionInfo info;
    if (!sysinfo::GetVersionEx(info))
        return false;
    return info.dwPlatformId == sysinfo::VER_PLATFORM_WIN32_NT && info.dwMajorVersion > 4;
}

bool IsWinXPOrLater()
{
    sysinfo::OsVersionInfo info;
    if (!sysinfo::GetVersionEx(info))
        return false;
    if (info.dwPlatformId == sysinfo::VER_PLATFORM_WIN32_WINDOWS)
        return false;
    // 5.1 passes, while 5.0, which is Windows 2000, does not.
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 0);
}

void LoadScaleImagePictures()
{
    AppGlobals& a = appGlobals();
    // Should the second load throw, the first picture is already stored.
    a.gScaleImagePic1 = LoadResourcePicture(501, QStringLiteral("GIF"));
    a.gScaleImagePic2 = LoadResourcePicture(502, QStringLiteral("GIF"));
}
