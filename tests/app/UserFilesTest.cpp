// What the program writes for the user is the user's alone: no other user
// reads the stores, the settings or the log, nor holds a lock that keeps a
// save out.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "app/mRunState.h"
#include "app/mStores.h"
#include "favorites/mPageLists.h"
#include "platform/lockwait.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "support/SettingsFixture.h"
#include "support/Wait.h"
#include "support/WriteFailures.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr uid_t kOtherUser = 65534; // nobody

mode_t modeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(-1);
}

// Another user, in a child process, tries each file: to open it for
// reading, then to lock it; what it got, it keeps until the object goes.
// Per file: 'n' it could not open it, 'r' it opened it (and could not lock
// it), 'l' it opened and locked it.
class OtherUser {
public:
    explicit OtherUser(const QStringList& files)
    {
        QList<QByteArray> names;
        for (const QString& f : files)
            names.append(QFile::encodeName(f));
        int pipeFds[2];
        if (::pipe(pipeFds) != 0)
            return;
        m_child = ::fork();
        if (m_child == 0) {
            ::close(pipeFds[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)
                ::_exit(2);
            for (const QByteArray& name : names) {
                const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
                const char got = fd < 0 ? 'n' : ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'l' : 'r';
                if (::write(pipeFds[1], &got, 1) != 1)
                    ::_exit(1);
            }
            ::pause();
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        char c;
        while (m_child > 0 && ::read(pipeFds[0], &c, 1) == 1)
            if ((m_got += c).size() == files.size())
                break;
        ::close(pipeFds[0]);
    }
    ~OtherUser()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
    }
    OtherUser(const OtherUser&) = delete;
    OtherUser& operator=(const OtherUser&) = delete;
    QByteArray Got() const { return m_got; }

private:
    pid_t m_child = -1;
    QByteArray m_got;
};

class UserFiles : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        m_umask = ::umask(022);
        // A program folder as installed: others may list it and go in.
        ASSERT_EQ(::chmod(QFile::encodeName(path(QString())).constData(), 0755), 0);
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    }
    void TearDown() override
    {
        ::umask(m_umask);
        lockwait::SetBoundMs(lockwait::DefaultBoundMs);
        SettingsFixture::TearDown();
    }

    // The lists, the settings and the log written as a session writes them.
    void saveAll(qint32 value)
    {
        cStorage store;
        ASSERT_TRUE(store.OpenFile(path(QStringLiteral("Config.dat")), QStringLiteral("openedpages")));
        store.PutInteger(value, 4);
        store.WriteString(QStringLiteral("http://private.example/page"), 4);
        store.CloseFile();
        cINIFile ini;
        ini.IniFile = path(QStringLiteral("tarnwick.ini"));
        ASSERT_TRUE(ini.WriteKey(QStringLiteral("General"), QStringLiteral("Saved"), QString::number(value)));
        appGlobals().gErrorLog.AddLog(QStringLiteral("visited http://private.example/page"), true);
    }
    qint32 savedList()
    {
        cStorage store;
        if (!store.OpenFile(path(QStringLiteral("Config.dat")), QStringLiteral("openedpages")))
            return -1;
        return store.GetInteger(4);
    }
    QString savedSetting()
    {
        cINIFile ini;
        ini.IniFile = path(QStringLiteral("tarnwick.ini"));
        return ini.ReadKey(QStringLiteral("General"), QStringLiteral("Saved"), QStringLiteral("<none>"));
    }

    mode_t m_umask = 022;
    qint32 m_written = 0; // changes before each write, so that each writes anew
};

