// Build-time tool: draws the Appearance page's preview pictures into the
// folder inc/ of the program folder: a window caption with and without the
// hide-to-tray strip (GIF), a tray area with and without a balloon (JPEG),
// and a tab strip whose current tab has or has not a close box (JPEG).
// Usage: previewrender <inc folder> (further arguments are ignored)
#include <QByteArray>
#include <QDir>
#include <QSaveFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

constexpr int kWidth = 200;

// A caption button: a raised square with a glyph drawn by `glyph`.
template <typename Glyph>
void captionButton(QPainter& p, const QRect& r, const QColor& face, Glyph glyph)
{
    p.setPen(QColor(40, 60, 110));
    p.setBrush(face);
    p.drawRoundedRect(r.adjusted(0, 0, -1, -1), 2, 2);
    p.setPen(QPen(Qt::white, 1.6));
    glyph(p, r);
}

QImage caption(bool withHideStrip)
{
    QImage img(kWidth, 26, QImage::Format_RGB32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, img.height());
    g.setColorAt(0, QColor(70, 120, 210));
    g.setColorAt(1, QColor(30, 70, 160));
    p.fillRect(img.rect(), g);
    // Window icon and title.
    p.fillRect(QRect(6, 7, 12, 12), QColor(250, 200, 60));
    p.fillRect(QRect(9, 10, 6, 6), QColor(40, 120, 200));
    p.fillRect(QRect(24, 11, 46, 4), QColor(230, 236, 250));
    // Minimise, maximise, close.
    int x = kWidth - 3 * 19 - 4;
    captionButton(p, QRect(x, 5, 17, 16), QColor(60, 110, 200), [](QPainter& q, const QRect& r) {
        q.drawLine(QPointF(r.left() + 5, r.bottom() - 4), QPointF(r.right() - 5, r.bottom() - 4));
    });
    captionButton(p, QRect(x + 19, 5, 17, 16), QColor(60, 110, 200), [](QPainter& q, const QRect& r) {
        q.setBrush(Qt::NoBrush);
        q.drawRect(QRectF(r.left() + 4.5, r.top() + 4.5, r.width() - 10, r.height() - 10));
    });
    captionButton(p, QRect(x + 38, 5, 17, 16), QColor(200, 70, 50), [](QPainter& q, const QRect& r) {
        q.drawLine(QPointF(r.left() + 5, r.top() + 5), QPointF(r.right() - 5, r.bottom() - 5));
        q.drawLine(QPointF(r.right() - 5, r.top() + 5), QPointF(r.left() + 5, r.bottom() - 5));
    });
    if (withHideStrip) {
        // The strip left of them: a hide-to-tray button, an arrow into a tray.
        const QRect strip(x - 30, 4, 26, 18);
        p.setPen(QColor(20, 40, 90));
        p.setBrush(QColor(90, 150, 60));
        p.drawRoundedRect(strip.adjusted(0, 0, -1, -1), 3, 3);
        p.setPen(QPen(Qt::white, 1.6));
        const QPointF c(strip.center().x() + 0.5, strip.top() + 4);
        p.drawLine(c, c + QPointF(0, 7));
        p.drawLine(c + QPointF(-3, 4), c + QPointF(0, 7));
        p.drawLine(c + QPointF(3, 4), c + QPointF(0, 7));
        p.drawLine(QPointF(strip.left() + 6, strip.bottom() - 3), QPointF(strip.right() - 6, strip.bottom() - 3));
    }
    return img;
}

