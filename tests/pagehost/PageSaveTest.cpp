// A page saved as a file (另存为) against the real engine, with the
// program's report in place: the chosen file is replaced whole or not at
// all, nothing of the save stays beside it, and a failure is told over the
// page's window and logged in Error.Log.
#include "PageHostFixture.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mPageCapture.h"
#include "platform/webctl_Download.h"
#include "platform/webctl_PageSave.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/Immutable.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QMessageBox>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kMarker[] = "pear-of-the-orchard";

class PageSaveTest : public PageHostTest {
protected:
    void SetUp() override
    {
        PageHostTest::SetUp();
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
        InstallPageSaveReport();
        server->setPage("/save/page", QByteArray("<html><head><title>Orchard</title>"
                                                 "<link rel='stylesheet' href='/save/look.css'></head>"
                                                 "<body><p>")
                                          + kMarker + "</p><img src='/save/dot.png'></body></html>");
        HttpTestServer::Response css;
        css.contentType = "text/css";
        css.body = "p { color: green }";
        server->setResponse("/save/look.css", css);
        HttpTestServer::Response png;
        png.contentType = "image/png";
        png.body = QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");
        server->setResponse("/save/dot.png", png);
        ASSERT_TRUE(files.isValid());
    }
    void TearDown() override
    {
        for (QMessageBox* box : boxes())
            delete box;
        webctl::SetPageSaveFailureReport({});
        webctl::PageSave::SetTimeLimit(120000);
        appGlobals().gErrorLog.setLogFile(QString());
        PageHostTest::TearDown();
    }

    webctl::WebBrowserControl* openPage()
    {
        const int slot = open("/save/page");
        frmBrowser* page = slot > 0 ? main->page(slot) : nullptr;
        return page ? page->webMe() : nullptr;
    }
    QString errorLog() const { return QString::fromLocal8Bit(readFile(dir.filePath("Error.Log"))); }
    // The resource folder of an earlier save of the page.
    static void makeOldResources(const QString& folder)
    {
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(QDir(folder).filePath(QStringLiteral("stale.css")), "p { color: red }");
    }

    QTemporaryDir files;
};

// Saved over a file the user agreed to replace: the page's content takes
// its place, a complete page's resources go in the folder named after the
// file (an old one of that name replaced), and no temporary stays.
TEST_F(PageSaveTest, SavedOverAnExistingFileReplacesItWhole)
{
    webctl::WebBrowserControl* control = openPage();
    ASSERT_TRUE(control);
    const struct {
        const char* name;
        const char* file;
        const char* resources; // the resource folder; null for none
    } cases[] = {
        {"a web archive", "old page.mht", nullptr},
        {"a complete page", "old page.html", "old page_files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = files.filePath(QString::fromUtf8(c.file));
        writeFile(target, "the old file");
        if (c.resources)
            makeOldResources(files.filePath(QString::fromUtf8(c.resources)));

        control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
        ASSERT_TRUE(WaitFor([&] { return readFile(target) != "the old file" && saveFolders(files.path()).isEmpty(); },
                            kWait));
        const QByteArray saved = readFile(target);
        EXPECT_TRUE(saved.contains(kMarker)) << saved.left(400).toStdString();
        if (c.resources) {
            const QDir resources(files.filePath(QString::fromUtf8(c.resources)));
            EXPECT_TRUE(saved.contains(QByteArray("./") + c.resources + "/") || saved.contains(QByteArray(c.resources) + "/"))
                << saved.toStdString();
            EXPECT_TRUE(resources.exists(QStringLiteral("dot.png")));
            EXPECT_TRUE(resources.exists(QStringLiteral("look.css")));
            EXPECT_FALSE(resources.exists(QStringLiteral("stale.css")));
        }
    }
    EXPECT_TRUE(boxes().isEmpty());
    EXPECT_FALSE(errorLog().contains(QStringLiteral("SavePage")));
}

// A save that cannot be done leaves the user's file as it was and nothing
// of its own beside it; the user reads why over the page's window, and
// Error.Log has the line.
TEST_F(PageSaveTest, AFailedSaveLeavesTheOldFileAndSaysWhy)
{
    webctl::WebBrowserControl* control = openPage();
    ASSERT_TRUE(control);
    enum class Fault { FolderNotWritable, SaveFolderGone, EngineTooSlow };
    const struct {
        const char* name;
        Fault fault;
        const char* file;
        const char* reason; // in the text the user reads
    } cases[] = {
        {"the folder cannot be written", Fault::FolderNotWritable, "page.html", "权限不足"},
        {"the engine cannot write the archive", Fault::SaveFolderGone, "page.mht", "保存中断了"},
        {"the engine does not finish in time", Fault::EngineTooSlow, "page.html", "没有完成保存"},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = files.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QString::fromUtf8(c.file));
        writeFile(target, "the old file");
        QFile::remove(dir.filePath("Error.Log"));
        webctl::PageSave::SetTimeLimit(120000);

        std::unique_ptr<ScopedImmutable> fixed;
        if (c.fault == Fault::FolderNotWritable) {
            if (!makeUnwritable(folder, fixed)) {
                skipped = true;
                continue;
            }
            control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
        } else if (c.fault == Fault::SaveFolderGone) {
            // The save's folder goes before the engine writes into it.
            control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
            const QStringList under = saveFolders(folder);
            ASSERT_EQ(under.size(), 1);
            ASSERT_TRUE(QDir(QDir(folder).filePath(under.first())).removeRecursively());
        } else {
            // No time at all: the program gives up on the save before the
            // engine is done, and cancels it.
            webctl::PageSave::SetTimeLimit(0);
            control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
        }

        ASSERT_TRUE(WaitFor([&] { return !boxes().isEmpty(); }, kWait));
        expectFailureTold(control, QStringLiteral("网页没有保存到文件："), target, c.reason);

        EXPECT_EQ(readFile(target), "the old file");
        fixed.reset();
        // The save's folder goes once the engine let go of it.
        EXPECT_TRUE(WaitFor([&] { return saveFolders(folder).isEmpty(); }, kWait));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QString::fromUtf8(c.file)});
        const QStringList lines = errorLog().split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), 1) << errorLog().toStdString();
        EXPECT_TRUE(lines.first().contains(QStringLiteral("SavePage\t") + target)) << lines.first().toStdString();
    }
    if (skipped)
        GTEST_SKIP() << "an unwritable folder cannot be made for the super-user here: that case did not run";
}

