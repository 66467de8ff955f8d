/*
 * Moves groups of settings between tarnwick.ini and the shared AppGlobals, and reads the search
 * lists that the stored choices point into. Several loads leave a flag that says whether the
 * stored data was read; the matching save looks at it and keeps the file as it was when it was
 * not, so those loads must run before their saves. Results pass through LogSaveResult, which feeds
 * the exit's notes, the disk-full notice and the error log. Drag actions and search menus are
 * reached through callbacks that other code sets.
 */
#include "app/mSettingIO.h"
#include "app/mRunState.h"
#include "app/mDiskFullNotice.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cErrorLog.h"
#include "app/cINIFile.h"
#include "app/mSearchLists.h"
#include "app/mSettingSections.h"
#include "app/mSkipStep.h"
#include "app/mStores.h"
#include "platform/plainfile.h"
#include "app/mStringUtil.h"
#include "platform/AppError.h"
#include "platform/menu.h"
#include "platform/numbertext.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QWidget>
#include <algorithm>

namespace {

using namespace inisection;

// Names the key of the current choice in both the search engine and the multi-search section.
const QString kDefault = QStringLiteral("Default");

// A cINIFile on the settings file, as every procedure here makes one.
struct TarnwickIni : cINIFile {
    // The path is asked for at each construction, so no procedure here holds on to an earlier one.
    TarnwickIni() { IniFile = TarnwickIniPath(); }
};

} // namespace

// ---- Key tables -------------------------------------------------------------

void LoadSettingKeys(cINIFile& ini, const QList<SettingKey>& keys)
{
    AppGlobals& g = appGlobals();
    for (const SettingKey& k : keys) {
        const QString key = QLatin1String(k.key);
        // A string field takes the stored text whatever its kind, and an absent key reads as
        // empty: the table's default number is not used for it.
        if (auto text = std::get_if<QString AppGlobals::*>(&k.field)) {
            g.*(*text) = ini.ReadKey(k.section, key, QString());
            continue;
        }
        const bool narrow = std::holds_alternative<int16_t AppGlobals::*>(k.field);
        int32_t value = k.defaultValue;
        switch (k.kind) {
        case SettingKey::TextNumber:
            // The bounds follow the width of the field, so that the int16_t cast below does not
            // cut a number read here. Text that gives no number falls back to the default, which
            // is also what an absent key reads as.
            value = TextToNumber(ini.ReadKey(k.section, key, QString::number(k.defaultValue)),
                                 narrow ? INT16_MIN : INT32_MIN, narrow ? INT16_MAX : INT32_MAX)
                        .value_or(k.defaultValue);
            break;
        case SettingKey::Int:
            value = ini.ReadInt(k.section, key, k.defaultValue);
            break;
        case SettingKey::Switch:
            value = VbBool(FlagIsOne(ini.ReadInt(k.section, key, k.defaultValue)));
            break;
        // String fields have left the loop by now; this case only completes the switch and leaves
        // the default in place.
        case SettingKey::Text:
            break;
        }
        if (narrow)
            g.*std::get<int16_t AppGlobals::*>(k.field) = int16_t(value);
        else
            g.*std::get<int32_t AppGlobals::*>(k.field) = value;
    }
}

SaveResult SaveSettingKeys(cINIFile& ini, const QList<SettingKey>& keys)
{
    const AppGlobals& g = appGlobals();
    // The edits of the whole table are gathered first and go to the file in one WriteEdits call,
    // not one write per key.
    QList<profile::ProfileEdit> edits;
    for (const SettingKey& k : keys) {
        QString value;
        if (auto text = std::get_if<QString AppGlobals::*>(&k.field)) {
            value = g.*(*text);
        } else {
            const int32_t n = std::holds_alternative<int16_t AppGlobals::*>(k.field)
                                  ? g.*std::get<int16_t AppGlobals::*>(k.field)
                                  : g.*std::get<int32_t AppGlobals::*>(k.field);
            value = k.kind == SettingKey::Switch ? BoolFromInteger(n) : NumberWithBlank(n);
        }
        edits.append({profile::ProfileEdit::SetKey, k.section, QLatin1String(k.key), value, {}});
    }
    return ini.WriteEdits(edits);
}

