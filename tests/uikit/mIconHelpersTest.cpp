// Icon files (validation and choice of the best image) and saving pictures
// by extension, read back with QImageReader.
#include "uikit/mIconHelpers.h"

#include "app/AppGlobals.h"
#include "support/DialogDriver.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {
// Describes one image for iconFile to make up. The two colour fields go only into the directory,
// as the image data is 32-bit in any case, so a test can claim any depth and still get a readable
// picture.
struct Entry {
    int width;  // 0 stands for 256
    int bitCount;
    int colorCount;
};

// A 32-bit icon image (header, pixels bottom-up, AND mask) of one colour.
QByteArray dib(int size, QRgb colour)
{
    // The 40 bytes are a BITMAPINFOHEADER. Fields not written below stay 0, which for the
    // compression field means plain uncompressed pixels.
    QByteArray d(40, '\0');
    auto* h = reinterpret_cast<uchar*>(d.data());
    qToLittleEndian<quint32>(40, h);
    qToLittleEndian<qint32>(size, h + 4);
    // Inside an icon the height counts the colour rows and the mask rows together, so a 16 pixel
    // image states 32.
    qToLittleEndian<qint32>(size * 2, h + 8);
    qToLittleEndian<quint16>(1, h + 12);
    qToLittleEndian<quint16>(32, h + 14);
    for (int i = 0; i < size * size; ++i) {
        // Pixels are stored as blue, green, red, alpha, with alpha at full.
        const char px[4] = {char(qBlue(colour)), char(qGreen(colour)), char(qRed(colour)), char(0xFF)};
        d.append(px, 4);
    }
    // The mask has one bit per pixel, and each row is padded to a multiple of 4 bytes: 16 pixels
    // need 4 bytes, 48 need 8. Its bits are all 0, which masks nothing out.
    const int maskRow = ((size + 31) / 32) * 4;
    d.append(QByteArray(maskRow * size, '\0'));
    return d;
}

// Puts an icon file together: a 6 byte header, a 16 byte directory entry per image, then the
// images in the same order. Type 1 is an icon and 2 a cursor; other values make a file the loader
// has to refuse.
QByteArray iconFile(const std::vector<Entry>& entries, quint16 type = 1)
{
    QByteArray head(6, '\0');
    auto* h = reinterpret_cast<uchar*>(head.data());
    qToLittleEndian<quint16>(type, h + 2);
    qToLittleEndian<quint16>(quint16(entries.size()), h + 4);
    QByteArray dir, data;
    // The first image follows the whole directory, so with two entries it starts at 6 + 32 = 38.
    quint32 offset = 6 + 16 * quint32(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Each image gets its own colour so the chosen one can be told apart.
        const QByteArray img = dib(e.width == 0 ? 256 : e.width, qRgb(10 * int(i), 100, 200));
        QByteArray d(16, '\0');
        auto* p = reinterpret_cast<uchar*>(d.data());
        // Width and height are single bytes, which is why 256 has to be written as 0.
        p[0] = uchar(e.width);
        p[1] = uchar(e.width);
        p[2] = uchar(e.colorCount);
        qToLittleEndian<quint16>(1, p + 4);
        qToLittleEndian<quint16>(quint16(e.bitCount), p + 6);
        qToLittleEndian<quint32>(quint32(img.size()), p + 8);
        qToLittleEndian<quint32>(offset, p + 12);
        // A 16 pixel image takes 40 + 1024 + 64 = 1128 bytes, so with two entries the second image
        // starts at 38 + 1128 = 1166.
        offset += img.size();
        dir += d;
        data += img;
    }
    return head + dir + data;
}

// Writes made-up icon files to a temporary folder that goes away with the test.
class IconFileFixture : public ::testing::Test {
protected:
    // The counter gives every call a new name, so several files can exist side by side in one
    // test. The open is checked with EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    QString write(const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("i%1.ico").arg(++n));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
    int n = 0;
};
}  // namespace

