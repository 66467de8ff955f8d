// The update program's lock file is opened as the saves' lock files are:
// one of the user's that others may open is made the user's alone and
// used; another user's, a link or what is not a plain file is refused and
// told as such, never taken for another update at work.
#include "updater/mUpdate.h"

#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

TEST(UpdateLock, ALeftoverLockFileIsMadePrivateOrRefused)
{
    struct Case {
        const char* name;
        std::function<bool(const QByteArray& lock)> make; // false: cannot be made here
        bool taken;
        const char* why; // a refusal's reason says
    };
    const Case cases[] = {
        {"the user's, left 0644", [](const QByteArray& lock) { return ::chmod(lock.constData(), 0644) == 0; }, true, ""},
        {"another user's",
         [](const QByteArray& lock) { return ::geteuid() == 0 && ::chown(lock.constData(), 65534, 65534) == 0; }, false,
         "belongs to another user"},
        {"a symbolic link",
         [](const QByteArray& lock) { return ::unlink(lock.constData()) == 0 && ::symlink("/etc/hostname", lock.constData()) == 0; },
         false, "symbolic link"},
        {"a FIFO", [](const QByteArray& lock) { return ::unlink(lock.constData()) == 0 && ::mkfifo(lock.constData(), 0600) == 0; },
         false, "not a plain file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString app = dir.path() + QLatin1Char('/');
        const QByteArray lock = QFile::encodeName(app + updater::kLockFile);
        {
            QFile made(QFile::decodeName(lock));
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        }
        if (!c.make(lock)) {
            if (::geteuid() != 0)
                continue; // another user's file needs root to be made
            ADD_FAILURE() << "could not make the lock file";
            continue;
        }
        updater::UpdateLock taken;
        EXPECT_EQ(taken.TryAcquire(app), c.taken) << taken.Why().toStdString();
        struct stat st {};
        ASSERT_EQ(::lstat(lock.constData(), &st), 0);
        if (c.taken) {
            EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
            updater::UpdateLock second;
            EXPECT_FALSE(second.TryAcquire(app));
            EXPECT_TRUE(second.InUse());
        } else {
            EXPECT_FALSE(taken.InUse());
            EXPECT_TRUE(taken.Why().contains(QLatin1String(c.why))) << taken.Why().toStdString();
        }
    }
}

} // namespace
