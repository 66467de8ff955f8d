// A page printed to a PDF file from the print command (the one Ctrl+P and
// the menu give the page), the print dialog's answer given by the test: the
// engine's own PDF with the text as text, the paper, orientation and pages
// chosen, the user's old file replaced whole, or, when the print fails, left
// as it was with the reason told over the page's window. The files are read
// with poppler's pdftotext and pdfinfo.
#include "PageHostFixture.h"
#include "pagehost/frmBrowser.h"
#include "pagehost/mPageCapture.h"
#include "platform/webctl_PageSave.h"
#include "platform/webctl_PrintToFile.h"
#include "platform/webctl_WebBrowserControl.h"
#include "support/Immutable.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QMessageBox>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <unistd.h>

namespace {

constexpr int kPrintCommand = 260; // the page's print command

// Three hundred numbered lines, several pages of them.
QByteArray linesPage()
{
    QByteArray page = "<html><head><title>Lines</title></head><body style='font: 14px monospace'>";
    for (int n = 1; n <= 300; ++n)
        page += QStringLiteral("<div>line-%1 of the printed page</div>").arg(n, 4, 10, QLatin1Char('0')).toUtf8();
    return page + "</body></html>";
}

// What a poppler tool says about `file`; empty when it cannot be run.
QString poppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

class PrintToFileTest : public PageHostTest {
protected:
    void SetUp() override
    {
        PageHostTest::SetUp();
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
        InstallPageSaveReport();
        server->setPage("/print/lines", linesPage());
        ASSERT_TRUE(files.isValid());
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            << "poppler-utils (pdftotext, pdfinfo) are not installed: scripts/install-deps";
    }
    void TearDown() override
    {
        for (QMessageBox* box : boxes())
            delete box;
        webctl::SetPageSaveFailureReport({});
        appGlobals().gErrorLog.setLogFile(QString());
        PageHostTest::TearDown();
    }

    // The page with the lines, its print dialog answering with a PDF file
    // `target`, A4 landscape, pages `from` to `to` (0: every page).
    webctl::WebBrowserControl* openPage(const QString& target, int from, int to)
    {
        const int slot = open("/print/lines");
        page = slot > 0 ? main->page(slot) : nullptr;
        webctl::WebBrowserControl* control = page ? page->webMe() : nullptr;
        if (!control)
            return nullptr;
        dialogs = 0;
        control->SetPrintDialog([this, target, from, to](QPrinter& printer, QWidget*) {
            ++dialogs;
            // As the system's dialog leaves it: the file named, the output
            // format the PDF one or not.
            if (from == 0)
                printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(target);
            printer.setPageSize(QPageSize(QPageSize::A4));
            printer.setPageOrientation(QPageLayout::Landscape);
            if (from > 0) {
                printer.setPrintRange(QPrinter::PageRange);
                printer.setFromTo(from, to);
            }
            return true;
        });
        QObject::connect(control, &webctl::WebBrowserControl::StatusTextChange,
                         [this](const QString& text) { statusTexts << text; });
        return control;
    }
    QString errorLog() const { return QString::fromLocal8Bit(readFile(dir.filePath("Error.Log"))); }

    QTemporaryDir files;
    frmBrowser* page = nullptr;
    int dialogs = 0;
    QStringList statusTexts;
};

} // namespace