namespace {

// Notes that this save left the stored data alone. The label in gKeptNow tells the LogWrittenAgain
// that ends the same save that its Ok result was no write. The log line is skipped when
// gKeptSaveLog returns an empty one.
void LogKept(const QString& label, const QString& what)
{
    AppGlobals& g = appGlobals();
    g.gKeptNow.insert(label);
    const QString line = g.gKeptSaveLog.Line(label, SaveResult::Failed(what));
    if (!line.isEmpty())
        LogSettingsFailure(line);
}

// The save of `label` is done: one that wrote what was kept before says so.
void LogWrittenAgain(const QString& label, const SaveResult& result)
{
    AppGlobals& g = appGlobals();
    // The removal comes first so that the mark is used up whatever the result was; left behind, it
    // would make the next real write of this label look like a kept one.
    if (g.gKeptNow.remove(label) || !result.ok)
        return;
    const QString line = g.gKeptSaveLog.Line(label, result);
    if (!line.isEmpty())
        LogSettingsFailure(line);
}

} // namespace

// Returns Ok because nothing in the file was lost. The label must be the one the caller then gives
// to LogSaveResult, or the mark set by LogKept is not found again.
SaveResult KeepStoredList(const QString& label)
{
    LogKept(label, QStringLiteral("the stored list was not read whole in this run; it is kept as it was"));
    return SaveResult::Ok();
}

// Tells a loader whether tarnwick.ini can be read. Each reader that fails gets its own log line,
// but the user is warned once: the first failure sets gSettingsFileUnread, and later ones find it
// set. The flag also stops SaveWindowState from writing.
bool NoteSettingsFileRead(const QString& reader)
{
    const QString file = TarnwickIniPath();
    if (profile::FileReadable(file))
        return true;
    AppGlobals& g = appGlobals();
    LogSettingsFailure(QStringLiteral("%1: %2 cannot be read; its settings are kept as stored in this run").arg(reader, file));
    if (!g.gSettingsFileUnread) {
        g.gSettingsFileUnread = true;
        ShowStartWarningLater(SettingsFileUnreadMessage(file));
    }
    return false;
}

// Answers for a save that must not touch a tarnwick.ini that was not read. An automatic save is
// noted through LogKept and counts as Ok.
SaveResult KeepStoredSettings(const QString& label, bool userSave)
{
    const QString file = TarnwickIniPath();
    const QString what = QStringLiteral("%1 was not read in this run; its settings are kept as they were").arg(file);
    if (!userSave) {
        LogKept(label, what);
        return SaveResult::Ok();
    }
    LogSettingsFailure(label + QStringLiteral(": ") + what);
    // A save the user asked for must not look done, so it fails with words for the user: the file
    // could not be read at this start, is not written in this run, and should be checked before a
    // restart.
    return SaveResult::Failed(QStringLiteral("%1 在本次启动时不能读取，为了不覆盖其中原有的设置，本次运行不写入它。"
                                             "请检查这个文件能否读取，然后重新启动浏览器。")
                                  .arg(QDir::toNativeSeparators(file)));
}

void LogSettingsFailure(const QString& text)
{
    cErrorLog& log = appGlobals().gErrorLog;
    if (!log.LogFile().isEmpty()) {
        log.AddLog(text, true);
        return;
    }
    // The start procedure loads its groups before it sets up the program's
    // log; a failure then goes to the same file directly.
    cErrorLog early;
    early.setLogFile(appGlobals().gAppPath + QStringLiteral("Error.Log"));
    early.AddLog(text, true);
}

namespace {
// One flag per thread, so a CallerLogsSaves on one thread does not silence the saves of another.
thread_local bool callerLogs = false;
} // namespace

// The earlier value is remembered, so guards can nest: when an inner one ends, the outer one still
// keeps the log line back.
CallerLogsSaves::CallerLogsSaves() : m_outer(callerLogs) { callerLogs = true; }

