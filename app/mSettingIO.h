// The setting groups of tarnwick.ini that the start procedure loads and the
// settings save writes back (download control, tool-bar button order,
// window placement, drag actions, the start-up keys of [General], the page
// commands of [WebAutoRun]), the search engines and multi-search groups of
// the folder "search". The value forms they write and read are those of
// mSettingValues.h.
//
// Every procedure makes its own cINIFile on the program folder and releases
// it on return. Only EnsureIniFile and the two list loaders trap failures;
// the others pass an AppError to the caller. Every saver returns whether it
// wrote everything, and why not.
#pragma once
#include "app/mSettingValues.h"
#include "platform/SaveResult.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <variant>

class QWidget;
class cINIFile;
struct AppGlobals;

// Writes one line into the error log of the program, when it exists.
void LogSettingsFailure(const QString& text);
// A list that the start reads (the plug-ins, the gestures, the search
// addresses, the drag actions, the typed addresses, the tool buttons'
// order) is written back only when this run read it whole or the user
// changed it. Each keeps a mark set by a whole load alone; a list that a
// road did not load, a load that failed part-way or a settings file that
// could not be read would otherwise be saved empty or short. Such a save
// comes here: nothing of the list is written, the stored one stays, and
// one line says so in Error.Log, the first time only: the saves that come
// again and again (every settings turn) leave no further line until the
// list is written again (its save is logged under the same label with
// LogSaveResult), which leaves one more. The result is a success: nothing
// the user had is lost.
SaveResult KeepStoredList(const QString& label);
// Why a list (named as the user calls it: "网址过滤列表") that this run could
// not read from its file is neither changed nor saved in this run: for the
// user, in Chinese.
QString ListNotReadText(const QString& list, const QString& file);

// The plain settings of tarnwick.ini (see gSettingsFileUnread) follow the
// same rule as the lists: what was not read is not written. The start and
// the main settings load ask this before they read them: true when the
// file can be read or is not there (a first start: the defaults are what
// it holds). Otherwise they are marked unread for the run, a line goes into
// Error.Log, and the user is told once in a message box.
bool NoteSettingsFileRead(const QString& reader);
// A save of plain settings while they are unread comes here and writes
// nothing; one line says so in Error.Log (for the run's own saves once, as
// for a list). A save of the run's own (the exit, the save timer) is a
// success: nothing the user had is lost. One the user asked for (userSave)
// is not: its reason tells the user why.
SaveResult KeepStoredSettings(const QString& label, bool userSave);

// Logs a save that was not whole: the label, a TAB and the reason (not
// within a CallerLogsSaves of the thread). Returns the result, for a caller
// that goes on with it.
const SaveResult& LogSaveResult(const QString& label, const SaveResult& result);
// Within its life, LogSaveResult leaves this thread's failed saves to its
// maker: a timer that tries again at every turn logs the whole result,
// once until it changes.
class CallerLogsSaves {
public:
    CallerLogsSaves();
    ~CallerLogsSaves();
    CallerLogsSaves(const CallerLogsSaves&) = delete;
    CallerLogsSaves& operator=(const CallerLogsSaves&) = delete;

private:
    bool m_outer;
};

// ---- Key tables -------------------------------------------------------------

// One key of a settings group: where it is stored, its default, how its
// value is read and written, and the program-wide value it holds. Loading
// and saving a group read the same table, so a key cannot differ between
// the two directions.
struct SettingKey {
    enum Kind {
        TextNumber, // a number kept as text (TextToNumber; the default for any
                    // other text), written with NumberWithBlank
        Int,        // the leading number (a missing key: the default), written
                    // with NumberWithBlank
        Switch,     // on only for exactly 1 (in memory -1), written BoolFromInteger
        Text,       // as it is (a missing key: empty)
    };
    QString section;
    const char* key;
    int32_t defaultValue;
    Kind kind;
    std::variant<int32_t AppGlobals::*, int16_t AppGlobals::*, QString AppGlobals::*> field;
};
void LoadSettingKeys(cINIFile& ini, const QList<SettingKey>& keys);
[[nodiscard]] SaveResult SaveSettingKeys(cINIFile& ini, const QList<SettingKey>& keys);

