// The download window: reads the version and the file list again, downloads
// the files one after another into a staging folder inside the program
// folder, waits for the browser to have ended, moves the files into place,
// records the new version and starts the browser again. A failure shows
// "升级失败" and, on a line below, why.
#pragma once
#include "updater/mUpdate.h"

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QTimer;

namespace updater {

// Twips to pixels at 96 dots per inch (the windows' layouts are in twips).
inline int Tw(int twips) { return twips / 15; }

class bkDLControl;

class Frm_update : public QWidget {
    Q_OBJECT
public:
    explicit Frm_update(const QString& appPath, QWidget* parent = nullptr);

    // Starts the work; called once the window is shown.
    void Form_Load();

    bkDLControl* DL;
    QLabel* Label1;
    // Under the status line once the update failed: what failed, which file.
    QLabel* LabelReason;
    QTimer* Timer1;

    // How long to wait for the browser to end before replacing files.
    int BrowserWaitMs = 30000;
    int BrowserPollMs = 200;
    // How long one transfer (a text of the server or a file) may go without
    // data.
    int TransferTimeoutMs = 30000;

    QString StagingPath() const { return m_appPath + kStagingFolder + u'/'; }
    const QList<FileItem>& Files() const { return m_files; }

signals:
    // The update has ended: installed, or failed and waiting for the user.
    void Finished(bool installed);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void OnVersion(const net::FetchResult& result);
    void OnFileList(const net::FetchResult& result);
    void DownFile(const FileItem& item);
    void ShowStatus(const QString& text);
    void Timer1_Timer();
    void DL_DLComplete(qint64 bytes);
    void WaitForBrowser();
    void AskWhetherBrowserRuns();
    void OnBrowserAnswer(bool running);
    void Install();
    // Shows "升级失败" with the reason on a line below it.
    void ShowFailure(const QString& reason);
    // A text of the server did not arrive whole: nothing is downloaded.
    void ReadFailed(const QString& file, const QString& reason);
    // Removes what was downloaded, then shows the failure.
    void Fail(const QString& reason);
    void CloseItself();
    void StartBrowser();

    QString m_appPath;
    QString m_serverVersion;
    QString m_installed;
    QList<FileItem> m_files;
    int m_remaining = 0;
    int m_current = 0;
    int m_closeWithoutAsking = 0;
    QElapsedTimer m_waited;
    qint64 m_downloadedBytes = 0;
    QString m_downloadError; // the control's last error text
    UpdateLock m_lock;
    QTimer* m_waitTimer = nullptr;
};

} // namespace updater