CallerLogsSaves::~CallerLogsSaves() { callerLogs = m_outer; }

// Every finished save passes its label and result here. The reference returned is the caller's own
// argument; when that was a temporary, it must be copied before the full expression ends. Under a
// CallerLogsSaves only the failure line is held back, while the notes for the exit, the disk-full
// notice and the kept-save log still happen.
const SaveResult& LogSaveResult(const QString& label, const SaveResult& result)
{
    runstate::NoteSave(label, result);
    NoteSaveForDiskFull(label, result);
    LogWrittenAgain(label, result);
    // Line breaks in the reason become "; " so that one failure stays one line of the log.
    if (!result.ok && !callerLogs)
        LogSettingsFailure(label + QLatin1Char('\t') + QString(result.reason).replace(QLatin1Char('\n'), QStringLiteral("; ")));
    return result;
}

// ---- tarnwick.ini ----------------------------------------------------------

void EnsureIniFile()
{
    // Puts the default settings in place when there is no settings file. A file that exists is
    // left as it is, whatever it holds.
    const QString target = TarnwickIniPath();
    const QFileInfo info(target);
    if (info.exists() && !info.isDir())
        return;
    // The copy goes through a new file that replaces the name at once, so a
    // crash never leaves half a settings file; any failure is ignored.
    const plainfile::FileRead source = plainfile::ReadAll(appGlobals().gAppPath + QStringLiteral("def_tarnwick.ini"));
    if (source.result != plainfile::ReadResult::Ok)
        return;
    const QByteArray& bytes = source.bytes;
    QSaveFile out(target);
    // The new file is made private before any byte goes in. Returning here drops the QSaveFile
    // without a commit, which leaves the target name untouched.
    if (!out.open(QIODevice::WriteOnly) || !plainfile::KeepPrivate(out.handle()))
        return;
    // The result of the write needs no check of its own: QSaveFile remembers a write error, and
    // commit then discards the new file.
    out.write(bytes);
    out.commit();
}

namespace {
// In the order the save writes them.
const QList<SettingKey>& downloadControlKeys()
{
    // The load and the save share this table, so a row added here is both read and written. The
    // number is the value for an absent key: DlActiveX alone starts switched off.
    static const QList<SettingKey> keys{
        {kDownloadControl, "Video", 1, SettingKey::Switch, &AppGlobals::gDlctlVideo},
        {kDownloadControl, "Image", 1, SettingKey::Switch, &AppGlobals::gDlctlImage},
        {kDownloadControl, "BgSound", 1, SettingKey::Switch, &AppGlobals::gDlctlBgSound},
        {kDownloadControl, "ActiveX", 1, SettingKey::Switch, &AppGlobals::gDlctlActiveX},
        {kDownloadControl, "Script", 1, SettingKey::Switch, &AppGlobals::gDlctlScript},
        {kDownloadControl, "JavaApplet", 1, SettingKey::Switch, &AppGlobals::gDlctlJavaApplet},
        {kDownloadControl, "DlActiveX", 0, SettingKey::Switch, &AppGlobals::gDlctlDlActiveX},
    };
    return keys;
}
} // namespace

void LoadDownloadControl()
{
    TarnwickIni ini;
    LoadSettingKeys(ini, downloadControlKeys());
}

SaveResult SaveDownloadControl()
{
    TarnwickIni ini;
    return SaveSettingKeys(ini, downloadControlKeys());
}

// Tool-bar button places --------------------------------------------------

namespace {
// Knows the same bar names as ToolbarButtonCount. Callers ask for the count first and stop at 0,
// so the empty key for an unknown bar never reaches the file.
QString ToolbarButtonKey(const QString& barName)
{
    if (barName == u"main")
        return QStringLiteral("MainTbrButton");
    if (barName == u"small")
        return QStringLiteral("SmallTbrButton");
    return {};
}
} // namespace

// How many places are stored for a bar. 0 means an unknown bar, which LoadToolbarButtons refuses
// and SaveToolbarButtons passes over as Ok.
int ToolbarButtonCount(const QString& barName)
{
    if (barName == u"main")
        return 10;
    if (barName == u"small")
        return 8;
    return 0;
}

