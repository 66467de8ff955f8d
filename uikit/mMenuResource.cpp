#include "uikit/mMenuResource.h"
#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "platform/plainfile.h"

namespace {
constexpr int kResourceNotFound = 326;

QString resourcePath(int id, const char* ext)
{
    return appGlobals().gAppPath + QStringLiteral("menus/%1.%2").arg(id).arg(QLatin1String(ext));
}

[[noreturn]] void notFound(int id)
{
    throw AppError(kResourceNotFound, QStringLiteral("找不到标识符为 '%1' 的资源").arg(id));
}
} // namespace

HMENU LoadMenuFromResource(int id)
{
    // Anything but a plain file under the name is a resource not found.
    const plainfile::FileRead read = plainfile::ReadAll(resourcePath(id, "menu"));
    if (read.result != plainfile::ReadResult::Ok)
        notFound(id);
    const QString text = QString::fromUtf8(read.bytes);
    return LoadMenuIndirect(ParseMenuTemplate(text));
}

QString GetMenuItemText(HMENU menu, int item, bool byPosition)
{
    const UINT flags = byPosition ? MF_BYPOSITION : MF_BYCOMMAND;
    const int n = GetMenuStringW(menu, UINT(item), nullptr, 0, flags);
    if (n <= 0)
        return QString();
    QString buffer;
    const int got = GetMenuStringW(menu, UINT(item), &buffer, n + 1, flags);
    return buffer.left(got);
}

QImage LoadMenuIconStrip(int id)
{
    // The strips are picture resources of type "GIF", like every other
    // picture resource of the program (res/gif/<id>.*).
    return LoadResourcePicture(id, QStringLiteral("GIF"));
}
