// Reading a file of the program folder whole: what each kind of thing under
// the name gives, and which refusals are told.
#include "platform/plainfile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <sys/stat.h>

namespace {

// A real image of 3 by 2, so that a decoded size can be told from the 0 by 0 of a failed read and
// from swapped sides.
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

// True only if every byte was accepted. The file is closed on return, so the caller can read it
// back at once.
bool putFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// One thing to place under a name and what reading it must give. `make` builds it at `path` and
// may put helpers, such as a link's target, into `dir`; false means the setup failed.
struct PlainCase {
    const char* name;
    std::function<bool(const QString& path, const QString& dir)> make;
    plainfile::ReadResult result;
    bool told;
};

// A link is judged by what it leads to: to a plain file it is Ok, to a FIFO NotPlain, to nothing
// Missing. A missing file is ordinary and stays untold. Opening a FIFO the usual way waits for a
// writer, and /dev/zero never ends, so a reader that did not check the kind first would hang here.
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
        plainfile::SetRefusalSink([&told](const plainfile::Refusal& r) { told.append(r.path); });
        const QString path = dir.filePath(QStringLiteral("drag.png"));
        ASSERT_TRUE(c.make(path, dir.path()));
        const plainfile::FileRead read = plainfile::ReadAll(path);
        EXPECT_EQ(read.result, c.result);
        // Meets the same path a second time: anything but Ok must give a null image, and a refusal
        // must not be told again.
        const QImage image = plainfile::ReadImage(path);
        EXPECT_EQ(image.isNull() ? QSize(0, 0) : image.size(), c.result == plainfile::ReadResult::Ok ? QSize(3, 2) : QSize(0, 0));
        // Told once however often it is met.
        EXPECT_EQ(told, c.told ? QStringList{path} : QStringList());
        // The sink holds a reference to `told`, which ends with this round, so it is taken off
        // first.
        plainfile::SetRefusalSink(nullptr);
    }
}

// A file far beyond the cap (a sparse 1 GB file takes no disk) is refused
// by its size: not a byte of it is read, so the bytes stay empty.
bool sparse(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

// As PlainCase, with the caller's wish on refusal added and whether the thing is then moved away
// from its name.
struct RefusalCase {
    const char* name;
    std::function<bool(const QString& path, const QString& dir)> make;
    // As the rows show, Tell reports and leaves the file, SetAsideLarge reports but moves only one
    // that is too large, SetAside reports and moves either kind, and Quiet does neither.
    plainfile::OnRefusal onRefusal;
    plainfile::ReadResult result;
    bool told;
    bool setAside;
};

const auto kFifo = [](const QString& p, const QString&) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; };
const auto kFolder = [](const QString& p, const QString&) { return QDir().mkpath(p); };
const auto kZeroDevice = [](const QString& p, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), p); };
const auto kHuge = [](const QString& p, const QString&) { return sparse(p, qint64(1) << 30); };
// With kAtCap this pins the limit as inclusive: a file of exactly the cap is read, one byte more
// is refused.
const auto kOneOver = [](const QString& p, const QString&) { return sparse(p, plainfile::kSettingsFileLimit + 1); };
const auto kAtCap = [](const QString& p, const QString&) { return sparse(p, plainfile::kSettingsFileLimit); };

using plainfile::OnRefusal;
using plainfile::ReadResult;
const RefusalCase kRefusalCases[] = {
    {"FIFO, told", kFifo, OnRefusal::Tell, ReadResult::NotPlain, true, false},
    {"folder, told", kFolder, OnRefusal::Tell, ReadResult::NotPlain, true, false},
    {"/dev/zero through a link, told", kZeroDevice, OnRefusal::Tell, ReadResult::NotPlain, true, false},
    {"sparse 1 GB, told", kHuge, OnRefusal::Tell, ReadResult::TooLarge, true, false},
    {"one byte over the cap", kOneOver, OnRefusal::Tell, ReadResult::TooLarge, true, false},
    {"exactly the cap", kAtCap, OnRefusal::Tell, ReadResult::Ok, false, false},
    {"FIFO of a store that keeps large ones aside", kFifo, OnRefusal::SetAsideLarge, ReadResult::NotPlain, true, false},
    {"sparse 1 GB of a store that keeps large ones aside", kHuge, OnRefusal::SetAsideLarge, ReadResult::TooLarge, true,
     true},
    {"FIFO of a store", kFifo, OnRefusal::SetAside, ReadResult::NotPlain, true, true},
    {"/dev/zero through a link, of a store", kZeroDevice, OnRefusal::SetAside, ReadResult::NotPlain, true, true},
    {"folder of a store", kFolder, OnRefusal::SetAside, ReadResult::NotPlain, true, true},
    {"sparse 1 GB of a store", kHuge, OnRefusal::SetAside, ReadResult::TooLarge, true, true},
    {"FIFO the user chose", kFifo, OnRefusal::Quiet, ReadResult::NotPlain, false, false},
    {"sparse 1 GB the user chose", kHuge, OnRefusal::Quiet, ReadResult::TooLarge, false, false},
};

