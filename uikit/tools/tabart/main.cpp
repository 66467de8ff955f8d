// Draws the artwork of the tab strip: the tab skin of resources/tabs (tabs
// above the pages) and resources/tabs/tabsDown (tabs below them) and the
// tab drag cursor, in the look of a clean classic
// desktop; and the pictures of the tab area's side buttons (the new-tab
// button 503 and the close button 504) and its base lines (514 below the
// pages, 515 above them) among the program's picture resources. Run through
// the build target "tabs_artwork"; the output is committed, so a normal
// build does not need it.
//
//   tabart <folder> [<res folder>]   writes into <folder> (normally
//   resources/tabs) and <res folder> (normally resources/res)
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kMagenta(255, 0, 255);
const QColor kWhite(255, 255, 255);
const QColor kShadow(128, 128, 128);
const QColor kDark(64, 64, 64);
const QColor kFace(212, 208, 200);

constexpr int kHeight = 22;
constexpr int kFullWidth = 40;
constexpr int kLeftCap = 4;
constexpr int kRightCap = 5;
constexpr int kTile = 8;

struct TabLook {
    int top;           // first row of the tab body; rows above are transparent
    QColor faceTop, faceBottom;
    bool pageBorder;   // a light line along the bottom: the page edge under inactive tabs
};

void px(QImage& img, int x, int y, const QColor& c)
{
    if (img.rect().contains(x, y))
        img.setPixel(x, y, c.rgb());
}

// One whole tab of kFullWidth x kHeight, tabs above the page.
QImage drawTab(const TabLook& look)
{
    QImage img(kFullWidth, kHeight, QImage::Format_RGB32);
    img.fill(kMagenta);
    const int w = kFullWidth, h = kHeight, t = look.top;
    {
        QPainter p(&img);
        QLinearGradient g(0, t, 0, h);
        g.setColorAt(0, look.faceTop);
        g.setColorAt(1, look.faceBottom);
        p.fillRect(QRect(0, t, w, h - t), g);
    }
    // Rounded top corners: two pixels cut on each side.
    for (int x : {0, 1, w - 2, w - 1})
        px(img, x, t, kMagenta);
    px(img, 0, t + 1, kMagenta);
    px(img, w - 1, t + 1, kMagenta);
    // Light edge on the left and the top.
    for (int y = t + 2; y < h; ++y)
        px(img, 0, y, kWhite);
    px(img, 1, t + 1, kWhite);
    for (int x = 2; x < w - 2; ++x)
        px(img, x, t, kWhite);
    // Shadow on the right.
    for (int y = t + 2; y < h; ++y) {
        px(img, w - 2, y, kShadow);
        px(img, w - 1, y, kDark);
    }
    px(img, w - 2, t + 1, kDark);
    if (look.pageBorder)
        for (int x = 0; x < w; ++x)
            px(img, x, h - 1, kWhite);
    return img;
}

