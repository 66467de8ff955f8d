// The update program's rules and shared services: reading the server's texts,
// deciding what a start does, the file list, the status texts of the download
// window, installing downloaded files, and starting and closing the browser.
#pragma once
#include "platform/net.h"

#include <QList>
#include <QString>
#include <functional>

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
// Only this much of each text from the server counts.
inline constexpr qsizetype kFetchLimit = 1000;

// The program folder with a trailing "/"; set by the program's start.
extern QString gUpdaterAppPath;

// The update server and the product site, without a trailing "/". The
// environment variables CORVANE_UPDATE_SERVER and CORVANE_PRODUCT_SITE
// replace the built-in addresses (for a local server).
QString UpdateServerBase();
QString ProductSiteBase();

// Removes leading and trailing blanks (U+0020 only).
QString TrimBlanks(const QString& text);
// The text of a fetch: the first bytes decoded from code page 936 and
// trimmed; empty unless the server answered 200.
QString FetchedText(const net::FetchResult& result);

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
// https, or with a place outside the program folder is refused whole.
FileList ParseFileList(const QString& text);
// The text after the last "/" or "\" of an address.
QString FileNameFromUrl(const QString& url);
// The name the status line shows for a local path.
QString DisplayName(const QString& localPath);

QString FormatByteSize(qint64 bytes);
QString DownloadErrorText(int code);
QString StatusStart(const QString& installed, const QString& serverVersion, int files);
QString StatusProgress(const QString& displayName, double fraction, qint64 expected);

// Moves the downloaded files from the staging folder into their places under
// the program folder, creating their folders when missing. Every file is
// checked first; false with the reason when one cannot be placed.
bool InstallStaged(const QString& appPath, const QList<FileItem>& items, QString* error);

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
    // Whether a browser still runs.
    std::function<bool()> BrowserRunning;
};
Hooks& hooks();

} // namespace updater
