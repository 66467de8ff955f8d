// Reading a file of the program folder whole: what each kind of thing under
// the name gives, and which refusals are told.
#include "platform/plainfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

QByteArray tinyPngBytes()
{
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(10, 20, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct PlainCase {
    const char* name;
    std::function<bool(const QString& path, const QString& dir)> make;
    plainfile::ReadResult result;
    bool told;
};

const PlainCase kPlainCases[] = {
    {"plain file", [](const QString& p, const QString&) { return putFile(p, tinyPngBytes()); },
     plainfile::ReadResult::Ok, false},
    {"link to a plain file",
     [](const QString& p, const QString& d) {
         return putFile(d + QStringLiteral("/real.png"), tinyPngBytes()) && QFile::link(d + QStringLiteral("/real.png"), p);
     },
     plainfile::ReadResult::Ok, false},
    {"nothing", [](const QString&, const QString&) { return true; }, plainfile::ReadResult::Missing, false},
    {"dangling link",
     [](const QString& p, const QString& d) { return QFile::link(d + QStringLiteral("/gone.png"), p); },
     plainfile::ReadResult::Missing, false},
    {"FIFO", [](const QString& p, const QString&) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
     plainfile::ReadResult::NotPlain, true},
    {"link to a FIFO",
     [](const QString& p, const QString& d) {
         const QString fifo = d + QStringLiteral("/fifo");
         return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && QFile::link(fifo, p);
     },
     plainfile::ReadResult::NotPlain, true},
    {"folder", [](const QString& p, const QString&) { return QDir().mkpath(p); }, plainfile::ReadResult::NotPlain,
     true},
    {"device", [](const QString& p, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), p); },
     plainfile::ReadResult::NotPlain, true},
};

TEST(PlainFileRead, EachKindOfThingUnderTheName)
{
    for (const PlainCase& c : kPlainCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QStringList told;
        plainfile::SetRefusalSink([&told](const QString& path) { told.append(path); });
        const QString path = dir.filePath(QStringLiteral("drag.png"));
        ASSERT_TRUE(c.make(path, dir.path()));
        const plainfile::FileRead read = plainfile::ReadAll(path);
        EXPECT_EQ(read.result, c.result);
        const QImage image = plainfile::ReadImage(path);
        EXPECT_EQ(image.isNull() ? QSize(0, 0) : image.size(), c.result == plainfile::ReadResult::Ok ? QSize(3, 2) : QSize(0, 0));
        // Told once however often it is met.
        EXPECT_EQ(told, c.told ? QStringList{path} : QStringList());
        plainfile::SetRefusalSink(nullptr);
    }
}

TEST(PlainFileRead, AFileBeyondTheLimitIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big"));
    ASSERT_TRUE(putFile(path, QByteArray(100, 'x')));
    const plainfile::FileRead over = plainfile::ReadAll(path, 99);
    EXPECT_EQ(over.result, plainfile::ReadResult::Failed);
    EXPECT_EQ(over.error, EFBIG);
    EXPECT_TRUE(over.bytes.isEmpty());
    EXPECT_EQ(plainfile::ReadAll(path, 100).bytes, QByteArray(100, 'x'));
}

} // namespace
