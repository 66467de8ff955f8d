// Saves on a disk that is full: the program folder on a small file system of
// its own (a tmpfs, which needs root to mount), filled up by a file of the
// test. The reason of every kind of save says the disk is full; the save
// timer's failing saves are told once while the browser runs, and land at
// the next turn once there is room again.
#include "CommandsFixture.h"

#include "app/cINIFile.h"
#include "app/mDiskFullNotice.h"
#include "app/mRunState.h"
#include "favorites/cClosedPages.h"
#include "favorites/mPageLists.h"

#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

// The program folder (the fixture's folder) is a tmpfs of its own for the
// test's length; skipped, with why, where one cannot be mounted.
class DiskFull : public CommandsFixture {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "mounting a small file system for the program folder needs root";
        if (::mount("tmpfs", QFile::encodeName(dir.path()).constData(), "tmpfs", 0, "size=4m,mode=0700") != 0)
            GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
        m_mounted = true;
        CommandsFixture::SetUp();
        // The log lies outside the full disk, so that its lines can be read.
        ASSERT_TRUE(logDir.isValid());
        appGlobals().gErrorLog.setLogFile(logDir.filePath(QStringLiteral("Error.Log")));
    }
    void TearDown() override
    {
        for (QWidget* box : warnings())
            delete box;
        CommandsFixture::TearDown();
        if (m_mounted)
            ::umount2(QFile::encodeName(dir.path()).constData(), MNT_DETACH);
    }
    // Fills the disk with a file of the test's: true once a write found no room.
    bool fill()
    {
        const int fd = ::open(QFile::encodeName(filler()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const QByteArray chunk(4096, 'x');
        bool full = false;
        for (;;) {
            if (::write(fd, chunk.constData(), size_t(chunk.size())) < 0) {
                full = errno == ENOSPC;
                break;
            }
        }
        ::close(fd);
        return full;
    }
    void makeRoom() { ASSERT_TRUE(QFile::remove(filler())); }
    QString filler() const { return dir.filePath(QStringLiteral("filler")); }
    // The warnings that show now (the event loop has had its turn).
    static QList<QMessageBox*> warnings()
    {
        QCoreApplication::processEvents();
        QList<QMessageBox*> out;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<QMessageBox*>(w); box && box->objectName() == QStringLiteral("startWarning")
                && box->isVisible())
                out.append(box);
        return out;
    }
    QList<SavedPage> closedPages() const
    {
        return ReadPageList(ConfigDatPath(), QString::fromLatin1(kClosedPagesStream)).value_or(QList<SavedPage>{});
    }
    QByteArray log() const
    {
        QFile f(logDir.filePath(QStringLiteral("Error.Log")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir logDir;

private:
    bool m_mounted = false;
};

// What each store's save gives back on a full disk names the cause, in the
// words the start's and the running browser's messages tell.
TEST_F(DiskFull, EverySavesReasonSaysTheDiskIsFull)
{
    main->Tmr_saveclose_Timer();
    ASSERT_TRUE(QFile::exists(ConfigDatPath()));
    ASSERT_TRUE(fill());
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const QString big(3000, QLatin1Char('x'));
    struct Case {
        const char* name;
        std::function<SaveResult()> save;
    } const cases[] = {
        {"Config.dat", [&] { return WritePageList(ConfigDatPath(), QString::fromLatin1(kClosedPagesStream), {{big, big}}); }},
        {"tarnwick.ini", [&] { return ini.WriteEdits({{profile::ProfileEdit::SetKey, QStringLiteral("Big"), QStringLiteral("Key"), big, {}}}); }},
        {"a run file", [&] {
             return runstate::EditRunFile(dir.filePath(QStringLiteral("run.ini")),
                                          {{profile::ProfileEdit::SetKey, QStringLiteral("Big"), QStringLiteral("Key"), big, {}}});
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SaveResult r = c.save();
        ASSERT_FALSE(r);
        EXPECT_EQ(runstate::CauseOf(r.reason), runstate::SaveCause::DiskFull) << r.reason.toStdString();
        EXPECT_TRUE(SaveFailureText(r).contains(QStringLiteral("磁盘已满"))) << SaveFailureText(r).toStdString();
    }
}

TEST_F(DiskFull, ATimerSaveThatFindsNoRoomIsToldOnceAndLandsWhenThereIsRoom)
{
    main->Tmr_saveclose_Timer();
    ASSERT_TRUE(QFile::exists(ConfigDatPath()));
    ASSERT_TRUE(warnings().isEmpty());
    const QString url = QStringLiteral("http://127.0.0.1/closed-while-full");
    // A title long enough that the list needs more room than a block.
    gClosedPages().Add(QString(3000, QLatin1Char('t')), url, false);
    ASSERT_TRUE(fill());
    for (int turn = 0; turn < 3; ++turn)
        main->Tmr_saveclose_Timer();
    QList<QMessageBox*> shown = warnings();
    ASSERT_EQ(shown.size(), 1);
    const QString text = shown.at(0)->text();
    EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("最近关闭的页面"))) << text.toStdString();
    EXPECT_FALSE(shown.at(0)->isModal());
    EXPECT_TRUE(closedPages().isEmpty());
    EXPECT_TRUE(log().contains("SaveClosedPages\t")) << log().toStdString();
    // Later turns on the full disk tell nothing more, the first warning
    // closed or not.
    delete shown.at(0);
    for (int turn = 0; turn < 3; ++turn)
        main->Tmr_saveclose_Timer();
    EXPECT_TRUE(warnings().isEmpty());

    // Room again: the next turn writes the list.
    makeRoom();
    main->Tmr_saveclose_Timer();
    ASSERT_EQ(closedPages().size(), 1);
    EXPECT_EQ(closedPages().at(0).Url, url);
    EXPECT_TRUE(warnings().isEmpty());

    // The disk filling up again later is told again.
    gClosedPages().Add(QString(3000, QLatin1Char('u')), url + QStringLiteral("-2"), false);
    ASSERT_TRUE(fill());
    main->Tmr_saveclose_Timer();
    EXPECT_EQ(warnings().size(), 1);
}

// The warning names each save once, in the user's words.
TEST(DiskFullMessage, NamesWhatWasNotSaved)
{
    const QString text = DiskFullMessage({{QStringLiteral("SaveOpenedPages"), QStringLiteral("/p/Config.dat (stream openedpages): Disk full")},
                                          {QStringLiteral("Tmr_saveclose_Timer"), QStringLiteral("/p/tarnwick.ini: No space left on device")},
                                          {QStringLiteral("SaveOpenedPages"), QStringLiteral("/p/Config.dat (stream openedpages): Disk full")}});
    EXPECT_EQ(text.count(QStringLiteral("页面列表（Config.dat）")), 1) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("tarnwick.ini"))) << text.toStdString();
}

} // namespace
