#include "platform/storage.h"
#include "support/OleReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace storage;

namespace {

constexpr uint32_t Mode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

QByteArray pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 7 + seed) & 0xFF);
    return b;
}

QByteArray readStream(IStorage& stg, const QString& name)
{
    std::shared_ptr<IStream> stm;
    EXPECT_EQ(stg.OpenStream(name, Mode, &stm), S_OK) << name.toStdString();
    if (!stm)
        return {};
    QByteArray out;
    char buf[1000];
    uint32_t got = 0;
    do {
        EXPECT_EQ(stm->Read(buf, sizeof buf, &got), S_OK);
        out.append(buf, got);
    } while (got > 0);
    return out;
}

void writeNewStream(IStorage& stg, const QString& name, const QByteArray& bytes)
{
    std::shared_ptr<IStream> stm;
    ASSERT_EQ(stg.CreateStream(name, Mode, &stm), S_OK) << name.toStdString();
    uint32_t written = 0;
    ASSERT_EQ(stm->Write(bytes.constData(), uint32_t(bytes.size()), &written), S_OK);
    ASSERT_EQ(written, uint32_t(bytes.size()));
}

ino_t inode(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file with a small, an empty and a large stream in the root and a stream
// in a child storage, plus an empty child storage.
const QByteArray Small = QByteArray("\x03\x00\x00\x00" "abc", 7);
const QByteArray Large = pattern(10000, 3);  // beyond the small-block limit
const QByteArray Inner = pattern(300, 11);

void writeSample(const QString& path)
{
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, Mode, &root), S_OK);
    writeNewStream(*root, "urlfilter", Small);
    writeNewStream(*root, "empty", {});
    writeNewStream(*root, "big", Large);
    std::shared_ptr<IStorage> sub, none;
    ASSERT_EQ(root->CreateStorage("lists", Mode, &sub), S_OK);
    writeNewStream(*sub, "inner", Inner);
    ASSERT_EQ(root->CreateStorage("nothing", Mode, &none), S_OK);
}

const QMap<QString, QByteArray> SampleElements{
    {"urlfilter", Small}, {"empty", {}}, {"big", Large},
    {"lists/", {}},       {"lists/inner", Inner}, {"nothing/", {}}};

} // namespace

TEST(Storage, RoundTripThroughOurReaderAndOlefile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);

    QMap<QString, QByteArray> seen;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(path, &seen, &error)) << error.toStdString();
    EXPECT_EQ(seen, SampleElements);

    std::shared_ptr<IStorage> root, sub, none;
    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    EXPECT_EQ(readStream(*root, "urlfilter"), Small);
    EXPECT_EQ(readStream(*root, "empty"), QByteArray());
    EXPECT_EQ(readStream(*root, "big"), Large);
    ASSERT_EQ(root->OpenStorage("lists", Mode, &sub), S_OK);
    EXPECT_EQ(readStream(*sub, "inner"), Inner);
    ASSERT_EQ(root->OpenStorage("nothing", Mode, &none), S_OK);
    std::shared_ptr<IStream> stm;
    EXPECT_EQ(none->OpenStream("inner", Mode, &stm), STG_E_FILENOTFOUND);
}

