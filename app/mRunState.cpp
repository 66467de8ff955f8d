#include "app/mRunState.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "platform/livelock.h"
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
#include <mutex>
#include <optional>

namespace runstate {

namespace {

const QString kGeneral = QStringLiteral("General");
const QString kIsNormal = QStringLiteral("IsNormal");
const QString kExit = QStringLiteral("ExitSave");

struct Exit {
    bool exiting = false;
    QStringList failures; // "<what>: <reason>"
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

// What the user calls what a save of the exit keeps.
QString WhatWasSaved(const QString& label)
{
    static const struct {
        const char* label;
        const char* what;
    } names[] = {
        {"SaveSettingsToIni", "设置"},
        {"SaveToolSettingsToIni", "工具栏设置"},
        {"SaveClosedPages", "最近关闭的页面"},
        {"SaveOpenedPages", "打开的页面"},
        {"SaveWindowState", "窗口位置和大小"},
        {"SaveSidebarSettings", "侧边栏"},
        {"SaveBandLayout", "工具栏的排列"},
        {"SaveDefaultSearchEngine", "默认的搜索引擎"},
        {"SaveMultiSearch", "多引擎搜索"},
        {"IsNormal", "正常退出的记录"},
    };
    // A label may name the file after the save ("SaveSettingsToIni <path>");
    // the reason names it again.
    const QStringView name = QStringView(label).left(label.indexOf(u' ') < 0 ? label.size() : label.indexOf(u' '));
    for (const auto& n : names)
        if (name == QLatin1String(n.label))
            return QString::fromUtf8(n.what);
    return label;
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
        result = ownMarker().Write(MarkerFile(folder, pid), *bytes);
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
    const QString state = StateFile();
    if (StateIsNormal(state, false) == 1)
        result &= EditStateFile(state, {{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("0"), {}}}, false);
    return result;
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
    exitState() = {true, {}};
    appGlobals().gClosing = true;
}

void NoteSave(const QString& label, const SaveResult& result)
{
    Exit& e = exitState();
    if (!e.exiting || result.ok)
        return;
    const QString line = WhatWasSaved(label) + QStringLiteral("：") + QString(result.reason).replace(QLatin1Char('\n'), QStringLiteral("；"));
    if (!e.failures.contains(line))
        e.failures.append(line);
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
        QList<std::pair<QString, QString>> keys;
        for (int i = 0; i < e.failures.size(); ++i)
            keys.append({QStringLiteral("Failed_%1").arg(i + 1), e.failures.at(i)});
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
        result &= ownMarker().Remove();
    }
    const QString own = PagesFile(folder, pid);
    if (!QFile::remove(own) && (QFileInfo::exists(own) || QFileInfo(own).isSymLink()))
        result &= SaveResult::Failed(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(own)));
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
    QStringList keys;
    for (int i = 1; i <= 100; ++i)
        keys.append(QStringLiteral("Failed_%1").arg(i));
    QStringList lines;
    for (const QString& line : profile::ValuesIn(bytes, kExit, keys)) {
        if (line.isEmpty())
            break;
        lines.append(line);
    }
    if (lines.isEmpty())
        return QString();
    // Told once: a record that cannot be removed is told again next time.
    const SaveResult removed = EditStateFile(state, {{profile::ProfileEdit::DeleteSection, kExit, {}, {}, {}}});
    if (!removed.ok)
        runLog(removed.reason);
    return QStringLiteral("上次退出时设置没有保存：\r\n\r\n") + lines.join(QStringLiteral("\r\n"))
        + QStringLiteral("\r\n\r\n请检查程序文件夹中的文件能否写入。");
}

} // namespace runstate
