/*
 * Holds the rules and the disk work of an update: cleaning fetched texts, deciding what a start
 * does, parsing the file list, judging transfers, wording messages and installing staged files.
 * The install is built around a journal written before the first file moves. InstallStaged moves
 * old files to the backup folder and new ones into place, and removing the journal makes the
 * result final; if it stops earlier, PutBack restores the old state from journal and backup,
 * either at once or through RecoverInterruptedUpdate on the next start. Paths are joined without a
 * separator, so appPath must end with a slash.
 */
#include "updater/mUpdate.h"

#include "app/cINIFile.h"

#include "app/cErrorLog.h"
#include "platform/plainfile.h"
#include "platform/codepage.h"
#include "platform/lockwait.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QUrl>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace updater {

QString gUpdaterAppPath;

namespace {

// An unset and an empty variable both give the fallback. Trailing slashes go, because callers
// append a path that starts with one.
QString BaseFromEnv(const char* name, const QString& fallback)
{
    QString value = qEnvironmentVariable(name);
    if (value.isEmpty())
        value = fallback;
    while (value.endsWith(u'/'))
        value.chop(1);
    return value;
}

// Blanks, tabs and line breaks have no place in an address or a path.
QString WithoutSpace(QString text)
{
    text.remove(u' ');
    text.remove(u'\r');
    text.remove(u'\n');
    text.remove(u'\t');
    return text;
}

bool HasControl(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    return false;
}

// A name of one folder or file level inside the program folder; the update
// program's own places are no file of a release.
bool IsSafeName(const QString& name)
{
    // Compared without regard to case, so that a release cannot reach these places through another
    // spelling on a file system that ignores case.
    for (const QString& own : {kStagingFolder, kBackupFolder, kJournalFile, kLockFile})
        if (name.compare(own, Qt::CaseInsensitive) == 0)
            return false;
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/')
        && !name.contains(u'\\') && !name.contains(u':') && !HasControl(name);
}

} // namespace

QString UpdateServerBase()
{
    return BaseFromEnv("CORVANE_UPDATE_SERVER", QStringLiteral("http://update.corvane.cn"));
}

QString ProductSiteBase()
{
    return BaseFromEnv("CORVANE_PRODUCT_SITE", QStringLiteral("http://www.corvane.cn"));
}

QString FetchUrlText(const net::FetchResult& result)
{
    if (!result.ok())
        return {};
    return TrimBlanks(codepage::fromAnsi(result.body.left(kFetchLimit)));
}

QString FetchFailure(const net::FetchResult& result)
{
    if (!result.error.isEmpty())
        return result.error;
    if (result.status != 200)
        return QStringLiteral("HTTP ") + QString::number(result.status);
    return {};
}

// At most six characters: "3.2.10" passes and "3.2.100" does not. The bound also keeps longer
// error texts from passing as a version.
bool IsUsableVersion(const QString& serverVersion)
{
    return !serverVersion.isEmpty() && serverVersion.size() < 7
        && !serverVersion.startsWith(QStringLiteral("<!DO"));
}

QString TnValue(const QString& tagText)
{
    return !tagText.isEmpty() && tagText.size() < 30 ? tagText : kDefaultTn;
}

bool IsMenuStart(const QString& commandLine)
{
    return TrimBlanks(commandLine) == u"menu";
}

// An automatic start speaks up only if every condition holds; a menu start ignores gUpdate and
// updaterExists and leads to an answer in each case. Versions are compared for equality, not
// order: installed 3.2 with 3.1 on the server still counts as an update.
StartAction DecideStart(bool menuStart, bool updaterExists, int gUpdate,
                        const QString& installed, const QString& serverVersion)
{
    const bool usable = IsUsableVersion(serverVersion);
    if (!menuStart)
        return updaterExists && usable && installed != serverVersion && gUpdate == 1
            ? StartAction::Prompt
            : StartAction::Nothing;
    if (!usable)
        return StartAction::CannotConnect;
    return installed != serverVersion ? StartAction::AskMenu : StartAction::UpToDate;
}

bool ShouldDownload(const QString& installed, const QString& serverVersion)
{
    return IsUsableVersion(serverVersion) && installed != serverVersion;
}

