// The update program's rules and shared services: reading the server's texts,
// deciding what a start does, the file list, the status texts of the download
// window, installing downloaded files, and starting and closing the browser.
#pragma once
#include "app/mStringUtil.h"
#include "platform/net.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

namespace updater {

inline const QString kUpdaterTitle = QStringLiteral("澜钧浏览器升级程序");
inline const QString kBrowserTitle = QStringLiteral("澜钧浏览器");
inline const QString kBrowserProgram = QStringLiteral("CorvaneIE");
inline const QString kUpdaterProgram = QStringLiteral("update");
inline const QString kDefaultTn = QStringLiteral("tzijkf5_os");
// Downloads of an update gather here, inside the program folder, until all
// have arrived.
inline const QString kStagingFolder = QStringLiteral(".update-staging");
// While files are replaced, the files they replace wait here, and the journal
// says what to put back should the install not finish.
inline const QString kBackupFolder = QStringLiteral(".update-backup");
inline const QString kJournalFile = QStringLiteral(".update-journal");
// Held by the update program that works in the program folder.
inline const QString kLockFile = QStringLiteral(".update-lock");
// The most a release may bring, all its files together (the file list gives
// no sizes).
inline constexpr qint64 kReleaseMaxBytes = qint64(512) * 1024 * 1024;
// Only this much of each text from the server counts.
inline constexpr qsizetype kFetchLimit = 1000;

// The program folder with a trailing "/"; set by the program's start.
extern QString gUpdaterAppPath;
// The browser's settings file in the program folder appPath (with its "/").
QString IniPath(const QString& appPath);

// The update server and the product site, without a trailing "/". The
// environment variables CORVANE_UPDATE_SERVER and CORVANE_PRODUCT_SITE
// replace the built-in addresses (for a local server).
QString UpdateServerBase();
QString ProductSiteBase();

// The text of a fetch: the first bytes decoded from code page 936 and
// trimmed; empty unless the server answered 200.
QString FetchUrlText(const net::FetchResult& result);
// Why a fetch gave no text: the reason it did not arrive whole, or the
// status of an answer other than 200; empty when it answered 200 whole.
QString FetchFailure(const net::FetchResult& result);

// A version text from the server is usable when it is not empty, shorter
// than 7 characters and not the start of an HTML page.
bool IsUsableVersion(const QString& serverVersion);
// The value written to Tn: the tag text when it is usable, else the default.
QString TnValue(const QString& tagText);
// The command line names the Help menu's start ("menu", blanks around it
// ignored, exact case).
bool IsMenuStart(const QString& commandLine);

enum class StartAction {
    Nothing,       // end without a window
    Prompt,        // show the prompt window
    AskMenu,       // ask in a message box whether to update now
    UpToDate,      // "您当前已经是最新版本"
    CannotConnect, // "无法连接服务器"
};
StartAction DecideStart(bool menuStart, bool updaterExists, int gUpdate,
                        const QString& installed, const QString& serverVersion);
// The download window goes on only for a usable version that differs.
bool ShouldDownload(const QString& installed, const QString& serverVersion);

// One file of a release.
struct FileItem {
    QString url;       // address, without blanks and line breaks
    QString localPath; // cleaned local path (first character dropped)
    QString folder;    // folder under the program folder; empty: the folder itself
    QString fileName;  // last segment of the address
};
struct FileList {
    QList<FileItem> items;
    QString error; // why the list cannot be used; empty when it can
    bool ok() const { return error.isEmpty() && !items.isEmpty(); }
};
// Splits the list at "#" into whole pairs of address and local path. A list
// without a pair, with an item left over, with an address that is not http or
// https, with a place outside the program folder or with one place twice
// (names compared without regard to case), or with a file and a folder of
// one name, is refused whole.
FileList ParseFileList(const QString& text);
// The text after the last "/" or "\" of an address.
QString FileNameFromUrl(const QString& url);
// The name the status line shows for a local path.
QString DisplayName(const QString& localPath);

// An HTML page where a file of another kind is expected (an error page sent
// with status 200): the answer's type, or its first bytes, say HTML while the
// file's name is not a page's.
bool IsHtmlInPlaceOfFile(const QString& fileName, const QString& mimeType,
                         const QByteArray& firstBytes);

QString FormatByteSize(qint64 bytes);
QString DownloadErrorText(int code);
// The line under "升级失败" that says why a file's download failed.
QString DownloadFailureLine(const QString& relativePath, const QString& reason);

// Whether a transfer counts as complete, as the download control reports it:
// code 0 when it does, else the error code and its text. A transfer is
// complete only when the network reported no error and, where a length was
// announced, exactly that many bytes arrived; anything else is error 99. An
// answer that really carried no byte is error 3.
struct TransferVerdict {
    int code = 0;
    QString text;
    bool ok() const { return code == 0; }
};
// At the end of a transfer. `networkError`: the network's description of a
// failure, empty when it reported none; `announced`: the announced length, or
// -1 when none was announced.
TransferVerdict CheckTransferEnd(const QString& networkError, qint64 announced, qint64 received);
// While data arrives: more than was announced, or than `maxBytes`, ends the
// transfer.
TransferVerdict CheckTransferData(qint64 announced, qint64 received, qint64 maxBytes);
QString StatusStart(const QString& installed, const QString& serverVersion, int files);
QString StatusProgress(const QString& displayName, double fraction, qint64 expected);

// The place of a file under the program folder ("theme/y.png").
QString RelativePath(const FileItem& item);

// What an install is about to change, written to the journal file before it
// changes anything: the old `ver`, the folders it creates and each file it
// places, with whether a file stood there before. Encode writes a journal
// that ends with an end line; Decode accepts only a journal that is whole (a
// journal cut anywhere is refused, never read as a shorter one) and names
// only places inside the program folder. Journals of the first form (no end
// line) are still read.
struct InstallJournal {
    struct Entry {
        QString relative;
        bool hadOld = false; // a file stood there and waits in the backup folder
        bool operator==(const Entry&) const = default;
    };
    bool verMissing = true;
    QString oldVer;
    QStringList createdFolders;
    QList<Entry> files;
    bool operator==(const InstallJournal&) const = default;

