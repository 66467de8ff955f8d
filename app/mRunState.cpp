#include "app/mRunState.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "platform/failurereason.h"
#include "platform/livelock.h"
#include "platform/lockwait.h"
#include "platform/numbertext.h"
#include "platform/profile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <mutex>
#include <optional>

namespace runstate {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kIsNormal = QStringLiteral("IsNormal");
const QString kExit = QStringLiteral("ExitSave");

struct Exit {
    bool exiting = false;
    QList<FailedSave> failures;
    // The reasons of results folded from steps noted on their own, still to
    // come (NoteFolded).
    QStringList folded;
};

Exit& exitState()
{
    static Exit e;
    return e;
}

QString StateFile()
{
    const QString folder = Folder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/run.ini");
}

// A run's own marker and lock in the folder.
QString MarkerFile(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/run-%1.ini").arg(pid);
}
QString LockFile(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/run-%1.lock").arg(pid);
}
QString PagesFile(const QString& folder, qint64 pid)
{
    return folder + QStringLiteral("/run-%1.dat").arg(pid);
}

// The runs that left a file of the kind (".ini" markers, ".dat" page
// lists) in the folder, by process number.
QList<qint64> RunsWith(const QString& folder, const QString& suffix)
{
    static const QRegularExpression name(QStringLiteral("^run-([0-9]{1,10})\\.[a-z]+$"));
    QList<qint64> pids;
    for (const QString& file :
         QDir(folder).entryList({QStringLiteral("run-*") + suffix}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch() && file.endsWith(suffix))
            pids.append(m.captured(1).toLongLong());
    }
    return pids;
}
QList<qint64> MarkedRuns(const QString& folder) { return RunsWith(folder, QStringLiteral(".ini")); }

// Removes the lock files of the page lists ("run-<pid>.dat.lock") that runs
// which are gone left: only names that are exactly such a lock file's, of
// a process that no longer lives, whose lock no one holds
// (lockwait::RemoveLockFile).
void RemoveStalePageLocks(const QString& folder)
{
    static const QRegularExpression name(QStringLiteral("^run-([0-9]{1,10})\\.dat\\.lock$"));
    for (const QString& file :
         QDir(folder).entryList({QStringLiteral("run-*.dat.lock")}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = name.match(file);
        const qint64 pid = m.hasMatch() ? m.captured(1).toLongLong() : 0;
        if (pid <= 0 || pid == QCoreApplication::applicationPid() || (::kill(pid_t(pid), 0) == 0 || errno == EPERM))
            continue;
        lockwait::RemoveLockFile(PagesFile(folder, pid));
    }
}

// This run's marker, whose lock it holds from the marker's first write to
// the process's end (the marker is written from the start's save thread).
std::mutex& ownMarkerMutex()
{
    static std::mutex m;
    return m;
}
runfile::Held& ownMarker()
{
    static runfile::Held marker;
    return marker;
}
// What this run's marker holds and where, from its first write on (cleared
// when the shut-down removes it): what a checkpoint writes again.
struct OwnMarkerText {
    QString path;
    QByteArray bytes;
};
OwnMarkerText& ownMarkerText()
{
    static OwnMarkerText text;
    return text;
}

void runLog(const QString& text) { appGlobals().gErrorLog.AddLog(QStringLiteral("Run record\t") + text, true); }

// What stands under the name of a run file. Anything but a plain file of a
// sane size is never read: with `setAside` it is renamed beside itself, as
// a damaged store is, and logged (only on the window's thread, which
// keeps the log), and reads as missing; *wasSetAside, when given, says so.
runfile::Found LookAt(const QString& path, bool read, bool setAside, bool* wasSetAside = nullptr,
                      qint64 maxBytes = runfile::kMaxBytes)
{
    runfile::Found found = runfile::Look(path, read, maxBytes);
    if (found.kind != runfile::Kind::TooLarge && found.kind != runfile::Kind::NotPlain) {
        if (found.kind == runfile::Kind::Unreadable && setAside)
            runLog(QStringLiteral("%1 cannot be read: %2").arg(path, found.error));
        return found;
    }
    if (!setAside)
        return found;
    const QString what = found.kind == runfile::Kind::TooLarge
        ? QStringLiteral("is %1 bytes, more than a run's record can be").arg(found.size)
        : QStringLiteral("is not a plain file");
    QString why;
    const QString aside = runfile::SetAside(path, &why);
    runLog(aside.isEmpty() ? QStringLiteral("%1 %2 and cannot be set aside: %3; not read").arg(path, what, why)
                                       : QStringLiteral("%1 %2; set aside as %3, not read").arg(path, what, aside));
    if (aside.isEmpty())
        return found;
    if (wasSetAside)
        *wasSetAside = true;
    return runfile::Found{};
}

// A run's marker as a start reads it: its IsNormal, and whether the run
// lives (it holds its marker's lock, or an earlier version's lock file).
// A marker that could not be read (or was set aside) still stands for a
// run, one that tells of no crash. Nothing when no marker is there.
std::optional<RunMarker> ReadMarker(const QString& folder, qint64 pid)
{
    bool setAside = false;
    const runfile::Found found = LookAt(MarkerFile(folder, pid), true, true, &setAside);
    if (found.kind == runfile::Kind::Missing && !setAside)
        return std::nullopt;
    const bool alive = found.alive || LiveLock::IsHeld(LockFile(folder, pid));
    if (found.kind != runfile::Kind::Plain)
        return RunMarker{0, alive};
    const QString value = profile::ValuesIn(found.bytes, kGeneral, {kIsNormal}).value(0);
    return RunMarker{value.isEmpty() ? 0 : numbertext::LeadingInt(value), alive};
}

// Whether the run `pid` lives: it holds its marker's lock (a marker it
// writes is a file of its own, locked before it has the name), or the
// lock file of an earlier version. A file that is missing is no sign of
// death: a run is dead only when nothing of it is held.
bool RunLives(const QString& folder, qint64 pid)
{
    return LookAt(MarkerFile(folder, pid), false, false).alive || LiveLock::IsHeld(LockFile(folder, pid));
}

// The folder's marker file (run.ini): its bytes, empty when missing. False
// when it is there but cannot be read: it is then never written over.
bool ReadStateFile(const QString& state, QByteArray* bytes, QString* why, bool onWindowThread = true)
{
    const runfile::Found found = LookAt(state, true, onWindowThread);
    *bytes = found.bytes;
    if (found.kind == runfile::Kind::Plain || found.kind == runfile::Kind::Missing)
        return true;
    *why = QStringLiteral("%1: %2").arg(state, found.error.isEmpty() ? QStringLiteral("not a plain file of a sane size") : found.error);
    return false;
}

// Makes the edits to run.ini, replacing the file (never through a link).
SaveResult EditStateFile(const QString& state, const QList<profile::ProfileEdit>& edits, bool onWindowThread = true)
{
    QByteArray bytes;
    QString why;
    if (!ReadStateFile(state, &bytes, &why, onWindowThread))
        return SaveResult::Failed(why);
    const std::optional<QByteArray> changed = profile::WithEdits(bytes, edits);
    if (!changed)
        return SaveResult::Failed(QStringLiteral("%1: a name cannot be stored").arg(state));
    if (*changed == bytes && QFileInfo::exists(state))
        return SaveResult::Ok();
    return runfile::Write(state, *changed);
}

// run.ini's IsNormal: -1 when there is none.
int StateIsNormal(const QString& state, bool onWindowThread = true)
{
    QByteArray bytes;
    QString why;
    if (!ReadStateFile(state, &bytes, &why, onWindowThread) || bytes.isEmpty())
        return -1;
    const QString value = profile::ValuesIn(bytes, kGeneral, {kIsNormal}).value(0);
    return value.isEmpty() ? -1 : numbertext::LeadingInt(value);
}

// What the user calls what a save keeps, by the save's label.
QString WhatWasSaved(QStringView name)
{
    static const struct {
        const char* label;
        const char16_t* what;
    } names[] = {
        {"SaveSettingsToIni", u"设置"},
        {"SaveToolSettingsToIni", u"工具栏设置"},
        {"SaveClosedPages", u"最近关闭的页面"},
        {"SaveOpenedPages", u"页面列表"},
        {"SaveWindowState", u"窗口位置和大小"},
        {"SaveSidebarSettings", u"侧边栏"},
        {"SaveBandLayout", u"工具栏的排列"},
        {"SaveDefaultSearchEngine", u"默认的搜索引擎"},
        {"SaveMultiSearch", u"多引擎搜索"},
        {"SaveMoreFavorite", u"常用收藏"},
        {"SaveUrlFilter", u"网址过滤"},
        {"SavePageRules", u"页面规则"},
        {"cMouseEvent.Save", u"鼠标手势"},
        {"SaveDragDropEvents", u"拖放动作"},
        {"SaveSearchUrlList", u"转到菜单的搜索地址"},
        {"SaveAddbarKeys", u"地址栏回车键的设置"},
        {"SaveDownloadControl", u"页面下载控制"},
        {"SaveToolbarButtonPos", u"工具栏按钮"},
        {"SavePluginList", u"插件列表"},
        {"SaveWhenExit", u"退出时保存设置的选项"},
        {"SaveWebAutoRun", u"页面加载后运行的命令"},
        {"SavePageGroupTmp", u"页面组"},
        {"AddSearchWord", u"搜索记录"},
        {"ClearSearchWords", u"清除搜索记录"},
        {"ClearSearchWordList", u"清除搜索记录"},
        {"KeepOwnMarker", u"正常退出的记录"},
        {"MarkEnded", u"正常退出的记录"},
        {"IsNormal", u"正常退出的记录"},
    };
    for (const auto& n : names)
        if (name == QLatin1String(n.label))
            return QString::fromUtf16(n.what);
    return name.toString();
}

// The name of the file a failure names: the one a label names after the
// save ("SaveSettingsToIni /p/tarnwick.ini"), else the first path in the
// reason ("/p/Config.dat: The file is in use"). Empty when neither does.
QString FileNamed(const QString& label, const QString& reason)
{
    static const QRegularExpression path(QStringLiteral("(?:^|[\\s(（])(/[^\\s:：()（）；;]+)"));
    const qsizetype blank = label.indexOf(u' ');
    if (blank > 0 && label.indexOf(u'/', blank) > blank)
        return QFileInfo(label.mid(blank + 1).trimmed()).fileName();
    const QRegularExpressionMatch m = path.match(reason);
    return m.hasMatch() ? QFileInfo(m.captured(1)).fileName() : QString();
}

// The codes a cause is kept under in the folder's marker.
const struct {
    SaveCause cause;
    const char* code;
} kCauseCodes[] = {
    {SaveCause::Other, "other"},         {SaveCause::Held, "held"},         {SaveCause::NotWritable, "not-writable"},
    {SaveCause::DiskFull, "disk-full"},  {SaveCause::NotPlain, "not-plain"}, {SaveCause::NotRead, "not-read"},
    {SaveCause::OtherOwner, "other-owner"}, {SaveCause::Link, "link"},      {SaveCause::OpenToOthers, "open-to-others"},
};

QString CauseCode(SaveCause cause)
{
    for (const auto& c : kCauseCodes)
        if (c.cause == cause)
            return QLatin1String(c.code);
    return QStringLiteral("other");
}

std::optional<SaveCause> CauseFromCode(const QString& code)
{
    for (const auto& c : kCauseCodes)
        if (code == QLatin1String(c.code))
            return c.cause;
    return std::nullopt;
}

} // namespace

runfile::Found LookAtRunFile(const QString& path, bool read, bool setAside, bool* wasSetAside, qint64 maxBytes)
{
    return LookAt(path, read, setAside, wasSetAside, maxBytes);
}

SaveResult EditRunFile(const QString& path, const QList<profile::ProfileEdit>& edits, bool setAside)
{
    return EditStateFile(path, edits, setAside);
}

SaveCause CauseOf(const QString& reason)
{
    // The words the saves and the system give each cause, in English and,
    // where the program words a reason itself, in Chinese. The order
    // matters: a list not read at the start names what may have kept it
    // from being read.
    static const struct {
        SaveCause cause;
        const char* pattern;
    } words[] = {
        {SaveCause::NotRead, "在本次启动时(没有读取|不能读取)|was not read in this run"},
        {SaveCause::OtherOwner, "belongs to another user|属于另一个用户"},
        {SaveCause::Link, "is a symbolic link;|是一个符号链接"},
        {SaveCause::OpenToOthers, "may be opened by other users|其他用户也能打开"},
        {SaveCause::NotPlain, "not a plain file|is a directory|refers to a directory|这是一个文件夹|不是普通文件"},
        {SaveCause::Held, "in use|\\bheld\\b|\\bholds\\b|another browser|resource busy|text file busy|占用"},
        {SaveCause::DiskFull, "disk full|no space left|quota exceeded|partition full|磁盘已满|配额"},
        {SaveCause::NotWritable,
         "access denied|permission denied|operation not permitted|read-only|is not writable|权限不足|只读|拒绝"},
    };
    static const QList<std::pair<SaveCause, QRegularExpression>> patterns = [] {
        QList<std::pair<SaveCause, QRegularExpression>> list;
        for (const auto& w : words)
            list.append({w.cause, QRegularExpression(QString::fromUtf8(w.pattern), QRegularExpression::CaseInsensitiveOption)});
        return list;
    }();
    for (const auto& [cause, pattern] : patterns)
        if (pattern.match(reason).hasMatch())
            return cause;
    return SaveCause::Other;
}

QString FailedSaveLine(const FailedSave& save)
{
    const qsizetype blank = save.label.indexOf(u' ');
    QString line = WhatWasSaved(QStringView(save.label).left(blank < 0 ? save.label.size() : blank));
    const QString file = FileNamed(save.label, save.reason);
    if (!file.isEmpty())
        line += QStringLiteral("（%1）").arg(file);
    line += QStringLiteral("：");
    switch (save.cause) {
    case SaveCause::Held: return line + QStringLiteral("文件被另一个程序占用");
    case SaveCause::NotWritable: return line + QStringLiteral("文件不能写入");
    case SaveCause::DiskFull: return line + QStringLiteral("磁盘已满");
    case SaveCause::NotPlain: return line + QStringLiteral("同名的不是普通文件");
    case SaveCause::NotRead: return line + QStringLiteral("启动时没有读取，为了不覆盖原有的内容而没有保存");
    case SaveCause::OtherOwner: return line + QStringLiteral("它的锁文件属于另一个用户");
    case SaveCause::Link: return line + QStringLiteral("它的锁文件是一个符号链接");
    case SaveCause::OpenToOthers: return line + QStringLiteral("它的锁文件其他用户也能打开，又不能改为只有你能打开");
    case SaveCause::Other: break;
    }
    return line + failure::UserReason(save.reason);
}

QString CauseAdvice(SaveCause cause)
{
    switch (cause) {
    case SaveCause::Held:
        return QStringLiteral("请关闭占用这些文件的其他程序（例如备份或同步软件），以免下次退出时仍然不能保存。");
    case SaveCause::NotWritable: return QStringLiteral("请检查程序文件夹中的文件能否写入。");
    case SaveCause::DiskFull: return QStringLiteral("请清理磁盘，留出足够的空间。");
    case SaveCause::NotPlain:
        return QStringLiteral("请把程序文件夹中与这些文件同名的文件夹、链接或其他不是普通文件的项目移走。");
    case SaveCause::NotRead: return QStringLiteral("请检查这些文件能否读取，然后重新启动浏览器。");
    case SaveCause::OtherOwner:
        return QStringLiteral("属于另一个用户的锁文件只有那个用户或管理员才能删除，请他们删除（文件名以“.lock”结尾）。");
    case SaveCause::Link: return QStringLiteral("请删除程序文件夹中这些文件的锁文件位置上的符号链接（文件名以“.lock”结尾）。");
    case SaveCause::OpenToOthers:
        return QStringLiteral("请把这些锁文件改为只有你能读写，或者把程序文件夹放到能做到这一点的磁盘上。");
    case SaveCause::Other: break;
    }
    return QStringLiteral("详细的原因记录在程序文件夹的 Error.Log 中。");
}

QString ExitSaveMessage(const QList<FailedSave>& saves)
{
    QStringList lines;
    QList<SaveCause> causes;
    for (const FailedSave& save : saves) {
        const QString line = FailedSaveLine(save);
        if (!lines.contains(line))
            lines.append(line);
        if (!causes.contains(save.cause))
            causes.append(save.cause);
    }
    if (lines.isEmpty())
        return QString();
    QStringList advice;
    for (const SaveCause cause : causes)
        advice.append(CauseAdvice(cause));
    return QStringLiteral("上次退出时设置没有保存：\r\n\r\n") + lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n\r\n")
        + advice.join(QStringLiteral("\r\n"));
}

QString FolderKey(const QString& programFolder)
{
    QString canonical = QFileInfo(programFolder).canonicalFilePath();
    if (canonical.isEmpty())
        canonical = QDir::cleanPath(QFileInfo(programFolder).absoluteFilePath());
    return QString::fromLatin1(
        QCryptographicHash::hash(canonical.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString Folder()
{
    const QString program = appGlobals().gAppPath;
    if (program.isEmpty())
        return QString();
    QString base = qEnvironmentVariable("CORVANE_STATE_DIR");
    if (base.isEmpty()) {
        QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (config.isEmpty() || !QDir::isAbsolutePath(config))
            config = QDir::homePath() + QStringLiteral("/.config");
        base = config + QStringLiteral("/CorvaneIE/runs");
    }
    const QString folder = base + QLatin1Char('/') + FolderKey(program);
    // Asked at every record: one system call when the folder is there.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder))
        return QString();
    return folder;
}

int DecideIsNormal(const Markers& markers)
{
    for (const RunMarker& run : markers.runs)
        if (run.isNormal == 1 && !run.alive)
            return 1;
    if (markers.folder == 1)
        return 1;
    if (markers.runs.isEmpty() && markers.folder < 0)
        return markers.settings;
    return 0;
}

int IsNormal()
{
    Markers markers;
    const QString folder = Folder();
    if (!folder.isEmpty()) {
        for (const qint64 pid : MarkedRuns(folder))
            if (const std::optional<RunMarker> run = ReadMarker(folder, pid))
                markers.runs.append(*run);
        const QString state = StateFile();
        markers.folder = StateIsNormal(state);
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    markers.settings = ini.ReadInt(kGeneral, kIsNormal, 0);
    return DecideIsNormal(markers);
}

SaveResult MarkRunning()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return SaveResult::Failed(QStringLiteral("no folder for the crash marker"));
    const qint64 pid = QCoreApplication::applicationPid();
    const std::optional<QByteArray> bytes =
        profile::WithEdits({}, {{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("1"), {}},
                                {profile::ProfileEdit::SetKey, kGeneral, QStringLiteral("ProgramFolder"),
                                 QDir::toNativeSeparators(appGlobals().gAppPath), {}}});
    if (!bytes)
        return SaveResult::Failed(QStringLiteral("the program folder's name cannot be stored in the crash marker"));
    SaveResult result;
    {
        // The marker is this run's own file, locked before it has its name:
        // from then on a start beside this run sees it live.
        const std::lock_guard<std::mutex> guard(ownMarkerMutex());
        ownMarkerText() = {MarkerFile(folder, pid), *bytes};
        result = ownMarker().Write(ownMarkerText().path, *bytes);
    }
    if (!result.ok)
        return result;
    // This run's marker now stands for the crashes the start found: their
    // markers and page lists go, and so does an older version's marker of
    // the folder. A run that lives keeps its own.
    for (const qint64 other : MarkedRuns(folder) + RunsWith(folder, QStringLiteral(".dat"))) {
        if (other == pid || RunLives(folder, other))
            continue;
        // What is not a plain file of a sane size is left for the next
        // start to set aside.
        const runfile::Kind marker = LookAt(MarkerFile(folder, other), false, false).kind;
        const runfile::Kind pages = LookAt(PagesFile(folder, other), false, false).kind;
        for (const auto& [file, kind] : {std::pair{MarkerFile(folder, other), marker}, std::pair{PagesFile(folder, other), pages}})
            if (kind == runfile::Kind::Plain && !QFile::remove(file) && QFileInfo::exists(file))
                result &= SaveResult::Failed(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(file)));
        LiveLock::RemoveIfDead(LockFile(folder, other));
    }
    // An earlier version of this run kept a lock file of its own.
    LiveLock::RemoveIfDead(LockFile(folder, pid));
    RemoveStalePageLocks(folder);
    const QString state = StateFile();
    if (StateIsNormal(state, false) == 1)
        result &= EditStateFile(state, {{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("0"), {}}}, false);
    return result;
}

SaveResult KeepOwnMarker()
{
    const std::lock_guard<std::mutex> guard(ownMarkerMutex());
    const OwnMarkerText& text = ownMarkerText();
    runfile::Held& marker = ownMarker();
    if (text.path.isEmpty() || marker.AtItsName())
        return SaveResult::Ok();
    // Whatever took the name is no marker of this run: anything but a plain
    // file is set aside (and logged), a plain file or a link is replaced.
    LookAt(text.path, false, true);
    const SaveResult written = marker.Write(text.path, text.bytes);
    if (written.ok)
        runLog(QStringLiteral("%1 was gone while its run went on; written again").arg(QDir::toNativeSeparators(text.path)));
    return written;
}

QString PagesFile()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return QString();
    // The compound file writer rewrites what a link points to: a link (or
    // anything but a plain file of a sane size) under this run's name is
    // set aside first, and the lists go to a file of this run's own.
    const QString file = PagesFile(folder, QCoreApplication::applicationPid());
    LookAt(file, false, true);
    return file;
}

QStringList DeadRunPages()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return {};
    QList<std::pair<QDateTime, QString>> found;
    for (const qint64 pid : MarkedRuns(folder)) {
        const QString file = PagesFile(folder, pid);
        const QFileInfo pages(file);
        if (!pages.exists() && !pages.isSymLink())
            continue;
        const std::optional<RunMarker> run = ReadMarker(folder, pid);
        if (!run || run->isNormal != 1 || run->alive)
            continue;
        if (LookAt(file, false, true).kind != runfile::Kind::Plain)
            continue;
        found.append({pages.lastModified(), file});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    QStringList newestFirst;
    for (const auto& f : found)
        newestFirst.append(f.second);
    return newestFirst;
}

void BeginExit()
{
    exitState() = Exit{true, {}, {}};
    appGlobals().gClosing = true;
}

void NoteSave(const QString& label, const SaveResult& result)
{
    Exit& e = exitState();
    if (!e.exiting || result.ok)
        return;
    // A result folded from steps noted on their own tells nothing new.
    if (e.folded.removeOne(result.reason))
        return;
    QStringList reasons = result.reason.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (reasons.isEmpty())
        reasons.append(QString());
    for (const QString& reason : reasons) {
        const FailedSave save{label, reason, CauseOf(reason)};
        const bool known = std::any_of(e.failures.cbegin(), e.failures.cend(),
                                       [&](const FailedSave& f) { return f.label == label && f.reason == reason; });
        if (!known)
            e.failures.append(save);
    }
}

void NoteFolded(const SaveResult& result)
{
    Exit& e = exitState();
    if (e.exiting && !result.ok)
        e.folded.append(result.reason);
}

SaveResult MarkEnded()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const SaveResult inIni = cINIFile::Written(ini.WriteKey(kGeneral, kIsNormal, QStringLiteral("0")));
    NoteSave(QStringLiteral("IsNormal"), inIni);
    const QString state = StateFile();
    if (state.isEmpty())
        return inIni;
    Exit& e = exitState();
    QList<profile::ProfileEdit> edits{{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("0"), {}}};
    if (e.failures.isEmpty()) {
        edits.append({profile::ProfileEdit::DeleteSection, kExit, {}, {}, {}});
    } else {
        // Each failure as the save's label, its reason and the cause's
        // code; Failed_N keeps the line as an earlier version tells it.
        QList<std::pair<QString, QString>> keys;
        for (int i = 0; i < e.failures.size(); ++i) {
            const FailedSave& f = e.failures.at(i);
            const QString n = QString::number(i + 1);
            const qsizetype blank = f.label.indexOf(u' ');
            keys.append({QStringLiteral("Failed_") + n,
                         WhatWasSaved(QStringView(f.label).left(blank < 0 ? f.label.size() : blank)) + QStringLiteral("：") + f.reason});
            keys.append({QStringLiteral("Save_") + n, f.label});
            keys.append({QStringLiteral("Reason_") + n, f.reason});
            keys.append({QStringLiteral("Cause_") + n, CauseCode(f.cause)});
        }
        edits.append({profile::ProfileEdit::ReplaceSection, kExit, {}, {}, keys});
    }
    e = {};
    // Kept here, the folder's marker says the run ended cleanly even where
    // tarnwick.ini could not take it.
    SaveResult result = EditStateFile(state, edits);
    const QString folder = QFileInfo(state).path();
    const qint64 pid = QCoreApplication::applicationPid();
    {
        const std::lock_guard<std::mutex> guard(ownMarkerMutex());
        ownMarkerText() = {};
        result &= ownMarker().Remove();
    }
    const QString own = PagesFile(folder, pid);
    if (!QFile::remove(own) && (QFileInfo::exists(own) || QFileInfo(own).isSymLink()))
        result &= SaveResult::Failed(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(own)));
    // Its saves are over: their lock file goes too.
    else
        lockwait::RemoveLockFile(own);
    return result;
}

