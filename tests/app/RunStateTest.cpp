// What a run leaves for the next start in the user's run folder: the crash
// marker, which tarnwick.ini stands in for only where the folder holds none,
// and what the exit could not save, told once.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "platform/livelock.h"
#include "support/Immutable.h"
#include "support/SettingsFixture.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class RunStateTest : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nIsNormal=1\n"));
    }
};

// Each program folder has a folder of its own under the run folder.
TEST_F(RunStateTest, TheFolderIsKeptPerProgramFolderAmongTheUsersSettings)
{
    const QString folder = runstate::Folder();
    EXPECT_EQ(folder, path(QStringLiteral("state/")) + runstate::FolderKey(appGlobals().gAppPath));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_NE(runstate::FolderKey(QStringLiteral("/opt/a/")), runstate::FolderKey(QStringLiteral("/opt/b/")));
    EXPECT_EQ(runstate::FolderKey(path(QStringLiteral("."))), runstate::FolderKey(appGlobals().gAppPath));
}

// A clean exit is known as one whether or not tarnwick.ini can be written;
// with no record of its own yet the folder reads tarnwick.ini's marker.
TEST_F(RunStateTest, TheCrashMarkerHoldsWhereTheSettingsFileCannotBeWritten)
{
    EXPECT_EQ(runstate::IsNormal(), 1); // from tarnwick.ini: no record yet
    const ScopedImmutable locked(path(QStringLiteral("tarnwick.ini")));
    if (!locked.set)
        GTEST_SKIP() << "the file system cannot make a file unchangeable here";
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_EQ(runstate::IsNormal(), 0); // this run lives
    runstate::BeginExit();
    const SaveResult ended = runstate::MarkEnded();
    EXPECT_TRUE(ended.ok) << ended.reason.toStdString();
    EXPECT_EQ(runstate::IsNormal(), 0);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("IsNormal=1"))); // as it was
    // The next run's marker: a start beside it sees a run that lives.
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_EQ(runstate::IsNormal(), 0);
}