// Gives exactly count places whatever the text holds. An empty or missing part becomes count - 1,
// the last place: with count 8, "4,,2" gives 4, 7, 2 and then 7 five times.
QList<int32_t> ParseToolbarButtons(const QString& value, int count)
{
    QStringList parts;
    if (!value.isEmpty()) {
        // At most count parts: the last keeps any further text.
        qsizetype from = 0;
        // Stops one part short of count, so the rest of the text goes whole into the last part:
        // with count 3, "5,1,2,9" splits into "5", "1" and "2,9".
        while (parts.size() < count - 1) {
            const qsizetype comma = value.indexOf(u',', from);
            if (comma < 0)
                break;
            parts << value.mid(from, comma - from);
            from = comma + 1;
        }
        parts << value.mid(from);
    }
    QList<int32_t> positions;
    positions.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString part = i < parts.size() ? parts.at(i) : QString();
        positions << (part.isEmpty() ? count - 1 : numbertext::LeadingIntOrZero(part));
    }
    return positions;
}

void MarkToolbarOrderLoaded(const QString& barName)
{
    // SaveToolbarButtons writes a bar only when its name is in this list; the test keeps a bar
    // that is loaded twice from being listed twice.
    QStringList& loaded = appGlobals().gToolbarOrderLoaded;
    if (!loaded.contains(barName))
        loaded.append(barName);
}

// On false, positions is unchanged and the bar is not marked, so a later save keeps the stored
// order.
bool LoadToolbarButtons(const QString& barName, QList<int32_t>& positions)
{
    const int count = ToolbarButtonCount(barName);
    if (count == 0)
        return false;
    if (!profile::FileReadable(TarnwickIniPath())) {
        LogSettingsFailure(QStringLiteral("LoadToolbarButtons %1: %2 cannot be read").arg(barName, TarnwickIniPath()));
        return false;
    }
    TarnwickIni ini;
    // An absent key in a readable file still counts as loaded: each place then reads as count - 1,
    // and the bar may be saved.
    positions = ParseToolbarButtons(ini.ReadKey(kToolbarButton, ToolbarButtonKey(barName), QString()), count);
    MarkToolbarOrderLoaded(barName);
    return true;
}

SaveResult SaveToolbarButtons(const QString& barName, const QStringList& savePositions)
{
    const int count = ToolbarButtonCount(barName);
    if (count == 0)
        return SaveResult::Ok();
    // Saved within the step of all bars: its own label is done here.
    const QString label = QStringLiteral("SaveToolbarButtons ") + barName;
    if (!appGlobals().gToolbarOrderLoaded.contains(barName)) {
        const SaveResult kept = KeepStoredList(label);
        // Uses up the mark that KeepStoredList has just set for this bar's label.
        LogWrittenAgain(label, kept);
        return kept;
    }
    // Too short a list is turned away before anything is written; entries beyond count are cut off
    // by the mid below.
    if (savePositions.size() < count)
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("Subscript out of range"));
    TarnwickIni ini;
    const SaveResult written = cINIFile::Written(
        ini.WriteKey(kToolbarButton, ToolbarButtonKey(barName), savePositions.mid(0, count).join(u',')));
    LogWrittenAgain(label, written);
    return written;
}

// Window placement ----------------------------------------------------------

SaveResult SaveWindowState(int32_t windowState, const QRect& placement)
{
    // Saved by the exit and the save timer, never at the user's word.
    if (appGlobals().gSettingsFileUnread)
        return KeepStoredSettings(QStringLiteral("SaveWindowState"), false);
    TarnwickIni ini;
    const auto key = [](const char* name, const QString& value) {
        return profile::ProfileEdit{profile::ProfileEdit::SetKey, kWindowState, QLatin1String(name), value, {}};
    };
    // State 2 sends this one edit, any other state sends five, all in one WriteEdits call.
    QList<profile::ProfileEdit> edits{key("State", QString::number(windowState))};
    // Maximised: the last normal placement stays in the file.
    if (windowState != 2)
        edits << key("Left", SingleText(float(placement.x()))) << key("Top", SingleText(float(placement.y())))
              << key("Width", SingleText(float(placement.width())))
              << key("Height", SingleText(float(placement.height())));
    return ini.WriteEdits(edits);
}

