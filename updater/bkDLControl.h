// A download control: fetches one address at a time over HTTP/1.1 (https
// through TLS, never through a proxy), streams the data into a temporary file
// beside the target as it arrives, reports each step of the
// transfer as a signal, draws a progress bar over its surface and puts the
// file in place (replacing an earlier one whole) when the transfer is
// complete: the network reported no error and the answer ended where it said
// it would (every announced byte, or the last chunk of a chunked answer).
// A transfer that breaks off, sends no data for TransferTimeoutMs, or more
// than it announced or than MaxBytes, ends as failed (error 99) and its
// temporary file is removed.
#pragma once
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include "platform/net.h"

#include <memory>

class QFile;

namespace updater {

class PropertyBag;

class bkDLControl : public QWidget {
    Q_OBJECT
public:
    explicit bkDLControl(QWidget* parent = nullptr);
    ~bkDLControl() override;

    // Limits of one transfer (not saved with the control).
    static constexpr qint64 kDefaultMaxBytes = qint64(512) * 1024 * 1024;
    static constexpr int kDefaultTransferTimeoutMs = 30000;

    QColor BackColor() const { return m_backColor; }
    void setBackColor(const QColor& color);
    QColor ForeColor() const { return m_foreColor; }
    void setForeColor(const QColor& color);
    // The surface's enabled state and font; these hide QWidget's setters so
    // that a change is marked for the holder's saving.
    bool Enabled() const { return isEnabled(); }
    void setEnabled(bool on);
    QFont Font() const { return font(); }
    void setFont(const QFont& font);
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

    // The most bytes one transfer may bring; more ends it as failed.
    qint64 MaxBytes() const { return m_maxBytes; }
    void setMaxBytes(qint64 bytes) { m_maxBytes = bytes; }
    // How long a transfer may go without data before it ends as failed.
    int TransferTimeoutMs() const { return m_transferTimeoutMs; }
    void setTransferTimeoutMs(int ms) { m_transferTimeoutMs = ms; }
    // Refuse an HTML page sent in place of a file that is no page (an error
    // page answered with 200).
    bool RefuseHtml() const { return m_refuseHtml; }
    void setRefuseHtml(bool on) { m_refuseHtml = on; }

    // Starts a read. Without waiting: true when it was started. With waiting:
    // runs the event loop until the read ends and returns whether the file
    // was saved. False at once (and no signal) while busy or when the
    // address or folder is empty.
    bool BeginDownload(bool wait = false);
    void CancelDownload();
    void Refresh() { update(); }

    // The saved properties: the defaults of a new instance, read from and
    // written to the holder's bag.
    void InitProperties();
    void ReadProperties(const PropertyBag& bag);
    void WriteProperties(PropertyBag& bag) const;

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
    // The surface's mouse: button 1 left, 2 right, 4 middle (for a move, the
    // buttons held); shift 1 Shift, 2 Ctrl, 4 Alt; x and y in pixels.
    void Click();
    void DblClick();
    void MouseDown(int button, int shift, float x, float y);
    void MouseMove(int button, int shift, float x, float y);
    void MouseUp(int button, int shift, float x, float y);
    // A saved property was set (the holder saves its properties again).
    void PropertyChanged(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The values a read reports, cleared when a read starts.
    void ClearReported();
    void Start(const QString& url);
    // The status line and fields: a redirect, a refusal or the start of the
    // file.
    void OnHead();
    // Writes body bytes to the cache file; false when that ended the read.
    bool WriteBody(const QByteArray& data);
    // The answer ended: `networkError` says how it failed, empty when whole.
    void OnEnded(const QString& networkError);
    void Finish(const QString& networkError);
    // Creates the file the data is streamed into; the reason when it cannot.
    QString OpenCacheFile();
    void ReportError(int code, const QString& text);
    void Abort();
    void DropCacheFile();

    QColor m_backColor;
    QColor m_foreColor;
    int m_borderStyle = 1;
    qint64 m_bytesRead = 0;
    qint64 m_fileSize = 0;
    qint64 m_announced = -1; // the announced length; -1 when none was
    QString m_cacheFile, m_connectionAddress, m_mimeType, m_redirectFile;
    QString m_fileUrl, m_saveFileName, m_saveFilePath;
    bool m_failOnRedirect = true;
    bool m_renameOnRedirect = true;
    bool m_showProgress = true;
    bool m_busy = false;
    bool m_done = false;
    bool m_begun = false;
    bool m_sniffed = false;
    int m_redirects = 0;
    float m_fraction = 0.0f;
    qint64 m_maxBytes = kDefaultMaxBytes;
    int m_transferTimeoutMs = kDefaultTransferTimeoutMs;
    bool m_refuseHtml = false;
    QPointer<net::HttpGet> m_get; // the running request
    std::unique_ptr<QFile> m_cache;
};

} // namespace updater
