#include "app/mRunState.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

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

int IsNormal()
{
    const QString state = StateFile();
    if (!state.isEmpty() && QFileInfo::exists(state)) {
        cINIFile run;
        run.IniFile = state;
        const int marker = run.ReadInt(kGeneral, kIsNormal, -1);
        if (marker >= 0)
            return marker;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ini.ReadInt(kGeneral, kIsNormal, 0);
}

SaveResult MarkRunning()
{
    const QString state = StateFile();
    if (state.isEmpty())
        return SaveResult::Failed(QStringLiteral("no folder for the crash marker"));
    cINIFile run;
    return run.WriteEdits({{profile::ProfileEdit::SetKey, kGeneral, kIsNormal, QStringLiteral("1"), {}},
                           {profile::ProfileEdit::SetKey, kGeneral, QStringLiteral("ProgramFolder"),
                            QDir::toNativeSeparators(appGlobals().gAppPath), {}}},
                          state);
}

void BeginExit() { exitState() = {true, {}}; }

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
    // Kept here, the marker says the run ended cleanly even where
    // tarnwick.ini could not take it.
    return run.WriteEdits(edits, state);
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