// The position includes the window frame and the size does not, the same measures that QWidget's
// move and resize take. Using one rectangle for both would shift or grow the window by its frame
// at each save and restore.
QRect WindowPlacement(const QWidget& window) { return QRect(window.frameGeometry().topLeft(), window.size()); }

// Drag actions --------------------------------------------------------------

namespace {
// One kind of dragged content and the start of its keys. ForEachDragAction adds the direction 0 to
// 3, so Link has DDLink0 to DDLink3.
struct DragGroup {
    DragKind kind;
    const char* prefix;
};
// The order the keys are read and written in.
constexpr DragGroup kDragGroups[] = {
    {DragKind::Image, "DDImage"},
    {DragKind::Link, "DDLink"},
    {DragKind::Text, "DDText"},
};

// Calls visit with each existing drag action and its key, in key order.
// Nothing happens while the drag actions do not exist.
template <class Visit>
void ForEachDragAction(Visit visit)
{
    const auto& dragAction = settingsServices().dragAction;
    if (!dragAction)
        return;
    for (const DragGroup& group : kDragGroups) {
        for (int direction = 0; direction < 4; ++direction) {
            // A null action is passed over: its key is neither read nor written.
            if (DragActionSetting* event = dragAction(group.kind, direction))
                visit(*event, QLatin1String(group.prefix) + QString::number(direction));
        }
    }
}
} // namespace

// Splits "action,engine" at the first comma: "3,5" gives action 3 and engine 5. Without a comma
// the engine is left unset, which differs from 0: "3," followed by text that is no number gives
// engine 0.
DragActionValue ParseDragActionValue(const QString& value)
{
    DragActionValue result;
    const qsizetype comma = value.indexOf(u',');
    const QString first = comma < 0 ? value : value.left(comma);
    result.action = TextToNumber(first).value_or(0);
    if (comma >= 0)
        result.engine = TextToNumber(value.mid(comma + 1)).value_or(0);
    return result;
}

void LoadDragDropEvents()
{
    AppGlobals& g = appGlobals();
    // Cleared before anything can return, so that a load that stops early makes SaveDragDropEvents
    // keep the stored actions.
    g.gDragActionsLoaded = false;
    if (!settingsServices().dragAction)
        return;
    TarnwickIni ini;
    if (!profile::FileReadable(TarnwickIniPath())) {
        LogSettingsFailure(QStringLiteral("LoadDragDropEvents: %1 cannot be read").arg(TarnwickIniPath()));
        return;
    }
    ForEachDragAction([&ini](DragActionSetting& event, const QString& key) {
        // "0,0" stands in for an absent key; an empty text leaves the action as it is.
        const QString value = ini.ReadKey(kDragDropEvent, key, QStringLiteral("0,0"));
        if (value.isEmpty())
            return;
        const DragActionValue parsed = ParseDragActionValue(value);
        event.SetInsideIndex(parsed.action);
        // The action is compared as the object reports it after being set. Replacing needs an
        // engine, so a value without a comma falls back to action 0.
        if (event.InsideIndex() == event.SpIndex_Replace()) {
            if (parsed.engine)
                event.SetReplaceItemIndex(*parsed.engine);
            else
                event.SetInsideIndex(0);
        }
    });
    g.gDragActionsLoaded = true;
}

