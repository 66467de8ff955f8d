// The decisions behind saving a file the engine downloads, as plain
// functions: the name a server's name becomes on disk, a free name beside
// files that exist, whether the desktop would run a file rather than show
// it, the folder downloads go to, and the Chinese texts of sizes, speeds,
// times and failures (the folder downloads go to is
// shell::DownloadFolder). The download prompt and progress windows
// (webctl_Download.h) use them.
#pragma once
#include "platform/SaveResult.h"

#include <QList>
#include <QString>
#include <QtGlobal>

namespace webctl {

// The longest name (in UTF-8 bytes) a download is given: room is left on a
// file system's 255 bytes for " (99)" and the temporary ending of the file
// while it arrives.
inline constexpr int kMaxDownloadNameBytes = 200;

// A server's name for a file as the engine gives it: a name sent as raw
// bytes (no filename* form) arrives with each byte as one character
// (Latin-1). Such a name, every character of it a single byte, is read as
// UTF-8 when its bytes are valid UTF-8, else as code page 936 when they are
// valid there (what older Chinese servers send), else it stays as given.
// A name holding a character beyond one byte was read already and stays.
QString DecodeServerFileName(const QString& name);

// The name a file from a server is saved under, made safe for the download
// folder: only its last part (no folders, "/" and "\" both count), no
// control or direction-changing characters, no "." or ".." and no leading
// dots or blanks (no hidden file), no trailing dots or blanks, at most
// kMaxDownloadNameBytes bytes with its extension kept. A name with nothing
// left becomes "download" with the extension the MIME type suggests.
QString SafeDownloadName(const QString& serverName, const QString& mimeType = {});

// `name` when no file or folder of that name is in `folder`, else the first
// free "name (1).ext", "name (2).ext" ... (a name without extension:
// "name (1)"; ".tar.gz" stays whole).
QString FreeDownloadName(const QString& folder, const QString& name);

// Whether the desktop would run the file rather than show it: a desktop
// entry, a script, a program (ELF, Windows programs and installers, Java
// archives, AppImages), decided by the name's extension and by the MIME
// type the server gave. Any text may be asked about: a name holding a NUL
// (which no file can bear) counts as one the desktop would run.
bool DesktopWouldRun(const QString& fileName, const QString& mimeType);

// "3.0 MB", "512 字节", "未知" for a negative size.
QString DownloadSizeText(qint64 bytes);
// "1.2 MB/秒".
QString DownloadSpeedText(double bytesPerSecond);
// "约 3 分 20 秒", "约 5 秒", "未知" for a negative time.
QString DownloadTimeLeftText(qint64 seconds);
// The speed and the time left of a download under way, from the counts of
// bytes received and when each was seen (milliseconds of a steady clock).
// The speed is the rate over the last few seconds (kDownloadRateWindowMs),
// not the average since the start: a download that slows down or stops
// shows it. When the count has not grown for kDownloadStallMs, the speed
// reads "没有收到数据" and the time left "未知", until bytes come again.
class DownloadRate {
public:
    // The span the speed is measured over.
    static constexpr qint64 kDownloadRateWindowMs = 5000;
    // How long nothing arrives before the window says so. The engine tells
    // of arriving bytes at least twice a second while they flow, so five
    // seconds without one is no gap between two reports; a link so slow it
    // delivers nothing for that long is as good as stopped, and the user
    // learns of it while it matters.
    static constexpr qint64 kDownloadStallMs = 5000;
    // A span shorter than this gives no speed yet (未知): too few reports.
    static constexpr qint64 kDownloadRateMinSpanMs = 500;

    // The count of bytes received at `ms`. A count smaller than the last
    // one (the engine starting over) starts the measure again.
    void Note(qint64 ms, qint64 received);

    struct Texts {
        QString speed;
        QString timeLeft;
        bool stalled = false;
    };
    // The words at `ms` for a download of `total` bytes (-1 or 0: not
    // announced).
    Texts At(qint64 ms, qint64 total) const;

private:
    struct Sample {
        qint64 ms;
        qint64 received;
    };
    // Oldest first: the samples of the last window and the one before it.
    QList<Sample> m_samples;
    // When the count last grew (or was first seen).
    qint64 m_grewMs = 0;
};

// The text of the engine's reason for a failed download
// (QWebEngineDownloadRequest::DownloadInterruptReason values).
QString DownloadFailureText(int interruptReason);

// Whether a download the engine reports complete holds every byte: the
// received count equals the announced length when one was announced, and
// the file on disk holds as many bytes as were received.
bool DownloadHoldsEveryByte(qint64 received, qint64 announced, qint64 onDisk);

// A page saved as a file (另存为) is written by the engine into a folder of
// its own beside the file the user chose, under the chosen name, and put in
// place only once the engine reports it complete and it is whole: the
// user's file is replaced in one rename or not at all. The engine names the
// resource folder of a complete page ("name_files") after the file it
// writes, so the file keeps its final name inside the private folder and the
// links between the two hold.

// A new folder beside `target` for the engine to write the page into:
// hidden, private to the user, named after nothing of the page. Empty, with
// the system's reason in `reason`, when none can be made there, or when
// `target` is a file the user may not change (read-only): the save would
// replace it against its mark.
QString MakePageSaveFolder(const QString& target, QString* reason = nullptr);

// Whether the file the engine wrote for a page is whole: it exists and is
// not empty, and a web archive (`archive`) ends with the closing boundary
// its head announces. The engine reports a save complete even when the
// disk filled up and nothing was written.
SaveResult CheckSavedPage(const QString& written, bool archive);

// Whether the PDF file the engine printed a page into is whole: as
// CheckSavedPage, and it begins as a PDF file does and ends with the mark
// of a PDF file's end.
SaveResult CheckPrintedPdf(const QString& written);

// Puts a page written into `folder` (by MakePageSaveFolder) in place as
// `target`: first every other entry of the folder (the resource folder of
// a complete page) beside `target` under its own name, a folder already
// there of that name exchanged for the new one, whose permissions it takes
// (the old one ends up in `folder`); then the file `folder`/name of `target` over `target` in one
// rename, with the permissions of the file it replaces. What is new takes
// the mode any new file or folder of the user's takes (0666 or 0777 less
// the umask), not the engine's private one. When a step fails,
// what was put in place goes back and `target`
// is as it was. A file (not a folder) bearing a resource folder's name is
// never replaced: the save fails.
SaveResult PutSavedPageInPlace(const QString& folder, const QString& target);

// The text the user reads when a page was not saved to `file`, with the
// reason (the system's words mapped to Chinese); `replacing` says that a
// file of that name was there and is as it was.
QString PageSaveFailureText(const QString& file, const QString& reason, bool replacing);
// The same for a page printed to a PDF file that was not written.
QString PrintToFileFailureText(const QString& file, const QString& reason, bool replacing);

} // namespace webctl
