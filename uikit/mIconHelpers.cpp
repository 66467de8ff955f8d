/*
 * Reads icons from icon files and saves pictures in several image formats. For icon files,
 * LoadBestIconFromFile checks the directory, remembers it with the path in one shared record, and
 * picks an entry; IconEntryToPicture and CreateIconFromEntry then work on that remembered file, so
 * they need a successful directory read by LoadBestIconFromFile first. The program's own icons
 * take a separate path, by name from the icons folder, and do not touch that record. Saving goes
 * through SavePictureFile, which reports failures to its caller, while SaveBitmapToImageFile wraps
 * it with a wait cursor, a log entry and a message box.
 */
#include "uikit/mIconHelpers.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "platform/AppError.h"
#include "platform/plainfile.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QMessageBox>
#include <QSaveFile>
#include <QWidget>
#include <QtEndian>
#include <gif_lib.h>
#include <vector>

namespace {
// One 16-byte directory entry, with its fields in file order and the numbers as stored.
struct IconEntry {
    quint8 width = 0;
    quint8 height = 0;
    quint8 colorCount = 0;
    quint8 reserved = 0;
    quint16 planes = 0;
    quint16 bitCount = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// The icon file read last.
struct LastIconFile {
    // Only the path and directory are kept; the image data is read from the file again for each
    // picture.
    QString path;
    std::vector<IconEntry> entries;
};
LastIconFile& lastIcon()
{
    static LastIconFile last;
    return last;
}

// The directory of a valid icon or cursor file; empty when the file is
// missing, short or its header is not valid.
std::vector<IconEntry> readIconDirectory(const QString& path)
{
    const plainfile::FileRead read = plainfile::ReadAll(path);
    if (read.result != plainfile::ReadResult::Ok) return {};
    const QByteArray head = read.bytes.left(6);
    if (head.size() < 6) return {};
    const auto* h = reinterpret_cast<const uchar*>(head.constData());
    const quint16 reserved = qFromLittleEndian<quint16>(h);
    const quint16 type = qFromLittleEndian<quint16>(h + 2);
    const quint16 count = qFromLittleEndian<quint16>(h + 4);
    // Type 1 is an icon and 2 a cursor; a directory without entries counts as invalid.
    if (reserved != 0 || (type != 1 && type != 2) || count < 1) return {};
    const QByteArray dir = read.bytes.mid(6, 16 * count);
    // A directory cut short rejects the whole file: 3 entries need 6 + 48 = 54 bytes.
    if (dir.size() < 16 * count) return {};
    std::vector<IconEntry> entries(count);
    for (int i = 0; i < count; ++i) {
        const auto* e = reinterpret_cast<const uchar*>(dir.constData()) + 16 * i;
        IconEntry& x = entries[i];
        x.width = e[0];
        x.height = e[1];
        x.colorCount = e[2];
        x.reserved = e[3];
        x.planes = qFromLittleEndian<quint16>(e + 4);
        x.bitCount = qFromLittleEndian<quint16>(e + 6);
        x.size = qFromLittleEndian<quint32>(e + 8);
        x.offset = qFromLittleEndian<quint32>(e + 12);
    }
    return entries;
}

QString appFile(const QString& rel)
{
    QString app = appGlobals().gAppPath;
    if (!app.isEmpty() && !app.endsWith(u'/')) app += u'/';
    return app + rel;
}

// Encodes the picture as a single-image GIF with one global colour map, writing straight to the
// open device. On failure the device may already hold part of the data, so the caller has to
// discard it.
bool writeGif(const QImage& picture, QIODevice& out, QString* error)
{
    // Going through RGB32 drops the alpha channel before the colours are reduced to a palette.
    const QImage indexed = picture.convertToFormat(QImage::Format_RGB32)
                               .convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    const QList<QRgb> table = indexed.colorTable();
    // giflib takes only colour maps whose size is a power of two. 5 colours give bits = 3 and 8
    // map entries, the last three filled with black; 256 colours give 8 bits.
    int bits = 1;
    while ((1 << bits) < table.size() && bits < 8) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    if (!map) {
        if (error) *error = QStringLiteral("GIF colour map");
        return false;
    }
    for (int i = 0; i < (1 << bits); ++i) {
        const QRgb c = i < table.size() ? table[i] : 0;
        map->Colors[i] = {GifByteType(qRed(c)), GifByteType(qGreen(c)), GifByteType(qBlue(c))};
    }
    int err = 0;
    // giflib passes its output here, with the device as UserData. A count other than len, such as
    // -1 from a failed write, makes the giflib call fail.
    GifFileType* gif = EGifOpen(&out, [](GifFileType* g, const GifByteType* data, int len) {
        return int(static_cast<QIODevice*>(g->UserData)->write(reinterpret_cast<const char*>(data), len));
    }, &err);
    // From here each step runs only if the ones before it succeeded.
    bool ok = gif != nullptr;
    ok = ok && EGifPutScreenDesc(gif, indexed.width(), indexed.height(), bits, 0, map) == GIF_OK;
    ok = ok && EGifPutImageDesc(gif, 0, 0, indexed.width(), indexed.height(), false, nullptr) == GIF_OK;
    for (int y = 0; ok && y < indexed.height(); ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType*>(indexed.constScanLine(y)), indexed.width()) == GIF_OK;
    // Closing also frees the handle, so it happens even after a failed step. It writes the end of
    // the file too, so its result counts.
    if (gif && EGifCloseFile(gif, &err) != GIF_OK) ok = false;
    // giflib works with its own copy of the map, so this one is always freed here.
    GifFreeMapObject(map);
    if (!ok && error) *error = QStringLiteral("GIF encoding failed");
    return ok;
}

// Every image of the icon resource file, or a null icon when it is missing
// or holds no image.
QIcon resourceIcon(const QString& name)
{
    const QString path = appFile(QStringLiteral("icons/") + name + QStringLiteral(".ico"));
    QIcon icon;
    for (const QImage& image : plainfile::ReadImages(path))
        icon.addPixmap(QPixmap::fromImage(image));
    // Returns a default icon so that isNull, which both callers test, is true.
    if (icon.availableSizes().isEmpty()) return {};
    return icon;
}
}  // namespace

// A name takes precedence over the number. By number the icon keeps all its sizes (101 reads
// icons/101.ico); by name it is reduced to its 16 by 16 pixmap.
QIcon LoadResourceIconPicture(int resId, const QString& resName)
{
    const QIcon icon = resourceIcon(resName.isEmpty() ? QString::number(resId) : resName);
    if (icon.isNull() || resName.isEmpty()) return icon;
    return QIcon(icon.pixmap(16, 16));
}

void SetFormIconsFromResource(QWidget* window, const QString& resName, bool alsoOwner)
{
    if (!window) return;
    // All sizes of the icon: the window system takes the small one for the
    // caption and the large one for the task switcher.
    const QIcon icon = resourceIcon(resName.toLower());
    // A missing resource leaves the window with the icon it had.
    if (icon.isNull()) return;
    window->setWindowIcon(icon);
    if (!alsoOwner) return;
    // Climbs to the topmost ancestor, not just the direct parent.
    QWidget* owner = window;
    while (owner->parentWidget()) owner = owner->parentWidget();
    if (owner != window) owner->setWindowIcon(icon);
}

// Gives 0 for a missing or invalid file and leaves the remembered icon file alone.
int CountIconFileImages(const QString& path)
{
    return int(readIconDirectory(path).size());
}

// Prefers the greatest colour depth, then the smallest width of at most 128. For 32 wide at 8
// bits, 16 wide at 32 bits and 48 wide at 32 bits, best is 32, smallest is 16, and index becomes
// 2, counted from 1. Among equal entries the first wins. True means an entry was chosen; picture
// is null if its data does not decode.
bool LoadBestIconFromFile(const QString& path, int& index, QPixmap& picture, int& width)
{
    const std::vector<IconEntry> entries = readIconDirectory(path);
    if (entries.empty()) return false;
    // Has to be set before IconEntryToPicture below, which reads the remembered file. An invalid
    // file has already returned, so it does not displace the previous one.
    lastIcon() = {path, entries};
    // Entries that state no bit depth are ranked by their colour count instead.
    auto measure = [](const IconEntry& e) { return e.bitCount >= 1 ? int(e.bitCount) : int(e.colorCount); };
    int best = 0;
    for (const IconEntry& e : entries) best = qMax(best, measure(e));
    int smallest = 128;
    for (const IconEntry& e : entries)
        if (measure(e) == best && e.width <= 128) smallest = qMin(smallest, int(e.width));
    for (size_t i = 0; i < entries.size(); ++i) {
        if (measure(entries[i]) != best || entries[i].width != smallest) continue;
        int w = 0;
        index = int(i) + 1;
        picture = IconEntryToPicture(index, w);
        width = entries[i].width;
        return true;
    }
    // Reached when the deepest entries are all wider than 128; the output arguments are then
    // unchanged.
    return false;
}

// Takes the index counted from 1 that LoadBestIconFromFile gives out.
QPixmap IconEntryToPicture(int index, int& width)
{
    const QImage img = CreateIconFromEntry(index - 1, width);
    return img.isNull() ? QPixmap() : QPixmap::fromImage(img);
}

QImage CreateIconFromEntry(int index, int& width)
{
    const LastIconFile& last = lastIcon();
    if (last.entries.empty()) return {};
    // An index out of range is clamped: with 3 entries, 9 gives entry 2 and -1 gives entry 0.
    index = qBound(0, index, int(last.entries.size()) - 1);
    const IconEntry& e = last.entries[index];
    width = e.width;
    const plainfile::FileRead read = plainfile::ReadAll(last.path);
    // The file may have changed since its directory was read, so the offset is checked against its
    // present size.
    if (read.result != plainfile::ReadResult::Ok || e.offset > quint32(read.bytes.size())) return {};
    const QByteArray data = read.bytes.mid(qsizetype(e.offset), qsizetype(e.size));
    if (data.size() < 2) return {};
    // One-image icon file around the entry's data, read by the icon decoder.
    QByteArray one(22, '\0');
    auto* p = reinterpret_cast<uchar*>(one.data());
    qToLittleEndian<quint16>(1, p + 2);
    qToLittleEndian<quint16>(1, p + 4);
    p[6] = e.width;
    p[7] = e.height;
    p[8] = e.colorCount;
    qToLittleEndian<quint16>(e.planes, p + 10);
    qToLittleEndian<quint16>(e.bitCount, p + 12);
    // The length actually read, which is less than e.size when the file ends early.
    qToLittleEndian<quint32>(quint32(data.size()), p + 14);
    // The data follows the 6-byte header and the single 16-byte entry: 6 + 16 = 22.
    qToLittleEndian<quint32>(22, p + 18);
    one += data;
    QBuffer buf(&one);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf, "ico");
    QImage img = reader.read();
    // An entry may hold a whole PNG file; if the icon decoder gives nothing, it is decoded
    // directly.
    if (img.isNull() && data.startsWith("\x89PNG")) img = QImage::fromData(data, "png");
    return img;
}

