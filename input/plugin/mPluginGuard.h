// What keeps a plug-in's failure from costing more than the plug-in. A
// plug-in runs in the browser's process, so a library that crashes or hangs
// while it is loaded, or in any later call into it, would take the browser
// with it again and again. While the GUI thread loads a plug-in or runs a
// call into one, a small record mapped into memory from a file says which
// plug-in and which call (written in memory before the call, no file write
// per call; the system keeps the file's pages when the process dies). A
// watchdog thread records a call into a plug-in on the GUI thread that has
// not returned within kStallLimitMs while the GUI thread handled nothing. A
// start that finds records of a run that has ended disables those plug-ins
// in the plug-in list, logs each and tells the user in one message.
//
// The records lie in the run folder of the program folder
// (app/mRunState.h), which the user can write whatever tarnwick.ini allows:
//   calls-<pid>          the calls running in process pid (mapped file)
//   plugin-guard.ini     section PluginGuard:
//     Stalled_<pid>_<n>=<stored path>|<call>   a call that did not return
//     Loading_<pid>=<stored path>   while pid loads it, where no mapped
//                                   record could be made
// so that browsers running side by side never take each other's calls for
// a crash. Records that earlier versions left in tarnwick.ini are read too.
// Both are the run's own files (app/mRunState.h): made as new files that
// replace what stands at their names, never written through a link, and
// read only when they are plain files of a sane size; anything else under
// such a name is set aside beside itself and logged.
#pragma once
#include <QList>
#include <QString>
#include <functional>

namespace pluginguard {

// How long a call into a plug-in may hold the GUI thread.
inline constexpr int kStallLimitMs = 10000;
// The limit in force (CORVANE_PLUGIN_STALL_MS, for tests, or the above).
int StallLimitMs();
void SetStallLimitMs(int ms);

inline const QString kSection = QStringLiteral("PluginGuard");

enum class Why {
    EndedWhileLoading, // the run ended (crashed or was killed) while loading it
    Stalled,           // one of its calls held the GUI thread
    EndedInCall,       // the run ended while one of its calls ran
};

// A record of a run that has ended.
struct Record {
    QString storedPath;
    Why why = Why::EndedWhileLoading;
    QString call; // Stalled, EndedInCall: which call
    bool operator==(const Record&) const = default;
};

// The records in section PluginGuard of the file, except those of
// processes that are still running (isRunning(pid)), and the keys they were
// read from.
struct Records {
    QList<Record> records;
    QStringList keys;  // of the settings file
    QStringList files; // call records
};
Records ReadRecords(const QString& iniPath, const std::function<bool(qint64 pid)>& isRunning);
// The call records in the folder of processes that have ended: the
// innermost call each was running, when any (a loading or Connect counts
// as loading), and every such file, to be removed.
Records ReadCallRecords(const QString& folder, const std::function<bool(qint64 pid)>& isRunning);
// Where the settings-file records of this program folder are kept.
QString RecordsFile();
// This process's call record file (empty before the first call).
QString CallRecordFile();
// Whether a browser process with that id is running now.
bool BrowserRunning(qint64 pid);

// A plug-in disabled at this start.
struct Disabled {
    QString name;       // its display name, or the file name of its description
    QString storedPath;
    Why why = Why::EndedWhileLoading;
    QString call;
};
// What the browser asked of a plug-in in a call, in the user's words (a
// verb phrase: "处理页面切换"); a call not known is "运行".
QString CallInWords(const QString& label);
// The one message that tells the user which plug-ins were disabled and why:
// each by its name and its description file as a path of the system.
QString DisabledMessage(const QList<Disabled>& disabled);
// The Error.Log line for one of them.
QString DisabledLogLine(const Disabled& d);

// Start-up, before any plug-in is loaded: disables in the stored plug-in
// list every plug-in that a record of an ended run names, logs each, and
// removes the records once the list says so. Returns what was disabled (the
// list entries stay disabled in this run even where the list could not be
// written).
QList<Disabled> DisableFailedPlugins();
// Whether the start disabled the plug-in with that stored path.
bool DisabledAtStart(const QString& storedPath);

// Around the loading of one plug-in (creating its object and Connect): the
// record says so until it ends. Loading nests nothing.
class LoadingScope {
public:
    explicit LoadingScope(const QString& storedPath);
    ~LoadingScope();
    LoadingScope(const LoadingScope&) = delete;
    LoadingScope& operator=(const LoadingScope&) = delete;

private:
    QString m_key;     // the settings-file record, where no call record is kept
    bool m_recorded;   // in the call record
};
// The plug-in being loaded now (empty when none).
QString LoadingNow();

// Which plug-in library's code an object of a plug-in runs (through its
// first virtual table), as the stored path of the plug-in that loaded it;
// empty when unknown. NoteLibrary tells which library a plug-in loaded.
QString OwnerOf(const void* object);
void NoteLibrary(const QString& libraryPath, const QString& storedPath);

// Around one call into a plug-in on the GUI thread: the call record names
// it while it runs, and the watchdog writes a Stalled record when the call
// holds the thread too long. Calls nest (a plug-in's dialog may run the
// event loop, in which other plug-ins are called); the innermost one is the
// one that runs.
class CallScope {
public:
    CallScope(const QString& owner, const char* label);
    ~CallScope();
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;
    // Whether the watchdog found this call stalled.
    bool Stalled() const;

private:
    quint64 m_serial;
    bool m_recorded;
};

} // namespace pluginguard
