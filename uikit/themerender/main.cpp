// Build-time tool: renders the image strips of the toolbar skins ("vIvori"
// and "small") from the installed free icon theme into the program folder.
// Usage: themerender <theme folder of the program> <icon theme folder>
//                    [picture resource folder of the program]
// For every skin it writes normal.png and gray.png beside the skin.ini that
// the build copies there, and normal@2x.png and gray@2x.png with cells twice
// as large for screens with two device pixels to the logical one. Into the
// picture resource folder (by default the folder "res" beside the theme
// folder) it writes the bars' built-in strips (gif/101.png ...
// custom/511.png): the look a toolbar keeps without a skin, each with its
// @2x strip beside it. An icon the icon theme lacks leaves its cell
// transparent, so a strip always has every cell.
#include <QDir>
#include <QFileInfo>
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

const QStringList kMainIcons = {"", "go-previous", "go-next", "process-stop", "view-refresh", "", "", "", "",
                                 "document-open-recent", "", "", "", "", "", "", "go-home", "",
                                 "applications-system", "mail-message-new", "emblem-package", "emblem-favorite"};
const QStringList kWindowIcons = {"go-previous", "go-next", "go-bottom", "view-fullscreen", "window-close",
                                  "window-new", "tab-new"};
const QStringList kSearchIcons = {"system-search", "edit-find-replace", "format-text-bold", "edit-find"};

const QList<Strip> kStrips = {
    {"tbrmain", kMainIcons},
    {"tbrwindow", kWindowIcons},
    {"tbrsearch", kSearchIcons},
};

// The built-in strips of the bars: picture resource, cell size, icons, and
// whether the strip is the disabled look.
struct ResourceStrip {
    const char* file;
    int cell;
    QStringList icons;
    bool gray;
};

const QList<ResourceStrip> kResourceStrips = {
    {"gif/101.png", 16, kSearchIcons, false},
    {"gif/102.png", 13, kWindowIcons, false},
    {"gif/107.png", 16, {"go-jump", "go-next"}, false},
    {"gif/110.png", 20, {"emblem-documents", "bookmark-new", "window-close", "view-restore"}, false},
    {"custom/510.png", 24, kMainIcons, false},
    {"custom/511.png", 24, kMainIcons.mid(0, 18), true},
};

// The icon drawn at `size`, from the smallest picture of the theme that is at
// least that large (24 pixels at the least), so that large cells get the
// theme's own detail rather than a small picture blown up.
QImage loadIcon(const QString& iconDir, const QString& name, int size)
{
    for (int dir : {24, 32, 48, 64, 96}) {
        if (dir < size && dir != 96)
            continue;
        const QString path = iconDir + QStringLiteral("/%1x%1/legacy/").arg(dir) + name + QStringLiteral(".png");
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

// The icons side by side in cells of cell x cell pixels.
QImage renderStrip(const QStringList& icons, const QString& iconDir, int cell, int& missing)
{
    QImage strip(cell * int(icons.size()), cell, QImage::Format_ARGB32);
    strip.fill(Qt::transparent);
    QPainter p(&strip);
    for (int i = 0; i < icons.size(); ++i) {
        if (icons[i].isEmpty()) continue;
        const QImage icon = loadIcon(iconDir, icons[i], cell);
        if (icon.isNull()) {
            ++missing;
            continue;
        }
        p.drawImage(i * cell + (cell - icon.width()) / 2, (cell - icon.height()) / 2, icon);
    }
    return strip;
}

bool renderResources(const QString& resDir, const QString& iconDir, int& missing)
{
    for (const ResourceStrip& r : kResourceStrips) {
        const QString path = resDir + u'/' + QLatin1String(r.file);
        QImage strip = renderStrip(r.icons, iconDir, r.cell, missing);
        int ignored = 0;
        QImage twice = renderStrip(r.icons, iconDir, r.cell * 2, ignored);
        if (r.gray) {
            strip = grayed(strip);
            twice = grayed(twice);
        }
        const QString twicePath = path.left(path.size() - 4) + QStringLiteral("@2x.png");
        if (!QDir().mkpath(QFileInfo(path).path()) || !strip.save(path) || !twice.save(twicePath))
            return false;
    }
    return true;
}

bool renderSkin(const QString& skinDir, const QString& iconDir, int cell, int& missing)
{
    for (const Strip& s : kStrips) {
        const QImage strip = renderStrip(s.icons, iconDir, cell, missing);
        // The main toolbar's strips keep the names the themes have always
        // used; the others are named after their section.
        const bool main = QLatin1String(s.section) == QLatin1String("tbrmain");
        const QString prefix = skinDir + u'/' + (main ? QString() : QLatin1String(s.section) + u'_');
        if (!strip.save(prefix + QStringLiteral("normal.png")) ||
            !grayed(strip).save(prefix + QStringLiteral("gray.png")))
            return false;
        int ignored = 0;
        const QImage twice = renderStrip(s.icons, iconDir, cell * 2, ignored);
        if (!twice.save(prefix + QStringLiteral("normal@2x.png")) ||
            !grayed(twice).save(prefix + QStringLiteral("gray@2x.png")))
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
    const QString resDir = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                    : QDir::cleanPath(themeDir + QStringLiteral("/../res"));
    if (!renderResources(resDir, iconDir, missing)) {
        std::fprintf(stderr, "themerender: cannot write the bar pictures into %s\n", qPrintable(resDir));
        return 1;
    }
    if (missing)
        std::fprintf(stderr, "themerender: %d icons not found in %s; their cells stay empty\n",
                     missing, qPrintable(iconDir));
    return 0;
}