TEST_F(UserFiles, AnotherUserCanNeitherReadTheStoresNorKeepASaveOut)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root (the tests run as root in CI)";
    saveAll(1);
    const QStringList files = {path(QStringLiteral("Config.dat")), path(QStringLiteral("tarnwick.ini")),
                               path(QStringLiteral("Error.Log")), lockwait::LockFileName(path(QStringLiteral("Config.dat"))),
                               lockwait::LockFileName(path(QStringLiteral("tarnwick.ini")))};
    for (const QString& f : files)
        ASSERT_TRUE(QFileInfo::exists(f)) << f.toStdString();
    lockwait::SetBoundMs(300);
    {
        // The folder itself it may open and lock: no save waits for that.
        const OtherUser other(files + QStringList{path(QString())});
        ASSERT_EQ(other.Got().size(), files.size() + 1) << "the second user could not be made";
        EXPECT_EQ(other.Got().left(files.size()), QByteArray(files.size(), 'n'))
            << "per file (n: not opened, r: read, l: locked): " << other.Got().toStdString();
        // Whatever the other user holds, the saves land.
        saveAll(2);
        EXPECT_EQ(savedList(), 2);
        EXPECT_EQ(savedSetting(), QStringLiteral("2"));
    }
}

// The mode of each file written for the user: a new one, and one of the
// user's that others could read before (made so by an older version).
TEST_F(UserFiles, EveryFileWrittenForTheUserIsTheUsersAlone)
{
    const QString favorite = path(QStringLiteral("Favorites/site.url"));
    const QString registryDir = path(QStringLiteral("registry"));
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(registryDir));
    struct Case {
        const char* name;
        QString file;
        std::function<void()> write;
    };
    const Case cases[] = {
        {"the record store", path(QStringLiteral("Config.dat")),
         [&] {
             cStorage store;
             ASSERT_TRUE(store.OpenFile(path(QStringLiteral("Config.dat")), QStringLiteral("urlfilter")));
             store.PutInteger(m_written, 4);
             store.CloseFile();
         }},
        {"the record store's lock file", lockwait::LockFileName(path(QStringLiteral("Config.dat"))),
         [&] {
             cStorage store;
             ASSERT_TRUE(store.OpenFile(path(QStringLiteral("Config.dat")), QStringLiteral("urlfilter")));
         }},
        {"the settings file", path(QStringLiteral("tarnwick.ini")),
         [&] {
             cINIFile ini;
             ini.IniFile = path(QStringLiteral("tarnwick.ini"));
             ASSERT_TRUE(ini.WriteKey(QStringLiteral("General"), QStringLiteral("k"), QString::number(m_written)));
         }},
        {"the settings file's lock file", lockwait::LockFileName(path(QStringLiteral("tarnwick.ini"))),
         [&] {
             cINIFile ini;
             ini.IniFile = path(QStringLiteral("tarnwick.ini"));
             ASSERT_TRUE(ini.WriteKey(QStringLiteral("General"), QStringLiteral("k"), QStringLiteral("w")));
         }},
        {"the settings file copied from its default", path(QStringLiteral("tarnwick.ini")),
         [&] {
             writeIni(QStringLiteral("def_tarnwick.ini"), QStringLiteral("[General]\nk=1\n"));
             QFile::remove(path(QStringLiteral("tarnwick.ini")));
             EnsureIniFile();
         }},
        {"the error log", path(QStringLiteral("Error.Log")),
         [&] { appGlobals().gErrorLog.AddLog(QStringLiteral("http://private.example/%1").arg(m_written), true); }},
        {"a favourite", favorite,
         [&] {
             QString why;
             ASSERT_TRUE(shell::WriteInternetShortcut(favorite, QStringLiteral("http://private.example/%1").arg(m_written), &why))
                 << why.toStdString();
         }},
        {"a page list set aside", path(QStringLiteral("aside")),
         [&] {
             const QString config = path(QStringLiteral("Config.dat"));
             {
                 cStorage store;
                 ASSERT_TRUE(store.OpenFile(config, QStringLiteral("closedpages")));
                 store.PutInteger(m_written, 4);
             }
             const QString aside = SetDamagedStreamAside(config, QStringLiteral("closedpages"));
             ASSERT_FALSE(aside.isEmpty());
             QFile::remove(path(QStringLiteral("aside")));
             ASSERT_TRUE(QFile::rename(aside, path(QStringLiteral("aside"))));
         }},
        {"the registry", registryDir + QStringLiteral("/HKEY_CURRENT_USER.reg"),
         [&] {
             HKEY key = 0;
             ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Test"), &key), 0);
             const QByteArray text = "typed " + QByteArray::number(m_written);
             EXPECT_EQ(RegSetValue(key, QString(), REG_SZ, text), 0);
             RegCloseKey(key);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++m_written;
        QDir().mkpath(QFileInfo(c.file).absolutePath());
        QFile::remove(c.file);
        c.write();
        EXPECT_EQ(modeOf(c.file), 0600u) << "new: " << std::oct << modeOf(c.file);
        // One left readable by others is made the user's alone at its next
        // write.
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), 0644), 0);
        ++m_written; // something new to write
        c.write();
        EXPECT_EQ(modeOf(c.file), 0600u) << "was 0644: " << std::oct << modeOf(c.file);
    }
}