TEST(Storage, CreateAndOpenFollowTheModeRules)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    std::shared_ptr<IStorage> root;
    EXPECT_EQ(StgOpenStorage(path, Mode, &root), STG_E_FILENOTFOUND);
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(StgCreateDocfile(dir.filePath("no/such/folder/x.dat"), Mode, &root), STG_E_FILENOTFOUND);
    EXPECT_EQ(StgCreateDocfile(path, STGM_READWRITE, &root), STG_E_INVALIDFLAG);

    ASSERT_EQ(StgCreateDocfile(path, Mode, &root), S_OK);
    // The new file is complete on disk at once, before anything is written.
    {
        QMap<QString, QByteArray> seen;
        QString error;
        EXPECT_TRUE(testsupport::readCompoundFile(path, &seen, &error)) << error.toStdString();
        EXPECT_TRUE(seen.isEmpty());
    }
    std::shared_ptr<IStream> a, b;
    ASSERT_EQ(root->CreateStream("pagerule", Mode, &a), S_OK);
    EXPECT_EQ(root->CreateStream("PageRule", Mode, &b), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(root->OpenStream("PAGERULE", Mode, &b), STG_E_ACCESSDENIED); // held by a
    a.reset();
    EXPECT_EQ(root->OpenStream("PAGERULE", Mode, &b), S_OK);
    std::shared_ptr<IStorage> s;
    EXPECT_EQ(root->OpenStorage("pagerule", Mode, &s), STG_E_FILENOTFOUND); // a stream, not a storage
    for (const QString& bad : {QString(), QString("a/b"), QString("a\\b"), QString("x:"), QString("!"),
                               QString(32, QChar('n'))})
        EXPECT_EQ(root->CreateStream(bad, Mode, &a), STG_E_INVALIDNAME) << bad.toStdString();
    EXPECT_EQ(root->CreateStream(QString(31, QChar('n')), Mode, &a), S_OK);
    b.reset();
    a.reset();
    root.reset();

    EXPECT_EQ(StgCreateDocfile(path, Mode, &root), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
}

TEST(Storage, SeekReadWriteKeepTheStaleTail)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("c.dat");
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgCreateDocfile(path, Mode, &root), S_OK);
    writeNewStream(*root, "s", "0123456789");
    root.reset();

    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    std::shared_ptr<IStream> stm;
    ASSERT_EQ(root->OpenStream("s", Mode, &stm), S_OK);
    uint32_t n = 0;
    ASSERT_EQ(stm->Write("ab", 2, &n), S_OK); // from position 0, no truncation
    uint64_t pos = 0;
    EXPECT_EQ(stm->Seek(-3, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 7u);
    char buf[8] = {};
    EXPECT_EQ(stm->Read(buf, 8, &n), S_OK);
    EXPECT_EQ(QByteArray(buf, int(n)), "789");
    EXPECT_EQ(stm->Read(buf, 8, &n), S_OK); // at the end: nothing, no failure
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(stm->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stm->Seek(0, 7, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(stm->Seek(12, STREAM_SEEK_SET, &pos), S_OK); // past the end: the gap reads as zeros
    EXPECT_EQ(stm->Write("Z", 1, &n), S_OK);
    stm.reset();
    root.reset();

    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    EXPECT_EQ(readStream(*root, "s"), QByteArray("ab23456789\0\0Z", 13));
}

TEST(Storage, SecondOpenFailsWhileTheFirstHoldsTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);

    std::shared_ptr<IStorage> first, second;
    ASSERT_EQ(StgOpenStorage(path, Mode, &first), S_OK);
    EXPECT_EQ(StgOpenStorage(path, Mode, &second), STG_E_SHAREVIOLATION);
    // Held through a child only: the file stays locked.
    std::shared_ptr<IStream> stm;
    ASSERT_EQ(first->OpenStream("urlfilter", Mode, &stm), S_OK);
    ASSERT_EQ(stm->Write("\x05", 1, nullptr), S_OK);
    first.reset();
    EXPECT_EQ(StgOpenStorage(path, Mode, &second), STG_E_SHAREVIOLATION);
    // A rewrite on commit takes the lock along to the new file.
    stm.reset();
    EXPECT_EQ(StgOpenStorage(path, Mode, &second), S_OK);
    EXPECT_EQ(readStream(*second, "urlfilter").left(1), "\x05");
    EXPECT_EQ(second->Commit(), S_OK);
    std::shared_ptr<IStorage> third;
    EXPECT_EQ(StgOpenStorage(path, Mode, &third), STG_E_SHAREVIOLATION);
}

TEST(Storage, LockHoldsAcrossProcesses)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);

    // Another process holds the file: our open fails until it ends.
    int ready[2], release[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(release), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(release[1]);
        std::shared_ptr<IStorage> held;
        char c = StgOpenStorage(path, Mode, &held) == S_OK ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(2);
        if (read(release[0], &c, 1) < 0) // until the parent closes its end
            _exit(3);
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    EXPECT_EQ(c, 'y');
    std::shared_ptr<IStorage> mine;
    EXPECT_EQ(StgOpenStorage(path, Mode, &mine), STG_E_SHAREVIOLATION);
    close(release[1]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(StgOpenStorage(path, Mode, &mine), S_OK);

    // We hold it: an open in another process fails.
    child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::shared_ptr<IStorage> other;
        _exit(StgOpenStorage(path, Mode, &other) == STG_E_SHAREVIOLATION ? 0 : 1);
    }
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    close(ready[0]);
    close(ready[1]);
    close(release[0]);
}