QString FileNameFromUrl(const QString& url)
{
    // lastIndexOf gives -1 when there is no separator, so the cut falls at 0 and the whole text is
    // the name.
    const qsizetype cut = std::max(url.lastIndexOf(u'/'), url.lastIndexOf(u'\\'));
    return url.mid(cut + 1);
}

QString DisplayName(const QString& localPath)
{
    const QStringList pieces = TrimBlanks(localPath).split(u'/');
    return pieces.size() > 1 ? pieces.at(1) : pieces.at(0);
}

namespace {
FileList ParsePairs(const QString& text);
} // namespace

// Callers get either a complete list or none: ParsePairs returns the items read before the fault,
// and they are dropped here so that no partial release is installed.
FileList ParseFileList(const QString& text)
{
    FileList list = ParsePairs(text);
    if (!list.error.isEmpty())
        list.items.clear(); // refused whole
    return list;
}

namespace {

FileList ParsePairs(const QString& text)
{
    FileList list;
    if (text.startsWith(QStringLiteral("<!DO"))) {
        list.error = QStringLiteral("the file list is an HTML page");
        return list;
    }
    // Address and place alternate, each closed by "#": two files give four parts and an empty
    // fifth, which is dropped below. An empty text gives one empty part, so the list ends up empty
    // and is refused.
    QStringList parts = text.split(u'#');
    // The text after the last "#" closes the list; only line breaks and
    // blanks may stand there.
    if (WithoutSpace(parts.last()).isEmpty())
        parts.removeLast();
    if (parts.isEmpty()) {
        list.error = QStringLiteral("the file list names no file");
        return list;
    }
    if (parts.size() % 2 != 0) {
        list.error = QStringLiteral("the file list ends with an address without a place");
        return list;
    }
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FileItem item;
        item.url = WithoutSpace(parts.at(i));
        // Local paths are written with one leading character ("/theme/x.png").
        item.localPath = WithoutSpace(parts.at(i + 1)).mid(1);
        const QUrl url(item.url, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) {
            list.error = QStringLiteral("not an http address: ") + item.url;
            return list;
        }
        // The name on disk comes from the address; the place supplies only the folder. A place
        // "/theme/x.png" with an address ending in "y.png" is installed as "theme/y.png".
        item.fileName = FileNameFromUrl(item.url);
        if (!IsSafeName(item.fileName)) {
            list.error = QStringLiteral("no usable file name in ") + item.url;
            return list;
        }
        const QString& path = item.localPath;
        if (path.startsWith(u'/') || path.startsWith(u'\\') || path.contains(u'\\')
            || path.split(u'/').contains(QStringLiteral("..")) || HasControl(path)) {
            list.error = QStringLiteral("a place outside the program folder: ") + path;
            return list;
        }
        const qsizetype slash = path.indexOf(u'/');
        // Only the first level of the place is kept as folder; without a slash the file goes into
        // the program folder itself.
        if (slash >= 0) {
            item.folder = path.left(slash);
            if (!IsSafeName(item.folder)) {
                list.error = QStringLiteral("an unusable folder: ") + path;
                return list;
            }
        }
        // Each item is checked against those accepted before it, so a conflicting pair is found in
        // either order. Case is ignored: "Theme/a.png" and "theme/A.png" count as one place.
        for (const FileItem& earlier : std::as_const(list.items)) {
            if (RelativePath(earlier).compare(RelativePath(item), Qt::CaseInsensitive) == 0) {
                list.error = QStringLiteral("one place listed twice: ") + RelativePath(item);
                return list;
            }
            // A file of the program folder itself and a folder of the same
            // name cannot both be placed.
            const bool clash = (earlier.folder.isEmpty() && !item.folder.isEmpty()
                                && earlier.fileName.compare(item.folder, Qt::CaseInsensitive) == 0)
                || (item.folder.isEmpty() && !earlier.folder.isEmpty()
                    && item.fileName.compare(earlier.folder, Qt::CaseInsensitive) == 0);
            if (clash) {
                list.error = QStringLiteral("a file and a folder of one name: ") + RelativePath(item);
                return list;
            }
        }
        list.items.append(item);
    }
    return list;
}

} // namespace