QImage trayArea(bool withBalloon)
{
    QImage img(kWidth, 64, QImage::Format_RGB32);
    img.fill(QColor(236, 233, 216));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The task bar along the bottom and its notification area.
    const QRect bar(0, img.height() - 22, kWidth, 22);
    QLinearGradient g(0, bar.top(), 0, bar.bottom());
    g.setColorAt(0, QColor(60, 110, 210));
    g.setColorAt(1, QColor(25, 65, 160));
    p.fillRect(bar, g);
    const QRect tray(kWidth - 92, bar.top() + 2, 90, 18);
    p.setPen(QColor(20, 50, 120));
    p.setBrush(QColor(20, 140, 230));
    p.drawRect(tray.adjusted(0, 0, -1, -1));
    const QColor icons[] = {QColor(250, 200, 60), QColor(120, 200, 90), QColor(230, 90, 70)};
    for (int i = 0; i < 3; ++i)
        p.fillRect(QRect(tray.left() + 5 + i * 16, tray.top() + 3, 12, 12), icons[i]);
    // The clock, as two short bars.
    p.fillRect(QRect(tray.right() - 30, tray.top() + 6, 10, 5), QColor(240, 245, 255));
    p.fillRect(QRect(tray.right() - 17, tray.top() + 6, 10, 5), QColor(240, 245, 255));
    if (withBalloon) {
        // A balloon pointing at the first tray icon.
        const QRectF body(kWidth - 150.5, 3.5, 140, 30);
        const qreal tipX = tray.left() + 11;
        QPainterPath balloon;
        balloon.addRoundedRect(body, 6, 6);
        QPainterPath tail;
        tail.moveTo(tipX - 10, body.bottom() - 1);
        tail.lineTo(tipX, tray.top() - 1);
        tail.lineTo(tipX + 2, body.bottom() - 1);
        tail.closeSubpath();
        p.setPen(QPen(QColor(90, 90, 60), 1));
        p.setBrush(QColor(255, 255, 225));
        p.drawPath(balloon.united(tail));
        // Its icon and two lines of text.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 110, 210));
        p.drawEllipse(QRectF(body.left() + 6, body.top() + 7, 15, 15));
        p.fillRect(QRectF(body.left() + 13, body.top() + 10, 2, 6), Qt::white);
        p.fillRect(QRectF(body.left() + 13, body.top() + 17, 2, 2), Qt::white);
        p.fillRect(QRectF(body.left() + 28, body.top() + 8, 70, 4), QColor(40, 40, 40));
        p.fillRect(QRectF(body.left() + 28, body.top() + 17, 100, 3), QColor(110, 110, 110));
    }
    return img;
}

QImage tabStrip(bool withCloseBox)
{
    QImage img(kWidth, 30, QImage::Format_RGB32);
    img.fill(QColor(212, 208, 200));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    auto tab = [&p](const QRectF& r, bool current) {
        QPainterPath path;
        path.moveTo(r.bottomLeft());
        path.lineTo(r.left(), r.top() + 3);
        path.quadTo(r.topLeft(), QPointF(r.left() + 3, r.top()));
        path.lineTo(r.right() - 3, r.top());
        path.quadTo(r.topRight(), QPointF(r.right(), r.top() + 3));
        path.lineTo(r.bottomRight());
        p.setPen(QColor(128, 128, 128));
        p.setBrush(current ? QColor(255, 255, 255) : QColor(228, 226, 220));
        p.drawPath(path);
        // Page icon and title.
        p.fillRect(QRectF(r.left() + 6, r.top() + 6, 12, 12), current ? QColor(40, 120, 210) : QColor(150, 160, 180));
        p.fillRect(QRectF(r.left() + 23, r.top() + 10, 40, 4), current ? QColor(30, 30, 30) : QColor(110, 110, 110));
    };
    const QRectF current(4.5, 4.5, 100, 25);
    tab(QRectF(current.right() + 2, 7.5, 88, 22), false);
    tab(current, true);
    p.setPen(QColor(128, 128, 128));
    p.drawLine(QPointF(0, img.height() - 0.5), QPointF(current.left(), img.height() - 0.5));
    p.drawLine(QPointF(current.right(), img.height() - 0.5), QPointF(kWidth, img.height() - 0.5));
    if (withCloseBox) {
        // The 16 x 16 close box at the current tab's right end.
        const QRectF box(current.right() - 19, current.top() + 4, 16, 16);
        p.setPen(QColor(150, 60, 50));
        p.setBrush(QColor(220, 90, 70));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        p.setPen(QPen(Qt::white, 1.8));
        p.drawLine(box.topLeft() + QPointF(5, 5), box.bottomRight() - QPointF(5, 5));
        p.drawLine(box.topRight() + QPointF(-5, 5), box.bottomLeft() + QPointF(5, -5));
    }
    return img;
}

