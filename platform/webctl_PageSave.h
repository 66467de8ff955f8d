// A page saved as a file (the control's 另存为): the engine writes the page
// into a private folder beside the file the user chose (downloadfile.h), and
// the page takes the chosen name only once the engine reports the save
// complete and what it wrote is whole. A save that fails or that the engine
// leaves unfinished leaves the user's file as it was and nothing of its own
// behind, and is reported through the report the program lends with
// SetPageSaveFailureReport (its error log, a box over the page's window).
// A page the engine cannot write itself (a picture, a PDF) it offers as a
// download of its address instead: the download prompt then takes over and
// this save ends without a word.
#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <functional>

class QWebEnginePage;
class QWidget;
struct SaveResult;

namespace webctl {

// What the program does with a page save that failed: `text` for the user
// (Chinese, with the reason), shown over `owner`'s window (null when the
// page is gone); `logLine` for its error log. An empty `text` asks for the
// log line alone.
using PageSaveFailureReport = std::function<void(QWidget* owner, const QString& text, const QString& logLine)>;
void SetPageSaveFailureReport(PageSaveFailureReport report);
// Hands a failed save of a page to that report (a page printed to a file
// goes there too); without one the log line goes to the debug output.
void ReportPageSaveFailure(QWidget* owner, const QString& text, const QString& logLine);
// Makes the private folder beside `target` that a save or print of a page
// writes into (MakePageSaveFolder) and names it in the record of what is
// under way, so that a start after a run that ended in the middle removes
// it. Empty, with the reason, when none can be made. `replacing` tells
// whether something of `target`'s name is there already.
QString StartPageSaveFolder(const QString& target, bool* replacing, QString* reason);
// Removes the private folder a save or print of a page wrote into
// (MakePageSaveFolder) and takes it off the record of what is under way;
// a folder that stays is logged under `label`, kept on the record for the
// next start, and false is returned.
bool RemovePageSaveFolder(const QString& folder, const QString& label);

class PageSave : public QObject {
public:
    // Saves `page` to `target` in `format`; returns at once. The outcome of
    // a failure is reported later (or at once when no private folder can
    // be made beside `target`).
    static void Start(QWebEnginePage* page, const QString& target, QWebEngineDownloadRequest::SavePageFormat format,
                      QWidget* owner);

    // How long the engine may go without a word about a save before it
    // counts as failed and is cancelled (two minutes unless set).
    static void SetTimeLimit(int milliseconds);

    ~PageSave() override;

private:
    PageSave(QWebEnginePage* page, const QString& target, QWebEngineDownloadRequest::SavePageFormat format,
             QWidget* owner);
    void begin();
    void onRequested(QWebEngineDownloadRequest* request);
    void onState();
    void onSilent();
    // The outcome is known: a failure is reported, and once the engine is
    // done with the save's folder it goes.
    void finish(const SaveResult& result);
    void settle();
    void removeFolder();

    QPointer<QWebEnginePage> m_page;
    QPointer<QWidget> m_owner;
    QString m_target;
    QWebEngineDownloadRequest::SavePageFormat m_format;
    bool m_replacing = false;
    QString m_folder;
    QString m_written;
    QPointer<QWebEngineDownloadRequest> m_request;
    QTimer m_watchdog;
    bool m_finished = false; // the outcome is known (and reported)
    bool m_settled = false;  // nothing of the save is left
};

} // namespace webctl
