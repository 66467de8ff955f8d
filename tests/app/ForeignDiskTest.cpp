// A program folder on a disk that cannot keep a file's mode (a FAT stick, a
// Windows partition): every file there shows the mount's mode and a chmod
// does not take. The saves still land, take turns on a private lock of the
// user's, and Error.Log says once that the folder cannot be private.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mStores.h"
#include "platform/lockwait.h"
#include "platform/plainfile.h"
#include "support/OtherHolder.h"
#include "support/ScopedEnv.h"
#include "support/SettingsFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A disk image of a file system without Unix modes, mounted for the test:
// FAT through the kernel, or, where the kernel has no FAT, NTFS through
// ntfs-3g. Why it could not be mounted, when it could not.
class ForeignDisk {
public:
    explicit ForeignDisk(const QString& work) : m_image(work + QStringLiteral("/disk.img")), m_mount(work + QStringLiteral("/mnt"))
    {
        if (::geteuid() != 0) {
            m_why = QStringLiteral("mounting a disk image needs root (the tests run as root in CI)");
            return;
        }
        QDir().mkpath(m_mount);
        const QString owner = QStringLiteral("uid=%1,gid=%2").arg(::geteuid()).arg(::getegid());
        QStringList tried;
        if (run(QStringLiteral("mkfs.vfat"), {QStringLiteral("-C"), m_image, QStringLiteral("8192")}, &tried)
            && run(QStringLiteral("mount"), {QStringLiteral("-o"), QStringLiteral("loop,") + owner, m_image, m_mount}, &tried)) {
            m_mounted = true;
            return;
        }
        QFile::remove(m_image);
        QFile image(m_image);
        if (image.open(QIODevice::WriteOnly) && image.resize(16 << 20)) {
            image.close();
            if (run(QStringLiteral("mkntfs"), {QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-q"), m_image}, &tried)
                && run(QStringLiteral("ntfs-3g"), {QStringLiteral("-o"), owner, m_image, m_mount}, &tried)) {
                m_mounted = true;
                return;
            }
        }
        m_why = QStringLiteral("no FAT or NTFS image could be mounted (no loop device, no vfat in the kernel, "
                               "no dosfstools or ntfs-3g?): ")
            + tried.join(QStringLiteral("; "));
    }
    ~ForeignDisk()
    {
        if (m_mounted)
            // Lazily: the settings reader may still hold a file it wrote there.
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_mount});
    }
    ForeignDisk(const ForeignDisk&) = delete;
    ForeignDisk& operator=(const ForeignDisk&) = delete;

    bool mounted() const { return m_mounted; }
    QString why() const { return m_why; }
    QString folder() const { return m_mount; }

private:
    static bool run(const QString& program, const QStringList& args, QStringList* tried)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        const bool ok = p.waitForStarted(10000) && p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit
            && p.exitCode() == 0;
        if (!ok)
            tried->append(program + QStringLiteral(": ") + QString::fromLocal8Bit(p.readAll()).trimmed() + p.errorString());
        return ok;
    }

    QString m_image;
    QString m_mount;
    QString m_why;
    bool m_mounted = false;
};

class ForeignDiskTest : public SettingsFixture {
protected:
    void TearDown() override
    {
        plainfile::SetNotPrivateSink(nullptr);
        plainfile::SetRefusalSink(nullptr);
        lockwait::SetBoundMs(lockwait::DefaultBoundMs);
        SettingsFixture::TearDown();
    }
};

TEST_F(ForeignDiskTest, ASessionsSavesLandOnADiskThatCannotKeepModes)
{
    const ForeignDisk disk(path(QStringLiteral("work")));
    if (!disk.mounted())
        GTEST_SKIP() << disk.why().toStdString();
    // The user's private folder, where the saves' lock stands in.
    ScopedEnv env;
    const QTemporaryDir runtime;
    ASSERT_TRUE(runtime.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(runtime.path()).constData(), 0700), 0);
    env.set("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(runtime.path() + QStringLiteral("/endpoint")));

    const QString program = disk.folder() + QLatin1Char('/');
    appGlobals().gAppPath = program;
    appGlobals().gErrorLog.setLogFile(program + QStringLiteral("Error.Log"));
    InstallNotPlainFileNotices();
    const QString config = program + QStringLiteral("Config.dat");
    const QString ini = program + QStringLiteral("tarnwick.ini");

    // A session's saves, through the real writers; twice, so that the
    // second replaces what the first made.
    for (int value : {1, 2}) {
        cStorage store;
        ASSERT_TRUE(store.OpenFile(config, QStringLiteral("openedpages"))) << store.OpenFailure().toStdString();
        store.PutInteger(value, 4);
        store.CloseFile();
        cINIFile settings;
        settings.IniFile = ini;
        const SaveResult saved = settings.WriteEdits(
            {{profile::ProfileEdit::SetKey, QStringLiteral("General"), QStringLiteral("Saved"), QString::number(value), {}}});
        ASSERT_TRUE(saved.ok) << saved.reason.toStdString();
    }
    // The next read gets them back.
    resetSettingsServices();
    {
        cStorage store;
        ASSERT_TRUE(store.OpenFile(config, QStringLiteral("openedpages"))) << store.OpenFailure().toStdString();
        EXPECT_EQ(store.GetInteger(4), 2);
    }
    cINIFile settings;
    settings.IniFile = ini;
    EXPECT_EQ(settings.ReadKey(QStringLiteral("General"), QStringLiteral("Saved"), QStringLiteral("<none>")), QStringLiteral("2"));

    // Told once, however many files were written there.
    const QString log = QString::fromLocal8Bit(readFile(program + QStringLiteral("Error.Log")));
    EXPECT_EQ(log.count(QStringLiteral("Not private\t") + disk.folder()), 1) << log.toStdString();

    // The saves still take turns, on the private lock that stands for the
    // lock file the disk cannot keep private.
    const QString standIn = lockwait::PrivateLockName(lockwait::LockFileName(ini));
    ASSERT_TRUE(standIn.startsWith(runtime.path())) << standIn.toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(standIn).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    lockwait::SetBoundMs(0);
    const OtherHolder holder(standIn);
    ASSERT_TRUE(holder.Held());
    const SaveResult held = settings.WriteEdits(
        {{profile::ProfileEdit::SetKey, QStringLiteral("General"), QStringLiteral("Saved"), QStringLiteral("3"), {}}});
    EXPECT_FALSE(held.ok);
    EXPECT_EQ(settings.ReadKey(QStringLiteral("General"), QStringLiteral("Saved"), QStringLiteral("<none>")), QStringLiteral("2"));
}

} // namespace
