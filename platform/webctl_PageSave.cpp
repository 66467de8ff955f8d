#include "platform/webctl_PageSave.h"
#include "platform/SaveResult.h"
#include "platform/downloadfile.h"
#include "platform/webctl_Download.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

namespace webctl {

namespace {

PageSaveFailureReport& failureReport()
{
    static PageSaveFailureReport report;
    return report;
}

int& timeLimit()
{
    static int milliseconds = 120000;
    return milliseconds;
}

} // namespace

void ReportPageSaveFailure(QWidget* owner, const QString& text, const QString& logLine)
{
    if (failureReport())
        failureReport()(owner, text, logLine);
    else
        qWarning().noquote() << logLine;
}

void SetPageSaveFailureReport(PageSaveFailureReport report) { failureReport() = std::move(report); }

QString StartPageSaveFolder(const QString& target, bool* replacing, QString* reason)
{
    const QFileInfo info(target);
    *replacing = info.exists() || info.isSymLink();
    const QString folder = MakePageSaveFolder(target, reason);
    if (!folder.isEmpty())
        Downloads::instance()->TrackSaveFolder(folder);
    return folder;
}

bool RemovePageSaveFolder(const QString& folder, const QString& label)
{
    if (folder.isEmpty())
        return true;
    if (QFileInfo::exists(folder) && !QDir(folder).removeRecursively()) {
        ReportPageSaveFailure(nullptr, QString(),
                              label + QLatin1Char('\t') + QDir::toNativeSeparators(folder)
                                  + QStringLiteral("\t临时文件夹没有删除"));
        return false;
    }
    // At the program's end the downloads may have gone before the save.
    if (Downloads* downloads = Downloads::existing())
        downloads->UntrackSaveFolder(folder);
    return true;
}

void PageSave::SetTimeLimit(int milliseconds) { timeLimit() = milliseconds; }

void PageSave::Start(QWebEnginePage* page, const QString& target, QWebEngineDownloadRequest::SavePageFormat format,
                     QWidget* owner)
{
    (new PageSave(page, target, format, owner))->begin();
}

PageSave::PageSave(QWebEnginePage* page, const QString& target, QWebEngineDownloadRequest::SavePageFormat format,
                   QWidget* owner)
    : QObject(page->profile()), m_page(page), m_owner(owner),
      m_target(QFileInfo(target).absoluteFilePath()), m_format(format)
{
    m_watchdog.setSingleShot(true);
    connect(&m_watchdog, &QTimer::timeout, this, &PageSave::onSilent);
}

PageSave::~PageSave()
{
    // The program ends with the save under way: nothing of it stays.
    if (!m_settled) {
        if (m_request && !m_request->isFinished())
            m_request->cancel();
        removeFolder();
    }
}

void PageSave::begin()
{
    QString why;
    m_folder = StartPageSaveFolder(m_target, &m_replacing, &why);
    if (m_folder.isEmpty()) {
        finish(SaveResult::Failed(why));
        settle();
        return;
    }
    m_written = QDir(m_folder).filePath(QFileInfo(m_target).fileName());
    connect(m_page->profile(), &QWebEngineProfile::downloadRequested, this, &PageSave::onRequested);
    connect(m_page, &QObject::destroyed, this, [this] {
        // Once the engine took the save up, its own end tells how it went;
        // before, a page that is gone saves nothing more.
        if (!m_request) {
            finish(SaveResult::Failed(QStringLiteral("网页在保存之前关闭了")));
            settle();
        }
    });
    m_watchdog.start(timeLimit());
    m_page->save(m_written, m_format);
}

void PageSave::onRequested(QWebEngineDownloadRequest* request)
{
    // The request's page is never asked (PageOfDownload): a save is known by
    // the file it writes, which only this save names.
    if (m_settled || m_request || !request)
        return;
    if (request->isSavePageDownload()) {
        const QString path = QDir(request->downloadDirectory()).filePath(request->downloadFileName());
        if (QDir::cleanPath(path) != QDir::cleanPath(m_written))
            return;
        m_request = request;
        connect(request, &QWebEngineDownloadRequest::stateChanged, this, &PageSave::onState);
        connect(request, &QWebEngineDownloadRequest::receivedBytesChanged, this, [this] {
            if (!m_finished)
                m_watchdog.start(timeLimit());
        });
        // Given up on before the engine took it up: it goes no further.
        if (m_finished && !request->isFinished())
            request->cancel();
        onState();
        return;
    }
    const QWebEnginePage* from = PageOfDownload(request);
    if (!m_finished && m_page && request->url() == m_page->url() && (!from || from == m_page)) {
        // A page the engine cannot write itself: it offers its address as
        // a download, which the download prompt takes over.
        finish(SaveResult::Ok());
        settle();
    }
}

void PageSave::onState()
{
    if (m_settled || !m_request)
        return;
    const auto state = m_request->state();
    if (state != QWebEngineDownloadRequest::DownloadCompleted && state != QWebEngineDownloadRequest::DownloadCancelled
        && state != QWebEngineDownloadRequest::DownloadInterrupted) {
        if (!m_finished)
            m_watchdog.start(timeLimit());
        return;
    }
    if (!m_finished) {
        if (state == QWebEngineDownloadRequest::DownloadCompleted) {
            SaveResult result = CheckSavedPage(m_written, m_format == QWebEngineDownloadRequest::MimeHtmlSaveFormat);
            if (result)
                result = PutSavedPageInPlace(m_folder, m_target);
            finish(result);
        } else {
            // The save has no cancel of its own: whatever ended it, the
            // engine did not write the page.
            // The engine's "user canceled" (40) and "shutdown" (41, which
            // its header leaves unnamed) name no cause here.
            const int reason = int(m_request->interruptReason());
            const bool noCause = reason == QWebEngineDownloadRequest::NoReason
                || reason == QWebEngineDownloadRequest::UserCanceled || reason == 41;
            finish(SaveResult::Failed(noCause ? QStringLiteral("浏览器内核没有写完网页，保存中断了（代码 %1）").arg(reason)
                                              : DownloadFailureText(reason)));
        }
    }
    settle();
}

void PageSave::onSilent()
{
    if (m_finished)
        return;
    // The user hears of it now (before the cancel, whose end the engine
    // may report at once); the save's folder goes once the engine confirms
    // the cancel, or the request that never came does come.
    finish(SaveResult::Failed(
        QStringLiteral("浏览器内核在 %1 秒内没有完成保存").arg(qMax(1, (timeLimit() + 999) / 1000))));
    if (m_request && !m_request->isFinished())
        m_request->cancel();
    if (m_request && m_request->isFinished())
        settle();
}

void PageSave::removeFolder() { RemovePageSaveFolder(m_folder, QStringLiteral("SavePage")); }

void PageSave::finish(const SaveResult& result)
{
    if (m_finished)
        return;
    m_finished = true;
    m_watchdog.stop();
    if (!result.ok) {
        ReportPageSaveFailure(m_owner, PageSaveFailureText(m_target, result.reason, m_replacing),
                      QStringLiteral("SavePage\t") + QDir::toNativeSeparators(m_target) + QLatin1Char('\t')
                          + result.reason);
    }
}

void PageSave::settle()
{
    if (m_settled)
        return;
    m_settled = true;
    m_watchdog.stop();
    if (parent())
        disconnect(parent(), nullptr, this, nullptr);
    if (m_request)
        disconnect(m_request, nullptr, this, nullptr);
    removeFolder();
    deleteLater();
}

} // namespace webctl
