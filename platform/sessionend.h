// The end of the user's session. A shutdown, a logout or `kill` ends the
// program with SIGTERM, a closed terminal with SIGHUP, Ctrl+C with SIGINT,
// and a session manager ends it with its request to quit (after the
// session's last save). Each of them becomes one call of the handler that
// the program sets, on the GUI thread's event loop.
//
// A session manager also asks the program to save while the session goes on
// (a checkpoint; Qt's commitDataRequest comes for it as for the save before
// the end, and a program must not end in it): that calls the checkpoint
// handler, and the program goes on running.
//
// The signal handlers only write one byte into a pipe (a write is safe in a
// signal handler, nothing else is done there); a socket notifier on the
// pipe's other end reads it in the event loop. The handlers are installed
// with SA_RESTART, so a signal never cuts a save's system calls short.
//
// The session manager's request to quit reaches the application as Qt's
// quit event. One that comes while a window of the program is shown is
// taken here (Qt would close the windows itself, in its own order, asking
// what a close by the user asks); the quit Qt makes after the last window
// closed, when none is shown, passes on.
//
// The first end calls the handler. Ends that come while it is under way (a
// second SIGTERM, Ctrl+C pressed again) go no further than the notice sink:
// the close that runs is not interrupted.
#pragma once

#include <QString>
#include <functional>

namespace sessionend {

enum class Cause {
    Terminate,      // SIGTERM
    HangUp,         // SIGHUP
    Interrupt,      // SIGINT
    SessionManager, // the session manager's request to quit
};
// For the log: "SIGTERM", "SIGHUP", "SIGINT", "session manager".
QString CauseText(Cause cause);

using Handler = std::function<void(Cause)>;

// Installs the three signal handlers and the pipe's reader, and listens to
// the session manager. Needs the application object; call once, early.
// False when the pipe or a handler could not be set up (then the reason is
// in why and the signals keep their default action).
bool Install(QString* why = nullptr);
// Puts the signals' former actions back and closes the pipe (for tests).
void Uninstall();

// The program's handler of an end. Set it before the event loop runs: an
// end that comes earlier waits in the pipe until the loop reads it.
void SetHandler(Handler handler);
// The program's handler of a checkpoint: the saves of the exit, made while
// the program goes on. Called from within the manager's request, which is
// answered once it returns. Not called once an end was taken.
void SetCheckpointHandler(std::function<void()> handler);
// Where the notices go (a later end ignored, an end without a handler).
void SetNoticeSink(std::function<void(const QString&)> sink);

// An end was taken: the handler was called.
bool Ending();
// Forgets the end taken (for tests).
void ResetForTest();

} // namespace sessionend
