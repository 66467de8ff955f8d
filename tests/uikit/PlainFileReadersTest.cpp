// Every reader of a file of the program folder, with a FIFO or a folder in
// the file's place: it comes back without waiting for another process to
// open the FIFO's other end, reads and writes nothing through it, and (for
// what the user would miss) tells the refusal.
#include "app/AppGlobals.h"
#include "app/cErrorLog.h"
#include "app/cStorage.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"
#include "platform/crcom.h"
#include "platform/gdi.h"
#include "platform/plainfile.h"
#include "uikit/cImageList.h"
#include "uikit/mAlphaToolbar.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mMenuResource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens the other end of a FIFO after a generous wait, so that a reader
// caught in a blocking open comes back and the test fails instead of
// hanging. A reader is released by a writer that opens and closes at once
// (the read then ends); a writer by a reader that stays until the end, and
// whatever was written is collected.
class FifoWatchdog {
public:
    FifoWatchdog(const QString& fifo, bool openerWrites)
        : m_path(QFile::encodeName(fifo)), m_openerWrites(openerWrites), m_thread([this] { watch(); })
    {
    }
    ~FifoWatchdog() { finish(); }
    // Ends the watch: true when the code under test had to be released.
    bool finish()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        if (m_readEnd >= 0) {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(m_readEnd, buffer, sizeof buffer)) > 0)
                m_written.append(buffer, n);
            ::close(m_readEnd);
            m_readEnd = -1;
        }
        return m_released;
    }
    // What the code under test wrote into the FIFO.
    QByteArray written() const { return m_written; }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_wake.wait_for(lock, std::chrono::seconds(60), [this] { return m_done; }))
            return;
        m_released = true;
        if (m_openerWrites) {
            m_readEnd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        } else {
            const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
        }
    }

    const QByteArray m_path;
    const bool m_openerWrites;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_released = false;
    int m_readEnd = -1;
    QByteArray m_written;
    std::thread m_thread;
};

enum class PlaceKind { Fifo, Folder };

struct ReaderCase {
    const char* name;
    const char* file;   // in the program folder
    bool opensToWrite;  // the log appends to its file
    bool told;          // the user would miss what it holds: the refusal is told
    std::function<void(const QString& path)> read;
};

template <typename F>
bool throwsAppError(F f)
{
    try {
        f();
    } catch (const AppError&) {
        return true;
    }
    return false;
}

const ReaderCase kReaders[] = {
    {"menu template", "menus/400.menu", false, true,
     [](const QString&) { EXPECT_TRUE(throwsAppError([] { LoadMenuFromResource(400); })); }},
    {"icon resource", "icons/101.ico", false, true,
     [](const QString&) { EXPECT_TRUE(LoadResourceIconPicture(101, QString()).isNull()); }},
    {"site icon", "Favicon/www.example.com.ico", false, true,
     [](const QString& path) {
         int index = 0, width = 0;
         QPixmap picture;
         EXPECT_EQ(CountIconFileImages(path), 0);
         EXPECT_FALSE(LoadBestIconFromFile(path, index, picture, width));
     }},
    {"tab picture", "tabs/drag.png", false, true,
     [](const QString& path) { EXPECT_TRUE(plainfile::ReadImage(path).isNull()); }},
    {"skin bitmap", "tabs/tab_L.bmp", false, true,
     [](const QString& path) { EXPECT_TRUE(throwsAppError([&] { gdi::LoadBitmapFile(path); })); }},
    {"theme picture", "theme/vIvori/normal.png", false, true,
     [](const QString& path) { EXPECT_TRUE(LoadAlphaBitmapFile(path).isNull()); }},
    {"image strip", "res/bmp/515.bmp", false, true,
     [](const QString& path) {
         cImageList list;
         EXPECT_TRUE(throwsAppError([&] { list.LoadImageList_File(path, 16, 16, 0xFF00FF); }));
     }},
    {"plug-in library", "plugin/sample.so", false, true,
     [](const QString& path) {
         QString why;
         EXPECT_EQ(CrComPluginObject(path, QStringLiteral("{00000001-0000-0000-0000-000000000000}"), &why), nullptr);
     }},
    {"default settings", "def_tarnwick.ini", false, true,
     [](const QString&) {
         EnsureIniFile();
         EXPECT_FALSE(QFileInfo::exists(TarnwickIniPath()));
     }},
    {"error log", "Error.Log", true, false,
     [](const QString& path) {
         cErrorLog log;
         log.setLogFile(path);
         log.AddLog(QStringLiteral("a record"), true);
     }},
    // The stale temporaries of an interrupted save are looked for at the
    // next save: one under such a name that is no file of ours stays.
    {"save temporary", ".Config.dat.abcdef", false, false,
     [](const QString& path) {
         cStorage st;
         ASSERT_TRUE(st.OpenFile(QFileInfo(path).dir().filePath(QStringLiteral("Config.dat")), QStringLiteral("proxy")));
         st.PutInteger(1, 4);
         st.CloseFile();
         EXPECT_TRUE(QFileInfo::exists(path));
     }},
};

class PlainFileReaders : public ::testing::TestWithParam<std::tuple<int, PlaceKind>> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        plainfile::SetRefusalSink([this](const plainfile::Refusal& r) { told.append(r.path); });
    }
    void TearDown() override { plainfile::SetRefusalSink(nullptr); }

    QTemporaryDir dir;
    QStringList told;
};

TEST_P(PlainFileReaders, NothingButAPlainFileIsReadAndNothingWaits)
{
    const ReaderCase& c = kReaders[std::get<0>(GetParam())];
    const PlaceKind kind = std::get<1>(GetParam());
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath(QLatin1String(c.file));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    if (kind == PlaceKind::Folder) {
        ASSERT_TRUE(QDir().mkpath(path));
        c.read(path);
        EXPECT_TRUE(QFileInfo(path).isDir());
    } else {
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        FifoWatchdog watchdog(path, c.opensToWrite);
        c.read(path);
        EXPECT_FALSE(watchdog.finish()) << "waited on the FIFO until the test opened its other end";
        EXPECT_EQ(watchdog.written(), QByteArray());
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    if (c.told)
        EXPECT_TRUE(told.contains(path)) << told.join(u' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(EachReader, PlainFileReaders,
                         ::testing::Combine(::testing::Range(0, int(std::size(kReaders))),
                                            ::testing::Values(PlaceKind::Fifo, PlaceKind::Folder)));

// A log whose file is a FIFO that another process reads: the record is not
// written into it (the open would have waited for that reader, and a
// reader that stops reading would stop the log's writer once the pipe is
// full), and the next record on a plain file is written again.
TEST(PlainFileLog, AFifoThatIsReadGetsNoRecordAndAPlainFileGetsItsRecord)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Error.Log"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    cErrorLog log;
    log.setLogFile(path);
    log.AddLog(QStringLiteral("into the FIFO"), false);
    char buffer[64];
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0);
    ::close(reader);
    ASSERT_TRUE(QFile::remove(path));
    log.AddLog(QStringLiteral("into the file"), false);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("into the file\r\n"));
}

} // namespace