TEST_F(IconFileFixture, BestImageIsTheHighestColourThenTheSmallest)
{
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        // index counts from 1. width is the directory byte, so it is 0 for a 256 pixel image,
        // while pixels is the real width of the loaded picture.
        int index, width, pixels;
    } cases[] = {
        {"16x32, 32x32, 48x8", {{16, 32, 0}, {32, 32, 0}, {48, 8, 0}}, 1, 16, 16},
        {"smallest first wins on ties", {{32, 32, 0}, {16, 32, 0}, {16, 32, 0}}, 2, 16, 16},
        {"colour count when no bit count", {{32, 0, 16}, {16, 0, 2}}, 1, 32, 32},
        {"256 wide is width byte 0", {{0, 32, 0}, {16, 8, 0}}, 1, 0, 256},
    };
    // Depth is compared first: 48 x 48 at 8 bits loses to 32 bits. Then the smaller width wins,
    // and between equals the first one, so 32, 16, 16 gives index 2. Where the bit count is 0 the
    // colour count decides, so 16 colours beat 2 although that image is larger.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(iconFile(c.entries));
        EXPECT_EQ(CountIconFileImages(path), int(c.entries.size()));
        // Values the loader cannot return for these files, so the checks below see only what it
        // wrote.
        int index = -1, width = -1;
        QPixmap pic;
        ASSERT_TRUE(LoadBestIconFromFile(path, index, pic, width));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(width, c.width);
        ASSERT_FALSE(pic.isNull());
        EXPECT_EQ(pic.width(), c.pixels);
        // iconFile paints image i, counted from 0, with a red of 10 * i. The returned index counts
        // from 1, hence the minus one: index 2 must show red 10.
        EXPECT_EQ(qRed(pic.toImage().pixel(0, 0)), 10 * (c.index - 1));
    }
}

TEST_F(IconFileFixture, InvalidFilesGiveNothingAndLeaveOutputsAlone)
{
    const QString missing = dir.filePath(QStringLiteral("missing.ico"));
    // In order: an unknown type, a directory without entries, a file shorter than the header, a
    // width of 200, which is refused although its data is well formed, and a path with no file.
    const QString files[] = {write(iconFile({{16, 32, 0}}, 3)), write(iconFile({})),
                             write(QByteArray("\0\0", 2)), write(iconFile({{200, 32, 0}})), missing};
    for (const QString& path : files) {
        SCOPED_TRACE(qPrintable(path));
        // Arbitrary starting values that must still be there after the failed load.
        int index = 7, width = 9;
        QPixmap pic;
        EXPECT_FALSE(LoadBestIconFromFile(path, index, pic, width));
        EXPECT_EQ(index, 7);
        EXPECT_EQ(width, 9);
        EXPECT_TRUE(pic.isNull());
    }
    // A wrong type counts as no images even though the directory lists one.
    EXPECT_EQ(CountIconFileImages(files[0]), 0);
    EXPECT_EQ(CountIconFileImages(files[1]), 0);
    // Asking about a missing file does not create one.
    EXPECT_EQ(CountIconFileImages(missing), 0);
    EXPECT_FALSE(QFile::exists(missing));
    // A cursor file counts as well.
    EXPECT_EQ(CountIconFileImages(write(iconFile({{16, 32, 0}, {32, 32, 0}}, 2))), 2);
}

TEST_F(IconFileFixture, EntriesOfTheFileReadLastAreClamped)
{
    const QString path = write(iconFile({{16, 32, 0}, {32, 32, 0}}));
    int index = 0, width = 0;
    QPixmap pic;
    // The two calls below take no path, they work on the file this call read. The load itself
    // picks the 16 pixel image, so the 32 that follows can only come from the entry asked for.
    ASSERT_TRUE(LoadBestIconFromFile(path, index, pic, width));
    // Entry 9 of two becomes the last one, and entry 0 below becomes the first, as entries count
    // from 1. width is updated to match each time.
    EXPECT_EQ(CreateIconFromEntry(9, width).width(), 32);
    EXPECT_EQ(width, 32);
    EXPECT_EQ(IconEntryToPicture(0, width).width(), 16);
    EXPECT_EQ(width, 16);
}

TEST(SavePictureFile, EveryFormatByExtensionReadsBack)
{
    QTemporaryDir dir;
    QImage pic(40, 30, QImage::Format_ARGB32);
    pic.fill(qRgb(250, 0, 0));
    // The left half becomes blue and the right half stays red, so swapped colour channels or a
    // mirrored picture would show up.
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 30; ++y) pic.setPixel(x, y, qRgb(0, 0, 250));
    struct Case {
        const char* ext;
        const char* format;
        // The largest allowed sum of the red and blue differences. JPEG is lossy and gets some
        // room, the other formats must match exactly.
        int tolerance;
    } cases[] = {{"png", "png", 0},   {"PNG", "png", 0},   {"jpg", "jpeg", 40}, {"JPG", "jpeg", 40},
                 {"bmp", "bmp", 0},   {"gif", "gif", 0},   {"tiff", "tiff", 0}, {"TiFf", "tiff", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext);
        // All files end in .img, so the format can come only from the extension passed as an
        // argument, in upper or lower case.
        const QString path = dir.filePath(QStringLiteral("shot_%1.img").arg(QLatin1String(c.ext)));
        AppError err(0, QString());
        ASSERT_TRUE(SavePictureFile(pic, path, QString::fromLatin1(c.ext), 100, 24, 6, &err))
            << qPrintable(err.Description);
        QImageReader reader(path);
        // The .img suffix tells the reader nothing, so it has to go by the file's content.
        reader.setDecideFormatFromContent(true);
        const QImage back = reader.read();
        ASSERT_FALSE(back.isNull()) << qPrintable(reader.errorString());
        EXPECT_EQ(QImageReader::imageFormat(path), QByteArray(c.format));
        EXPECT_EQ(back.size(), pic.size());
        // One point in each half, 15 pixels away from the border at x = 20, where JPEG would blend
        // the two colours.
        for (QPoint p : {QPoint(5, 5), QPoint(35, 25)}) {
            const QRgb want = pic.pixel(p), got = back.pixel(p);
            EXPECT_LE(qAbs(qRed(want) - qRed(got)) + qAbs(qBlue(want) - qBlue(got)), c.tolerance);
        }
    }
}

