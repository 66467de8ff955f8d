#include "uikit/mMenuResource.h"
#include "app/AppGlobals.h"
#include "platform/AppError.h"

#include <QFile>
#include <QImageReader>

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
    QFile f(resourcePath(id, "menu"));
    if (!f.open(QIODevice::ReadOnly))
        notFound(id);
    const QString text = QString::fromUtf8(f.readAll());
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
    const QString path = resourcePath(id, "png");
    if (!QFile::exists(path))
        notFound(id);
    QImage img = QImageReader(path).read();
    if (img.isNull())
        throw AppError(481, QStringLiteral("无效的图片: %1").arg(path));
    return img;
}