SaveResult SaveDragDropEvents()
{
    if (!settingsServices().dragAction)
        return SaveResult::Ok();
    // Without this test, a load that could not read the file would be followed by a save of
    // actions that never came from it.
    if (!appGlobals().gDragActionsLoaded)
        return KeepStoredList(QStringLiteral("SaveDragDropEvents"));
    TarnwickIni ini;
    QList<profile::ProfileEdit> edits;
    ForEachDragAction([&edits](DragActionSetting& event, const QString& key) {
        edits.append({profile::ProfileEdit::SetKey, kDragDropEvent, key,
                      QString::number(event.InsideIndex()) + QLatin1Char(',') + QString::number(event.ReplaceItemIndex()),
                      {}});
    });
    // With no existing action there is nothing to write, and the file is not touched.
    return edits.isEmpty() ? SaveResult::Ok() : ini.WriteEdits(edits);
}

// [General], [WebAutoRun] ---------------------------------------------------

QString BuiltInHomePage() { return QStringLiteral("https://www.baidu.com/"); }

void LoadDownloadSettings()
{
    TarnwickIni ini;
    AppGlobals& g = appGlobals();
    g.gIsNew = ini.ReadInt(kGeneral, QStringLiteral("isnew"), 0);
    g.gIndexPage = ini.ReadKey(kGeneral, QStringLiteral("IndexPage"), QString());
    // Covers an absent key and one stored empty alike, so gIndexPage is not empty after this load.
    if (g.gIndexPage.isEmpty())
        g.gIndexPage = BuiltInHomePage();
}

void LoadWebAutoRun()
{
    TarnwickIni ini;
    AppGlobals& g = appGlobals();
    g.gCmdNoFloat = ini.ReadInt(kWebAutoRun, QStringLiteral("Cmd_NoFloat"), 0);
    g.gCmdNoObject = ini.ReadInt(kWebAutoRun, QStringLiteral("Cmd_NoObject"), 0);
    g.gCmdNoMouseLimit = ini.ReadInt(kWebAutoRun, QStringLiteral("Cmd_NoMouseLimit"), 0);
}

SaveResult SaveWebAutoRun()
{
    TarnwickIni ini;
    const AppGlobals& g = appGlobals();
    // Builds one edit in the web auto-run section. The key names must stay the ones LoadWebAutoRun
    // reads, as no shared table ties the two together.
    const auto key = [](const char* name, int32_t value) {
        return profile::ProfileEdit{profile::ProfileEdit::SetKey, kWebAutoRun, QLatin1String(name),
                                    NumberWithBlank(value), {}};
    };
    return ini.WriteEdits({key("Cmd_NoFloat", g.gCmdNoFloat), key("Cmd_NoObject", g.gCmdNoObject),
                           key("Cmd_NoMouseLimit", g.gCmdNoMouseLimit)});
}

// ---- Search engines and multi-search groups --------------------------------

namespace {
// The current index repaired against the count: 0 without entries, 1 when
// outside 1..count.
int32_t RepairCurrentIndex(int32_t index, int32_t count)
{
    // Entry 0 of the lists is a placeholder, so the first real choice is 1. With 5 entries, 3
    // stays 3, while 0 and 7 both become 1.
    if (count < 1)
        return 0;
    if (index < 1 || index > count)
        return 1;
    return index;
}

// Holds the one callback and returns it by reference so that SetSearchMenuSync can assign it. It
// is null until then, and syncSearchMenu does nothing.
SearchMenuSync& searchMenuSync()
{
    static SearchMenuSync sync = nullptr;
    return sync;
}

// Tells the search menus that their list was read or could not be read.
void syncSearchMenu(SearchMenu menu, bool listRead)
{
    if (SearchMenuSync sync = searchMenuSync())
        sync(menu, listRead);
}
} // namespace

// A later call replaces the earlier callback, and null turns it off. A load that ran before the
// call is not reported afterwards.
void SetSearchMenuSync(SearchMenuSync sync) { searchMenuSync() = sync; }