TEST(SavePictureFile, FailuresAreReportedAndLeaveNoFile)
{
    QTemporaryDir dir;
    QImage pic(4, 4, QImage::Format_RGB32);
    pic.fill(Qt::white);
    struct Case {
        const char* name;
        QString path;
        const char* ext;
        QImage image;
        // Error 5 stands for an argument that is refused, such as the extension or an empty
        // picture, and 75 for a path that cannot be written.
        int number;
    } cases[] = {
        {"jpeg is not one of the extensions", dir.filePath(QStringLiteral("a.jpeg")), "jpeg", pic, 5},
        {"no extension", dir.filePath(QStringLiteral("b")), "", pic, 5},
        {"no picture", dir.filePath(QStringLiteral("c.png")), "png", QImage(), 5},
        {"folder missing", dir.filePath(QStringLiteral("none/d.png")), "png", pic, 75},
    };
    // "jpeg" is refused although "jpg" writes that very format, so callers have to pass the short
    // form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppError err(0, QString());
        EXPECT_FALSE(SavePictureFile(c.image, c.path, QString::fromLatin1(c.ext), 100, 24, 6, &err));
        EXPECT_EQ(err.Number, c.number);
        EXPECT_FALSE(err.Description.isEmpty());
        EXPECT_FALSE(QFile::exists(c.path));
    }
    // A failed save leaves an earlier file as it was.
    const QString kept = dir.filePath(QStringLiteral("kept.jpeg"));
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old");
    // Closed before the save, so that "old" is really on disk, and so that the same object can be
    // opened again for reading.
    f.close();
    // Called without the error argument, which is optional. The save fails on the extension and
    // must not have emptied the file on the way.
    EXPECT_FALSE(SavePictureFile(pic, kept, QStringLiteral("jpeg"), 100, 24, 6));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("old"));
}

