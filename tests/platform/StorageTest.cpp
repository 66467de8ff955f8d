#include "platform/storage.h"
#include "support/OleReader.h"
#include "support/OtherHolder.h"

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

    // A new file is the user's alone, whatever the umask lets others do.
    const mode_t umaskWas = ::umask(022);
    const HRESULT created = StgCreateDocfile(path, Mode, &root);
    ::umask(umaskWas);
    ASSERT_EQ(created, S_OK);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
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

    // Another process holds the file past the wait: our open fails until it
    // ends.
    SetLockWaitMs(100);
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
    SetLockWaitMs(DefaultLockWaitMs);
}

// A hold that outlasts the wait may last for good (another browser that no
// longer answers): the wait is spent on it once, not again at each open of
// the file (the exit opens Config.dat once for each list), until an open
// gets the file again.
TEST(Storage, AHoldIsWaitedForOnceUntilTheFileIsGotAgain)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);
    std::shared_ptr<IStorage> root;
    {
        OtherHolder holder(lockwait::LockFileName(path));
        ASSERT_TRUE(holder.Held());
        SetLockWaitMs(100);
        EXPECT_EQ(StgOpenStorage(path, Mode, &root), STG_E_SHAREVIOLATION);
        // However long the wait now, the next open does not wait again.
        const LongLockWait longWait;
        EXPECT_EQ(StgOpenStorage(path, Mode, &root), STG_E_SHAREVIOLATION);
        EXPECT_FALSE(holder.WaitedFor()) << "an open waited again for the same hold";
    }
    // The hold is over: the file is got, and a new hold is waited for (here
    // until it ends by itself).
    EXPECT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    root.reset();
    {
        const LongLockWait longWait;
        OtherHolder holder(lockwait::LockFileName(path), std::chrono::milliseconds(300));
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
        root.reset();
    }
    SetLockWaitMs(DefaultLockWaitMs);
}

// Two processes (two browsers on one program folder) each add to a list in
// the same file many times, every time opening, reading, writing and
// releasing it as a save does: each open waits for the other's save, so
// every addition is kept.
TEST(Storage, TwoProcessesSavingTheSameFileLoseNothing)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);
    constexpr int kSaves = 150;
    auto saveMany = [&](char mark) {
        int failed = 0;
        for (int i = 0; i < kSaves; ++i) {
            std::shared_ptr<IStorage> root;
            std::shared_ptr<IStream> list;
            if (FAILED(StgOpenStorage(path, Mode, &root))
                || (FAILED(root->OpenStream("list", Mode, &list)) && FAILED(root->CreateStream("list", Mode, &list)))) {
                ++failed;
                continue;
            }
            // Read to the end, add one byte, as a list save rewrites its stream.
            char buffer[1024];
            uint32_t got = 0;
            do
                list->Read(buffer, sizeof buffer, &got);
            while (got > 0);
            list->Write(&mark, 1, nullptr);
            list.reset();
            if (FAILED(root->Commit()))
                ++failed;
        }
        return failed;
    };
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0)
            _exit(std::min(saveMany(c == 0 ? 'a' : 'b'), 100));
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "saves that failed";
    }
    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    const QByteArray list = readStream(*root, "list");
    EXPECT_EQ(list.count('a'), kSaves);
    EXPECT_EQ(list.count('b'), kSaves);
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
        const int fd = ::open(QFile::encodeName(lockwait::LockFileName(path)).constData(), O_RDWR);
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
    // No temporary left; the lock file stays for good.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{"Config.dat", "Config.dat.lock"}));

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
    EXPECT_EQ(QDir(dir.filePath("b")).entryList(QDir::Files | QDir::Hidden), (QStringList{"Config.dat", "Config.dat.lock"}));
}

