// The browser control's file downloads: every download the engine asks for
// (a link, a page's "download" link, an attachment, a type the engine cannot
// show, a new window or a redirect that turns into a file) comes to the
// user as the prompt "文件下载" (打开 / 保存 / 取消, 保存 the default), then a
// progress window of its own. Page saves (Save As) are not downloads of
// this kind and keep their own way.
//
// The engine takes a download only while it delivers it and holds every
// page meanwhile, so the download is taken at once: the file arrives under
// a temporary name in the download folder (the proposed name, a random part
// and ".part") while the prompt and the save dialog ask from the event
// loop, and takes the chosen name (moved, or copied to another file
// system) only when the engine reports it complete with every announced
// byte; a download that is cancelled, fails or breaks off leaves nothing
// behind, and the window says why. A name from a server is made safe
// (downloadfile.h); 保存 proposes a free name in the download folder and
// the save dialog asks before a file is replaced; nothing replaces a file
// the user was not asked about. 打开 puts the file in the program's private
// temporary folder and hands it to the desktop's application for its
// type; a file the
// desktop would run is saved in the download folder instead and its folder
// shown. No downloaded file is ever made executable.
//
// The save dialog and the error log belong to the program: it lends them
// with SetDownloadServices at start.
#pragma once
#include "platform/downloadfile.h"
#include "platform/livelock.h"
#include "platform/webctl_DownloadRecord.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWebEngineDownloadRequest;
class QWebEnginePage;
class QWebEngineProfile;

namespace webctl {

struct DownloadServices {
    // The save dialog: `proposed` is a full path (a free name in the
    // download folder); the chosen path, or empty when the user cancelled.
    // The dialog asks before the user picks a file that exists.
    std::function<QString(QWidget* owner, const QString& proposed)> chooseSavePath;
    // A line for the program's error log.
    std::function<void(const QString& line)> log;
    // The folder (the run folder, private to the user) where the record of
    // the downloads under way is kept, so that a start after a run that
    // ended without its close removes what that run left. None, or an empty
    // folder: no record.
    std::function<QString()> recordFolder;
};
void SetDownloadServices(DownloadServices services);

// For tests: called on the copying thread before each piece of a copy to
// another file system, with the bytes copied so far, the file's size and
// whether the copy was asked to stop.
using DownloadCopyHook = std::function<void(qint64 copied, qint64 size, const std::atomic<bool>& stop)>;
void SetDownloadCopyHook(DownloadCopyHook hook);

// For tests: the steady clock (milliseconds) the progress windows measure
// a download's speed by; an empty function puts the system's back.
void SetDownloadClock(std::function<qint64()> clock);

// A complete download copied to another file system on a thread of its own.
struct DownloadCopy;

// Handles the downloads of the profile from now on (once per profile; later
// calls do nothing). Every control's profile is handled.
void WatchDownloads(QWebEngineProfile* profile);

// The page a download comes from. The engine's own answer (the request's
// page) cannot be asked of a request whose page is gone: the engine reaches
// for the missing page and the program crashes. So the pages tell what they
// go to instead: every address a page is let go to (a redirect's too) and
// the address of every new window is noted, and a download is matched by
// its address to the page that went there last and still exists. Null when
// none did: the download is asked about over the active window.
void NotePageAddress(QWebEnginePage* page, const QUrl& url);
QWebEnginePage* PageOfDownload(const QWebEngineDownloadRequest* request);

// What the engine tells of a download before it starts.
struct DownloadOffer {
    QString fileName; // already made safe
    QString mimeType;
    qint64 totalBytes = -1; // -1: not announced
    QUrl url;
};

// The prompt "文件下载": the file's name, type, size and the host it comes
// from, with 打开, 保存 (the default) and 取消.
class DownloadPrompt : public QDialog {
    Q_OBJECT
public:
    enum Choice { Cancel = 0, Open = 1, Save = 2 };
    DownloadPrompt(const DownloadOffer& offer, QWidget* owner);
    // The type as the prompt shows it: the desktop's description and the
    // MIME type ("ZIP 归档 (application/zip)").
    static QString TypeText(const QString& mimeType, const QString& fileName);
    // The size as the prompt shows it: the announced length when the
    // answer gave one (`announced` above 0), else what arrived once the
    // download is complete, else "未知".
    static QString SizeText(qint64 announced, qint64 received, bool complete);
    // The engine learnt more of the download while the prompt is open.
    void ShowSize(qint64 announced, qint64 received, bool complete);
};

// What was known of a download before its window came: when it started (ms
// since the epoch; 0: now), the bytes received, its length (-1: unknown).
struct DownloadSoFar {
    qint64 startedMs = 0;
    qint64 received = 0;
    qint64 total = -1;
};

// A download the engine has handed over while the user is asked about it:
// the engine takes the answer only while it delivers the download, so the
// download is taken at once under a temporary name in the download folder,
// and the prompt and the save dialog ask from the event loop. The answer
// hands the download to its progress window, or cancels it and removes
// what it wrote.
class DownloadAsk : public QObject {
public:
    DownloadAsk(QWebEngineDownloadRequest* request, const DownloadOffer& offer, const QString& part,
                QWidget* owner, const QString& key);
    // Shows the prompt.
    void Ask();
    // Cancels the download and closes its question (the browser closes).
    void Drop();
    // The engine lost the download's connection and would start it over
    // while the user was asked: once answered, it ends as failed.
    void FailInterrupted();

private:
    void answered(int choice);
    // What arrived so far, and the size in the prompt.
    void noteProgress();
    QPointer<QWebEngineDownloadRequest> m_request;
    DownloadOffer m_offer;
    QString m_part;
    QPointer<QWidget> m_owner;
    QPointer<DownloadPrompt> m_prompt;
    QString m_key;
    bool m_over = false;
    bool m_interrupted = false;
    DownloadSoFar m_soFar;
};

// The progress window of one download: percent, received and total size,
// speed and time left while it runs, with 取消; once complete 打开 and
// 打开文件夹; the reason when it failed or was cancelled. The check box
// closes it when the download completes.
class DownloadWindow : public QWidget {
    Q_OBJECT
public:
    enum class Mode { Save, Open, SaveAndShowFolder };
    enum class Outcome { Running, Completed, Cancelled, Failed };

