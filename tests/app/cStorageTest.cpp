/*
 * Pins the bytes cStorage keeps in the streams of a compound file, and what it does when opening,
 * reading or closing goes wrong. A stream is opened by file and path, then typed and raw calls
 * move one shared position through it. Changes reach the disk when the stream is closed or its
 * object ends, so tests that inspect a file close the writer first. They then look through a
 * second cStorage or through a separate compound file reader. The last test also follows a failed
 * open into the error log and a message box.
 */
#include "app/cStorage.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "support/OleReader.h"
#include "support/SettingsFixture.h"
#include "support/Wait.h"
#include "support/WriteFailures.h"

#include <QMessageBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

QByteArray hex(const char* h) { return QByteArray::fromHex(h); }

// The whole content of one stream, read back through a second object.
QByteArray streamBytes(const QString& file, const QString& path)
{
    cStorage st;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // If the open fails, the read below gives 0 bytes and the result is empty.
    EXPECT_TRUE(st.OpenFile(file, path));
    // Room for 65536 bytes; a longer stream would come back cut. The array is then shrunk to the
    // count StmRead reports.
    QByteArray all(1 << 16, '\0');
    all.resize(st.StmRead(all.data(), qint32(all.size())));
    return all;
}

// A stream holding exactly these bytes, open at position 0.
void openWith(cStorage& st, const QString& file, const QByteArray& bytes)
{
    // Opening an existing stream does not empty it, so bytes of a longer earlier case would stay
    // behind the new ones without this removal.
    QFile::remove(file);
    ASSERT_TRUE(st.OpenFile(file, "s"));
    ASSERT_EQ(st.StmWrite(bytes.constData(), qint32(bytes.size())), bytes.size());
    st.SeekTo(0);
}

} // namespace

TEST(cStorage, MissingFileIsCreatedWithAnEmptyStream)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    cStorage st;
    ASSERT_TRUE(st.OpenFile(file, "urlfilter"));
    // Reading at the end of a stream gives 0 or an empty string without an error, and the position
    // does not move.
    EXPECT_EQ(st.GetInteger(4), 0);
    EXPECT_EQ(st.GetString(4), QString());
    EXPECT_EQ(st.GetPos(), 0);
    st.CloseFile();

    QMap<QString, QByteArray> seen;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(file, &seen, &error)) << error.toStdString();
    // Comparing the whole map also shows that nothing besides the one stream was created.
    EXPECT_EQ(seen, (QMap<QString, QByteArray>{{"urlfilter", {}}}));
}

TEST(cStorage, WritesTheStoredEncodings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    // 200 characters need 400 bytes, more than a 1-byte prefix can count. The largest even count
    // that fits is 254, which is 127 characters.
    const QString longText(200, QChar('a'));
    // 126 "a" and a character outside the BMP whose halves would straddle
    // the 127-unit limit of a 1-byte prefix.
    const QString straddling = QString(126, QChar('a')) + QString::fromUtf8("\xF0\x9F\x98\x80") + "b";
    const struct {
        const char* name;
        std::function<void(cStorage&)> write;
        // A string is stored as a length of the given width, counted in bytes, and then UTF-16
        // text with the low byte first. "abc" with width 1 is therefore 06, then 6100 6200 6300.
        QByteArray bytes;
    } cases[] = {
        {"3 characters, width 1", [](cStorage& s) { s.WriteString("abc", 1); }, hex("06610062006300")},
        {"width 2, CJK", [](cStorage& s) { s.WriteString(QString::fromUtf8("中文"), 2); }, hex("04002d4e8765")},
        {"empty, width 4", [](cStorage& s) { s.WriteString("", 4); }, hex("00000000")},
        {"integer widths 1 to 4",
         [](cStorage& s) {
             // The lowest bytes are kept and stored lowest first: width 2 keeps 0x5678 and writes
             // 78 56. The four writes follow each other without padding, 10 bytes in all.
             for (int w = 1; w <= 4; ++w)
                 s.PutInteger(0x12345678, w);
         },
         hex("78" "7856" "785634" "78563412")},
        {"negative, width 4", [](cStorage& s) { s.PutInteger(-2, 4); }, hex("feffffff")},
        {"width 7 and -1 act as 1",
         [](cStorage& s) {
             // Only the low byte survives: 0x1FF becomes ff and 0x1FE becomes fe.
             s.PutInteger(0x1FF, 7);
             s.PutInteger(0x1FE, -1);
             s.WriteString("a", 7);
         },
         hex("fffe" "026100")},
        {"width 0 writes nothing",
         [](cStorage& s) {
             s.PutInteger(5, 0);
             s.WriteString("abc", 0);
         },
         {}},
        {"too long for a 1-byte prefix: cut to 127 characters",
         [&](cStorage& s) { s.WriteString(longText, 1); },
         hex("fe") + QByteArray("a\0", 2).repeated(127)},
        {"cut never splits a surrogate pair",
         [&](cStorage& s) { s.WriteString(straddling, 1); },
         hex("fc") + QByteArray("a\0", 2).repeated(126)},
        {"seek back to rewrite a count",
         [](cStorage& s) {
             s.PutInteger(0, 4);
             s.WriteString("x", 4);
             // Writing after a seek overwrites in place, so the 4 count bytes change and the
             // string behind them stays. This lets a caller put down a placeholder and fill in the
             // count at the end.
             s.SeekTo(0);
             s.PutInteger(1, 4);
         },
         hex("01000000" "02000000" "7800")},
    };
    for (const auto& c : cases) {
        QFile::remove(file);
        cStorage st;
        ASSERT_TRUE(st.OpenFile(file, "s")) << c.name;
        c.write(st);
        st.CloseFile();
        // Compared as hex text so that a failure prints readable bytes.
        EXPECT_EQ(streamBytes(file, "s").toHex().toStdString(), c.bytes.toHex().toStdString()) << c.name;
    }
}

