// The start module's small procedures that other modules use.
#pragma once
#include "app/mSharedWithUpdater.h"
#include "mainstate/MainWindowStart.h"
#include "platform/shell.h"

#include <QString>
#include <QStringList>
#include <qnamespace.h>
#include <functional>
#include <vector>

class MDIFrmMain;

// An INI switch's text as a boolean: false only for a number from 0 up to
// (not including) 1; true for 1, for other numbers and for any text that is
// not a number, the empty text included.
bool ReadBoolSetting(const QString& text);

// One step of the start whose failure is skipped (and logged by its name).
struct StartupStep {
    const char* name;
    std::function<void()> run;
};
// The loaders the start runs before any window: the lists every page
// window consults, the search menus and lists, the download and page-command
// keys.
std::vector<StartupStep> StartupLoaders();
// Runs the steps in order; a failing step is skipped with a line in Error.Log.
void RunStartupSteps(const std::vector<StartupStep>& steps);

namespace instance {
class InstanceServer;
}

// One file a newer version keeps in another place: moved from the program
// folder's old name to the new one (both relative to the program folder).
struct MigrationEntry {
    const char* OldFile;
    const char* NewFile;
};
// The files MigrateOldFiles moves, in order; the first sets gThemeMigrated.
const MigrationEntry* MigrationTable(int& count);

// Moves the files of the migration table that exist: copied over the new
// place (its folder made when missing), then the old file deleted. A copy
// that fails keeps the old file. True when the first row was moved.
bool MigrateOldFiles();

// The browser-emulation value of the program under FeatureControl (the
// name is the executable's followed by ".exe"): the installed Internet
// Explorer major version times 1000, written as a number only when the
// stored value (a missing one counts as 0) differs.
void SetBrowserEmulation();

// The [Toolbar] switches and OnlyOne (forced to 0 unless 0 or 1).
void LoadToolbarSettings();
// OnlyOne as the start reads it before anything else, for the hand-over:
// from tarnwick.ini, or from its default copy while it is missing; 0 unless
// it is 1.
int StartOnlyOneSetting();
// How much longer than the bound of its saves' waits a new start waits for
// a browser that is closing to end.
inline constexpr int kClosingExtraMs = 10000;

// The text a start hands over, from the program's arguments (the program
// name left out): one argument as it is, several joined by blanks. A file
// named relative to the current folder becomes its absolute path.
QString CommandLineFromArguments(const QStringList& arguments);

// Hands a command line to the running browser over its local endpoint (the
// execute request of the link "澜钧浏览器|MDIForm1"); the text arrives
// unchanged, non-ASCII text included. False when no browser answered.
bool HandOverCommandLine(const QString& text);

// The start procedure. Loads the settings, then takes one road: hands the
// command line over to a running browser (false: the process ends), shows
// the page manager after a run that did not end cleanly (it makes the main
// window once the user has chosen; the lists of that run are kept as they
// are until then), or starts normally. True when a window exists and the
// message loop is to run.
bool Main(const QString& commandLine);

// The browser program: the application object, the start procedure, then
// (once `started` has run, when given) the message loop while a window of
// the program exists. The program's exit code.
int BrowserMain(int argc, char** argv, const std::function<void()>& started = {});

// The command line the start was given.
QString StartCommandLine();

// How the main window first shows: maximised when state is 2, and
// minimised (keeping that placement for when it is restored) when the
// starter asked for a minimised start.
Qt::WindowStates MainWindowStartState(int state, shell::ShowWindow show);

// Creates, loads and shows the main window, maximised when state is 2 and
// minimised when the start asked so, and
// sets up what the window answers (the message hook, the automation
// requests of the instance endpoint): the one way every road makes it. A
// window made by the page manager opens the pages chosen there.
MDIFrmMain* ShowMainWindow(const QString& commandLine, int state, MainWindowStart start,
                           const QStringList& chosen = {});
// The page manager makes the main window of a run that starts with it
// through ShowMainWindow; Main sets this up first thing.
void InstallMainWindowMaker();

// Takes the session's end (the signals of a shutdown, a logout, a closed
// terminal or Ctrl+C, and the session manager's request to quit): each
// closes the browser through EndSession, once. A session manager's
// checkpoint makes the exit's saves and leaves the browser running.
void InstallSessionEnd();

// The endpoint the running browser listens on (null before Main made it, or
// when another instance holds it).
instance::InstanceServer* MainInstanceServer();