    QByteArray Encode() const;
    static std::optional<InstallJournal> Decode(const QByteArray& bytes);
};

// Moves every downloaded file from the staging folder into its place under
// the program folder, or none: each file it replaces is kept aside until all
// have been moved and put back on any failure, and a journal in the program
// folder lets the next start undo an install that was killed half-way. Then
// writes `newVersion` to `ver` and removes the staging folder. An empty list
// installs nothing. False with the reason when nothing was changed (or, rarely, when putting files back failed
// too: the journal then stays for the next start). `afterMove` is called after
// each file is in place, with the number placed so far.
bool InstallStaged(const QString& appPath, const QList<FileItem>& items, const QString& newVersion,
                   QString* error, const std::function<void(int)>& afterMove = {});

// At the start of the update program: undoes an install that did not finish
// (the journal is there) and removes what an interrupted update left (the
// staging and backup folders). Skipped while another update program holds the
// lock. Returns a line for the error log, or an empty text when there was
// nothing to do.
QString RecoverInterruptedUpdate(const QString& appPath);

// The exclusive lock of the update program on its program folder.
class UpdateLock {
public:
    UpdateLock() = default;
    ~UpdateLock() { Release(); }
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;
    // Takes the lock without waiting; false when another process holds it,
    // or the lock file cannot be made or is not one to use (another user's,
    // a link, not a plain file: Why() says so).
    bool TryAcquire(const QString& appPath);
    void Release();
    bool Held() const { return m_fd >= 0; }
    // Why the last TryAcquire failed; empty when it did not.
    QString Why() const { return m_why; }
    // The last TryAcquire failed because another process holds the lock.
    bool InUse() const { return m_inUse; }

private:
    int m_fd = -1;
    QString m_why;
    bool m_inUse = false;
};

// A line in the program folder's Error.Log.
void LogError(const QString& appPath, const QString& text);

// What the update program does to the world outside its windows; tests
// replace these.
struct Hooks {
    // A question with Yes and No; true for Yes.
    std::function<bool(QWidget* parent, const QString& title, const QString& text)> Ask;
    // A message with an OK button.
    std::function<void(QWidget* parent, const QString& title, const QString& text)> Inform;
    // Starts a program detached; false when it cannot be started.
    std::function<bool(const QString& program)> StartProgram;
    // Asks the running browser to close without asking the user.
    std::function<void()> CloseRunningBrowser;
    // Whether a browser still runs. It waits for the browsers' answers, so
    // the download window asks it on a thread of its own.
    std::function<bool()> BrowserRunning;
};
Hooks& hooks();

} // namespace updater