namespace {

// A compound file laid out by hand, not by the library we write with: two
// directory sectors, a mini stream for the small streams, a big stream in
// regular sectors, a child storage, and a class id on the root.
struct Foreign {
    QByteArray bytes;
    QByteArray urlfilter = QByteArray("\x01\x00\x00\x00\x02\x00\x00\x00" "a\x00", 10);
    QByteArray inner = pattern(20, 5);
    QByteArray big = pattern(5000, 9);
    QByteArray clsid = QByteArray::fromHex("00112233445566778899aabbccddeeff");
};

void le(QByteArray& b, quint64 v, int n)
{
    for (int i = 0; i < n; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

QByteArray dirEntry(const QString& name, int type, quint32 left, quint32 right, quint32 child, quint32 start,
                    quint32 size, const QByteArray& clsid = QByteArray(16, '\0'))
{
    QByteArray e;
    for (QChar c : name)
        le(e, c.unicode(), 2);
    e.append(QByteArray(64 - e.size(), '\0'));
    le(e, name.isEmpty() ? 0 : (name.size() + 1) * 2, 2);
    le(e, type, 1);
    le(e, 1, 1); // black
    le(e, left, 4);
    le(e, right, 4);
    le(e, child, 4);
    e.append(clsid);
    e.append(QByteArray(4 + 8 + 8, '\0')); // state bits, times
    le(e, start, 4);
    le(e, size, 8);
    return e;
}

Foreign foreignFile()
{
    constexpr quint32 None = 0xFFFFFFFF, End = 0xFFFFFFFE, FatSect = 0xFFFFFFFD;
    Foreign f;
    QByteArray& b = f.bytes;
    b = QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(16, '\0');
    le(b, 0x3E, 2);
    le(b, 3, 2);
    le(b, 0xFFFE, 2);
    le(b, 9, 2);
    le(b, 6, 2);
    b.append(QByteArray(6, '\0'));
    le(b, 0, 4);    // directory sectors (version 3)
    le(b, 1, 4);    // FAT sectors
    le(b, 1, 4);    // first directory sector
    le(b, 0, 4);
    le(b, 4096, 4); // mini stream cutoff
    le(b, 3, 4);    // first mini FAT sector
    le(b, 1, 4);
    le(b, End, 4);  // no DIFAT sectors
    le(b, 0, 4);
    le(b, 0, 4);    // the FAT is sector 0
    for (int i = 1; i < 109; ++i)
        le(b, None, 4);

    // Sector 0: FAT. 1-2 directory, 3 mini FAT, 4 mini stream, 5-14 "big".
    QByteArray fat;
    for (quint32 v : {FatSect, 2u, End, End, End})
        le(fat, v, 4);
    for (quint32 s = 5; s < 14; ++s)
        le(fat, s + 1, 4);
    le(fat, End, 4);
    fat.append(QByteArray(512 - fat.size(), '\xFF'));
    b += fat;

    // Sectors 1-2: directory. Root's children: "lists" with "big" left and
    // "urlfilter" right (names order by length first); "inner" in "lists".
    QByteArray dir = dirEntry("Root Entry", 5, None, None, 2, 4, 128, f.clsid) +
                     dirEntry("urlfilter", 2, None, None, None, 0, quint32(f.urlfilter.size())) +
                     dirEntry("lists", 1, 4, 1, 3, 0, 0) +
                     dirEntry("inner", 2, None, None, None, 1, quint32(f.inner.size())) +
                     dirEntry("big", 2, None, None, None, 5, quint32(f.big.size()));
    dir += dirEntry("", 0, None, None, None, 0, 0) + dirEntry("", 0, None, None, None, 0, 0) +
           dirEntry("", 0, None, None, None, 0, 0);
    b += dir;

    // Sector 3: mini FAT (two one-sector chains); sector 4: the mini stream.
    QByteArray minifat;
    le(minifat, End, 4);
    le(minifat, End, 4);
    minifat.append(QByteArray(512 - minifat.size(), '\xFF'));
    b += minifat;
    QByteArray mini = f.urlfilter.leftJustified(64, '\0') + f.inner.leftJustified(64, '\0');
    b += mini.leftJustified(512, '\0');
    b += f.big.leftJustified(10 * 512, '\0');
    return f;
}

} // namespace

TEST(Storage, FileOfAnotherWriterIsReadAndKeptWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    const Foreign f = foreignFile();
    {
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(f.bytes);
    }
    // The hand-made file is sound to the independent reader too.
    QMap<QString, QByteArray> seen;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(path, &seen, &error)) << error.toStdString();
    const QMap<QString, QByteArray> expected{{"urlfilter", f.urlfilter}, {"lists/", {}}, {"lists/inner", f.inner},
                                             {"big", f.big}};
    ASSERT_EQ(seen, expected);

    std::shared_ptr<IStorage> root, lists;
    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    EXPECT_EQ(readStream(*root, "urlfilter"), f.urlfilter);
    EXPECT_EQ(readStream(*root, "big"), f.big);
    ASSERT_EQ(root->OpenStorage("lists", Mode, &lists), S_OK);
    EXPECT_EQ(readStream(*lists, "inner"), f.inner);
    lists.reset();
    writeNewStream(*root, "pagerule", "r");
    root.reset();

    seen.clear();
    ASSERT_TRUE(testsupport::readCompoundFile(path, &seen, &error)) << error.toStdString();
    QMap<QString, QByteArray> after = expected;
    after["pagerule"] = "r";
    EXPECT_EQ(seen, after);
    // The root's class id survives the rewrite (bytes 80-95 of the root entry
    // in the first directory sector).
    const QByteArray written = fileBytes(path);
    ASSERT_GE(written.size(), 512);
    const quint32 firstDir = quint32(quint8(written[48])) | quint32(quint8(written[49])) << 8 |
                             quint32(quint8(written[50])) << 16 | quint32(quint8(written[51])) << 24;
    EXPECT_EQ(written.mid(int(512 + firstDir * 512 + 80), 16).toHex().toStdString(), f.clsid.toHex().toStdString());
}

TEST(Storage, OpenRemovesTheTemporariesOfInterruptedSavesNobodyHolds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("Config.dat");
    writeSample(path);
    auto put = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pattern(700, 1)); // half a compound file
    };
    // Left by killed saves; one held by a save that is still running (its
    // lock); and names that only look alike.
    const QStringList stale = {".Config.dat.aB3xZ9", ".Config.dat.000000"};
    const QString held = ".Config.dat.Hq7Lm2";
    const QStringList kept = {held, ".Config.dat.abc", ".Config.dat.aB3xZ9.bak", "Config.dat.aB3xZ9",
                              ".cboard.dat.aB3xZ9", ".Config.dat.ab-xz9"};
    for (const QString& name : stale + kept)
        put(name);
    const int holder = ::open(QFile::encodeName(dir.filePath(held)).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    std::shared_ptr<IStorage> root;
    ASSERT_EQ(StgOpenStorage(path, Mode, &root), S_OK);
    for (const QString& name : stale)
        EXPECT_FALSE(QFile::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFile::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_EQ(readStream(*root, "big"), Large);
    ::close(holder);
}
