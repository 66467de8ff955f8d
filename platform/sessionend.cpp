#include "platform/sessionend.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMetaObject>
#include <QSocketNotifier>
#include <QWindow>
#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace sessionend {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// Written by the signal handler: only the pipe's write end, set before the
// handlers and cleared after they are gone.
volatile sig_atomic_t g_writeEnd = -1;

struct State {
    int readEnd = -1;
    int writeEnd = -1;
    QSocketNotifier* notifier = nullptr;
    QMetaObject::Connection sessionManager;
    QObject* quitFilter = nullptr;
    std::array<struct sigaction, kSignals.size()> former{};
    bool installed = false;
    bool ending = false;
    Handler handler;
    std::function<void()> checkpoint;
    std::function<void(const QString&)> sink;
};

State& state()
{
    static State s;
    return s;
}

void notice(const QString& text)
{
    if (state().sink)
        state().sink(QStringLiteral("Session end\t") + text);
}

extern "C" void onSignal(int signo)
{
    const int saved = errno;
    const int fd = g_writeEnd;
    if (fd >= 0) {
        const unsigned char byte = static_cast<unsigned char>(signo);
        // A full pipe already holds an end that is waiting: losing this byte
        // loses nothing.
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

void dispatch(Cause cause)
{
    State& s = state();
    if (s.ending) {
        notice(CauseText(cause) + QStringLiteral(" while the program closes: ignored"));
        return;
    }
    s.ending = true;
    if (!s.handler) {
        // Nobody set a handler: the event loop ends, as the signal's
        // default action would have ended the process.
        notice(CauseText(cause) + QStringLiteral(" without a handler: the event loop ends"));
        QCoreApplication::exit(0);
        return;
    }
    // Copied: the handler may set another one while it runs.
    const Handler handler = s.handler;
    handler(cause);
}

void checkpoint()
{
    State& s = state();
    if (s.ending) {
        notice(QStringLiteral("checkpoint while the program closes: ignored"));
        return;
    }
    if (!s.checkpoint) {
        notice(QStringLiteral("checkpoint without a handler: nothing saved"));
        return;
    }
    const std::function<void()> handler = s.checkpoint;
    handler();
}

// A window of the program the user can see (menus and tooltips aside).
bool windowShown()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) {
        return w->isVisible() && w->type() != Qt::Popup && w->type() != Qt::ToolTip && w->type() != Qt::Desktop;
    });
}

// Takes the quit events sent to the application while a window shows.
class QuitFilter : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance() || !windowShown())
            return false;
        dispatch(Cause::SessionManager);
        return true;
    }
};

void readPipe()
{
    State& s = state();
    unsigned char bytes[64];
    for (;;) {
        const ssize_t n = ::read(s.readEnd, bytes, sizeof bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        for (ssize_t i = 0; i < n; ++i) {
            switch (bytes[i]) {
            case SIGTERM: dispatch(Cause::Terminate); break;
            case SIGHUP: dispatch(Cause::HangUp); break;
            case SIGINT: dispatch(Cause::Interrupt); break;
            default: break;
            }
            // The handler may have ended the pipe (a test uninstalls).
            if (s.readEnd < 0)
                return;
        }
    }
}

} // namespace

QString CauseText(Cause cause)
{
    switch (cause) {
    case Cause::Terminate: return QStringLiteral("SIGTERM");
    case Cause::HangUp: return QStringLiteral("SIGHUP");
    case Cause::Interrupt: return QStringLiteral("SIGINT");
    case Cause::SessionManager: return QStringLiteral("session manager");
    }
    return QString();
}

bool Install(QString* why)
{
    State& s = state();
    if (s.installed)
        return true;
    auto fail = [why](const QString& text) {
        if (why)
            *why = text + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    };
    if (!QCoreApplication::instance())
        return fail(QStringLiteral("no application object"));
    // Close-on-exec: the engine's processes and programs started by the
    // browser get neither end.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return fail(QStringLiteral("pipe"));
    s.readEnd = ends[0];
    s.writeEnd = ends[1];
    g_writeEnd = s.writeEnd;
    for (size_t i = 0; i < kSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        if (::sigaction(kSignals[i], &action, &s.former[i]) != 0) {
            const bool result = fail(QStringLiteral("sigaction"));
            for (size_t j = 0; j < i; ++j)
                ::sigaction(kSignals[j], &s.former[j], nullptr);
            g_writeEnd = -1;
            ::close(s.readEnd);
            ::close(s.writeEnd);
            s.readEnd = s.writeEnd = -1;
            return result;
        }
    }
    s.notifier = new QSocketNotifier(qintptr(s.readEnd), QSocketNotifier::Read);
    QObject::connect(s.notifier, &QSocketNotifier::activated, s.notifier, [] { readPipe(); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The manager's request to save: the saves are made before the
        // manager is answered, and the program goes on. Its end comes as a
        // quit.
        s.sessionManager = QObject::connect(gui, &QGuiApplication::commitDataRequest, gui, [] { checkpoint(); });
        s.quitFilter = new QuitFilter(gui);
        gui->installEventFilter(s.quitFilter);
    }
    s.installed = true;
    return true;
}

void Uninstall()
{
    State& s = state();
    if (!s.installed)
        return;
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &s.former[i], nullptr);
    g_writeEnd = -1;
    QObject::disconnect(s.sessionManager);
    delete s.quitFilter;
    s.quitFilter = nullptr;
    delete s.notifier;
    s.notifier = nullptr;
    ::close(s.readEnd);
    ::close(s.writeEnd);
    s.readEnd = s.writeEnd = -1;
    s.installed = false;
}

void SetHandler(Handler handler) { state().handler = std::move(handler); }

void SetCheckpointHandler(std::function<void()> handler) { state().checkpoint = std::move(handler); }

void SetNoticeSink(std::function<void(const QString&)> sink) { state().sink = std::move(sink); }

bool Ending() { return state().ending; }

void ResetForTest() { state().ending = false; }

} // namespace sessionend