bool save(const QImage& img, const QString& path)
{
    if (!img.save(path)) {
        std::fprintf(stderr, "tabart: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

bool writePieces(const QImage& tab, const QString& folder, const QString& base)
{
    return save(tab.copy(0, 0, kLeftCap, kHeight), folder + base + "_L.bmp") &&
           save(tab.copy(kFullWidth / 2 - kTile / 2, 0, kTile, kHeight), folder + base + "_c.bmp") &&
           save(tab.copy(kFullWidth - kRightCap, 0, kRightCap, kHeight), folder + base + "_r.bmp");
}

bool writeIni(const QString& path, int normalTp, int normalBp, int activeTp, int activeBp)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QString text = QStringLiteral(
        "[skin]\r\nenabled=1\r\nheight=%1\r\n\r\n"
        "[normal]\r\nfile=tab\r\nlw=%2\r\nrw=%3\r\ntp=%4\r\nbp=%5\r\n\r\n"
        "[active]\r\nfile=tabActive\r\nlw=%2\r\nrw=%3\r\ntp=%6\r\nbp=%7\r\n")
        .arg(kHeight).arg(kLeftCap).arg(kRightCap).arg(normalTp).arg(normalBp).arg(activeTp).arg(activeBp);
    return f.write(text.toLatin1()) > 0;
}

// The drag cursor: an arrow carrying a small tab.
QImage drawDragCursor()
{
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    QPainterPath arrow;
    arrow.moveTo(0, 0);
    arrow.lineTo(0, 15);
    arrow.lineTo(4, 11);
    arrow.lineTo(7, 17);
    arrow.lineTo(9, 16);
    arrow.lineTo(6, 10);
    arrow.lineTo(11, 10);
    arrow.closeSubpath();
    p.setPen(Qt::black);
    p.setBrush(Qt::white);
    p.drawPath(arrow);
    const QRect tab(10, 18, 18, 9);
    p.setBrush(kFace);
    p.setPen(QPen(kDark, 1, Qt::DotLine));
    p.drawRect(tab);
    p.setPen(kWhite);
    p.drawLine(tab.left() + 1, tab.top() + 1, tab.right() - 1, tab.top() + 1);
    return img;
}

// The new-tab button: two 20 x 20 cells, a "+" alone and a "+" on a raised
// square for the pointer over it; magenta is transparent.
QImage drawNewTabButton()
{
    QImage img(40, 20, QImage::Format_RGB32);
    img.fill(kMagenta);
    QPainter p(&img);
    const QRect hot(21, 1, 17, 17);
    p.fillRect(hot, QColor(236, 233, 226));
    p.setPen(kWhite);
    p.drawLine(hot.topLeft(), hot.topRight());
    p.drawLine(hot.topLeft(), hot.bottomLeft());
    p.setPen(kShadow);
    p.drawLine(hot.bottomLeft(), hot.bottomRight());
    p.drawLine(hot.topRight(), hot.bottomRight());
    for (int cell = 0; cell < 2; ++cell) {
        const int x0 = cell * 20;
        const QColor plus = cell == 0 ? QColor(72, 72, 72) : QColor(30, 90, 170);
        p.fillRect(QRect(x0 + 9, 5, 2, 10), plus);
        p.fillRect(QRect(x0 + 5, 9, 10, 2), plus);
    }
    return img;
}

// The close-all button: a 16 x 16 picture whose top 16 x 14 is used, a dark
// cross on transparent ground.
QImage drawCloseButton()
{
    QImage img(16, 16, QImage::Format_RGB32);
    img.fill(kMagenta);
    for (int i = 0; i < 8; ++i)
        for (int d = 0; d < 2; ++d) {
            img.setPixel(4 + i + d, 3 + i, QColor(72, 72, 72).rgb());
            img.setPixel(11 - i + d, 3 + i, QColor(72, 72, 72).rgb());
        }
    return img;
}

// The base line between the tabs and the pages, 17 x 3, 24 bits: a light
// edge towards the pages (under the tabs above them, over the tabs below).
QImage drawBaseLine(bool tabsBelowPages)
{
    QImage img(17, 3, QImage::Format_RGB888);
    const QColor rows[3] = {QColor(250, 249, 246), QColor(236, 233, 226), kShadow};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 17; ++x)
            img.setPixel(x, tabsBelowPages ? 2 - y : y, rows[y].rgb());
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: tabart <folder>\n");
        return 2;
    }
    QString folder = QString::fromLocal8Bit(argv[1]);
    if (!folder.endsWith('/'))
        folder += '/';
    const QString down = folder + QStringLiteral("tabsDown/");
    QDir().mkpath(down);

    const TabLook normal{2, QColor(222, 219, 212), kFace, true};
    const TabLook active{0, QColor(250, 249, 246), QColor(236, 233, 226), false};
    const QImage normalTab = drawTab(normal), activeTab = drawTab(active);
    // Below the pages the tabs hang down: the same tabs upside down.
    const QImage normalDown = normalTab.mirrored(false, true), activeDown = activeTab.mirrored(false, true);

    bool ok = writePieces(normalTab, folder, "tab") && writePieces(activeTab, folder, "tabActive") &&
              writeIni(folder + "tabs.ini", 1, 0, 0, 0) &&
              writePieces(normalDown, down, "tab") && writePieces(activeDown, down, "tabActive") &&
              writeIni(down + "tabs.ini", 0, 1, 0, 0) &&
              save(drawDragCursor(), folder + "drag.png");
    if (ok && argc > 2) {
        QString res = QString::fromLocal8Bit(argv[2]);
        if (!res.endsWith('/'))
            res += '/';
        QDir().mkpath(res + "custom");
        QDir().mkpath(res + "bmp");
        ok = save(drawNewTabButton(), res + "custom/503.png") && save(drawCloseButton(), res + "custom/504.png") &&
             save(drawBaseLine(true), res + "bmp/514.bmp") && save(drawBaseLine(false), res + "bmp/515.bmp");
    }
    return ok ? 0 : 1;
}