// A lock file of the user's that others may open is made the user's alone
// and used. Another user's lock file, a link or what is not a plain file is
// never used: the save fails and says which, in words of its own, and the
// lock file and the file are left as they are.
TEST_F(UserFiles, ALockFileIsMadePrivateOrRefusedForItsOwnCause)
{
    const QString config = path(QStringLiteral("Config.dat"));
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    saveAll(1);
    struct Case {
        const char* name;
        std::function<bool(const QString& lock)> make; // false: cannot be made here
        runstate::SaveCause cause;                      // Other: the saves land
        const char* words;                              // what the next start's box says
    };
    const Case cases[] = {
        {"one of the user's that others may read",
         [](const QString& lock) { return ::chmod(QFile::encodeName(lock).constData(), 0644) == 0; },
         runstate::SaveCause::Other, nullptr},
        {"one of another user",
         [](const QString& lock) {
             return ::geteuid() == 0 && ::chown(QFile::encodeName(lock).constData(), kOtherUser, kOtherUser) == 0;
         },
         runstate::SaveCause::OtherOwner, "它的锁文件属于另一个用户"},
        {"a symbolic link",
         [this](const QString& lock) { return QFile::remove(lock) && QFile::link(path(QStringLiteral("Error.Log")), lock); },
         runstate::SaveCause::Link, "它的锁文件是一个符号链接"},
        {"a FIFO",
         [](const QString& lock) { return QFile::remove(lock) && ::mkfifo(QFile::encodeName(lock).constData(), 0600) == 0; },
         runstate::SaveCause::NotPlain, "同名的不是普通文件"},
    };
    int value = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool made = true;
        for (const QString& file : {config, ini}) {
            const QString lock = lockwait::LockFileName(file);
            QFile::remove(lock);
            ASSERT_TRUE(QFile(lock).open(QIODevice::WriteOnly));
            ASSERT_EQ(::chmod(QFile::encodeName(lock).constData(), 0600), 0);
            made = made && c.make(lock);
        }
        if (!made) {
            if (::geteuid() != 0)
                continue; // another user's file needs root to be made
            ADD_FAILURE() << "could not make the lock file: " << c.name;
            continue;
        }
        struct stat before {};
        ASSERT_EQ(::lstat(QFile::encodeName(lockwait::LockFileName(ini)).constData(), &before), 0);
        cStorage store;
        const bool opened = store.OpenFile(config, QStringLiteral("openedpages"));
        cINIFile settings;
        settings.IniFile = ini;
        const SaveResult saved = settings.WriteEdits(
            {{profile::ProfileEdit::SetKey, QStringLiteral("General"), QStringLiteral("Saved"), QString::number(++value), {}}});
        if (c.cause == runstate::SaveCause::Other) {
            EXPECT_TRUE(opened) << store.OpenFailure().toStdString();
            EXPECT_TRUE(saved.ok) << saved.reason.toStdString();
            EXPECT_EQ(savedSetting(), QString::number(value));
            for (const QString& file : {config, ini})
                EXPECT_EQ(modeOf(lockwait::LockFileName(file)), 0600u) << std::oct << modeOf(lockwait::LockFileName(file));
            continue;
        }
        EXPECT_FALSE(opened);
        EXPECT_FALSE(saved.ok);
        for (const QString& reason : {store.OpenFailure(), saved.reason}) {
            EXPECT_EQ(runstate::CauseOf(reason), c.cause) << reason.toStdString();
            const QString line = runstate::FailedSaveLine({QStringLiteral("SaveSettingsToIni"), reason, runstate::CauseOf(reason)});
            EXPECT_TRUE(line.contains(QString::fromUtf8(c.words))) << line.toStdString();
        }
        EXPECT_TRUE(saved.reason.contains(lockwait::LockFileName(ini))) << saved.reason.toStdString();
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(lockwait::LockFileName(ini)).constData(), &after), 0);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(savedSetting(), QString::number(value - 1));
        --value;
    }
    // A lock file of the user's alone again: the saves go on.
    for (const QString& file : {config, ini}) {
        QFile::remove(lockwait::LockFileName(file));
    }
    saveAll(20);
    EXPECT_EQ(savedList(), 20);
    EXPECT_EQ(savedSetting(), QStringLiteral("20"));
}