void put16(QByteArray& out, int v)
{
    out.append(char(v & 0xff));
    out.append(char((v >> 8) & 0xff));
}

// Packs variable-width codes, low bits first, into data sub-blocks.
class CodeWriter {
public:
    explicit CodeWriter(QByteArray& out) : m_out(out) {}
    void put(int code, int width)
    {
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            byte(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    void finish()
    {
        if (m_count > 0)
            byte(char(m_bits & 0xff));
        flushBlock();
        m_out.append(char(0));
    }

private:
    void byte(char b)
    {
        m_block.append(b);
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }
    QByteArray& m_out;
    QByteArray m_block;
    quint32 m_bits = 0;
    int m_count = 0;
};

// A single-frame GIF89a of the image reduced to at most 256 colours. The
// pixels go out as literal codes with a clear code every so often, so the
// decoder's table never grows past 9-bit codes: valid LZW, only not packed.
QByteArray encodeGif(const QImage& source)
{
    const QImage img = source.convertToFormat(QImage::Format_Indexed8, Qt::AvoidDither);
    QList<QRgb> colours = img.colorTable();
    colours.resize(256, qRgb(0, 0, 0));

    QByteArray out("GIF89a");
    put16(out, img.width());
    put16(out, img.height());
    out.append(char(0xF7)); // global table of 256 entries, 8 bits per primary
    out.append(char(0));    // background colour
    out.append(char(0));    // no aspect ratio
    for (QRgb c : colours) {
        out.append(char(qRed(c)));
        out.append(char(qGreen(c)));
        out.append(char(qBlue(c)));
    }
    out.append(char(0x2C));
    put16(out, 0);
    put16(out, 0);
    put16(out, img.width());
    put16(out, img.height());
    out.append(char(0)); // no local table, not interlaced

    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kWidthBits = kMinCodeSize + 1;
    // After a clear the decoder adds one table entry per code but the
    // first; 9-bit codes last until entry 511, so 250 stays well clear.
    constexpr int kRun = 250;
    out.append(char(kMinCodeSize));
    CodeWriter codes(out);
    int sinceClear = kRun;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* line = img.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            if (sinceClear == kRun) {
                codes.put(kClear, kWidthBits);
                sinceClear = 0;
            }
            codes.put(line[x], kWidthBits);
            ++sinceClear;
        }
    }
    codes.put(kEnd, kWidthBits);
    codes.finish();
    out.append(char(0x3B));
    return out;
}

bool writeFile(const QString& path, const QByteArray& data)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size() && f.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: previewrender <inc folder>\n");
        return 2;
    }
    const QString outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "previewrender: cannot make %s\n", qPrintable(outDir));
        return 1;
    }
    struct Gif {
        const char* name;
        QImage image;
    } gifs[] = {{"hide.gif", caption(false)}, {"nohide.gif", caption(true)}};
    for (const Gif& g : gifs) {
        const QString path = outDir + u'/' + QLatin1String(g.name);
        if (!writeFile(path, encodeGif(g.image))) {
            std::fprintf(stderr, "previewrender: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    struct Jpeg {
        const char* name;
        QImage image;
    } jpegs[] = {{"msg.jpg", trayArea(true)},
                 {"nomsg.jpg", trayArea(false)},
                 {"cls.jpg", tabStrip(true)},
                 {"nocls.jpg", tabStrip(false)}};
    for (const Jpeg& j : jpegs) {
        const QString path = outDir + u'/' + QLatin1String(j.name);
        if (!j.image.save(path, "JPG", 92)) {
            std::fprintf(stderr, "previewrender: cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