TEST(cStorage, ReadsTheStoredEncodings)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    const struct {
        const char* name;
        // These bytes are placed with StmWrite, so a mistake shared by the typed writers and
        // readers cannot hide here.
        QByteArray bytes;
        // Widths 1 to 3 read as unsigned, so ff is 255, while four bytes fill the signed 32-bit
        // result and ffffffff is -1.
        std::function<void(cStorage&)> check;
    } cases[] = {
        {"0xFF width 1 is 255", hex("ff"), [](cStorage& s) { EXPECT_EQ(s.GetInteger(1), 255); }},
        {"FFFF width 2 is 65535", hex("ffff"), [](cStorage& s) { EXPECT_EQ(s.GetInteger(2), 65535); }},
        {"FFFFFF width 3", hex("ffffff"), [](cStorage& s) { EXPECT_EQ(s.GetInteger(3), 16777215); }},
        {"FFFFFFFF width 4 is -1", hex("ffffffff"), [](cStorage& s) { EXPECT_EQ(s.GetInteger(4), -1); }},
        {"width 7 reads one byte", hex("0102"),
         [](cStorage& s) {
             EXPECT_EQ(s.GetInteger(7), 1);
             // The position shows that one byte was taken, not two or seven.
             EXPECT_EQ(s.GetPos(), 1);
         }},
        {"width 0 reads nothing", hex("01"),
         [](cStorage& s) {
             EXPECT_EQ(s.GetInteger(0), 0);
             EXPECT_EQ(s.GetString(0), QString());
             EXPECT_EQ(s.GetPos(), 0);
         }},
        {"string, width 1", hex("06610062006300"), [](cStorage& s) { EXPECT_EQ(s.GetString(1), "abc"); }},
        {"string, width 2, CJK", hex("04002d4e8765"),
         [](cStorage& s) { EXPECT_EQ(s.GetString(2), QString::fromUtf8("中文")); }},
        {"top bit set in a 4-byte prefix: empty, only the prefix consumed", hex("00000080" "2a"),
         [](cStorage& s) {
             // The prefix is 0x80000000, negative as a signed length. No text is skipped for it,
             // so the next read starts at byte 4 and finds 2a.
             EXPECT_EQ(s.GetString(4), QString());
             EXPECT_EQ(s.GetPos(), 4);
             EXPECT_EQ(s.GetInteger(1), 0x2a);
         }},
        {"at the end: 0 and empty", hex("01000000"),
         [](cStorage& s) {
             EXPECT_EQ(s.GetInteger(4), 1);
             // Starting exactly at the end is not an error, unlike a value that begins and is then
             // cut short, which raises.
             EXPECT_EQ(s.GetInteger(4), 0);
             EXPECT_EQ(s.GetString(4), QString());
         }},
        {"raw reads", hex("0a0b0c"),
         [](cStorage& s) {
             char buf[8] = {};
             // A raw read may return less than asked: 3 of 8 bytes here, then 0 at the end.
             EXPECT_EQ(s.StmRead(buf, 8), 3);
             EXPECT_EQ(QByteArray(buf, 3), hex("0a0b0c"));
             EXPECT_EQ(s.StmRead(buf, 8), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cStorage st;
        openWith(st, file, c.bytes);
        c.check(st);
    }
}

TEST(cStorage, DamagedStreamsRaiseWithoutHugeAllocations)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    const struct {
        const char* name;
        // The text cases promise more than the stream holds: 0a000000 announces 10 bytes and 3
        // follow, and f0ffff7f announces 2147483632 and 2 follow. Both must end in an AppError,
        // not in shortened text.
        QByteArray bytes;
        std::function<void(cStorage&)> read;
    } cases[] = {
        {"integer cut short", hex("0102"), [](cStorage& s) { s.GetInteger(4); }},
        {"string prefix cut short", hex("06"), [](cStorage& s) { s.GetString(2); }},
        {"text cut short", hex("0a000000" "610062"), [](cStorage& s) { s.GetString(4); }},
        {"length near 2 GB", hex("f0ffff7f" "6100"), [](cStorage& s) { s.GetString(4); }},
        {"seek before the start", {}, [](cStorage& s) { s.SeekTo(-1); }},
    };
    for (const auto& c : cases) {
        cStorage st;
        openWith(st, file, c.bytes);
        try {
            c.read(st);
            ADD_FAILURE() << c.name << ": no error raised";
        } catch (const AppError& e) {
            EXPECT_NE(e.Number, 0) << c.name;
        }
    }
}

TEST(cStorage, ShorterListLeavesTheStaleTailThatReadersNeverReach)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    // The file is kept between calls, so the second list is written over the first from position
    // 0.
    auto writeList = [&](const QStringList& items) {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(file, "urlfilter"));
        st.PutInteger(qint32(items.size()), 4);
        for (const QString& s : items)
            st.WriteString(s, 4);
        st.CloseFile();
    };
    writeList({"a1", "b2", "c3", "d4", "e5"});
    const QByteArray five = streamBytes(file, "urlfilter");
    writeList({"xx", "yy"});
    const QByteArray two = streamBytes(file, "urlfilter");
    // Five items take 4 + 5 * 8 = 44 bytes and two take 20. The stream keeps its 44 bytes because
    // closing does not cut it at the last write.
    EXPECT_EQ(two.size(), five.size());
    EXPECT_EQ(two.mid(24), five.mid(24)); // "c3" onwards stays behind
    // Bytes 20 to 23 are the old length prefix of "c3", which is why a third 04000000 follows the
    // two new items.
    EXPECT_EQ(two.left(24).toHex().toStdString(), hex("02000000" "04000000" "78007800" "04000000" "79007900"
                                        "04000000").toHex().toStdString());

    cStorage st;
    ASSERT_TRUE(st.OpenFile(file, "urlfilter"));
    // The stored count is what keeps a reader out of the stale tail: after two items it stops at
    // byte 20. A reader that ran to the end of the stream would pick up "c3", "d4" and "e5" again.
    const qint32 n = st.GetInteger(4);
    QStringList read;
    for (qint32 i = 0; i < n; ++i)
        read << st.GetString(4);
    EXPECT_EQ(read, (QStringList{"xx", "yy"}));
}

