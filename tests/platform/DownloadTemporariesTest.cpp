// The temporary files of a download, without a window or an engine: they are
// removed by their exact names, whatever characters the names hold, and
// nothing beside them goes.
#include "platform/downloadfile.h"
#include "platform/livelock.h"
#include "platform/webctl_Download.h"
#include "support/QStringPrinter.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace webctl;

namespace {

bool touch(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
}

TEST(DownloadTemporaries, GoByTheirExactNamesAndNothingBesideThem)
{
    const struct {
        const char* why;
        QString part;
        QStringList neighbours; // files a pattern made of the part's name would reach
    } cases[] = {
        {"a plain name", "file.zip.0a1b2c3d4e5f.part", {"file.zip.0a1b2c3d4e5f.part.old", "file.zip.0a1b2c3d4e5f.partial"}},
        {"brackets", "slow[1].zip.0a1b2c3d4e5f.part", {"slow1.zip.0a1b2c3d4e5f.part", "slow1.zip.0a1b2c3d4e5f.part.download"}},
        {"a range in brackets", "cut[0-9].zip.0a1b2c3d4e5f.part", {"cut5.zip.0a1b2c3d4e5f.part"}},
        {"a star and a question mark", "a*b?.zip.0a1b2c3d4e5f.part", {"aXXbY.zip.0a1b2c3d4e5f.part"}},
        {"Chinese and blanks", "报告 [终].pdf.0a1b2c3d4e5f.part", {"报告 终.pdf.0a1b2c3d4e5f.part"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString part = QDir(dir.path()).filePath(c.part);
        const QStringList ours = TemporaryFilesOf(part);
        ASSERT_EQ(ours, (QStringList{part, part + ".download"}));
        for (const QString& path : ours)
            ASSERT_TRUE(touch(path));
        for (const QString& name : c.neighbours)
            ASSERT_TRUE(touch(QDir(dir.path()).filePath(name)));
        EXPECT_TRUE(RemoveDownloadFiles(ours).isEmpty());
        QStringList expected = c.neighbours;
        expected.sort();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), expected);
        // Names already gone are no failure.
        EXPECT_TRUE(RemoveDownloadFiles(ours).isEmpty());
    }
}

TEST(DownloadTemporaries, AFolderOfThatNameStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString part = QDir(dir.path()).filePath("x.zip.0a1b2c3d4e5f.part");
    ASSERT_TRUE(QDir().mkpath(part));
    ASSERT_TRUE(touch(part + "/inside"));
    EXPECT_EQ(RemoveDownloadFiles({part}), QStringList{part});
    EXPECT_TRUE(QFileInfo::exists(part + "/inside"));
}

// An entry as a record line writes it, identities made up.
RecordEntry entry(RecordEntry::Kind kind, const QString& path, quint64 inode)
{
    RecordEntry e;
    e.kind = kind;
    e.path = path;
    e.folder = {64769, 1000 + inode, 1700000000123456789};
    e.self = inode ? FileIdentity{64769, inode, 1700000000987654321} : FileIdentity{};
    return e;
}

TEST(DownloadRecord, KeepsEveryEntryExactlyAndOnlyEntriesThatLookLikeOurs)
{
    const QList<RecordEntry> ours = {
        entry(RecordEntry::Kind::File, "/home/u/下载/file.zip.0a1b2c3d4e5f.part", 11),
        entry(RecordEntry::Kind::File, "/home/u/下载/file.zip.0a1b2c3d4e5f.part.download", 0),
        entry(RecordEntry::Kind::File, "/home/u/dl/slow[1] %41 100%.zip.00112233aabb.part.download", 12),
        entry(RecordEntry::Kind::File, "/tmp/CorvaneIE-Ab12Cd/download-0a0b0c0d0e0f/a\nb.txt.0a1b2c3d4e5f.part", 13),
        entry(RecordEntry::Kind::SaveFolder, "/home/u/文档/.corvane-save-aB3xZ9", 14),
    };
    const ParsedRecord back = ParseDownloadRecord(FormatDownloadRecord(ours));
    EXPECT_EQ(back.entries, ours) << FormatDownloadRecord(ours).toStdString();
    EXPECT_EQ(back.unreadable, 0);
    // One entry a line, whatever the name holds.
    EXPECT_EQ(FormatDownloadRecord(ours).count('\n'), ours.size() + 1);

    const QByteArray ids = " 64769 1005 0 64769 5 0 ";
    const struct {
        const char* why;
        QByteArray line;
    } notOurs[] = {
        {"a user's file", "F" + ids + "/home/u/.bashrc"},
        {"a folder", "F" + ids + "/home/u/%E4%B8%8B%E8%BD%BD"},
        {"a relative name", "F" + ids + "file.zip.0a1b2c3d4e5f.part"},
        {"a name Qt reads as a resource", "F" + ids + ":/x/file.zip.0a1b2c3d4e5f.part"},
        {"a way up", "F" + ids + "/home/u/dl/../.ssh/id.0a1b2c3d4e5f.part"},
        {"no random part", "F" + ids + "/home/u/dl/file.zip.part"},
        {"upper-case hex", "F" + ids + "/home/u/dl/file.zip.0A1B2C3D4E5F.part"},
        {"another ending", "F" + ids + "/home/u/dl/file.zip.0a1b2c3d4e5f.part.old"},
        {"a NUL that would end the name early", "F" + ids + "/home/u/.bashrc%00.0a1b2c3d4e5f.part"},
        {"bytes that are no UTF-8", "F" + ids + "/home/u/%FF/file.zip.0a1b2c3d4e5f.part"},
        {"an empty file name", "F" + ids + "/home/u/dl/"},
        {"a file's name as a save folder", "D" + ids + "/home/u/dl/file.zip.0a1b2c3d4e5f.part"},
        {"a save folder's name that is no such name", "D" + ids + "/home/u/.corvane-save-../x"},
        {"a save folder's name of another length", "D" + ids + "/home/u/.corvane-save-abcdefg"},
        {"a save folder without its identity", "D 64769 1005 0 0 0 0 /home/u/.corvane-save-abcdef"},
        {"no folder identity", "F 0 0 0 64769 5 0 /home/u/dl/x.0a1b2c3d4e5f.part"},
        {"half an identity", "F 64769 1005 0 64769 0 0 /home/u/dl/x.0a1b2c3d4e5f.part"},
        {"a signed number", "F 64769 +1005 0 64769 5 0 /home/u/dl/x.0a1b2c3d4e5f.part"},
        {"a number too large", "F 64769 18446744073709551616 0 64769 5 0 /home/u/dl/x.0a1b2c3d4e5f.part"},
        {"a field short", "F 64769 1005 0 64769 5 /home/u/dl/x.0a1b2c3d4e5f.part"},
        {"another kind", "X" + ids + "/home/u/dl/x.0a1b2c3d4e5f.part"},
        {"the same name again", "F" + ids + "/a/b.0a1b2c3d4e5f.part"},
    };
    const RecordEntry kept = entry(RecordEntry::Kind::File, "/a/b.0a1b2c3d4e5f.part", 7);
    for (const auto& c : notOurs) {
        SCOPED_TRACE(c.why);
        const ParsedRecord parsed = ParseDownloadRecord(FormatDownloadRecord({kept}) + c.line + "\n");
        EXPECT_EQ(parsed.entries, QList<RecordEntry>{kept});
        EXPECT_EQ(parsed.unreadable, 1);
    }
    // An older record: its names are unproven, never entries.
    const ParsedRecord old = ParseDownloadRecord("CorvaneIE downloads under way 1\n/a/b.0a1b2c3d4e5f.part\n/home/u/.bashrc\n");
    EXPECT_TRUE(old.entries.isEmpty());
    EXPECT_EQ(old.unproven, QStringList{"/a/b.0a1b2c3d4e5f.part"});
    EXPECT_EQ(old.unreadable, 1);
    // Not a record: nothing.
    EXPECT_TRUE(ParseDownloadRecord("/a/b.0a1b2c3d4e5f.part\n").entries.isEmpty());
    EXPECT_TRUE(ParseDownloadRecord("").entries.isEmpty());
}

// The error log of the downloads, caught for a test.
class CaughtLog {
public:
    CaughtLog()
    {
        DownloadServices s;
        s.log = [this](const QString& line) { lines.append(line); };
        SetDownloadServices(std::move(s));
    }
    ~CaughtLog() { SetDownloadServices({}); }
    QStringList lines;
};

// A number no process has (above the kernel's largest).
constexpr qint64 kDead = 4194304 + 17;

bool writeRecord(const QString& runFolder, qint64 pid, const QByteArray& bytes)
{
    QFile f(QDir(runFolder).filePath(QStringLiteral("downloads-%1.list").arg(pid)));
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A run that ended without its close (kill -9, a crash) left its record:
// the next start removes what it names that is still the run's own, nothing
// else, and clears the record; a record of a browser that still runs is
// left alone.
TEST(DownloadRecord, AStartRemovesWhatADeadRunLeftAndNothingElse)
{
    CaughtLog log;
    QTemporaryDir run, downloads;
    ASSERT_TRUE(run.isValid() && downloads.isValid());
    const QDir dl(downloads.path());
    const QString engineFile = dl.filePath("a[1].zip.0a1b2c3d4e5f.part.download");
    const QString oursDone = dl.filePath("b.zip.00112233aabb.part");
    const QString gone = dl.filePath("c.zip.445566778899.part");
    const QString usersFile = dl.filePath("a1.zip.0a1b2c3d4e5f.part.download");
    const QString folderOfThatName = dl.filePath("d.zip.aabbccddeeff.part");
    for (const QString& f : {engineFile, oursDone, gone, usersFile})
        ASSERT_TRUE(touch(f));
    ASSERT_TRUE(QDir().mkpath(folderOfThatName));
    // A page save's folder, with what the engine wrote into it.
    const QString saveFolder = MakePageSaveFolder(dl.filePath("page.html"));
    ASSERT_FALSE(saveFolder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(saveFolder + "/page_files"));
    ASSERT_TRUE(touch(saveFolder + "/page.html") && touch(saveFolder + "/page_files/dot.png"));

    QList<RecordEntry> entries;
    for (const QString& f : {engineFile, oursDone, gone})
        entries.append(RecordEntryFor(f, RecordEntry::Kind::File));
    entries.append(RecordEntryFor(folderOfThatName, RecordEntry::Kind::File));
    entries.append(RecordEntryFor(saveFolder, RecordEntry::Kind::SaveFolder));
    ASSERT_TRUE(QFile::remove(gone));
    ASSERT_TRUE(writeRecord(run.path(), kDead, FormatDownloadRecord(entries)));
    // A browser alive: its lock is held (here by this process).
    const qint64 alive = kDead + 1;
    const QString aliveFile = dl.filePath("e.zip.abcdefabcdef.part.download");
    ASSERT_TRUE(touch(aliveFile));
    ASSERT_TRUE(writeRecord(run.path(), alive, FormatDownloadRecord({RecordEntryFor(aliveFile, RecordEntry::Kind::File)})));
    auto aliveLock = std::make_unique<LiveLock>(QDir(run.path()).filePath(QStringLiteral("downloads-%1.lock").arg(alive)));
    ASSERT_TRUE(aliveLock->held());

    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 3) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(engineFile));
    EXPECT_FALSE(QFileInfo::exists(oursDone));
    EXPECT_FALSE(QFileInfo::exists(saveFolder));
    EXPECT_TRUE(QFileInfo::exists(usersFile));
    EXPECT_TRUE(QFileInfo(folderOfThatName).isDir());
    EXPECT_TRUE(QFileInfo::exists(aliveFile));
    EXPECT_EQ(QDir(run.path()).entryList({"downloads-*"}, QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("downloads-%1.list").arg(alive), QStringLiteral("downloads-%1.lock").arg(alive)}));

    // Once that browser has ended, the next start clears its record too.
    aliveLock.reset();
    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 1);
    EXPECT_FALSE(QFileInfo::exists(aliveFile));
    EXPECT_TRUE(QDir(run.path()).entryList({"downloads-*"}, QDir::Files).isEmpty());
}