bool SavePictureFile(const QImage& picture, const QString& path, const QString& extension,
                     int quality, int colorDepth, int compression, AppError* error)
{
    auto fail = [error](int number, const QString& text) {
        if (error) *error = AppError(number, text);
        return false;
    };
    const QString ext = extension.toLower();
    // Checked before the file is opened, so an unknown extension touches nothing on disk. Case
    // does not matter, but "jpeg" and "tif" are not accepted.
    if (ext != QLatin1String("jpg") && ext != QLatin1String("png") && ext != QLatin1String("gif") &&
        ext != QLatin1String("tiff") && ext != QLatin1String("bmp"))
        return fail(AppError::InvalidProcedureCall, QStringLiteral("No encoder for \"%1\"").arg(extension));
    if (picture.isNull()) return fail(AppError::InvalidProcedureCall, QStringLiteral("No picture to save"));
    // QSaveFile collects the output in a temporary file, so an existing picture survives a failed
    // save.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) return fail(AppError::PathFileAccessError, out.errorString());
    QString why;
    bool ok = false;
    if (ext == QLatin1String("gif")) {
        ok = writeGif(picture, out, &why);
    } else {
        QImage img = picture;
        QImageWriter writer(&out, ext == QLatin1String("jpg") ? QByteArray("jpeg") : ext.toLatin1());
        // Clamped because Qt takes -1 as its default quality; here -1 becomes 0 and 150 becomes
        // 100.
        if (ext == QLatin1String("jpg")) writer.setQuality(qBound(0, quality, 100));
        if (ext == QLatin1String("tiff")) {
            // LZW (2) compresses; the other values write the pixels as they are.
            writer.setCompression(compression == 2 ? 1 : 0);
            // A depth of 24 drops the alpha channel; other depths leave the pixel format alone.
            if (colorDepth == 24) img = img.convertToFormat(QImage::Format_RGB888);
        }
        if (ext == QLatin1String("bmp") || ext == QLatin1String("jpg"))
            img = img.convertToFormat(QImage::Format_RGB32);
        ok = writer.write(img);
        if (!ok) why = writer.errorString();
    }
    if (!ok) {
        out.cancelWriting();
        return fail(AppError::PathFileAccessError, why);
    }
    // Only here does the new file take the place of the old one, and this step can fail too.
    if (!out.commit()) return fail(AppError::PathFileAccessError, out.errorString());
    return true;
}

bool SaveBitmapToImageFile(const QImage& picture, const QString& path, const QString& extension,
                           int quality, int colorDepth, int compression)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    AppError error(0, QString());
    const bool ok = SavePictureFile(picture, path, extension, quality, colorDepth, compression, &error);
    // Restored before the message box, so the user does not answer it under a wait cursor.
    QApplication::restoreOverrideCursor();
    if (!ok) {
        // The log keeps the description as it came, while the box shows the text UserReason makes
        // of it.
        appGlobals().gErrorLog.AddLog(QStringLiteral("SavePicture\t%1\t").arg(path) + error.Description, true);
        QMessageBox::information(nullptr, QStringLiteral("错误"),
                                 QStringLiteral("在保存图片的过程中发生错误:\n\n错误号:  %1\n错误描述:  %2")
                                     .arg(error.Number)
                                     .arg(failure::UserReason(error.Description)));
    }
    return ok;
}