TEST(cStorage, OpenFailuresLeaveTheObjectClosed)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    cStorage first, second;
    ASSERT_TRUE(first.OpenFile(file, "urlfilter"));
    // Exclusive for the whole file: asking for a different stream does not help while the first
    // object has it open.
    EXPECT_FALSE(second.OpenFile(file, "pagerule")); // share-exclusive
    EXPECT_EQ(second.GetStream(), nullptr);
    // Closed: every stream operation does nothing.
    second.PutInteger(7, 4);
    second.WriteString("x", 4);
    EXPECT_EQ(second.GetInteger(4), 0);
    EXPECT_EQ(second.GetString(4), QString());
    EXPECT_EQ(second.GetPos(), 0);
    EXPECT_EQ(second.StmWrite("x", 1), 0);
    char c;
    EXPECT_EQ(second.StmRead(&c, 1), 0);
    first.CloseFile();
    // A failed open does not spoil the object; it can be used again once the file is free.
    EXPECT_TRUE(second.OpenFile(file, "pagerule"));
    second.CloseFile();

    // Not a compound file: refused and left as it was.
    const QString text = dir.filePath("text.dat");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a compound file");
    f.close();
    EXPECT_FALSE(second.OpenFile(text, "urlfilter"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "not a compound file");

    EXPECT_FALSE(second.OpenFile(file, ""));            // no stream name
    EXPECT_FALSE(second.OpenFile(file, "urlfilter\\x")); // a stream cannot hold a stream
}