bool IsHtmlInPlaceOfFile(const QString& fileName, const QString& mimeType,
                         const QByteArray& firstBytes)
{
    const QString name = fileName.toLower();
    for (const char* page : {".htm", ".html", ".xhtml", ".shtml"})
        if (name.endsWith(QLatin1String(page)))
            return false;
    // Parameters are cut off: "Text/HTML; charset=utf-8" is compared as "text/html".
    const QString type = mimeType.section(u';', 0, 0).trimmed().toLower();
    if (type == u"text/html" || type == u"application/xhtml+xml")
        return true;
    // The type may be missing or wrong, so the content is looked at too. The byte order mark goes
    // before trimming, since trimming would stop at it, and 14 is the length of "<!doctype html".
    QByteArray head = firstBytes.left(512);
    if (head.startsWith("\xEF\xBB\xBF"))
        head.remove(0, 3);
    head = head.trimmed().left(14).toLower();
    return head.startsWith("<!doctype html") || head.startsWith("<html");
}

// Whole units below 1 MiB, one decimal above, with ".0" dropped: 1536 gives "1k", 1572864 gives
// "1.5M" and 2097152 gives "2M". From 512 MiB on the unit is G, so 536870912 reads "0.5G". The
// inner integer divisions cut off rather than round.
QString FormatByteSize(qint64 bytes)
{
    const QLocale english(QLocale::English);
    if (bytes < 1024)
        return QString::number(bytes) + u'b';
    if (bytes < 1048576)
        return QString::number(bytes / 1024) + u'k';
    if (bytes < 536870912)
        return QString::number(double(bytes / 1024) / 1024.0, 'f', 1).remove(QStringLiteral(".0"))
            + u'M';
    return english.toString(double(bytes / 1048576) / 1024.0, 'f', 1).remove(QStringLiteral(".0"))
        + u'G';
}

QString DownloadErrorText(int code)
{
    switch (code) {
    case 1: return QStringLiteral("不可下载文件");
    case 2: return QStringLiteral("重定向");
    case 3: return QStringLiteral("没有字节返回");
    case 4: return QStringLiteral("文件保存错误");
    case 99: return QStringLiteral("不明错误");
    default: return {};
    }
}

QString DownloadFailureLine(const QString& relativePath, const QString& reason)
{
    return QStringLiteral("下载 ") + relativePath + QStringLiteral(" 失败：") + reason;
}

// Judges a finished transfer; an empty verdict means it is whole. A negative announced means no
// length was given, and then only a network error or zero bytes fail it. With 1000 announced, 400
// received and no network error the verdict is 99, "ended after 400 of 1000 bytes".
TransferVerdict CheckTransferEnd(const QString& networkError, qint64 announced, qint64 received)
{
    const QString counted = QStringLiteral("The transfer ended after ") + QString::number(received)
        + QStringLiteral(" of ") + QString::number(announced) + QStringLiteral(" bytes");
    if (!networkError.isEmpty()) {
        if (announced >= 0)
            return {99, counted + QStringLiteral(": ") + networkError};
        if (received > 0)
            return {99, networkError + QStringLiteral(" (after ") + QString::number(received)
                            + QStringLiteral(" bytes)")};
        return {99, networkError};
    }
    if (announced >= 0 && received < announced)
        return {99, counted};
    if (announced >= 0 && received > announced)
        return {99, QStringLiteral("More data than ") + QString::number(announced) + QStringLiteral(" bytes")};
    // Asked last, so nothing received out of 500 announced is a broken transfer (99); code 3 is
    // left for an announced length of 0 or none.
    if (received == 0)
        return {3, QStringLiteral("Zero bytes retrieved")};
    return {};
}

TransferVerdict CheckTransferData(qint64 announced, qint64 received, qint64 maxBytes)
{
    // The smaller limit counts: 2000 announced with maxBytes 1000 fails at the first byte past
    // 1000. Exactly the cap is still allowed.
    const qint64 cap = announced >= 0 ? std::min(announced, maxBytes) : maxBytes;
    if (received > cap)
        return {99, QStringLiteral("More data than ") + QString::number(cap) + QStringLiteral(" bytes")};
    return {};
}

QString StatusStart(const QString& installed, const QString& serverVersion, int files)
{
    return QStringLiteral("升级版本") + installed + QStringLiteral("到") + serverVersion
        + QStringLiteral(",更新文件") + QString::number(files) + QStringLiteral("个,请稍侯...");
}