void LoadSearchEngines()
{
    AppGlobals& g = appGlobals();
    const QString listPath = g.gAppPath + QStringLiteral("search/searchs.ini");
    try {
        // The list and the stored choice are read into locals first, so a read that throws leaves
        // no half-filled globals for the handler to sort out.
        QList<SearchEngineEntry> engines = ReadSearchEngineList(listPath);
        // The placeholder at index 0 is not counted.
        const int32_t count = int32_t(engines.size()) - 1;
        TarnwickIni ini;
        const int32_t current = ini.ReadInt(kSearchEngine, kDefault, 1);
        g.gSearchEngines = std::move(engines);
        g.gSearchEngineCount = count;
        g.gSearchEngine = RepairCurrentIndex(current, g.gSearchEngineCount);
        g.gSearchEngineListUnread = false;
        // Called last, when list, count, choice and flag already agree, since the callback may
        // look at them.
        syncSearchMenu(SearchMenu::Engines, true);
    } catch (...) {
        const CaughtFailure failure = CurrentFailure();
        // The placeholder stays even in an empty list, so index 0, the value of gSearchEngine now,
        // still names an entry.
        g.gSearchEngines = {SearchEngineEntry{}};
        g.gSearchEngineCount = 0;
        g.gSearchEngine = 0;
        g.gSearchEngineListUnread = true;
        syncSearchMenu(SearchMenu::Engines, false);
        LogSettingsFailure(QStringLiteral("LoadSearchEngines %1 %2 (%3)").arg(failure.number).arg(failure.description, listPath));
    }
}

SaveResult SaveDefaultSearchEngine()
{
    // The unread flag alone does not stop the save: once there are engines in memory, the choice
    // is written even if the flag still stands.
    const AppGlobals& g = appGlobals();
    // With no engine in memory after a failed load the stored choice stays
    // (there was none to change).
    if (g.gSearchEngineListUnread && g.gSearchEngineCount == 0)
        return SaveResult::Ok();
    TarnwickIni ini;
    return cINIFile::Written(ini.WriteKey(kSearchEngine, kDefault, QString::number(g.gSearchEngine)));
}

void LoadMultiSearch()
{
    AppGlobals& g = appGlobals();
    const QString listPath = g.gAppPath + QStringLiteral("search/mul.ini");
    bool listRead = false;
    try {
        QList<MulSearchGroup> groups = ReadMulSearchList(listPath);
        const int32_t count = int32_t(groups.size()) - 1;
        // Set before the stored choice is read, so the handler can tell a failure of mul.ini from
        // one of the choice in tarnwick.ini, and log the right file.
        listRead = true;
        TarnwickIni ini;
        const QString stored = ini.ReadKey(kMulSearch, kDefault, QStringLiteral("1"));
        const std::optional<int32_t> current = TextToNumber(stored);
        // Text that is no number ends in the handler, which empties the groups and sets the choice
        // to 0. A number out of range does not: 9 with 3 groups is repaired to 1 below.
        if (!current)
            throw AppError(AppError::TypeMismatch, QStringLiteral("Type mismatch"));
        g.gMulSearches = std::move(groups);
        g.gMulSearchCount = count;
        g.gMulSearch = RepairCurrentIndex(*current, g.gMulSearchCount);
        g.gMulSearchListUnread = false;
        syncSearchMenu(SearchMenu::MultiSearch, true);
    } catch (...) {
        const CaughtFailure failure = CurrentFailure();
        g.gMulSearches = {MulSearchGroup{}};
        g.gMulSearchCount = 0;
        g.gMulSearch = 0;
        // Only a list that could not be read keeps its stored choice; a
        // damaged choice is written over by the next save.
        g.gMulSearchListUnread = !listRead;
        syncSearchMenu(SearchMenu::MultiSearch, false);
        LogSettingsFailure(QStringLiteral("LoadMultiSearch %1 %2 (%3)")
                               .arg(failure.number)
                               .arg(failure.description, listRead ? TarnwickIniPath() : listPath));
    }
}

SaveResult SaveMultiSearch()
{
    const AppGlobals& g = appGlobals();
    // The flag is set only when mul.ini itself failed. After a damaged choice it is false, so 0 is
    // written here, and the next load that finds groups repairs that to 1.
    if (g.gMulSearchListUnread && g.gMulSearchCount == 0)
        return SaveResult::Ok();
    TarnwickIni ini;
    return cINIFile::Written(ini.WriteKey(kMulSearch, kDefault, QString::number(g.gMulSearch)));
}