// Only a holder that is this program is called another browser; any other
// is another program.
TEST_F(UserFiles, TheHolderOfAStoreIsNamedOnlyAsFarAsItIsKnown)
{
    const QString config = path(QStringLiteral("Config.dat"));
    const QString lock = lockwait::LockFileName(config);
    saveAll(1);
    EXPECT_FALSE(lockwait::HeldByThisProgram(lock)) << "nobody holds it";
    {
        HeldByAnotherProcess browser(lock); // a process of this same program
        ASSERT_TRUE(browser.ok());
        EXPECT_TRUE(lockwait::HeldByThisProgram(lock));
    }
    {
        QProcess other;
        other.start(QStringLiteral("flock"), {QStringLiteral("-n"), lock, QStringLiteral("sleep"), QStringLiteral("60")});
        ASSERT_TRUE(other.waitForStarted());
        const auto heldElsewhere = [&] {
            // An open of its own, let go at once.
            const int fd = ::open(QFile::encodeName(lock).constData(), O_RDONLY | O_CLOEXEC);
            const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
            ::close(fd);
            return held;
        };
        ASSERT_TRUE(WaitFor(heldElsewhere, 10000)) << "flock never took it";
        EXPECT_FALSE(lockwait::HeldByThisProgram(lock));
        other.kill();
        other.waitForFinished();
    }
    const QString browserText = StoreInUseMessage(config, true);
    const QString otherText = StoreInUseMessage(config, false);
    EXPECT_TRUE(browserText.contains(QStringLiteral("同一文件夹中运行的另一个浏览器"))) << browserText.toStdString();
    EXPECT_FALSE(otherText.contains(QStringLiteral("浏览器"))) << otherText.toStdString();
    EXPECT_TRUE(otherText.contains(QStringLiteral("另一个程序"))) << otherText.toStdString();
}

// A program folder others may write in is told once in the log.
TEST_F(UserFiles, AProgramFolderOthersMayWriteInIsLoggedOnce)
{
    const struct {
        mode_t mode;
        const char* says; // nullptr: nothing
    } cases[] = {
        {0700, nullptr}, {0755, nullptr}, {0775, "its group"}, {0757, "every user"}, {01777, "every user"},
    };
    for (const auto& c : cases) {
        const QString note = OpenFolderNote(QStringLiteral("/opt/p"), c.mode);
        if (c.says)
            EXPECT_TRUE(note.contains(QString::fromLatin1(c.says))) << std::oct << c.mode << note.toStdString();
        else
            EXPECT_TRUE(note.isEmpty()) << std::oct << c.mode << note.toStdString();
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path(QString())).constData(), 0777), 0);
    NoteOpenProgramFolder(path(QString()));
    NoteOpenProgramFolder(path(QString()));
    QFile log(path(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll().count("can be written by every user"), 1);
}

} // namespace
