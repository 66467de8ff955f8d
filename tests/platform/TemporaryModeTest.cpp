// A save of a file that others could read (an older version's 0644 store or
// settings) never goes through a temporary that others may open: the new
// file is the user's alone from its creation. Every mode a temporary beside
// the file is given is watched (the fchmod of this program is this one, which
// notes it and hands on to the system's).
#include "platform/profile.h"
#include "platform/storage.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Watched {
    QMutex mutex;
    QString folder; // temporaries in it are watched; empty: none
    QStringList modes; // "<name> <octal mode>"
};

Watched& watched()
{
    static Watched w;
    return w;
}

} // namespace

extern "C" int fchmod(int fd, mode_t mode)
{
    using Real = int (*)(int, mode_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "fchmod"));
    {
        Watched& w = watched();
        const QMutexLocker lock(&w.mutex);
        if (!w.folder.isEmpty()) {
            const QString name = QFileInfo(QStringLiteral("/proc/self/fd/%1").arg(fd)).symLinkTarget();
            if (QFileInfo(name).absolutePath() == w.folder && QFileInfo(name).fileName().startsWith(u'.'))
                w.modes.append(QFileInfo(name).fileName() + QStringLiteral(" ") + QString::number(mode & 07777, 8));
        }
    }
    return real(fd, mode);
}

namespace {

TEST(TemporaryMode, TheTemporaryOfASaveIsNeverOpenToOthers)
{
    struct Case {
        const char* name;
        std::function<void(const QString& file)> save;
    };
    const Case cases[] = {
        {"the record store",
         [](const QString& file) {
             std::shared_ptr<storage::IStorage> root;
             ASSERT_EQ(storage::StgOpenStorage(file, storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE, &root),
                       storage::S_OK);
             std::shared_ptr<storage::IStream> stream;
             ASSERT_EQ(root->CreateStream(QStringLiteral("s"), storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE,
                                          &stream),
                       storage::S_OK);
             uint32_t written = 0;
             ASSERT_EQ(stream->Write("abc", 3, &written), storage::S_OK);
             stream.reset();
             ASSERT_EQ(root->Commit(), storage::S_OK);
         }},
        {"the settings file",
         [](const QString& file) {
             ASSERT_TRUE(profile::WriteProfileEdits(
                             {{profile::ProfileEdit::SetKey, QStringLiteral("General"), QStringLiteral("k"), QStringLiteral("v"), {}}},
                             file)
                             .ok);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("store"));
        if (c.name == cases[0].name) {
            std::shared_ptr<storage::IStorage> root;
            ASSERT_EQ(storage::StgCreateDocfile(file, storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE, &root),
                      storage::S_OK);
        } else {
            QFile made(file);
            ASSERT_TRUE(made.open(QIODevice::WriteOnly));
            made.write("[General]\r\nk=0\r\n");
        }
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0644), 0); // an older version's
        {
            const QMutexLocker lock(&watched().mutex);
            watched().folder = QFileInfo(dir.path()).canonicalFilePath();
            watched().modes.clear();
        }
        c.save(file);
        QStringList modes;
        {
            const QMutexLocker lock(&watched().mutex);
            watched().folder.clear();
            modes = watched().modes;
        }
        for (const QString& m : modes)
            EXPECT_TRUE(m.endsWith(QStringLiteral(" 600")) || m.endsWith(QStringLiteral(" 400"))) << m.toStdString();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
}

} // namespace
