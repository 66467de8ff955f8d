// Build-time tool: renders the program's icon resources from the installed
// free icon theme into the folder icons/ of the program folder, one .ico
// file per resource, named as LoadResourceIconPicture and
// SetFormIconsFromResource look them up.
// Usage: iconrender <icons folder> <icon theme folder>
// An icon the theme lacks leaves its resource out; the program then shows
// no icon there, as it does for any resource it cannot load.
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QtEndian>
#include <cstdio>

namespace {

enum class Look { Plain, Hot };

struct Resource {
    const char* file;       // without ".ico"
    const char* icon;       // name in the icon theme
    QList<int> sizes;
    Look look = Look::Plain;
};

// The application icon (all sizes a window and the task switcher use), the
// tray icon, the plain page, a certificate problem, a secure address, and
// the tab's close box, hot and normal (also at 32 pixels, for a screen with
// two device pixels to the logical one).
const QList<Resource> kResources = {
    {"aico", "web-browser", {16, 32, 48, 256}},
    {"101", "web-browser", {16, 32}},
    {"102", "text-html", {16}},
    {"103", "security-low", {16}},
    {"104", "security-high", {16}},
    {"512", "window-close", {16, 32}, Look::Hot},
    {"513", "window-close", {16, 32}},
};

// The theme's image of that name closest to the size (the exact size, else
// the smallest larger one, else the largest), scaled to it.
QImage loadIcon(const QString& themeDir, const QString& name, int size)
{
    static const char* kCategories[] = {"legacy", "apps", "mimetypes", "status", "actions"};
    auto rank = [size](int s) {
        // Lower is better: exact, then larger ones by size, then smaller
        // ones from the largest down.
        return s == size ? 0 : s > size ? s : 100000 - s;
    };
    QImage best;
    int bestRank = 0;
    for (const QString& folder : QDir(themeDir).entryList({QStringLiteral("*x*")}, QDir::Dirs)) {
        const int s = folder.section(u'x', 0, 0).toInt();
        if (s <= 0 || (!best.isNull() && rank(s) >= bestRank))
            continue;
        for (const char* category : kCategories) {
            QImage img(themeDir + u'/' + folder + u'/' + QLatin1String(category) + u'/' + name + QStringLiteral(".png"));
            if (!img.isNull()) {
                best = img;
                bestRank = rank(s);
                break;
            }
        }
    }
    if (best.isNull())
        return {};
    return best.convertToFormat(QImage::Format_ARGB32)
        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The hot close box: the cross in white on a red rounded square.
QImage hot(const QImage& icon)
{
    QImage out(icon.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    const qreal radius = 3.0 * out.width() / 16;
    box.addRoundedRect(QRectF(out.rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    p.fillPath(box, QColor(200, 40, 40));
    QImage white = icon;
    QPainter w(&white);
    w.setCompositionMode(QPainter::CompositionMode_SourceIn);
    w.fillRect(white.rect(), Qt::white);
    w.end();
    p.drawImage(0, 0, white);
    return out;
}

// One icon image as the icon format stores it: the bitmap header, the
// 32-bit pixels bottom-up, then the AND mask (all zero: the alpha decides).
QByteArray iconImageData(const QImage& image)
{
    const QImage img = image.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    QByteArray d(40, '\0');
    auto* head = reinterpret_cast<uchar*>(d.data());
    qToLittleEndian<quint32>(40, head);
    qToLittleEndian<qint32>(w, head + 4);
    qToLittleEndian<qint32>(h * 2, head + 8);
    qToLittleEndian<quint16>(1, head + 12);
    qToLittleEndian<quint16>(32, head + 14);
    for (int y = h - 1; y >= 0; --y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            const char px[4] = {char(qBlue(line[x])), char(qGreen(line[x])), char(qRed(line[x])), char(qAlpha(line[x]))};
            d.append(px, 4);
        }
    }
    d.append(QByteArray(((w + 31) / 32) * 4 * h, '\0'));
    return d;
}

bool writeIco(const QString& path, const QList<QImage>& images)
{
    QByteArray head(6, '\0');
    auto* h = reinterpret_cast<uchar*>(head.data());
    qToLittleEndian<quint16>(1, h + 2);
    qToLittleEndian<quint16>(quint16(images.size()), h + 4);
    QByteArray dir, data;
    quint32 offset = 6 + 16 * quint32(images.size());
    for (const QImage& img : images) {
        const QByteArray bits = iconImageData(img);
        QByteArray e(16, '\0');
        auto* p = reinterpret_cast<uchar*>(e.data());
        p[0] = uchar(img.width() >= 256 ? 0 : img.width());
        p[1] = uchar(img.height() >= 256 ? 0 : img.height());
        qToLittleEndian<quint16>(1, p + 4);
        qToLittleEndian<quint16>(32, p + 6);
        qToLittleEndian<quint32>(quint32(bits.size()), p + 8);
        qToLittleEndian<quint32>(offset, p + 12);
        offset += quint32(bits.size());
        dir += e;
        data += bits;
    }
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(head + dir + data) == head.size() + dir.size() + data.size();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: iconrender <icons folder> <icon theme folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    const QString themeDir = QString::fromLocal8Bit(argv[2]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "iconrender: cannot make %s\n", qPrintable(outDir));
        return 1;
    }
    int missing = 0;
    for (const Resource& r : kResources) {
        QList<QImage> images;
        for (int size : r.sizes) {
            QImage img = loadIcon(themeDir, QString::fromLatin1(r.icon), size);
            if (img.isNull())
                continue;
            images.append(r.look == Look::Hot ? hot(img) : img);
        }
        const QString path = outDir + u'/' + QLatin1String(r.file) + QStringLiteral(".ico");
        if (images.isEmpty()) {
            ++missing;
            QFile::remove(path);
            continue;
        }
        if (!writeIco(path, images)) {
            std::fprintf(stderr, "iconrender: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (missing)
        std::fprintf(stderr, "iconrender: %d icons not found in %s; those resources are left out\n", missing,
                     qPrintable(themeDir));
    return 0;
}
