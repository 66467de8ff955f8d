// Build-time tool: renders the image strips of the toolbar skins ("vIvori"
// and "small") from the installed free icon theme into the program folder.
// Usage: themerender <theme folder of the program> <icon theme folder>
// For every skin it writes normal.png and gray.png beside the skin.ini that
// the build copies there. An icon the icon theme lacks leaves its cell
// transparent, so a strip always has every cell.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace {
// Cells of one toolbar's strip, in the toolbar's image order; empty names
// are cells no button of the bars uses.
struct Strip {
    const char* section;
    QStringList icons;
};

const QList<Strip> kStrips = {
    {"tbrmain",
     {"", "go-previous", "go-next", "process-stop", "view-refresh", "", "", "", "",
      "document-open-recent", "", "", "", "", "", "", "go-home", "", "applications-system",
      "mail-message-new", "emblem-package", "emblem-favorite"}},
    {"tbrwindow",
     {"go-previous", "go-next", "go-bottom", "view-fullscreen", "window-close", "window-new",
      "tab-new"}},
    {"tbrsearch", {"system-search", "edit-find-replace", "format-text-bold", "edit-find"}},
};

QImage loadIcon(const QString& iconDir, const QString& name, int size)
{
    for (const char* dir : {"24x24/legacy", "32x32/legacy", "48x48/legacy"}) {
        const QString path = iconDir + u'/' + QLatin1String(dir) + u'/' + name + QStringLiteral(".png");
        QImage img(path);
        if (!img.isNull())
            return img.convertToFormat(QImage::Format_ARGB32)
                .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return {};
}

// The disabled look: grey with half the opacity.
QImage grayed(const QImage& src)
{
    QImage out = src.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int g = qGray(line[x]) / 2 + 96;
            line[x] = qRgba(g, g, g, qAlpha(line[x]) / 2);
        }
    }
    return out;
}

bool renderSkin(const QString& skinDir, const QString& iconDir, int cell, int& missing)
{
    for (const Strip& s : kStrips) {
        QImage strip(cell * int(s.icons.size()), cell, QImage::Format_ARGB32);
        strip.fill(Qt::transparent);
        QPainter p(&strip);
        for (int i = 0; i < s.icons.size(); ++i) {
            if (s.icons[i].isEmpty()) continue;
            const QImage icon = loadIcon(iconDir, s.icons[i], cell);
            if (icon.isNull()) {
                ++missing;
                continue;
            }
            p.drawImage(i * cell + (cell - icon.width()) / 2, (cell - icon.height()) / 2, icon);
        }
        p.end();
        // The main toolbar's strips keep the names the themes have always
        // used; the others are named after their section.
        const bool main = QLatin1String(s.section) == QLatin1String("tbrmain");
        const QString prefix = skinDir + u'/' + (main ? QString() : QLatin1String(s.section) + u'_');
        if (!strip.save(prefix + QStringLiteral("normal.png")) ||
            !grayed(strip).save(prefix + QStringLiteral("gray.png")))
            return false;
    }
    return true;
}
}  // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: themerender <theme folder> <icon theme folder>\n");
        return 2;
    }
    const QString themeDir = QString::fromLocal8Bit(argv[1]);
    const QString iconDir = QString::fromLocal8Bit(argv[2]);
    const struct {
        const char* name;
        int cell;
    } skins[] = {{"vIvori", 24}, {"small", 16}};
    int missing = 0;
    for (const auto& s : skins) {
        const QString dir = themeDir + u'/' + QLatin1String(s.name);
        if (!QDir().mkpath(dir) || !renderSkin(dir, iconDir, s.cell, missing)) {
            std::fprintf(stderr, "themerender: cannot write %s\n", qPrintable(dir));
            return 1;
        }
    }
    if (missing)
        std::fprintf(stderr, "themerender: %d icons not found in %s; their cells stay empty\n",
                     missing, qPrintable(iconDir));
    return 0;
}