TEST(SaveBitmapToImageFile, AFailedSaveIsShownAndReportedAsFailure)
{
    QTemporaryDir dir;
    QImage pic(8, 8, QImage::Format_RGB32);
    pic.fill(Qt::blue);
    QString title, text;
    bool wait = false;
    // The answer has to be arranged before the save, because the message box blocks the call until
    // it is closed. The handler notes the texts and the pointer while the box is up, then accepts
    // it.
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        wait = QApplication::overrideCursor() != nullptr;
        box->accept();
    });
    EXPECT_FALSE(SaveBitmapToImageFile(pic, dir.filePath(QStringLiteral("none/shot.png")), QStringLiteral("png"), 100, 24, 6));
    EXPECT_EQ(title, QStringLiteral("错误"));
    // The folder does not exist, so the message has to carry number 75, the same one
    // SavePictureFile reports.
    EXPECT_TRUE(text.startsWith(QStringLiteral("在保存图片的过程中发生错误:\n\n错误号:  75\n错误描述:  "))) << qPrintable(text);
    // The pointer is back to normal while the message is up, and after.
    EXPECT_FALSE(wait);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // A save that works asks nothing.
    const QString good = dir.filePath(QStringLiteral("shot.GIF"));
    // No answer is arranged for this call, so a message box here would have nothing to close it.
    EXPECT_TRUE(SaveBitmapToImageFile(pic, good, QStringLiteral("GIF"), 100, 24, 6));
    EXPECT_EQ(QImageReader::imageFormat(good), QByteArray("gif"));
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(IconFileFixture, IconResourcesOfTheProgramFolder)
{
    // gAppPath is shared by the whole test program, so the old value is kept and put back at the
    // end.
    const QString saved = appGlobals().gAppPath;
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("icons")));
    // Writes one file into the icons folder. The file is closed when the lambda returns, so the
    // lookups that follow read complete data.
    auto put = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(QStringLiteral("icons/") + name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    };
    put(QStringLiteral("aico.ico"), iconFile({{16, 32, 0}, {32, 32, 0}, {48, 32, 0}}));
    put(QStringLiteral("102.ico"), iconFile({{16, 32, 0}}));
    // This one is found but is not an icon, whereas 104 has no file. Both have to give a null
    // icon.
    put(QStringLiteral("103.ico"), QByteArray("not an icon"));

    // By id: the resource as it is; by name: 16 x 16.
    EXPECT_EQ(LoadResourceIconPicture(102, QString()).availableSizes(), (QList<QSize>{QSize(16, 16)}));
    EXPECT_TRUE(LoadResourceIconPicture(103, QString()).isNull());
    EXPECT_TRUE(LoadResourceIconPicture(104, QString()).isNull());
    // With id 0 the name is used. The file holds 16, 32 and 48, but only the 16 pixel image is
    // handed out.
    EXPECT_EQ(LoadResourceIconPicture(0, QStringLiteral("aico")).availableSizes(), (QList<QSize>{QSize(16, 16)}));

    // A window and its owner get every size of the icon.
    QWidget owner;
    // owner is the dialog's parent and is declared first, so the dialog is destroyed before it and
    // is not deleted a second time by its parent.
    QDialog form(&owner);
    // The upper-case name must still find aico.ico.
    SetFormIconsFromResource(&form, QStringLiteral("AICO"), true);
    const QList<QSize> all{QSize(16, 16), QSize(32, 32), QSize(48, 48)};
    EXPECT_EQ(form.windowIcon().availableSizes(), all);
    EXPECT_EQ(owner.windowIcon().availableSizes(), all);
    // Without the owner switch the owner keeps its icon; a missing resource
    // changes nothing.
    QWidget owner2;
    QDialog form2(&owner2);
    SetFormIconsFromResource(&form2, QStringLiteral("aico"), false);
    EXPECT_EQ(form2.windowIcon().availableSizes(), all);
    EXPECT_TRUE(owner2.windowIcon().availableSizes().isEmpty());
    // The dialog must keep all three sizes, so a name that is not found may not clear an icon set
    // earlier.
    SetFormIconsFromResource(&form2, QStringLiteral("missing"), true);
    EXPECT_EQ(form2.windowIcon().availableSizes(), all);
    appGlobals().gAppPath = saved;
}

TEST(IconResources, TheProgramFolderHoldsEveryIconResource)
{
    // The build renders them into bin/icons from the installed icon theme.
    const QString saved = appGlobals().gAppPath;
    // From here on the icons come from the build output, so they must have been rendered before
    // this test runs.
    appGlobals().gAppPath = QStringLiteral(CORVANE_BINARY_DIR "/bin/");
    struct Case {
        int id;
        // The sizes must match exactly and in this order, so a size added to an icon has to be
        // added here too.
        QList<QSize> sizes;
    } cases[] = {{101, {QSize(16, 16), QSize(32, 32)}},
                 {102, {QSize(16, 16)}},
                 {103, {QSize(16, 16)}},
                 {104, {QSize(16, 16)}},
                 {512, {QSize(16, 16), QSize(32, 32)}},
                 {513, {QSize(16, 16), QSize(32, 32)}}};
    for (const Case& c : cases) {
        const QIcon icon = LoadResourceIconPicture(c.id, QString());
        EXPECT_EQ(icon.availableSizes(), c.sizes) << c.id;
        // Not an empty square: something is drawn.
        const QImage img = icon.pixmap(16, 16).toImage();
        // Each comparison adds 1 for a pixel that is more than half opaque. More than 20 such
        // pixels are required.
        int opaque = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) opaque += qAlpha(img.pixel(x, y)) > 128;
        EXPECT_GT(opaque, 20) << c.id;
    }
    QWidget form;
    SetFormIconsFromResource(&form, QStringLiteral("aico"), true);
    // The window icon needs the 256 pixel size as well, on top of the three small ones.
    EXPECT_EQ(form.windowIcon().availableSizes(),
              (QList<QSize>{QSize(16, 16), QSize(32, 32), QSize(48, 48), QSize(256, 256)}));
    // The hot close box differs from the normal one.
    EXPECT_NE(LoadResourceIconPicture(512, QString()).pixmap(16, 16).toImage(),
              LoadResourceIconPicture(513, QString()).pixmap(16, 16).toImage());
    appGlobals().gAppPath = saved;
}