TEST(PlainFileRead, RefusedFilesByTheirCapAndKind)
{
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // Whole refusals are kept here, not just paths, because the reason, the cap and the new
        // name are checked too.
        QList<plainfile::Refusal> told;
        plainfile::SetRefusalSink([&told](const plainfile::Refusal& r) { told.append(r); });
        const QString path = dir.filePath(QStringLiteral("store.ini"));
        ASSERT_TRUE(c.make(path, dir.path()));
        QFileInfo before(path);
        // Asked before the read, which may move the entry away; afterwards nothing would be left
        // under this name to ask.
        const bool wasLink = before.isSymLink();
        const plainfile::FileRead read = plainfile::ReadAll(path, plainfile::kSettingsFileLimit, c.onRefusal);
        EXPECT_EQ(read.result, c.result);
        if (c.result == ReadResult::Ok) {
            // The sparse file reads back at its full length, so the cap cuts nothing off.
            EXPECT_EQ(read.bytes.size(), plainfile::kSettingsFileLimit);
        } else {
            EXPECT_TRUE(read.bytes.isEmpty());
        }
        if (c.result == ReadResult::TooLarge)
            EXPECT_EQ(read.error, EFBIG);
        // Moved aside beside itself, as it was (a link stays a link), and the
        // name is free; or left where it is.
        EXPECT_EQ(!read.setAsideAs.isEmpty(), c.setAside);
        // QDir lists FIFOs and devices only with QDir::System; without it one left in place would
        // seem to be gone.
        const QStringList beside = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        if (c.setAside) {
            EXPECT_TRUE(read.setAsideAs.startsWith(path + QStringLiteral(".damaged-"))) << read.setAsideAs.toStdString();
            // Exactly one entry: the thing was renamed, not copied, and nothing else was left in
            // the folder.
            EXPECT_EQ(beside, QStringList{QFileInfo(read.setAsideAs).fileName()});
            EXPECT_EQ(QFileInfo(read.setAsideAs).isSymLink(), wasLink);
            EXPECT_EQ(plainfile::ReadAll(path).result, ReadResult::Missing);
        } else {
            EXPECT_EQ(beside, QStringList{QStringLiteral("store.ini")});
        }
        // Told once, with its reason, its cap and where it went.
        plainfile::ReadAll(path, plainfile::kSettingsFileLimit, c.onRefusal);
        // The second read finds either nothing, if the file was set aside, or the same refusal
        // again. Neither may add an entry.
        ASSERT_EQ(told.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_EQ(told[0].path, path);
            EXPECT_EQ(told[0].why, c.result);
            // The cap belongs only to a refusal by size; something that is not a plain file is
            // refused for its kind and carries 0.
            EXPECT_EQ(told[0].limit, c.result == ReadResult::TooLarge ? plainfile::kSettingsFileLimit : 0);
            EXPECT_EQ(told[0].setAsideAs, read.setAsideAs);
        }
        plainfile::SetRefusalSink(nullptr);
    }
}

// The limit is the caller's own here: the same 100 bytes are refused at 99 and read whole at 100.
TEST(PlainFileRead, AFileBeyondTheLimitIsNotRead)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("big"));
    ASSERT_TRUE(putFile(path, QByteArray(100, 'x')));
    const plainfile::FileRead over = plainfile::ReadAll(path, 99);
    EXPECT_EQ(over.result, plainfile::ReadResult::TooLarge);
    EXPECT_EQ(over.error, EFBIG);
    EXPECT_TRUE(over.bytes.isEmpty());
    EXPECT_EQ(plainfile::ReadAll(path, 100).bytes, QByteArray(100, 'x'));
}

// A whole write replaces what stands under the name, a link included,
// never writing through it, and gives the mode asked for.
TEST(PlainFileWrite, ReplacesTheNameNeverWhatALinkPointsTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    ASSERT_TRUE(putFile(elsewhere, "not yours"));
    // Mode 0604, unlike the 0600 asked for below, so a write that took over the mode of the link's
    // target would show.
    ASSERT_TRUE(QFile::setPermissions(elsewhere, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
    const QString path = dir.filePath(QStringLiteral("store"));
    ASSERT_TRUE(QFile::link(elsewhere, path));
    ASSERT_TRUE(plainfile::WriteWhole(path, "mine", 0600, 4));
    // The link itself was replaced by a plain file, so the target must still hold its old text.
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(plainfile::ReadAll(path).bytes, QByteArray("mine"));
    EXPECT_EQ(plainfile::ReadAll(elsewhere).bytes, QByteArray("not yours"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permission and
    // special bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // Nothing left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("elsewhere"), QStringLiteral("store")}));
    // A folder it cannot write in: false, nothing changed.
    EXPECT_FALSE(plainfile::WriteWhole(dir.filePath(QStringLiteral("no/such/folder/x")), "x", 0600, 1));
}

} // namespace