    // `soFar`: what was known of the download before the window came.
    DownloadWindow(QWebEngineDownloadRequest* request, const QString& target, Mode mode, bool replaceConfirmed,
                   DownloadSoFar soFar = {});
    ~DownloadWindow() override;

    Outcome outcome() const { return m_outcome; }
    // Where the file is (or is to be) once complete.
    QString target() const { return m_target; }
    // The temporary file while it arrives.
    QString partPath() const { return m_part; }
    // What the window says of the download now (the reason after a failure).
    QString statusText() const;
    void cancelDownload();
    // The engine lost the download's connection and would start it over:
    // it ends here as failed.
    void failInterrupted();

    // The temporary name beside `target`.
    static QString PartNameFor(const QString& target);

protected:
    void closeEvent(QCloseEvent* event) override;
    // Esc does what the button 取消 (关闭 once it is over) does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend class Downloads;
    void onStateChanged();
    void refresh();
    void noteProgress();
    void showProgress();
    void finishCompleted();
    // Moves `from` to `target` by one rename (replacing a file there only
    // when `replace`); errno EEXIST when a file of that name is in the way,
    // EXDEV when `target` is on another file system.
    static bool renameInto(const QString& from, const QString& target, bool replace, QString* why);
    // The target is on another file system: the file is copied beside it
    // off the event loop, then put in place by one rename.
    void startCopy();
    void copyFinished();
    void completed(const QString& note);
    void finishFailed(Outcome outcome, const QString& reason, const QString& logReason);
    void removePart();
    void openFile();
    void openFolder();