QString StatusProgress(const QString& displayName, double fraction, qint64 expected)
{
    // fraction runs from 0 to 1 and is rounded to a whole per cent: 0.256 of 2097152 bytes reads
    // "26% of 2M".
    return QStringLiteral("正在下载文件 ") + displayName + QStringLiteral("， ")
        + QString::number(std::lround(fraction * 100.0)) + QStringLiteral("% of ")
        + FormatByteSize(expected);
}

QString RelativePath(const FileItem& item)
{
    return item.folder.isEmpty() ? item.fileName : item.folder + u'/' + item.fileName;
}

namespace {

// Only places inside the program folder, as the install writes them.
bool IsJournalPlace(const QString& path)
{
    // Checked on reading as well, because PutBack renames and removes what the journal names.
    return !path.isEmpty() && !path.startsWith(u'/') && !path.split(u'/').contains(QStringLiteral(".."));
}

// A field as Encode writes it: lower-case hex of UTF-8.
std::optional<QString> HexField(const QByteArray& hex)
{
    // fromHex skips characters that are not hex, so a damaged field has to be refused before it is
    // converted.
    if (hex.size() % 2 != 0)
        return std::nullopt;
    for (char c : hex)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return std::nullopt;
    const QByteArray bytes = QByteArray::fromHex(hex);
    // fromUtf8 puts a replacement character for bad bytes; encoding the text again then gives
    // other bytes, which shows the damage.
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return std::nullopt; // not UTF-8
    return text;
}

const QByteArray kJournalHeader1 = "corvane-update-journal 1";
const QByteArray kJournalHeader2 = "corvane-update-journal 2";

// The first form, written whole (atomically) without an end line.
std::optional<InstallJournal> DecodeFirstForm(const QList<QByteArray>& lines)
{
    // Accepts the lines in any order, but a ver line of either kind must be there, or PutBack
    // would not know what to restore.
    InstallJournal j;
    bool sawVer = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> f = lines.at(i).split('\t');
        const QByteArray kind = f.value(0);
        if (kind.isEmpty() && i == lines.size() - 1)
            break;
        if (kind == "ver-missing" && f.size() == 1) {
            sawVer = true;
        } else if (kind == "ver" && f.size() == 2) {
            sawVer = true;
            j.verMissing = false;
            j.oldVer = QString::fromUtf8(QByteArray::fromHex(f.at(1)));
        } else if (kind == "folder" && f.size() == 2) {
            j.createdFolders << QString::fromUtf8(QByteArray::fromHex(f.at(1)));
        } else if (kind == "file" && f.size() == 3 && (f.at(1) == "0" || f.at(1) == "1")) {
            j.files.append({QString::fromUtf8(QByteArray::fromHex(f.at(2))), f.at(1) == "1"});
        } else {
            return std::nullopt;
        }
    }
    if (!sawVer)
        return std::nullopt;
    return j;
}

// The second form: the lines in Encode's order, ending with "end".
std::optional<InstallJournal> DecodeSecondForm(const QList<QByteArray>& lines)
{
    // header, ver, ..., "end", and the empty text after the last line break
    if (lines.size() < 4 || lines.at(lines.size() - 2) != "end" || !lines.last().isEmpty())
        return std::nullopt;
    InstallJournal j;
    const QList<QByteArray> ver = lines.at(1).split('\t');
    if (ver.size() == 1 && ver.at(0) == "ver-missing") {
        j.verMissing = true;
    } else if (ver.size() == 2 && ver.at(0) == "ver") {
        const auto old = HexField(ver.at(1));
        if (!old)
            return std::nullopt;
        j.verMissing = false;
        j.oldVer = *old;
    } else {
        return std::nullopt;
    }
    // Stops before "end" and the empty last piece. A folder line after a file line is refused, as
    // Encode writes the folders first.
    for (qsizetype i = 2; i < lines.size() - 2; ++i) {
        const QList<QByteArray> f = lines.at(i).split('\t');
        if (f.value(0) == "folder" && f.size() == 2 && j.files.isEmpty()) {
            const auto folder = HexField(f.at(1));
            if (!folder)
                return std::nullopt;
            j.createdFolders << *folder;
        } else if (f.value(0) == "file" && f.size() == 3 && (f.at(1) == "0" || f.at(1) == "1")) {
            const auto relative = HexField(f.at(2));
            if (!relative)
                return std::nullopt;
            j.files.append({*relative, f.at(1) == "1"});
        } else {
            return std::nullopt;
        }
    }
    return j;
}

} // namespace