QString TakeExitSaveMessage()
{
    const QString state = StateFile();
    if (state.isEmpty())
        return QString();
    QByteArray bytes;
    QString why;
    if (!ReadStateFile(state, &bytes, &why) || bytes.isEmpty())
        return QString();
    constexpr int kMost = 100;
    QStringList keys;
    for (const char* key : {"Failed_", "Save_", "Reason_", "Cause_"})
        for (int i = 1; i <= kMost; ++i)
            keys.append(QLatin1String(key) + QString::number(i));
    const QStringList values = profile::ValuesIn(bytes, kExit, keys);
    const auto value = [&](int kind, int i) { return values.value(kind * kMost + i - 1); };
    QList<FailedSave> saves;
    for (int i = 1; i <= kMost; ++i) {
        const QString label = value(1, i);
        if (!label.isEmpty()) {
            const QString reason = value(2, i);
            saves.append({label, reason, CauseFromCode(value(3, i)).value_or(CauseOf(reason))});
            continue;
        }
        // A note of an earlier version: "<what>：<reason>", what already
        // in the user's words.
        const QString line = value(0, i);
        if (line.isEmpty())
            break;
        const qsizetype colon = line.indexOf(QStringLiteral("："));
        const QString what = colon < 0 ? QString() : line.left(colon);
        const QString reason = colon < 0 ? line : line.mid(colon + 1);
        saves.append({what, reason, CauseOf(reason)});
    }
    if (saves.isEmpty())
        return QString();
    // Told once: a record that cannot be removed is told again next time.
    const SaveResult removed = EditStateFile(state, {{profile::ProfileEdit::DeleteSection, kExit, {}, {}, {}}});
    if (!removed.ok)
        runLog(removed.reason);
    return ExitSaveMessage(saves);
}

} // namespace runstate