// What a save makes is the user's: a new file has the mode any new file of
// the user's has, a new resource folder (and what it holds) likewise, not
// the engine's private one; a file replaced lends its own mode.
TEST_F(PageSaveTest, ASavedPageHasTheModeOfTheUsersFiles)
{
    webctl::WebBrowserControl* control = openPage();
    ASSERT_TRUE(control);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(-1);
    };
    const struct {
        const char* name;
        const char* file;
        mode_t before; // the mode of the file replaced; 0: a new file
        mode_t after;
    } cases[] = {
        {"a new web archive", "new page.mht", 0, mode_t(0666 & ~mask)},
        {"a new complete page", "new page.html", 0, mode_t(0666 & ~mask)},
        {"a file replaced", "shared page.mht", 0640, 0640},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = files.filePath(QString::fromUtf8(c.file));
        if (c.before) {
            writeFile(target, "the old file");
            ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), c.before), 0);
        }
        control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
        ASSERT_TRUE(WaitFor([&] { return readFile(target).contains(kMarker) && saveFolders(files.path()).isEmpty(); },
                            kWait));
        EXPECT_EQ(modeOf(target), c.after) << std::oct << modeOf(target);
        const QString resources = target.left(target.lastIndexOf('.')) + QStringLiteral("_files");
        if (QFileInfo(resources).isDir()) {
            EXPECT_EQ(modeOf(resources), mode_t(0777 & ~mask)) << std::oct << modeOf(resources);
            EXPECT_EQ(modeOf(resources + "/look.css"), mode_t(0666 & ~mask)) << std::oct << modeOf(resources + "/look.css");
        }
    }
    EXPECT_TRUE(QFileInfo(files.filePath(QStringLiteral("new page_files"))).isDir());
}

// While a save is under way its folder is named in the record of what is
// under way (so that a start after a kill removes it, only it and only while
// it is that folder); once the save is done the record no longer names it.
TEST_F(PageSaveTest, TheSaveFolderIsRecordedWhileTheSaveRuns)
{
    webctl::WebBrowserControl* control = openPage();
    ASSERT_TRUE(control);
    QTemporaryDir run;
    ASSERT_TRUE(run.isValid());
    webctl::DownloadServices services;
    const QString runFolder = run.path();
    services.recordFolder = [runFolder] { return runFolder; };
    webctl::SetDownloadServices(std::move(services));
    const std::shared_ptr<void> restore(nullptr, [](void*) { webctl::SetDownloadServices({}); });
    const QString record = QDir(run.path()).filePath(QStringLiteral("downloads-%1.list").arg(QCoreApplication::applicationPid()));
    const QString target = files.filePath(QStringLiteral("recorded.html"));

    control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, target);
    const QStringList under = saveFolders(files.path());
    ASSERT_EQ(under.size(), 1);
    const QString folder = QFileInfo(files.filePath(under.first())).canonicalFilePath();
    const webctl::ParsedRecord during = webctl::ParseDownloadRecord(readFile(record));
    ASSERT_EQ(during.entries.size(), 1) << readFile(record).toStdString();
    EXPECT_EQ(during.entries.first().kind, webctl::RecordEntry::Kind::SaveFolder);
    EXPECT_EQ(during.entries.first().path, folder);
    EXPECT_TRUE(during.entries.first().self.sameFile(webctl::IdentityOf(folder)));

    ASSERT_TRUE(WaitFor([&] { return readFile(target).contains(kMarker) && saveFolders(files.path()).isEmpty(); }, kWait));
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(record); }, kWait)) << readFile(record).toStdString();
}

} // namespace