TEST(Storage, FilesThatAreNoCompoundFileAreRefusedAndLeftAlone)
{
    QTemporaryDir dir;
    writeSample(dir.filePath("good.dat"));
    const QByteArray good = fileBytes(dir.filePath("good.dat"));
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", {}},
        {"text", "[General]\r\nisnew=1\r\n"},
        {"header only", good.left(512)},
        {"cut in half", good.left(good.size() / 2)},
        {"signature, then zeros", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(4096, '\0')},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath("bad.dat");
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        std::shared_ptr<IStorage> root;
        const HRESULT hr = StgOpenStorage(path, Mode, &root);
        EXPECT_TRUE(FAILED(hr)) << c.name;
        EXPECT_EQ(root, nullptr) << c.name;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.name;
        // Nothing stays locked after a failed open.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR);
        EXPECT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0) << c.name;
        ::close(fd);
    }
    std::shared_ptr<IStorage> root;
    EXPECT_TRUE(FAILED(StgOpenStorage(dir.path(), Mode, &root))); // a folder
}

TEST(Storage, RewriteReplacesTheFileAndKeepsUntouchedElements)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);
    const ino_t before = inode(path);

    // Opening and reading only writes nothing.
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
        EXPECT_EQ(readStream(*root, "big"), Large);
        std::shared_ptr<IStream> stm;
        ASSERT_EQ(root->OpenStream("urlfilter", Mode, &stm), S_OK);
        ASSERT_EQ(stm->Write(Small.constData(), 4, nullptr), S_OK); // the same bytes again
    }
    EXPECT_EQ(inode(path), before);

    const QByteArray changed = QByteArray("\x01\x00\x00\x00", 4);
    {
        std::shared_ptr<IStorage> root;
        ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
        std::shared_ptr<IStream> stm;
        ASSERT_EQ(root->OpenStream("urlfilter", Mode, &stm), S_OK);
        ASSERT_EQ(stm->Write(changed.constData(), 4, nullptr), S_OK);
        writeNewStream(*root, "proxy", "p");
    }
    EXPECT_NE(inode(path), before); // a new file took the name
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.dat"});

    QMap<QString, QByteArray> expected = SampleElements;
    expected["urlfilter"] = changed + Small.mid(4);
    expected["proxy"] = "p";
    QMap<QString, QByteArray> seen;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(path, &seen, &error)) << error.toStdString();
    EXPECT_EQ(seen, expected);
}

TEST(Storage, FailedWriteBackIsReportedAndLeavesTheFile)
{
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("a");
    const QString path = dir.filePath("a/Config.dat");
    writeSample(path);
    const QByteArray stored = fileBytes(path);

    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    writeNewStream(*root, "more", "x");
    // The folder goes away under the open file: no new file can be made.
    ASSERT_TRUE(QDir(dir.path()).rename("a", "b"));
    EXPECT_TRUE(FAILED(root->Commit()));
    root.reset();
    EXPECT_EQ(fileBytes(dir.filePath("b/Config.dat")), stored);
    EXPECT_EQ(QDir(dir.filePath("b")).entryList(QDir::Files | QDir::Hidden), QStringList{"Config.dat"});
}
