/*
 * Prints a web page to a PDF by way of a private folder beside the target, and works out the path,
 * pages and resolution a print uses. Each print is an object that owns itself: it makes the
 * folder, lets the engine write there, checks the result, moves it to the target and deletes
 * itself. Success, refusal and a closed page all meet in one closing step, which acts on the first
 * outcome only.
 */
#include "platform/webctl_PrintToFile.h"
#include "platform/SaveResult.h"
#include "platform/downloadfile.h"
#include "platform/webctl_PageSave.h"

#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>
#include <cstdlib>
#include <utility>

namespace webctl {

QString PrintTargetFile(const QString& outputFileName)
{
    if (outputFileName.isEmpty())
        return {};
    return QFileInfo(outputFileName).absoluteFilePath();
}

QString PrintedToFileText(const QString& file, bool printed)
{
    return (printed ? QStringLiteral("已打印到文件：") : QStringLiteral("网页没有打印到文件："))
        + QDir::toNativeSeparators(file);
}

QPageRanges PrintedPages(QPrinter::PrintRange range, const QPageRanges& ranges)
{
    return range == QPrinter::PageRange ? ranges : QPageRanges();
}

int PrinterResolution(const QList<int>& supported)
{
    constexpr int kWanted = 300;
    // 0 means nothing usable seen yet, which is why entries of 0 or less are skipped below.
    int best = 0;
    for (const int dpi : supported) {
        if (dpi <= 0)
            continue;
        const int distance = std::abs(dpi - kWanted);
        const int bestDistance = std::abs(best - kWanted);
        // With 200 and 400 both 100 away, 400 wins in either order. 1200 alone is farther from 300
        // than the starting 0 is, so it needs the test for 0.
        if (best == 0 || distance < bestDistance || (distance == bestDistance && dpi > best))
            best = dpi;
    }
    return best == 0 ? kWanted : best;
}

void PrintToFile::Start(QWebEnginePage* page, const QString& target, const QPageLayout& layout,
                        const QPageRanges& pages, QWidget* owner, std::function<void(bool)> done)
{
    (new PrintToFile(page, target, owner, std::move(done)))->begin(layout, pages);
}

// The profile is the parent, so the print outlives its page and can still report that the page
// closed.
PrintToFile::PrintToFile(QWebEnginePage* page, const QString& target, QWidget* owner, std::function<void(bool)> done)
    : QObject(page->profile()), m_page(page), m_owner(owner), m_target(QFileInfo(target).absoluteFilePath()),
      m_done(std::move(done))
{
}

PrintToFile::~PrintToFile()
{
    // The program ends with the print under way: nothing of it stays.
    removeFolder();
}

void PrintToFile::begin(const QPageLayout& layout, const QPageRanges& pages)
{
    QString why;
    m_folder = StartPageSaveFolder(m_target, &m_replacing, &why);
    if (m_folder.isEmpty()) {
        finish(SaveResult::Failed(why));
        return;
    }
    m_written = QDir(m_folder).filePath(QFileInfo(m_target).fileName());
    connect(m_page, &QWebEnginePage::pdfPrintingFinished, this, &PrintToFile::onPrinted);
    connect(m_page, &QObject::destroyed, this,
            [this] { finish(SaveResult::Failed(QStringLiteral("网页在打印完成之前关闭了"))); });
    m_page->printToPdf(m_written, layout, pages);
}

void PrintToFile::onPrinted(const QString& file, bool ok)
{
    // Every print of the page answers here; this one's names its own file.
    if (file != m_written)
        return;
    if (!ok) {
        // The engine says no more; a print or preview of the same page that
        // is still under way refuses this one too.
        finish(SaveResult::Failed(QStringLiteral("浏览器内核没有打印出这一页（同一页正在打印或预览时也会这样，稍后再试）")));
        return;
    }
    // Checked while still in the private folder, so a broken PDF never replaces the user's file.
    SaveResult result = CheckPrintedPdf(m_written);
    if (result)
        result = PutSavedPageInPlace(m_folder, m_target);
    finish(result);
}

void PrintToFile::finish(const SaveResult& result)
{
    if (m_finished)
        return;
    // Set before the report and the callback, so that nothing they set off can bring a second
    // outcome.
    m_finished = true;
    if (m_page)
        disconnect(m_page, nullptr, this, nullptr);
    if (!result.ok) {
        ReportPageSaveFailure(m_owner, PrintToFileFailureText(m_target, result.reason, m_replacing),
                              QStringLiteral("PrintToFile\t") + QDir::toNativeSeparators(m_target) + QLatin1Char('\t')
                                  + result.reason);
    }
    removeFolder();
    if (m_done)
        m_done(result.ok);
    // Deferred, since a signal handler of this object may still be running.
    deleteLater();
}

void PrintToFile::removeFolder()
{
    // Emptying the member first makes the destructor's later call do nothing.
    RemovePageSaveFolder(std::exchange(m_folder, QString()), QStringLiteral("PrintToFile"));
}

} // namespace webctl