// ---- tarnwick.ini ----------------------------------------------------------

// Copies def_tarnwick.ini to tarnwick.ini when no file of that name exists.
// Failures are ignored: every loader has its defaults.
void EnsureIniFile();

// [DownloadControl] <-> gDlctl*.
void LoadDownloadControl();
[[nodiscard]] SaveResult SaveDownloadControl();

// [ToolbarButton]: the saved places of a tool bar's buttons. barName "main"
// selects MainTbrButton (10 buttons), "small" SmallTbrButton (8).
// Loading gives one number per button: a place (0 up) for a shown button,
// -n for a button hidden at place n - 1; an unknown name, or a settings
// file that cannot be read, leaves positions untouched and answers false.
// A bar read whole is marked, and only a marked bar's order is saved.
bool LoadToolbarButtons(const QString& barName, QList<int32_t>& positions);
// The user set the bar's order: it is saved from now on.
void MarkToolbarOrderLoaded(const QString& barName);
// The stored value split into count numbers (an empty part gives count - 1).
QList<int32_t> ParseToolbarButtons(const QString& value, int count);
// savePositions: the save form of each button (its place, or "-" and
// place + 1 when hidden) in the order of the buttons' home places. An
// unknown bar name writes nothing.
[[nodiscard]] SaveResult SaveToolbarButtons(const QString& barName, const QStringList& savePositions);
// The number of buttons of a bar; 0 for an unknown name.
int ToolbarButtonCount(const QString& barName);

// [WindowState]: state 0 normal, 1 minimised, 2 maximised; the placement
// in pixels is written only when not maximised.
[[nodiscard]] SaveResult SaveWindowState(int32_t windowState, const QRect& placement);
// The placement a window is stored with: the top left corner of its frame
// (where a move puts it) and the size of the window inside the frame
// (what a resize sets). Restored with resize and move, it comes back
// exactly, whatever frame the window manager draws; the frame is not known
// before the window shows.
QRect WindowPlacement(const QWidget& window);

// [DragDropEvent]: the twelve drag actions (through settingsServices()).
void LoadDragDropEvents();
[[nodiscard]] SaveResult SaveDragDropEvents();
// A stored drag-action value split into its action and, when present, its
// engine: "10,2" -> {10, 2}; "7" -> {7, nothing}. A value that does not
// begin with a number reads as action 0.
struct DragActionValue {
    int32_t action = 0;
    std::optional<int32_t> engine;
};
DragActionValue ParseDragActionValue(const QString& value);

// isnew and IndexPage of [General].
void LoadDownloadSettings();
// The address gIndexPage takes when IndexPage is empty.
QString BuiltInHomePage();

// [WebAutoRun] <-> gCmdNoFloat, gCmdNoObject, gCmdNoMouseLimit.
void LoadWebAutoRun();
[[nodiscard]] SaveResult SaveWebAutoRun();

// ---- search/searchs.ini, search/mul.ini ------------------------------------

// The search menus, told after a load whether their list was read (they
// are rebuilt from it) or could not be read (they are emptied). The toolkit
// that holds the menus sets it.
enum class SearchMenu { Engines, MultiSearch };
using SearchMenuSync = void (*)(SearchMenu menu, bool listRead);
void SetSearchMenuSync(SearchMenuSync sync);

// Reads the engines and [SearchEngine] Default and fills the engine menu.
// Any failure leaves no engine, the current engine 0 and an empty menu.
void LoadSearchEngines();
// Writes gSearchEngine as [SearchEngine] Default. Writes nothing while the
// engine list could not be read in this run.
[[nodiscard]] SaveResult SaveDefaultSearchEngine();
// Reads the groups and [MulSearch] Default and fills the group menu. Any
// failure leaves no group, the current group 0 and an empty menu.
void LoadMultiSearch();
// Writes gMulSearch as [MulSearch] Default. Writes nothing while mul.ini
// could not be read in this run.
[[nodiscard]] SaveResult SaveMultiSearch();
