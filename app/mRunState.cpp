#include "app/mRunState.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "platform/livelock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <memory>
#include <mutex>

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
         QDir(folder).entryList({QStringLiteral("run-*") + suffix}, QDir::Files | QDir::Hidden)) {
        const QRegularExpressionMatch m = name.match(file);
        if (m.hasMatch() && file.endsWith(suffix))
            pids.append(m.captured(1).toLongLong());
    }
    return pids;
}
QList<qint64> MarkedRuns(const QString& folder) { return RunsWith(folder, QStringLiteral(".ini")); }

// This run's lock, held from its marker's first write to the process's end
// (the marker is written from the start's save thread).
std::mutex& ownLockMutex()
{
    static std::mutex m;
    return m;
}
std::unique_ptr<LiveLock>& ownLock()
{
    static std::unique_ptr<LiveLock> lock;
    return lock;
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
        {"IsNormal", "正常退出的记录"},
    };
    for (const auto& n : names)
        if (label == QLatin1String(n.label))
            return QString::fromUtf8(n.what);
    return label;
}

} // namespace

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
        for (const qint64 pid : MarkedRuns(folder)) {
            cINIFile run;
            run.IniFile = MarkerFile(folder, pid);
            markers.runs.append({run.ReadInt(kGeneral, kIsNormal, 0), LiveLock::IsHeld(LockFile(folder, pid))});
        }
        const QString state = StateFile();
        if (QFileInfo::exists(state)) {
            cINIFile run;
            run.IniFile = state;
            markers.folder = run.ReadInt(kGeneral, kIsNormal, -1);
        }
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
    SaveResult result;
    {
        const std::lock_guard<std::mutex> guard(ownLockMutex());
        std::unique_ptr<LiveLock>& lock = ownLock();
        if (!lock || !lock->held() || lock->fileName() != LockFile(folder, pid))
            lock = std::make_unique<LiveLock>(LockFile(folder, pid));
        // Without its lock this run's marker reads as a crash to a start
        // beside it; it is written all the same, so that a real crash is
        // never missed.
        if (!lock->held())
            result = SaveResult::Failed(QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(lock->fileName()), lock->error()));
    }
    cINIFile run;
    const SaveResult written = run.WriteEdits({{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("1"), {}},
                                               {profile::ProfileEdit::SetKey, kGeneral, QStringLiteral("ProgramFolder"),
                                                QDir::toNativeSeparators(appGlobals().gAppPath), {}}},
                                              MarkerFile(folder, pid));
    result &= written;
    if (!written.ok)
        return result;
    // This run's marker now stands for the crashes the start found: their
    // markers and page lists go, and so does an older version's marker of
    // the folder.
    for (const qint64 other : MarkedRuns(folder) + RunsWith(folder, QStringLiteral(".dat"))) {
        if (other == pid || !LiveLock::RemoveIfDead(LockFile(folder, other)))
            continue;
        for (const QString& file : {MarkerFile(folder, other), PagesFile(folder, other)})
            if (!QFile::remove(file) && QFileInfo::exists(file))
                result &= SaveResult::Failed(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(file)));
    }
    const QString state = StateFile();
    if (QFileInfo::exists(state)) {
        cINIFile folderMarker;
        folderMarker.IniFile = state;
        if (folderMarker.ReadInt(kGeneral, kIsNormal, -1) == 1)
            result &= folderMarker.WriteEdits({{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("0"), {}}});
    }
    return result;
}

QString PagesFile()
{
    const QString folder = Folder();
    return folder.isEmpty() ? QString() : PagesFile(folder, QCoreApplication::applicationPid());
}

QString DeadRunPages()
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return QString();
    QString newest;
    QDateTime written;
    for (const qint64 pid : MarkedRuns(folder)) {
        const QFileInfo pages(PagesFile(folder, pid));
        if (!pages.isFile() || (written.isValid() && pages.lastModified() <= written))
            continue;
        cINIFile run;
        run.IniFile = MarkerFile(folder, pid);
        if (run.ReadInt(kGeneral, kIsNormal, 0) != 1 || LiveLock::IsHeld(LockFile(folder, pid)))
            continue;
        newest = pages.filePath();
        written = pages.lastModified();
    }
    return newest;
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
    cINIFile run;
    // Kept here, the folder's marker says the run ended cleanly even where
    // tarnwick.ini could not take it.
    SaveResult result = run.WriteEdits(edits, state);
    const QString folder = QFileInfo(state).path();
    const qint64 pid = QCoreApplication::applicationPid();
    for (const QString& own : {MarkerFile(folder, pid), PagesFile(folder, pid)})
        if (!QFile::remove(own) && QFileInfo::exists(own))
            result &= SaveResult::Failed(QStringLiteral("cannot remove %1").arg(QDir::toNativeSeparators(own)));
    return result;
}

QString TakeExitSaveMessage()
{
    const QString state = StateFile();
    if (state.isEmpty() || !QFileInfo::exists(state))
        return QString();
    cINIFile run;
    run.IniFile = state;
    QStringList lines;
    for (int i = 1;; ++i) {
        const QString line = run.ReadKey(kExit, QStringLiteral("Failed_%1").arg(i), QString());
        if (line.isEmpty())
            break;
        lines.append(line);
    }
    if (lines.isEmpty())
        return QString();
    // Told once: a record that cannot be removed is told again next time.
    run.DeleteSection(kExit);
    return QStringLiteral("上次退出时设置没有保存：\r\n\r\n") + lines.join(QStringLiteral("\r\n"))
        + QStringLiteral("\r\n\r\n请检查程序文件夹中的文件能否写入。");
}

} // namespace runstate