// Printed to a file over an old one: the file is the engine's PDF, the
// lines of the pages chosen in it as text (and no line of the pages left
// out), on A4 landscape, as many pages as were asked for; the status text
// says where it went, and nothing of the print stays beside it.
TEST_F(PrintToFileTest, PrintedToAFileItHoldsTheTextOfThePagesChosen)
{
    const struct {
        const char* name;
        int from, to;
    } cases[] = {
        {"every page", 0, 0},
        {"pages 2 to 3", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString target = files.filePath(QStringLiteral("打印 %1.pdf").arg(c.from));
        writeFile(target, "the old file");
        webctl::WebBrowserControl* control = openPage(target, c.from, c.to);
        ASSERT_TRUE(control);
        page->InvokeShellDocObjCommand(kPrintCommand);
        const QString told = QStringLiteral("已打印到文件：") + target;
        ASSERT_TRUE(WaitFor([&] { return statusTexts.contains(told) || !boxes().isEmpty(); }, kWait))
            << statusTexts.join(u'|').toStdString();
        ASSERT_TRUE(boxes().isEmpty()) << boxes().first()->text().toStdString();
        EXPECT_EQ(dialogs, 1);
        EXPECT_TRUE(readFile(target).startsWith("%PDF-"));
        EXPECT_TRUE(saveFolders(files.path()).isEmpty());

        const QString text = poppler(QStringLiteral("pdftotext"), {target, QStringLiteral("-")});
        const QString info = poppler(QStringLiteral("pdfinfo"), {target});
        const QRegularExpressionMatch pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(info);
        const QRegularExpressionMatch size
            = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
        ASSERT_TRUE(pages.hasMatch() && size.hasMatch()) << info.toStdString();
        // A4 landscape: 297 x 210 mm.
        EXPECT_NEAR(size.captured(1).toDouble(), 842, 2);
        EXPECT_NEAR(size.captured(2).toDouble(), 595, 2);
        if (c.from == 0) {
            EXPECT_GE(pages.captured(1).toInt(), 4);
            for (const char* line : {"line-0001 of the printed page", "line-0150", "line-0300"})
                EXPECT_TRUE(text.contains(QString::fromLatin1(line))) << line;
        } else {
            EXPECT_EQ(pages.captured(1).toInt(), 2);
            EXPECT_FALSE(text.contains(QStringLiteral("line-0001")));
            EXPECT_TRUE(text.contains(QStringLiteral("of the printed page")));
            EXPECT_FALSE(text.contains(QStringLiteral("line-0300")));
        }
    }
    EXPECT_FALSE(errorLog().contains(QStringLiteral("PrintToFile")));
}

// A print that cannot be written leaves the user's file as it was and
// nothing of its own beside it; the user reads why over the page's window,
// Error.Log has the line, and the status text does not say it was printed.
TEST_F(PrintToFileTest, AFailedPrintLeavesTheOldFileAndSaysWhy)
{
    enum class Fault { FolderNotWritable, PrintFolderGone };
    const struct {
        const char* name;
        Fault fault;
        const char* reason; // in the text the user reads
    } cases[] = {
        {"the folder cannot be written", Fault::FolderNotWritable, "权限不足"},
        {"the engine cannot write the file", Fault::PrintFolderGone, "浏览器内核没有打印出这一页"},
    };
    bool skipped = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = files.filePath(QString::fromUtf8(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = QDir(folder).filePath(QStringLiteral("page.pdf"));
        writeFile(target, "the old file");
        QFile::remove(dir.filePath("Error.Log"));
        statusTexts.clear();

        std::unique_ptr<ScopedImmutable> fixed;
        webctl::WebBrowserControl* control = openPage(target, 0, 0);
        ASSERT_TRUE(control);
        if (c.fault == Fault::FolderNotWritable) {
            if (!makeUnwritable(folder, fixed)) {
                skipped = true;
                continue;
            }
        }
        if (c.fault == Fault::PrintFolderGone) {
            // The print's folder goes before the engine writes into it.
            control->ExecWB(OLECMDID_PRINT, OLECMDEXECOPT_DODEFAULT);
            const QStringList under = saveFolders(folder);
            ASSERT_EQ(under.size(), 1);
            ASSERT_TRUE(QDir(QDir(folder).filePath(under.first())).removeRecursively());
        } else {
            page->InvokeShellDocObjCommand(kPrintCommand);
        }

        ASSERT_TRUE(WaitFor([&] { return !boxes().isEmpty(); }, kWait))
            << statusTexts.join(u'|').toStdString() << " " << readFile(target).left(20).toStdString();
        expectFailureTold(control, QStringLiteral("网页没有打印到文件："), target, c.reason);

        EXPECT_EQ(readFile(target), "the old file");
        fixed.reset();
        EXPECT_TRUE(WaitFor([&] { return saveFolders(folder).isEmpty(); }, kWait));
        EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("page.pdf")});
        EXPECT_FALSE(statusTexts.join(u'|').contains(QStringLiteral("已打印到文件")));
        EXPECT_TRUE(errorLog().contains(QStringLiteral("PrintToFile\t") + target)) << errorLog().toStdString();
    }
    if (skipped)
        GTEST_SKIP() << "an unwritable folder cannot be made for the super-user here: that case did not run";
}

// The status bar tells how the last print ended: after a print that went to
// its file, one that fails (its file's name is a folder's) leaves no word of
// the earlier success there, and a print that succeeds again says so again.
TEST_F(PrintToFileTest, TheStatusBarTellsTheLastPrintsOutcome)
{
    const QString printed = files.filePath(QStringLiteral("printed.pdf"));
    const QString folder = files.filePath(QStringLiteral("a folder.pdf"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString target = printed;
    webctl::WebBrowserControl* control = openPage(printed, 0, 0);
    ASSERT_TRUE(control);
    // Each print's dialog names the file the test gives it now.
    control->SetPrintDialog([&target](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(target);
        return true;
    });
    const auto statusBar = [&] { return main->statusTexts.isEmpty() ? QString() : main->statusTexts.last(); };
    const struct {
        const char* name;
        QString file;
        bool succeeds;
    } steps[] = {
        {"printed to a file", printed, true},
        {"the file named is a folder", folder, false},
        {"printed to the file again", printed, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        target = step.file;
        for (QMessageBox* box : boxes())
            delete box;
        page->InvokeShellDocObjCommand(kPrintCommand);
        const QString told = (step.succeeds ? QStringLiteral("已打印到文件：") : QStringLiteral("网页没有打印到文件："))
            + step.file;
        ASSERT_TRUE(WaitFor([&] { return statusBar() == told; }, kWait)) << statusBar().toStdString();
        EXPECT_EQ(boxes().isEmpty(), step.succeeds);
        if (!step.succeeds)
            EXPECT_FALSE(statusBar().contains(QStringLiteral("已打印到文件")));
    }
    EXPECT_TRUE(readFile(printed).startsWith("%PDF-"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// A printer of the system gets the page's pictures at 300 dots per inch
// where it can, else at the resolution it offers nearest to that.
TEST(PrinterResolution, NearestTo300)
{
    const struct {
        QList<int> supported;
        int expected;
    } cases[] = {
        {{}, 300},
        {{1200, 600, 300, 150}, 300},
        {{1200, 600}, 600},
        {{1200, 200, 400}, 400},
        {{72}, 72},
        {{0, -5}, 300},
    };
    for (const auto& c : cases)
        EXPECT_EQ(webctl::PrinterResolution(c.supported), c.expected);
}