// The start's decision from what it finds: each run's own marker and
// whether that run still holds its lock, the folder's marker of an older
// version, and tarnwick.ini's.
TEST(RunMarkerDecision, OnlyARunThatIsGoneWithoutItsShutDownIsACrash)
{
    using runstate::RunMarker;
    const RunMarker live{1, true}, dead{1, false}, ended{0, false};
    const struct {
        const char* name;
        runstate::Markers markers;
        int isNormal;
    } cases[] = {
        {"no marker anywhere", {{}, -1, 0}, 0},
        {"only tarnwick.ini, left running by an older version", {{}, -1, 1}, 1},
        {"the folder's marker after a clean exit, tarnwick.ini not writable", {{}, 0, 1}, 0},
        {"the folder's marker left running by an older version", {{}, 1, 0}, 1},
        {"a browser that still runs (a second start beside it)", {{live}, -1, 1}, 0},
        {"two browsers that still run", {{live, live}, 0, 1}, 0},
        {"a run that was killed", {{dead}, 0, 1}, 1},
        {"one killed beside one that still runs", {{live, dead}, 0, 1}, 1},
        {"one still runs after the other ended cleanly", {{live}, 0, 0}, 0},
        {"a marker of a clean end that stayed", {{ended}, -1, 1}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runstate::DecideIsNormal(c.markers), c.isNormal) << c.name;
}

// Markers on disk: a run holds its lock while it lives (a LiveLock here
// stands for another browser), a run that is gone holds none.
TEST_F(RunStateTest, ABrowserThatStillRunsIsNotACrashOneThatIsGoneIs)
{
    const QString folder = runstate::Folder();
    const auto marker = [&](qint64 pid) { return folder + QStringLiteral("/run-%1.ini").arg(pid); };
    const auto lock = [&](qint64 pid) { return folder + QStringLiteral("/run-%1.lock").arg(pid); };
    const auto writeMarker = [&](qint64 pid) {
        cINIFile f;
        f.IniFile = marker(pid);
        ASSERT_TRUE(f.WriteKey(QStringLiteral("General"), QStringLiteral("IsNormal"), QStringLiteral("1")));
    };
    const qint64 other = 4000000001, killed = 4000000002;

    // Another browser runs: tarnwick.ini's 1 is its, not a crash.
    auto otherAlive = std::make_unique<LiveLock>(lock(other));
    ASSERT_TRUE(otherAlive->held()) << otherAlive->error().toStdString();
    writeMarker(other);
    EXPECT_EQ(runstate::IsNormal(), 0);
    // Each keeps its own page lists beside its marker.
    const auto pages = [&](qint64 pid) { return folder + QStringLiteral("/run-%1.dat").arg(pid); };
    writeFile(pages(other), "pages");
    EXPECT_TRUE(runstate::DeadRunPages().isEmpty());
    // A third was killed beside it (its lock went with it): the last run's
    // pages are its own.
    writeMarker(killed);
    writeFile(pages(killed), "pages");
    EXPECT_EQ(runstate::IsNormal(), 1);
    EXPECT_EQ(runstate::DeadRunPages(), QStringList{pages(killed)});
    // This run's start is done: it takes the killed run's marker over and
    // leaves the live one's.
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_FALSE(QFileInfo::exists(marker(killed)));
    EXPECT_FALSE(QFileInfo::exists(pages(killed)));
    EXPECT_TRUE(QFileInfo::exists(marker(other)));
    EXPECT_TRUE(QFileInfo::exists(pages(other)));
    EXPECT_TRUE(runstate::DeadRunPages().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(marker(QCoreApplication::applicationPid())));
    EXPECT_EQ(runstate::IsNormal(), 0);
    // This run ends cleanly while the other still runs; then the other is
    // killed: the next start sees its crash.
    runstate::BeginExit();
    ASSERT_TRUE(runstate::MarkEnded().ok);
    EXPECT_FALSE(QFileInfo::exists(marker(QCoreApplication::applicationPid())));
    EXPECT_EQ(runstate::IsNormal(), 0);
    otherAlive.reset();
    EXPECT_EQ(runstate::IsNormal(), 1);
    EXPECT_EQ(runstate::DeadRunPages(), QStringList{pages(other)});
}

// An older version kept one marker for the folder in run.ini: left at 1 it
// is a crash, and the first run of this version takes it over.
TEST_F(RunStateTest, TheFolderMarkerOfAnOlderVersionIsTakenOver)
{
    cINIFile f;
    f.IniFile = runstate::Folder() + QStringLiteral("/run.ini");
    ASSERT_TRUE(f.WriteKey(QStringLiteral("General"), QStringLiteral("IsNormal"), QStringLiteral("1")));
    EXPECT_EQ(runstate::IsNormal(), 1);
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_EQ(f.ReadInt(QStringLiteral("General"), QStringLiteral("IsNormal"), -1), 0);
    EXPECT_EQ(runstate::IsNormal(), 0);
}

// The run's own files are never written through a link: a link planted
// under the name of the marker, the folder's marker or the page lists is
// replaced (or set aside), and the file it points to stays as it was.
TEST_F(RunStateTest, ARunsFilesAreNeverWrittenThroughALink)
{
    const QString folder = runstate::Folder();
    const qint64 pid = QCoreApplication::applicationPid();
    const QString victim = path(QStringLiteral("victim.ini"));
    const struct {
        const char* name;
        QString file;
        std::function<void()> write;
    } cases[] = {
        {"the marker", folder + QStringLiteral("/run-%1.ini").arg(pid), [] { EXPECT_TRUE(runstate::MarkRunning().ok); }},
        {"the folder's marker, at the end", folder + QStringLiteral("/run.ini"),
         [] {
             ASSERT_TRUE(runstate::MarkRunning().ok);
             runstate::BeginExit();
             runstate::NoteSave(QStringLiteral("SaveClosedPages"), SaveResult::Failed(QStringLiteral("held")));
             EXPECT_TRUE(runstate::MarkEnded().ok);
         }},
        {"the page lists", folder + QStringLiteral("/run-%1.dat").arg(pid), [] { EXPECT_FALSE(runstate::PagesFile().isEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(victim, "[General]\r\nIsNormal=7\r\n");
        QFile::remove(c.file);
        ASSERT_TRUE(QFile::link(victim, c.file));
        c.write();
        EXPECT_EQ(readFile(victim), "[General]\r\nIsNormal=7\r\n");
        EXPECT_FALSE(QFileInfo(c.file).isSymLink());
    }
}

// A browser that lives holds its marker's lock: no lock file is needed, so
// one removed beside it changes nothing. A start beside it sees no crash,
// offers none of its pages, and leaves its marker; once it is gone (its
// lock with it), the next start sees its crash and its pages.
TEST_F(RunStateTest, ALiveRunIsToldByItsMarkerNotByAFileBesideIt)
{
    const QString folder = runstate::Folder();
    const qint64 other = 4000000003;
    const QString marker = folder + QStringLiteral("/run-%1.ini").arg(other);
    const QString pages = folder + QStringLiteral("/run-%1.dat").arg(other);
    auto otherAlive = std::make_unique<runfile::Held>();
    ASSERT_TRUE(otherAlive->Write(marker, "[General]\r\nIsNormal=1\r\n").ok);
    writeFile(pages, "pages");
    ASSERT_FALSE(QFileInfo::exists(folder + QStringLiteral("/run-%1.lock").arg(other)));
    EXPECT_EQ(runstate::IsNormal(), 0);
    EXPECT_TRUE(runstate::DeadRunPages().isEmpty());
    ASSERT_TRUE(runstate::MarkRunning().ok);
    EXPECT_TRUE(QFileInfo::exists(marker));
    EXPECT_TRUE(QFileInfo::exists(pages));
    // This run's own marker is held too.
    EXPECT_TRUE(runfile::Look(folder + QStringLiteral("/run-%1.ini").arg(QCoreApplication::applicationPid()), false).alive);
    otherAlive.reset(); // killed: the system lets go of its lock
    EXPECT_EQ(runstate::IsNormal(), 1);
    EXPECT_EQ(runstate::DeadRunPages(), QStringList{pages});
}

// Each checkpoint of the page lists keeps the run's marker at its name:
// gone, or taken by anything but the file this run holds, it is written
// again with what it held (a new file of mode 0600 that the run holds,
// never written through a link); in place, it is left as it is. A folder
// that takes no new file fails the checkpoint, and the next one writes it.
// Before the start's marker and after the shut-down nothing is written.
TEST_F(RunStateTest, ACheckpointWritesTheRunsMarkerAgainWhenItIsGone)
{
    const QString folder = runstate::Folder();
    const QString marker = folder + QStringLiteral("/run-%1.ini").arg(QCoreApplication::applicationPid());
    const QString victim = path(QStringLiteral("victim.ini"));
    ASSERT_TRUE(runstate::MarkRunning().ok);
    const QByteArray held = readFile(marker);
    ASSERT_TRUE(held.contains("IsNormal=1"));
    const auto inode = [&] {
        struct stat st {};
        return ::lstat(QFile::encodeName(marker).constData(), &st) == 0 ? st.st_ino : ino_t(0);
    };
    const struct {
        const char* name;
        std::function<void()> change;
        bool writtenAgain;
    } cases[] = {
        {"in place", [] {}, false},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(marker)); }, true},
        {"a link in its place",
         [&] {
             ASSERT_TRUE(QFile::remove(marker));
             ASSERT_TRUE(QFile::link(victim, marker));
         },
         true},
        {"another file in its place",
         [&] {
             ASSERT_TRUE(QFile::remove(marker));
             writeFile(marker, "[General]\r\nIsNormal=0\r\n");
         },
         true},
        {"a folder in its place",
         [&] {
             ASSERT_TRUE(QFile::remove(marker));
             ASSERT_TRUE(QDir().mkdir(marker));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(victim, "[General]\r\nIsNormal=7\r\n");
        const ino_t before = inode();
        c.change();
        const SaveResult kept = runstate::KeepOwnMarker();
        EXPECT_TRUE(kept.ok) << kept.reason.toStdString();
        const QFileInfo info(marker);
        ASSERT_TRUE(info.isFile() && !info.isSymLink());
        EXPECT_EQ(readFile(marker), held);
        EXPECT_EQ(info.permissions() & 0x7777, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_TRUE(runfile::Look(marker, false).alive);
        EXPECT_EQ(inode() != before, c.writtenAgain);
        EXPECT_EQ(readFile(victim), "[General]\r\nIsNormal=7\r\n");
        // The next start beside this run sees it live, not crashed.
        EXPECT_EQ(runstate::IsNormal(), 0);
    }

    // A folder that takes no new file: the checkpoint says so, the next
    // one writes the marker.
    ASSERT_TRUE(QFile::remove(marker));
    {
        const ScopedImmutable locked(folder);
        if (locked.set) {
            const SaveResult kept = runstate::KeepOwnMarker();
            EXPECT_FALSE(kept.ok);
            EXPECT_TRUE(kept.reason.contains(marker)) << kept.reason.toStdString();
            EXPECT_FALSE(QFileInfo::exists(marker));
        }
    }
    EXPECT_TRUE(runstate::KeepOwnMarker().ok);
    EXPECT_EQ(readFile(marker), held);

    // The shut-down removed it: a checkpoint after it leaves it gone.
    runstate::BeginExit();
    ASSERT_TRUE(runstate::MarkEnded().ok);
    EXPECT_TRUE(runstate::KeepOwnMarker().ok);
    EXPECT_FALSE(QFileInfo::exists(marker));
}

// A marker, the folder's marker or a page list beyond a sane size, or
// anything but a plain file under its name, is never read: it is set aside
// beside itself, logged, and the start goes on without it.
TEST_F(RunStateTest, ARunFileNotOfASaneSizeIsSetAsideUnread)
{
    appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nIsNormal=0\n"));
    const QString folder = runstate::Folder();
    const qint64 dead = 4000000004;
    const QString marker = folder + QStringLiteral("/run-%1.ini").arg(dead);
    const QString pages = folder + QStringLiteral("/run-%1.dat").arg(dead);
    const auto large = [](const QString& file, const QByteArray& start) {
        writeFile(file, start);
        ASSERT_EQ(::truncate(QFile::encodeName(file).constData(), runfile::kMaxBytes + 1), 0);
    };
    const struct {
        const char* name;
        QString file;
        std::function<void()> make;
        std::function<void()> read;
    } cases[] = {
        {"a marker beyond the bound", marker, [&] { large(marker, "[General]\r\nIsNormal=1\r\n"); },
         [] { EXPECT_EQ(runstate::IsNormal(), 0); }},
        {"a marker that is a FIFO", marker, [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(marker).constData(), 0600), 0); },
         [] { EXPECT_EQ(runstate::IsNormal(), 0); }},
        {"the folder's marker beyond the bound", folder + QStringLiteral("/run.ini"),
         [&] { large(folder + QStringLiteral("/run.ini"), "[General]\r\nIsNormal=1\r\n"); },
         [] {
             EXPECT_EQ(runstate::IsNormal(), 0);
             EXPECT_TRUE(runstate::TakeExitSaveMessage().isEmpty());
         }},
        {"a dead run's page lists beyond the bound", pages,
         [&] {
             writeFile(marker, "[General]\r\nIsNormal=1\r\n");
             large(pages, "pages");
         },
         [] { EXPECT_TRUE(runstate::DeadRunPages().isEmpty()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        QFile::remove(path(QStringLiteral("Error.Log")));
        c.make();
        c.read();
        EXPECT_FALSE(QFileInfo::exists(c.file));
        const QStringList aside = QDir(folder).entryList({QFileInfo(c.file).fileName() + QStringLiteral(".damaged-*")},
                                                         QDir::Files | QDir::System);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(readIni(QStringLiteral("Error.Log")).contains(QStringLiteral("set aside as ") + folder + u'/' + aside.at(0)))
            << readIni(QStringLiteral("Error.Log")).toStdString();
    }
}

// Of several runs that are gone, the page lists written last come first;
// a list under a name that is no plain file is not offered.
TEST_F(RunStateTest, TheDeadRunsPageListsComeNewestFirst)
{
    const QString folder = runstate::Folder();
    const auto pagesOf = [&](qint64 pid) { return folder + QStringLiteral("/run-%1.dat").arg(pid); };
    const qint64 older = 4000000005, newer = 4000000006, linked = 4000000007;
    for (const qint64 pid : {older, newer, linked})
        writeFile(folder + QStringLiteral("/run-%1.ini").arg(pid), "[General]\r\nIsNormal=1\r\n");
    writeFile(pagesOf(older), "older");
    writeFile(pagesOf(newer), "newer");
    ASSERT_TRUE(QFile::link(pagesOf(newer), pagesOf(linked)));
    const QDateTime now = QDateTime::currentDateTime();
    for (const auto& [pid, age] : {std::pair{older, 60}, std::pair{newer, 10}}) {
        QFile f(pagesOf(pid));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.setFileTime(now.addSecs(-age), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(runstate::DeadRunPages(), (QStringList{pagesOf(newer), pagesOf(older)}));
}

// The saves that failed while the exit ran are told at the next start, once,
// each by what the user calls it with the cause in Chinese and the advice
// that fits the causes; failures outside the exit are not, and a save
// folded from steps noted on their own adds nothing of its own.
TEST_F(RunStateTest, TheExitsFailedSavesAreToldOnce)
{
    const QString config = path(QStringLiteral("Config.dat"));
    const QString held = config + QStringLiteral(": The file is in use");
    runstate::NoteSave(QStringLiteral("SaveOpenedPages"), SaveResult::Failed(QStringLiteral("before the exit")));
    runstate::BeginExit();
    runstate::NoteSave(QStringLiteral("SaveSettingsToIni"), SaveResult::Ok());
    runstate::NoteSave(QStringLiteral("SaveMoreFavorite"), SaveResult::Failed(held));
    runstate::NoteSave(QStringLiteral("SaveUrlFilter"), SaveResult::Failed(held));
    runstate::NoteSave(QStringLiteral("SavePageRules"), SaveResult::Failed(held));
    const SaveResult whole = SaveResult::Failed(held + u'\n' + held + u'\n' + held);
    runstate::NoteFolded(whole);
    runstate::NoteSave(QStringLiteral("SaveSettingsToIni"), whole);
    runstate::NoteSave(QStringLiteral("SaveClosedPages"), SaveResult::Failed(held + QStringLiteral("\n") + held));
    ASSERT_TRUE(runstate::MarkEnded().ok);
    const QString message = runstate::TakeExitSaveMessage();
    EXPECT_EQ(message, QStringLiteral("上次退出时设置没有保存：\r\n\r\n"
                                      "常用收藏（Config.dat）：文件被另一个程序占用\r\n"
                                      "网址过滤（Config.dat）：文件被另一个程序占用\r\n"
                                      "页面规则（Config.dat）：文件被另一个程序占用\r\n"
                                      "最近关闭的页面（Config.dat）：文件被另一个程序占用\r\n\r\n"
                                      "请关闭占用这些文件的其他程序（例如备份或同步软件），以免下次退出时仍然不能保存。"));
    EXPECT_TRUE(runstate::TakeExitSaveMessage().isEmpty());
    // A clean exit of the next run leaves nothing to tell.
    runstate::BeginExit();
    ASSERT_TRUE(runstate::MarkEnded().ok);
    EXPECT_TRUE(runstate::TakeExitSaveMessage().isEmpty());

    // A note an earlier version kept ("<what>：<reason>") is told the same way.
    writeFile(runstate::Folder() + QStringLiteral("/run.ini"),
              QStringLiteral("[General]\r\nIsNormal=0\r\n[ExitSave]\r\nFailed_1=设置：%1/tarnwick.ini: Permission denied\r\n")
                  .arg(m_dir.path())
                  .toUtf8());
    EXPECT_EQ(runstate::TakeExitSaveMessage(),
              QStringLiteral("上次退出时设置没有保存：\r\n\r\n设置（tarnwick.ini）：文件不能写入\r\n\r\n请检查程序文件夹中的文件能否写入。"));
}

// Each failed save as the user reads it: what it keeps in the user's words
// (the file that its label or its reason names), the cause in Chinese, and
// the advice for that cause.
TEST(ExitSaveMessage, EachFailedSaveIsToldByItsNameItsCauseAndWhatToDo)
{
    using runstate::SaveCause;
    const struct {
        const char* label;
        QString reason;
        SaveCause cause;
        const char* line;
        const char* advice;
    } cases[] = {
        {"SaveMoreFavorite", QStringLiteral("/p/Config.dat: The file is in use"), SaveCause::Held,
         "常用收藏（Config.dat）：文件被另一个程序占用", "请关闭占用这些文件的其他程序"},
        {"SaveSettingsToIni /p/tarnwick.ini", QStringLiteral("/p/tarnwick.ini: another program holds its folder; not written"),
         SaveCause::Held, "设置（tarnwick.ini）：文件被另一个程序占用", "请关闭占用这些文件的其他程序"},
        {"SaveUrlFilter", QStringLiteral("/p/Config.dat: Access denied"), SaveCause::NotWritable,
         "网址过滤（Config.dat）：文件不能写入", "请检查程序文件夹中的文件能否写入。"},
        {"SaveToolSettingsToIni", QStringLiteral("/p/tarnwick.ini: Operation not permitted"), SaveCause::NotWritable,
         "工具栏设置（tarnwick.ini）：文件不能写入", "请检查程序文件夹中的文件能否写入。"},
        {"IsNormal", QStringLiteral("/p/tarnwick.ini: Read-only file system"), SaveCause::NotWritable,
         "正常退出的记录（tarnwick.ini）：文件不能写入", "请检查程序文件夹中的文件能否写入。"},
        {"SavePageRules", QStringLiteral("/p/Config.dat (stream pagerule): Disk full"), SaveCause::DiskFull,
         "页面规则（Config.dat）：磁盘已满", "请清理磁盘"},
        {"SaveOpenedPages", QStringLiteral("/p/Config.dat: No space left on device"), SaveCause::DiskFull,
         "页面列表（Config.dat）：磁盘已满", "请清理磁盘"},
        {"SaveClosedPages", QStringLiteral("/p/Config.dat: not a plain file"), SaveCause::NotPlain,
         "最近关闭的页面（Config.dat）：同名的不是普通文件", "不是普通文件的项目移走"},
        {"SaveUrlFilter", ListNotReadText(QStringLiteral("网址过滤列表"), QStringLiteral("/p/Config.dat")), SaveCause::NotRead,
         "网址过滤（Config.dat）：启动时没有读取，为了不覆盖原有的内容而没有保存", "然后重新启动浏览器"},
        {"cMouseEvent.Save", QStringLiteral("/p/tarnwick.ini: Write fault"), SaveCause::Other,
         "鼠标手势（tarnwick.ini）：/p/tarnwick.ini: Write fault", "Error.Log"},
        {"SaveWindowState", QStringLiteral("no file named"), SaveCause::Other, "窗口位置和大小：no file named", "Error.Log"},
        {"SomethingNew", QStringLiteral("/p/x.ini: Permission denied"), SaveCause::NotWritable, "SomethingNew（x.ini）：文件不能写入",
         "请检查程序文件夹中的文件能否写入。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(runstate::CauseOf(c.reason), c.cause) << c.reason.toStdString();
        const runstate::FailedSave save{QLatin1String(c.label), c.reason, c.cause};
        EXPECT_EQ(runstate::FailedSaveLine(save), QString::fromUtf8(c.line));
        const QString message = runstate::ExitSaveMessage({save});
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.line))) << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.advice))) << message.toStdString();
    }
    // Two causes give the advice of each, in the order they came.
    const QString both = runstate::ExitSaveMessage(
        {{QStringLiteral("SaveUrlFilter"), QStringLiteral("/p/Config.dat: The file is in use"), SaveCause::Held},
         {QStringLiteral("SaveSettingsToIni"), QStringLiteral("/p/tarnwick.ini: Permission denied"), SaveCause::NotWritable}});
    EXPECT_TRUE(both.endsWith(runstate::CauseAdvice(SaveCause::Held) + QStringLiteral("\r\n")
                              + runstate::CauseAdvice(SaveCause::NotWritable)))
        << both.toStdString();
    EXPECT_TRUE(runstate::ExitSaveMessage({}).isEmpty());
}

} // namespace