// Hex keeps tabs and line breaks out of the fields, so splitting on them stays unambiguous. A
// replaced file a.exe becomes "file", tab, "1", tab, "612e657865".
QByteArray InstallJournal::Encode() const
{
    QByteArray out = kJournalHeader2 + '\n';
    out += verMissing ? QByteArray("ver-missing\n") : "ver\t" + oldVer.toUtf8().toHex() + '\n';
    for (const QString& folder : createdFolders)
        out += "folder\t" + folder.toUtf8().toHex() + '\n';
    for (const Entry& e : files)
        out += "file\t" + QByteArray(e.hadOld ? "1" : "0") + '\t' + e.relative.toUtf8().toHex() + '\n';
    // The end line: a journal cut anywhere before it is refused whole.
    out += "end\n";
    return out;
}

// Picks the form by the header line and refuses any other header. Whichever form it was, the paths
// are checked here before PutBack may act on them; one unusable path refuses the whole journal.
std::optional<InstallJournal> InstallJournal::Decode(const QByteArray& bytes)
{
    if (!bytes.endsWith('\n'))
        return std::nullopt;
    const QList<QByteArray> lines = bytes.split('\n');
    std::optional<InstallJournal> j;
    if (lines.value(0) == kJournalHeader2)
        j = DecodeSecondForm(lines);
    else if (lines.value(0) == kJournalHeader1)
        j = DecodeFirstForm(lines);
    if (!j)
        return std::nullopt;
    for (const QString& folder : std::as_const(j->createdFolders))
        if (!IsJournalPlace(folder))
            return std::nullopt;
    for (const Entry& e : std::as_const(j->files))
        if (!IsJournalPlace(e.relative))
            return std::nullopt;
    return j;
}

QString IniPath(const QString& appPath) { return appPath + QStringLiteral("tarnwick.ini"); }

namespace {

// Passed as ReadKey's default to tell a missing ver from an empty one, which must be restored as
// empty.
const QString kVerSentinel = QStringLiteral("\x01<missing>");

QString Errno(const QString& path)
{
    return QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral(" [") + path + u']';
}

bool Exists(const QString& path)
{
    struct stat st;
    // lstat does not follow links, so a link whose target is gone still counts as existing and is
    // moved to the backup like a file.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

bool IsFolder(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Moves within one file system and replaces an existing target file in one step, so a target is
// not seen half written. why may be null.
bool Rename(const QString& from, const QString& to, QString* why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    if (why)
        *why = Errno(to);
    return false;
}

bool WriteJournal(const QString& appPath, const InstallJournal& journal, QString* why)
{
    // QSaveFile writes beside the target and renames on commit, so the journal is there whole or
    // not at all. After a short write commit is not reached and nothing is put in place.
    QSaveFile file(appPath + kJournalFile);
    const QByteArray bytes = journal.Encode();
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (why)
        *why = file.errorString() + QStringLiteral(" [") + appPath + kJournalFile + u']';
    return false;
}

// Puts every replaced file back, removes the files that were new and the
// folders made for them, and gives `ver` its old value. Safe to run again
// after it was interrupted.
bool PutBack(const QString& appPath, const InstallJournal& journal, QString* why)
{
    // A failure does not stop the loop: everything that can be restored is, and why keeps the last
    // reason.
    bool ok = true;
    const QString backup = appPath + kBackupFolder + u'/';
    for (auto it = journal.files.crbegin(); it != journal.files.crend(); ++it) {
        const QString target = appPath + it->relative;
        const QString kept = backup + it->relative;
        if (it->hadOld) {
            // No kept copy means the old file was not moved away yet or is already back, so the
            // target is left alone. This is what lets a second run continue a first.
            if (Exists(kept) && !Rename(kept, target, why))
                ok = false;
        } else if (Exists(target) && !QFile::remove(target)) {
            ok = false;
            if (why)
                *why = QStringLiteral("cannot remove [") + target + u']';
        }
    }
    cINIFile ini;
    ini.IniFile = IniPath(appPath);
    // ver is touched only if it differs from the journal's value, so an undo before the version
    // was written leaves the settings file alone.
    const QString current = ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), kVerSentinel);
    if (journal.verMissing && current != kVerSentinel) {
        if (!ini.DeleteKey(QStringLiteral("General"), QStringLiteral("ver"))) {
            ok = false;
            if (why)
                *why = QStringLiteral("cannot restore ver [") + ini.IniFile + u']';
        }
    } else if (!journal.verMissing && current != journal.oldVer) {
        if (!ini.WriteKey(QStringLiteral("General"), QStringLiteral("ver"), journal.oldVer)) {
            ok = false;
            if (why)
                *why = QStringLiteral("cannot restore ver [") + ini.IniFile + u']';
        }
    }
    // The folders are left for a later run when something failed, since files may still be in
    // them.
    if (ok)
        for (const QString& folder : journal.createdFolders)
            QDir(appPath).rmdir(folder); // only when empty
    return ok;
}

} // namespace