TEST(cStorage, ASessionOpensTheFileOnceAndEachCloseWritesBack)
{
    using namespace storage;
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    const uint32_t mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DIRECT;
    // Tries the file directly, without cStorage, to learn whether someone holds it. The root is
    // released on return, so a successful try does not keep the file open itself.
    const auto openOwn = [&] {
        std::shared_ptr<IStorage> root;
        return StgOpenStorage(file, mode, &root);
    };
    {
        // Declared before a and b, so it is destroyed after them, and the stream that a still has
        // open at the end of the block is released first.
        cStorageSession session(file);
        cStorage a, b;
        ASSERT_TRUE(a.OpenFile(file, "proxy"));
        a.PutInteger(7, 4);
        ASSERT_TRUE(b.OpenFile(file, "urlfilter")); // the same open, another stream
        EXPECT_FALSE(cStorage().OpenFile(file, "proxy")); // a stream in use stays exclusive
        a.CloseFile();
        b.CloseFile();
        QMap<QString, QByteArray> seen;
        QString error;
        // The session is still alive here, so the data must have been written by the close of the
        // stream and not by the end of the session.
        ASSERT_TRUE(testsupport::readCompoundFile(file, &seen, &error)) << error.toStdString();
        EXPECT_EQ(seen.value("proxy"), hex("07000000")); // on disk at its close
        // Still held between the loads: no second open of the file.
        EXPECT_EQ(openOwn(), STG_E_SHAREVIOLATION);
        ASSERT_TRUE(a.OpenFile(file, "proxy"));
        EXPECT_EQ(a.GetInteger(4), 7);
    }
    EXPECT_EQ(openOwn(), S_OK); // let go with the session
}

TEST(cStorage, StoragePathsAndWriteBackFailure)
{
    QTemporaryDir dir;
    // The file gets a folder of its own so that the folder can be renamed away later.
    QDir(dir.path()).mkdir("p");
    const QString file = dir.filePath("p/cboard.dat");
    {
        cStorage st;
        // Backslashes separate the levels, and the storages on the way are created along with the
        // stream.
        ASSERT_TRUE(st.OpenFile(file, "tabs\\one\\dat"));
        st.WriteString("x", 4);
    } // released without CloseFile: still written
    QMap<QString, QByteArray> seen;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(file, &seen, &error)) << error.toStdString();
    // The reader lists storages with a trailing slash and no bytes. The stream holds the length 2
    // and then "x" as 7800.
    EXPECT_EQ(seen, (QMap<QString, QByteArray>{{"tabs/", {}}, {"tabs/one/", {}}, {"tabs/one/dat", hex("020000007800")}}));

    cStorage st;
    ASSERT_TRUE(st.OpenFile(file, "tabs\\one\\dat"));
    st.PutInteger(9, 4);
    // The open path no longer leads to the file, so the write-back at the close has nowhere to go
    // and must raise instead of losing the change silently.
    ASSERT_TRUE(QDir(dir.path()).rename("p", "q"));
    EXPECT_THROW(st.CloseFile(), AppError);
    // The moved file still has its old bytes: the 9 had not reached the disk before the failed
    // close.
    EXPECT_EQ(streamBytes(dir.filePath("q/cboard.dat"), "tabs\\one\\dat"), hex("020000007800"));
}

namespace {

class cStorageHeldTest : public SettingsFixture {};

// Another browser that keeps Config.dat past the wait: each open that fails
// is logged, and the user is told once, from the event loop.
TEST_F(cStorageHeldTest, AFileHeldElsewhereIsLoggedAndToldOnce)
{
    // Must come before the failing opens, so that their entries land in a file the test can read.
    appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    const QString file = path(QStringLiteral("Config.dat"));
    {
        cStorage st;
        // Creates the file and lets it go, so that the later refusals come from the lock and not
        // from a missing file.
        ASSERT_TRUE(st.OpenFile(file, "urlfilter"));
    }
    // The lock is taken on the separate lock file that belongs to Config.dat, and is kept until
    // the test ends.
    HeldByAnotherProcess held(lockwait::LockFileName(file));
    ASSERT_TRUE(held.ok());
    cStorage st;
    EXPECT_FALSE(st.OpenFile(file, "urlfilter"));
    EXPECT_FALSE(st.OpenFile(file, "pagerule"));
    EXPECT_TRUE(st.OpenFailure().contains(QStringLiteral("The file is in use")));
    const QString log = codepage::fromAnsi(readBytes(QStringLiteral("Error.Log")));
    // Two failed opens give two entries, although only one box is shown.
    EXPECT_EQ(log.count(QStringLiteral("Store in use\t") + file), 2) << log.toStdString();
    // Collects the boxes visible at the moment of the call, so it has to be called again after
    // events have run.
    const auto boxes = [] {
        QList<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
                out.append(box);
        return out;
    };
    // The box is shown from the event loop, so it may not exist yet when OpenFile returns.
    ASSERT_TRUE(WaitFor([&] { return !boxes().isEmpty(); }));
    EXPECT_TRUE(boxes().at(0)->text().contains(QDir::toNativeSeparators(file))) << boxes().at(0)->text().toStdString();
    EXPECT_TRUE(boxes().at(0)->text().contains(QStringLiteral("网址过滤")));
    // Closed before events run again; otherwise this box would still be visible and the check for
    // a second one would fail.
    boxes().at(0)->close();
    QCoreApplication::processEvents(); // the second failure queued no box
    EXPECT_TRUE(boxes().isEmpty());
}

} // namespace
