// A download control: fetches one address at a time into memory, reports each
// step of the transfer as a signal, draws a progress bar over its surface and
// writes the data to a file in one piece when it is complete.
#pragma once
#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>

class QNetworkAccessManager;
class QNetworkReply;

namespace updater {

class bkDLControl : public QWidget {
    Q_OBJECT
public:
    explicit bkDLControl(QWidget* parent = nullptr);
    ~bkDLControl() override;

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& color);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor& color);
    int BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(int style);

    qint64 BytesRead() const { return m_bytesRead; }
    QString CacheFile() const { return m_cacheFile; }
    QString ConnectionAddress() const { return m_connectionAddress; }
    QString MIMEType() const { return m_mimeType; }
    QString RedirectFile() const { return m_redirectFile; }
    qint64 FileSize() const { return m_fileSize; }
    QString FileURL() const { return m_fileUrl; }
    void setFileURL(const QString& url);
    QString SaveFileName() const { return m_saveFileName; }
    QString SaveFilePath() const { return m_saveFilePath; }
    void setSaveFilePath(const QString& path);
    bool FailOnRedirect() const { return m_failOnRedirect; }
    void setFailOnRedirect(bool on);
    // True only when set and FailOnRedirect is off.
    bool RenameOnRedirect() const { return m_renameOnRedirect && !m_failOnRedirect; }
    void setRenameOnRedirect(bool on);
    bool ShowProgress() const { return m_showProgress; }
    void setShowProgress(bool on);
    bool IsBusy() const { return m_busy; }
    float Fraction() const { return m_fraction; }

    // Starts a read. Without waiting: true when it was started. With waiting:
    // runs the event loop until the read ends and returns whether the file
    // was saved. False at once (and no signal) while busy or when the
    // address or folder is empty.
    bool BeginDownload(bool wait = false);
    void CancelDownload();
    void Refresh() { update(); }

    // The file path for an address in a folder ("" when either is empty).
    static QString SaveNameFor(const QString& folder, const QString& url);

signals:
    void DLProgress(float fraction, qint64 bytesRead, qint64 bytesExpected);
    void DLCanceled();
    void DLError(int code, const QString& text);
    void DLComplete(qint64 bytes);
    void DLConnected(const QString& status);
    void DLRedirect(const QString& newAddress);
    void DLCacheFile(const QString& cacheFile);
    void DLMIMEType(const QString& mimeType);
    void DLFileSize(qint64 bytesExpected);
    void DLBeginDownload();
    void Click();
    void DblClick();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void Start(const QString& url);
    void OnMetaData();
    void OnProgress(qint64 received);
    void OnFinished();
    void ReportError(int code, const QString& text);
    void Abort();
    void Drop();

    QColor m_backColor;
    QColor m_foreColor;
    int m_borderStyle = 1;
    qint64 m_bytesRead = 0;
    qint64 m_fileSize = 0;
    QString m_cacheFile, m_connectionAddress, m_mimeType, m_redirectFile;
    QString m_fileUrl, m_saveFileName, m_saveFilePath;
    bool m_failOnRedirect = true;
    bool m_renameOnRedirect = true;
    bool m_showProgress = true;
    bool m_busy = false;
    bool m_done = false;
    bool m_begun = false;
    float m_fraction = 0.0f;
    QNetworkAccessManager* m_manager = nullptr;
    QPointer<QNetworkReply> m_reply;
};

} // namespace updater