// Works in a fixed order: checks, journal, folders, moves, version, removal of the journal. On
// false the reason is in error (which may be null), and the old files are back unless that text
// adds that putting them back failed. afterMove, if set, gets the number of files placed so far
// after each one.
bool InstallStaged(const QString& appPath, const QList<FileItem>& items, const QString& newVersion,
                   QString* error, const std::function<void(int)>& afterMove)
{
    const QString staging = appPath + kStagingFolder + u'/';
    const QString backup = appPath + kBackupFolder + u'/';
    auto fail = [error](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    if (items.isEmpty())
        return fail(QStringLiteral("the release names no file"));
    // Every item is checked before anything is changed, so these failures need no undo.
    for (const FileItem& item : items) {
        if (!QFileInfo(staging + RelativePath(item)).isFile())
            return fail(QStringLiteral("missing download: ") + RelativePath(item));
        // A file replaces a file, never a folder and what it holds.
        if (IsFolder(appPath + RelativePath(item)))
            return fail(QStringLiteral("a folder stands where a file goes [") + appPath
                        + RelativePath(item) + u']');
    }

    InstallJournal journal;
    cINIFile ini;
    ini.IniFile = IniPath(appPath);
    const QString oldVer = ini.ReadKey(QStringLiteral("General"), QStringLiteral("ver"), kVerSentinel);
    journal.verMissing = oldVer == kVerSentinel;
    if (!journal.verMissing)
        journal.oldVer = oldVer;
    for (const FileItem& item : items) {
        // A folder is listed only if the install will make it, and once however many files go into
        // it; PutBack must not remove one that was there before.
        if (!item.folder.isEmpty() && !QFileInfo(appPath + item.folder).isDir()
            && !journal.createdFolders.contains(item.folder))
            journal.createdFolders << item.folder;
        journal.files.append({RelativePath(item), Exists(appPath + RelativePath(item))});
    }
    // Nothing of an earlier attempt may be taken for a replaced file.
    QDir(backup).removeRecursively();
    QString why;
    // The journal has to be in place before the first move; without it a stop half-way could not
    // be undone.
    if (!WriteJournal(appPath, journal, &why))
        return fail(why);

    auto undo = [&](const QString& reason) {
        QString putBackWhy;
        if (PutBack(appPath, journal, &putBackWhy)) {
            // The journal goes first; a stop before the backup is gone then leaves only leftovers,
            // which the next start clears.
            QFile::remove(appPath + kJournalFile);
            QDir(backup).removeRecursively();
            return fail(reason);
        }
        // The journal stays: the next start tries again.
        return fail(reason + QStringLiteral("; putting the old files back failed: ") + putBackWhy);
    };

    for (const QString& folder : std::as_const(journal.createdFolders))
        if (!QDir().mkpath(appPath + folder))
            return undo(QStringLiteral("cannot create folder [") + appPath + folder + u']');
    int placed = 0;
    for (const InstallJournal::Entry& entry : std::as_const(journal.files)) {
        const QString target = appPath + entry.relative;
        if (entry.hadOld) {
            // The new file takes the old one's permissions (a program stays
            // executable).
            struct stat old {};
            // Done while the file is still in staging, so it has its mode from the moment it
            // appears in place. The mask drops the file type: 0100755 becomes 0755.
            if (::stat(QFile::encodeName(target).constData(), &old) == 0)
                ::chmod(QFile::encodeName(staging + entry.relative).constData(), old.st_mode & 07777);
            const QString kept = backup + entry.relative;
            if (!QDir().mkpath(QFileInfo(kept).absolutePath()))
                return undo(QStringLiteral("cannot create folder [") + QFileInfo(kept).absolutePath() + u']');
            // Until the next rename nothing stands at target; a stop here is covered by the copy
            // in backup.
            if (!Rename(target, kept, &why))
                return undo(why);
        }
        if (!Rename(staging + entry.relative, target, &why))
            return undo(why);
        ++placed;
        if (afterMove)
            afterMove(placed);
    }
    if (!ini.WriteKey(QStringLiteral("General"), QStringLiteral("ver"), newVersion))
        LogError(appPath, QStringLiteral("update: the new version could not be recorded in ") + ini.IniFile);
    // Removing the journal is the point after which the install stands.
    if (!QFile::remove(appPath + kJournalFile))
        return undo(QStringLiteral("cannot remove [") + appPath + kJournalFile + u']');
    // A stop from here on leaves only folders for RecoverInterruptedUpdate to remove; the new
    // version stands.
    QDir(backup).removeRecursively();
    QDir(staging).removeRecursively();
    return true;
}

// Run calls this before any fetch. It returns a line for the log, or an empty text when there was
// nothing to do or the lock could not be taken.
QString RecoverInterruptedUpdate(const QString& appPath)
{
    const bool journal = Exists(appPath + kJournalFile);
    const bool leftovers = Exists(appPath + kStagingFolder) || Exists(appPath + kBackupFolder);
    if (!journal && !leftovers)
        return {};
    // Without the lock, a running update's journal and staging folder would look like leftovers
    // and be pulled away under it.
    UpdateLock lock;
    if (!lock.TryAcquire(appPath))
        return {}; // another update program is at work
    QString line;
    if (journal) {
        // Never waiting on what is not a plain file, never reading more
        // than a journal holds. One that is refused stays where it is: the
        // backup it names is not removed without it.
        const QString path = appPath + kJournalFile;
        const plainfile::FileRead read =
            plainfile::ReadAll(path, plainfile::kSettingsFileLimit, plainfile::OnRefusal::Quiet);
        std::optional<InstallJournal> j;
        if (read.result == plainfile::ReadResult::Ok)
            j = InstallJournal::Decode(read.bytes);
        if (!j) {
            const QString what = read.result == plainfile::ReadResult::NotPlain ? QStringLiteral(" (not a plain file)")
                : read.result == plainfile::ReadResult::TooLarge
                ? QStringLiteral(" (larger than %1 bytes)").arg(plainfile::kSettingsFileLimit)
                : QString();
            return QStringLiteral("update: the journal of an interrupted install cannot be read%1; "
                                  "nothing was changed [").arg(what) + path + u']';
        }
        QString why;
        // Journal and backup stay after a failure, so the next start can try again.
        if (!PutBack(appPath, *j, &why))
            return QStringLiteral("update: undoing an interrupted install failed: ") + why;
        QFile::remove(path);
        line = QStringLiteral("update: an interrupted install was undone; the program folder holds "
                              "the earlier version");
    }
    QDir(appPath + kBackupFolder).removeRecursively();
    QDir(appPath + kStagingFolder).removeRecursively();
    if (line.isEmpty())
        line = QStringLiteral("update: removed the files an interrupted update left");
    return line;
}

bool UpdateLock::TryAcquire(const QString& appPath)
{
    // Lets go of a lock from an earlier call, whose descriptor would otherwise be lost.
    Release();
    // Opened as the saves' lock files are: one the user left open to others
    // is made the user's alone, another user's is refused.
    const lockwait::SaveTurn turn = lockwait::TryLock(appPath + kLockFile);
    m_why = turn.why;
    m_inUse = turn.result == lockwait::SaveLock::InUse;
    m_fd = turn.result == lockwait::SaveLock::Held ? turn.fd : -1;
    return m_fd >= 0;
}

void UpdateLock::Release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    // Marks the lock as not held; a second Release then does nothing and cannot close a descriptor
    // number that has been reused.
    m_fd = -1;
}

void LogError(const QString& appPath, const QString& text)
{
    cErrorLog log;
    log.setLogFile(appPath + QStringLiteral("Error.Log"));
    log.AddLog(text, true);
}

} // namespace updater