    QPointer<QWebEngineDownloadRequest> m_request;
    QString m_target;
    QString m_part;
    Mode m_mode;
    bool m_replaceConfirmed;
    Outcome m_outcome = Outcome::Running;
    QUrl m_url;
    qint64 m_started = 0;
    // The last count of bytes the engine gave, and the announced length.
    qint64 m_received = 0;
    qint64 m_total = -1;
    // The recent counts, for the speed and the time left.
    DownloadRate m_rate;
    QLabel* m_name = nullptr;
    QLabel* m_from = nullptr;
    QLabel* m_status = nullptr;
    QLabel* m_bytes = nullptr;
    QLabel* m_speed = nullptr;
    QLabel* m_left = nullptr;
    QProgressBar* m_bar = nullptr;
    QCheckBox* m_closeWhenDone = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_openFolder = nullptr;
    QPushButton* m_cancel = nullptr;
    QTimer* m_timer = nullptr;
    // While the file is copied to the target's file system.
    std::shared_ptr<DownloadCopy> m_copy;
};

// The downloads under way, for the status bar and the question at exit.
class Downloads : public QObject {
    Q_OBJECT
public:
    static Downloads* instance();
    ~Downloads() override;
    int Running() const;
    // The status bar's text while downloads run ("正在下载 2 个文件"); empty
    // for none.
    static QString RunningText(int count);
    // Cancels every download under way (the browser closes, the user's
    // session ends) and removes their temporary files now, by their exact
    // names; the record of downloads under way is cleared. A copy to another
    // file system stops; the close waits for it a few seconds at most.
    void CancelAll();
    QList<DownloadWindow*> Windows() const;

    // A page save's private folder (MakePageSaveFolder) is named in the
    // record from its making until it is gone.
    void TrackSaveFolder(const QString& folder);
    void UntrackSaveFolder(const QString& folder);
    // The downloads of this process while it has them: none is made.
    static Downloads* existing();

    // At start: removes what the records of earlier runs that ended without
    // their close name, each file or save folder only while it is still the
    // one that run made (RemoveLeftBehindEntry), then clears those records.
    // What is not removed is logged: a line a name up to a few, then one line
    // that counts the rest. A record of a browser still running is left
    // alone. The number of files and folders removed.
    static int RemoveLeftBehind(const QString& recordFolder);

signals:
    void RunningChanged(int count);
    // CancelAll begins: the downloads still being asked about go.
    void Cancelling();

private:
    friend class DownloadWindow;
    friend class DownloadAsk;
    void add(DownloadWindow* w);
    void changed();
    // A download's temporary files from the moment it is accepted until
    // they are gone; every change rewrites the record.
    void track(const QStringList& files, RecordEntry::Kind kind = RecordEntry::Kind::File);
    void untrack(const QStringList& files);
    // Learns the identity of each file named before it was made (the engine
    // makes it when the first bytes arrive; a copy when it begins) and
    // writes the record when one was learnt.
    void learnIdentities();
    void writeRecord();
    // Runs a copy on a thread of its own; its window hears of the end.
    void startCopy(const std::shared_ptr<DownloadCopy>& copy);
    void copyEnded(const std::shared_ptr<DownloadCopy>& copy);
    QList<std::shared_ptr<DownloadCopy>> m_copies;
    // Removes a download's temporary files now and once more a moment
    // later (the engine removes its own file after a cancel on a thread of
    // its own, and may make it after the cancel was asked); the record lets
    // the download go once its files are gone.
    void removeTemporaries(const QString& part);
    QList<QPointer<DownloadWindow>> m_windows;
    int m_reported = 0;
    struct Tracked {
        QString given; // the name the download or save goes by
        RecordEntry entry;
    };
    QList<Tracked> m_tracked;
    QStringList trackedFiles() const;
    runfile::Held m_record; // this browser's record of its downloads, locked while it lives
    QString m_recordFolder; // while a record is kept
    bool m_recordFailed = false;
};

} // namespace webctl