// Records a dead run did not write as it stands, or that no longer tell the
// truth (a stale one, one copied from elsewhere, one of an older version):
// nothing that is not still that run's own goes, not through a link, not
// outside it, and every name left is logged.
TEST(DownloadRecord, AForgedOrStaleRecordRemovesNothingThatIsNotItsOwn)
{
    struct Setup {
        QString home;   // stands for the user's home: what must stay is here
        QString dl;     // the download folder
        QStringList stays; // must still be there, as they were
        QByteArray record;
    };
    const struct {
        const char* why;
        std::function<bool(Setup&)> make;
        const char* logged; // in the line that names what was left
    } cases[] = {
        {"a name outside the download folder, an identity of another file",
         [](Setup& s) {
             const QString important = s.home + "/important.0123456789ab.part";
             const QString other = s.dl + "/x.0123456789ab.part";
             if (!touch(important) || !touch(other))
                 return false;
             RecordEntry e = RecordEntryFor(other, RecordEntry::Kind::File);
             e.path = important;
             e.folder = IdentityOf(s.home);
             s.stays = {important, other};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "another file of that name"},
        {"a record copied from elsewhere: the folder is another one",
         [](Setup& s) {
             const QString file = s.home + "/important.0123456789ab.part";
             if (!touch(file))
                 return false;
             RecordEntry e = RecordEntryFor(file, RecordEntry::Kind::File);
             e.folder = IdentityOf(s.dl);
             s.stays = {file};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "its folder is another one now"},
        {"a link to a folder on the way",
         [](Setup& s) {
             const QString file = s.home + "/important.0123456789ab.part";
             if (!touch(file) || !QFile::link(s.home, s.dl + "/home"))
                 return false;
             // Every identity right, only the way goes through the link.
             RecordEntry e = RecordEntryFor(file, RecordEntry::Kind::File);
             e.path = s.dl + "/home/important.0123456789ab.part";
             s.stays = {file};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "a link on the way"},
        {"a link in the place of the file",
         [](Setup& s) {
             const QString important = s.home + "/important.txt";
             const QString part = s.dl + "/x.0123456789ab.part";
             if (!touch(important) || !touch(part))
                 return false;
             const RecordEntry e = RecordEntryFor(part, RecordEntry::Kind::File);
             if (!QFile::remove(part) || !QFile::link(important, part))
                 return false;
             s.stays = {important, part};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "not a plain file"},
        {"a file of the same name put in its place",
         [](Setup& s) {
             const QString part = s.dl + "/x.0123456789ab.part";
             const QString users = s.dl + "/users";
             if (!touch(part) || !touch(users))
                 return false;
             const RecordEntry e = RecordEntryFor(part, RecordEntry::Kind::File);
             if (std::rename(QFile::encodeName(users).constData(), QFile::encodeName(part).constData()) != 0)
                 return false;
             s.stays = {part};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "another file of that name"},
        {"a file the run never saw made",
         [](Setup& s) {
             const QString part = s.dl + "/x.0123456789ab.part.download";
             const RecordEntry e = RecordEntryFor(part, RecordEntry::Kind::File);
             if (e.self.known() || !touch(part))
                 return false;
             s.stays = {part};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "never learnt which file"},
        {"an older record, names only",
         [](Setup& s) {
             const QString important = s.home + "/important.0123456789ab.part";
             if (!touch(important))
                 return false;
             s.stays = {important};
             s.record = "CorvaneIE downloads under way 1\n" + QUrl::toPercentEncoding(important, "/") + "\n";
             return true;
         },
         "an older record"},
        {"a link in the place of a save folder",
         [](Setup& s) {
             const QString folder = MakePageSaveFolder(s.dl + "/page.html");
             const QString kept = s.home + "/documents";
             if (folder.isEmpty() || !QDir().mkpath(kept) || !touch(kept + "/thesis.odt"))
                 return false;
             const RecordEntry e = RecordEntryFor(folder, RecordEntry::Kind::SaveFolder);
             if (!QDir(folder).removeRecursively() || !QFile::link(kept, folder))
                 return false;
             s.stays = {kept + "/thesis.odt", folder};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "not a folder"},
        {"another save folder of that name",
         [](Setup& s) {
             const QString folder = MakePageSaveFolder(s.dl + "/page.html");
             if (folder.isEmpty())
                 return false;
             const RecordEntry e = RecordEntryFor(folder, RecordEntry::Kind::SaveFolder);
             const QString other = s.dl + "/other";
             if (!QDir().mkpath(other) || !touch(other + "/page.html") || !QDir(folder).removeRecursively()
                 || std::rename(QFile::encodeName(other).constData(), QFile::encodeName(folder).constData()) != 0)
                 return false;
             s.stays = {folder + "/page.html"};
             s.record = FormatDownloadRecord({e});
             return true;
         },
         "another file of that name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        CaughtLog log;
        QTemporaryDir run, root;
        ASSERT_TRUE(run.isValid() && root.isValid());
        Setup s;
        s.home = root.filePath("home");
        s.dl = root.filePath("dl");
        ASSERT_TRUE(QDir().mkpath(s.home) && QDir().mkpath(s.dl));
        ASSERT_TRUE(c.make(s));
        ASSERT_TRUE(writeRecord(run.path(), kDead, s.record));

        EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 0);
        for (const QString& path : s.stays)
            EXPECT_TRUE(QFileInfo(path).exists() || QFileInfo(path).isSymLink()) << path.toStdString();
        const QStringList named = log.lines.filter(QStringLiteral("left a file an earlier run named"));
        EXPECT_EQ(named.size(), 1) << log.lines.join('\n').toStdString();
        EXPECT_TRUE(named.size() == 1 && named.first().contains(QString::fromUtf8(c.logged)))
            << log.lines.join('\n').toStdString();
        // The record is done with: it does not come back at every start.
        EXPECT_TRUE(QDir(run.path()).entryList({"downloads-*"}, QDir::Files).isEmpty());
    }
}

// A save folder the dead run made goes with what the engine wrote into it;
// a link inside goes as a link, and what it points to stays.
TEST(DownloadRecord, ASaveFolderGoesWithoutFollowingALinkInside)
{
    CaughtLog log;
    QTemporaryDir run, root;
    ASSERT_TRUE(run.isValid() && root.isValid());
    const QString kept = root.filePath("documents");
    ASSERT_TRUE(QDir().mkpath(kept) && touch(kept + "/thesis.odt"));
    const QString folder = MakePageSaveFolder(root.filePath("page.html"));
    ASSERT_FALSE(folder.isEmpty());
    ASSERT_TRUE(QDir().mkpath(folder + "/page_files/deeper"));
    ASSERT_TRUE(touch(folder + "/page.html") && touch(folder + "/page_files/deeper/a.css"));
    ASSERT_TRUE(QFile::link(kept, folder + "/page_files/documents"));
    ASSERT_TRUE(QFile::link(kept + "/thesis.odt", folder + "/page_files/thesis.odt"));
    ASSERT_TRUE(writeRecord(run.path(), kDead, FormatDownloadRecord({RecordEntryFor(folder, RecordEntry::Kind::SaveFolder)})));

    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 1) << log.lines.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_TRUE(QFileInfo::exists(kept + "/thesis.odt"));
}

// A record of many names is read whole: every name is handled, and the log
// counts what it does not name one by one.
TEST(DownloadRecord, ALargeRecordIsReadWhole)
{
    CaughtLog log;
    QTemporaryDir run, dl;
    ASSERT_TRUE(run.isValid() && dl.isValid());
    QList<RecordEntry> entries;
    const int count = 10000;
    for (int i = 0; i < count; ++i) {
        const QString file = QDir(dl.path()).filePath(QStringLiteral("a-long-name-to-make-the-record-large-%1.zip.%2.part")
                                                          .arg(i, 5, 10, QLatin1Char('0'))
                                                          .arg(i, 12, 16, QLatin1Char('0')));
        ASSERT_TRUE(touch(file));
        entries.append(RecordEntryFor(file, RecordEntry::Kind::File));
    }
    // The last name is a file put in the place of the run's: it stays.
    const QString replaced = entries.last().path;
    ASSERT_TRUE(QFile::remove(replaced) && touch(QDir(dl.path()).filePath("new")));
    ASSERT_EQ(std::rename(QFile::encodeName(QDir(dl.path()).filePath("new")).constData(),
                          QFile::encodeName(replaced).constData()),
              0);
    const QByteArray record = FormatDownloadRecord(entries);
    ASSERT_GT(record.size(), 1 << 20);
    ASSERT_TRUE(writeRecord(run.path(), kDead, record));

    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), count - 1);
    const QStringList left = QDir(dl.path()).entryList(QDir::Files);
    EXPECT_EQ(left.size(), 1);
    EXPECT_TRUE(left.contains(QFileInfo(replaced).fileName()));
    EXPECT_LT(log.lines.size(), 30) << "a line a name";
    EXPECT_EQ(log.lines.filter(QStringLiteral("removed %1 more files").arg(count - 1 - 20)).size(), 1)
        << log.lines.join('\n').toStdString();
    EXPECT_EQ(log.lines.filter(QStringLiteral("left a file an earlier run named")).size(), 1);
    EXPECT_TRUE(QDir(run.path()).entryList({"downloads-*"}, QDir::Files).isEmpty());
}

// A record is this browser's own file: its lock says that browser lives,
// with no lock file beside it (one removed says nothing). A record that is
// no plain file of a sane size is never read: it is set aside and logged,
// and nothing it names goes.
TEST(DownloadRecord, ALiveBrowsersRecordStaysAndOneNotOfASaneSizeIsSetAside)
{
    CaughtLog log;
    QTemporaryDir run, downloads, elsewhere;
    ASSERT_TRUE(run.isValid() && downloads.isValid() && elsewhere.isValid());
    const QDir dl(downloads.path());
    const auto recordOf = [&](qint64 pid) { return QDir(run.path()).filePath(QStringLiteral("downloads-%1.list").arg(pid)); };
    const QString aliveFile = dl.filePath("a.zip.0a1b2c3d4e5f.part");
    const QString largeFile = dl.filePath("b.zip.00112233aabb.part");
    const QString linkedFile = dl.filePath("c.zip.445566778899.part");
    for (const QString& f : {aliveFile, largeFile, linkedFile})
        ASSERT_TRUE(touch(f));
    // A browser that lives: its record held, no lock file anywhere.
    runfile::Held alive;
    ASSERT_TRUE(alive.Write(recordOf(kDead + 1), FormatDownloadRecord({RecordEntryFor(aliveFile, RecordEntry::Kind::File)})).ok);
    // A dead run's record grown past the bound (sparse).
    ASSERT_TRUE(writeRecord(run.path(), kDead + 2, FormatDownloadRecord({RecordEntryFor(largeFile, RecordEntry::Kind::File)})));
    ASSERT_EQ(::truncate(QFile::encodeName(recordOf(kDead + 2)).constData(), runfile::kMaxBytes + 1), 0);
    // A link in the place of a record.
    const QString outside = QDir(elsewhere.path()).filePath("record");
    const QByteArray linked = FormatDownloadRecord({RecordEntryFor(linkedFile, RecordEntry::Kind::File)});
    {
        QFile f(outside);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(linked) == linked.size());
    }
    ASSERT_TRUE(QFile::link(outside, recordOf(kDead + 3)));

    EXPECT_EQ(Downloads::RemoveLeftBehind(run.path()), 0) << log.lines.join('\n').toStdString();
    for (const QString& f : {aliveFile, largeFile, linkedFile})
        EXPECT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    EXPECT_TRUE(QFileInfo::exists(recordOf(kDead + 1)));
    for (const qint64 pid : {kDead + 2, kDead + 3}) {
        EXPECT_FALSE(QFileInfo::exists(recordOf(pid)) || QFileInfo(recordOf(pid)).isSymLink());
        EXPECT_EQ(QDir(run.path()).entryList({QStringLiteral("downloads-%1.list.damaged-*").arg(pid)}, QDir::Files | QDir::System).size(), 1);
    }
    EXPECT_EQ(log.lines.filter(QStringLiteral("set aside as")).size(), 2) << log.lines.join('\n').toStdString();
    QFile f(outside);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), linked);
}

} // namespace
