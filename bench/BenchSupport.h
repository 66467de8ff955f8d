// What the benchmarks that start the real browser share: a program folder of
// its own, a local page server that counts the pages' probes, and the memory
// of a process together with every process it started (the engine's helpers).
#pragma once
#include "app/cINIFile.h"
#include "platform/shell.h"
#include "tests/support/ProcessTree.h"
#include "tests/support/ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <cstring>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QTimer>
#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <functional>
#include <vector>
#include <unistd.h>
#include <xcb/xcb.h>

namespace bench {

// The timed runs of a benchmark that sets its own number: `full`, or one in
// the smoke run (scripts/bench smoke sets CORVANE_BENCH_SMOKE).
inline int Iterations(int full) { return qEnvironmentVariableIsSet("CORVANE_BENCH_SMOKE") ? 1 : full; }

// The size of a benchmark's data: `full`, or the smaller `smoke` in the
// smoke run, which only shows that the program still does its work.
inline int Size(int full, int smoke) { return qEnvironmentVariableIsSet("CORVANE_BENCH_SMOKE") ? smoke : full; }

// The browser started from `folder` keeps its endpoint, registry and run
// state (the crash marker, the plug-in call records) there and finds its
// favourites there as a user's; the requests of this program to the running
// browser go to that endpoint too.
inline void useProgramFolder(const QString& folder)
{
    const QDir dir(folder);
    qputenv("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(dir.filePath(QStringLiteral("endpoint"))));
    qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
    qputenv("CORVANE_STATE_DIR", QFile::encodeName(dir.filePath(QStringLiteral("state"))));
    qputenv("CORVANE_FAVORITES_DIR", QFile::encodeName(dir.filePath(QStringLiteral("Favorites"))));
}

// Fills `folder` with the program folder the build made and favourites as a
// user's (500 links in 20 folders). Its settings are the shipped ones, but
// for the question whether to become the default browser, which would stop
// the run: what a browser started by hand from build/bin left there (its
// settings with a crash marker, its record store, its log) is not taken.
// Stops the program when the folder cannot be made.
inline void makeProgramFolder(const QString& folder)
{
    const QDir dir(folder);
    const QString settings = dir.filePath(QStringLiteral("tarnwick.ini"));
    if (!copyProgramFolder(folder, true)
        || !QFile::copy(dir.filePath(QStringLiteral("def_tarnwick.ini")), settings)) {
        qFatal("cannot make a program folder in %s", qPrintable(folder));
    }
    QFile::setPermissions(settings, QFile::permissions(settings) | QFile::WriteOwner);
    cINIFile ini;
    ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini"));
    ini.WriteKey(QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("0"));
    for (int f = 0; f < 20; ++f) {
        const QString favorites = dir.filePath(QStringLiteral("Favorites/folder %1").arg(f, 2, 10, QLatin1Char('0')));
        QDir().mkpath(favorites);
        for (int l = 0; l < 25; ++l)
            shell::WriteInternetShortcut(favorites + QStringLiteral("/site %1.url").arg(l, 2, 10, QLatin1Char('0')),
                                         QStringLiteral("http://127.0.0.1:9/site%1-%2").arg(f).arg(l));
    }
}

// A program folder of makeProgramFolder in a temporary folder, made once per
// run, and in use (useProgramFolder).
inline QString programFolder()
{
    static QTemporaryDir dir;
    static const bool made = (makeProgramFolder(dir.path()), true);
    Q_UNUSED(made);
    useProgramFolder(dir.path());
    return dir.path();
}

// Serves one page for every path; a request "GET /<probe>?<id>" is a probe
// that a page sends when it got so far (painted, loaded), and is counted
// once per distinct id.
class ProbeServer : public QTcpServer {
public:
    // `contentType` is what the answers' Content-Type says of the page.
    explicit ProbeServer(QByteArray page, QByteArray probe, QByteArray contentType = "text/html; charset=utf-8")
        : m_page(std::move(page)), m_probe("GET /" + probe), m_contentType(std::move(contentType))
    {
        m_clock.start();
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { serve(s); });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url(const QString& pathAndQuery = QStringLiteral("/")) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(pathAndQuery);
    }
    qsizetype probes() const { return m_ids.size(); }
    // How many page requests' lines ("GET /page?3 HTTP/1.1") hold this text
    // (a page read again counts again).
    qsizetype pageRequests(const QByteArray& text) const
    {
        return std::count_if(m_pageLines.cbegin(), m_pageLines.cend(),
                             [&](const QByteArray& line) { return line.contains(text); });
    }
    bool pageRequested(const QByteArray& text) const { return pageRequests(text) > 0; }
    // When a path ("/page?3", "/loaded?3") was first asked for, in
    // milliseconds since the server was made; -1 when it was not.
    double firstAskedAt(const QByteArray& path) const { return m_firstAt.value(path, -1.0); }

private:
    void serve(QTcpSocket* s)
    {
        const QByteArray req = s->readAll();
        const QByteArray line = req.left(req.indexOf('\r'));
        const bool probe = line.startsWith(m_probe);
        const QByteArray path = line.split(' ').value(1);
        if (!m_firstAt.contains(path))
            m_firstAt.insert(path, m_clock.nsecsElapsed() / 1e6);
        if (probe)
            m_ids.insert(line.split(' ').value(1));
        else
            m_pageLines.append(line);
        const QByteArray body = probe ? QByteArray("ok") : m_page;
        s->write("HTTP/1.1 200 OK\r\nContent-Type: " + (probe ? QByteArray("text/html; charset=utf-8") : m_contentType)
                 + "\r\nConnection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        s->disconnectFromHost();
    }
    QByteArray m_page;
    QByteArray m_probe;
    QByteArray m_contentType;
    QSet<QByteArray> m_ids;
    QByteArrayList m_pageLines;
    QElapsedTimer m_clock;
    QHash<QByteArray, double> m_firstAt;
};

// Runs the event loop until the condition holds; false after timeoutMs.
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer limit;
    limit.start();
    // Sleeps in the event loop until an event or a 10 ms tick, so that the
    // waiting takes no processor time from the programs measured.
    QEventLoop loop;
    QTimer tick;
    tick.setSingleShot(true);
    QObject::connect(&tick, &QTimer::timeout, &loop, &QEventLoop::quit);
    while (!done()) {
        if (limit.elapsed() > timeoutMs)
            return false;
        tick.start(10);
        loop.processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// The titles of the top-level windows of this program's X display (and of
// the frames a window manager puts around them), so that a run can wait
// for a window of another process to be titled. Empty off X.
class WindowTitles {
public:
    WindowTitles()
    {
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        m_c = x11 ? x11->connection() : nullptr;
        if (!m_c)
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_netWmName = atom("_NET_WM_NAME");
        m_utf8 = atom("UTF8_STRING");
    }
    bool available() const { return m_c != nullptr; }
    // Whether a window's title holds `text`.
    bool anyHolds(const QString& text) const { return m_c && holds(m_root, text.toUtf8(), 0); }

private:
    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* r =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : XCB_ATOM_NONE;
        std::free(r);
        return a;
    }
    QByteArray title(xcb_window_t w, xcb_atom_t property, xcb_atom_t type) const
    {
        xcb_get_property_reply_t* r =
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 1024), nullptr);
        QByteArray out;
        if (r)
            out = QByteArray(static_cast<const char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r));
        std::free(r);
        return out;
    }
    bool holds(xcb_window_t parent, const QByteArray& text, int depth) const
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, parent), nullptr);
        if (!tree)
            return false;
        bool found = false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; !found && i < xcb_query_tree_children_length(tree); ++i) {
            found = title(children[i], m_netWmName, m_utf8).contains(text)
                 || title(children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING).contains(text)
                 || (depth < 1 && holds(children[i], text, depth + 1));
        }
        std::free(tree);
        return found;
    }
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_netWmName = XCB_ATOM_NONE;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
};

// The median of some figures (none: 0).
inline double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline void settle(int ms)
{
    waitUntil([] { return false; }, ms);
}

// Memory of a process and all its descendants, in MiB: the proportional set
// size (shared pages split between the processes that map them) and the
// plain resident size.
struct TreeMemory {
    double pssMiB = 0;
    double rssMiB = 0;
    int processes = 0;
};

inline TreeMemory treeMemory(qint64 root)
{
    TreeMemory m;
    for (qint64 pid : processTree(root)) {
        QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
        if (!rollup.open(QIODevice::ReadOnly))
            continue;
        ++m.processes;
        for (const QByteArray& line : rollup.readAll().split('\n')) {
            const QByteArray kb = line.simplified().split(' ').value(1);
            if (line.startsWith("Pss:"))
                m.pssMiB += kb.toDouble() / 1024.0;
            else if (line.startsWith("Rss:"))
                m.rssMiB += kb.toDouble() / 1024.0;
        }
    }
    return m;
}

// Processor time (user and system) that a process and the processes it
// started have used so far, in seconds: the program's main thread (where
// its windows and the engine's user-interface work run), its own process
// (all its threads), and all of them. Unlike the time on the clock it hardly
// depends on what else the machine runs; the difference of two readings is
// the work done in between (by the processes still there at the second).
struct TreeCpu {
    double threadS = 0;
    double mainS = 0;
    double allS = 0;
};

// The user and system time in a /proc stat file, in seconds.
inline double statCpuSeconds(const QString& file)
{
    static const double ticks = double(sysconf(_SC_CLK_TCK));
    QFile stat(file);
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    // After the name: the state is field 3, utime and stime are 14 and 15.
    const QList<QByteArray> rest = text.mid(text.lastIndexOf(')') + 2).split(' ');
    return (rest.value(11).toDouble() + rest.value(12).toDouble()) / ticks;
}

inline TreeCpu treeCpu(qint64 root)
{
    TreeCpu c;
    for (qint64 pid : processTree(root)) {
        const double s = statCpuSeconds(QStringLiteral("/proc/%1/stat").arg(pid));
        c.allS += s;
        if (pid == root)
            c.mainS = s;
    }
    // The thread's time to the nanosecond (the stat files count in ticks
    // of 10 ms, coarse for a start).
    QFile schedstat(QStringLiteral("/proc/%1/task/%1/schedstat").arg(root));
    if (schedstat.open(QIODevice::ReadOnly))
        c.threadS = schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
    return c;
}

// Processor time of a process tree by thread, in seconds, keyed by where the
// thread runs ("own" for the root process, "engine" for its descendants) and
// the thread's name with digits folded ("llvmpipe-#"): where two programs'
// times differ, this names the threads that take the difference.
using ThreadCpu = QHash<QString, double>;

inline ThreadCpu threadCpu(qint64 root)
{
    ThreadCpu out;
    for (qint64 pid : processTree(root)) {
        const QString where = pid == root ? QStringLiteral("own ") : QStringLiteral("engine ");
        const QString task = QStringLiteral("/proc/%1/task").arg(pid);
        for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile comm(task + QLatin1Char('/') + tid + QStringLiteral("/comm"));
            QFile schedstat(task + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
            if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly))
                continue;
            QString name = tid.toLongLong() == pid ? QStringLiteral("(main thread)")
                                                    : QString::fromUtf8(comm.readAll()).trimmed();
            for (QChar& c : name)
                if (c.isDigit())
                    c = QLatin1Char('#');
            out[where + name] += schedstat.readAll().split(' ').value(0).toDouble() / 1e9;
        }
    }
    return out;
}

// What each thread group did between two readings (threads that ended in
// between are not counted).
inline ThreadCpu threadCpuSince(const ThreadCpu& after, const ThreadCpu& before)
{
    ThreadCpu d;
    for (auto it = after.begin(); it != after.end(); ++it)
        d[it.key()] = it.value() - before.value(it.key());
    return d;
}

// The thread groups whose time differs most between `a` and `b`, largest
// difference first, as "name a / b" items.
inline QString largestDifferences(const ThreadCpu& a, const ThreadCpu& b, int count)
{
    QStringList keys = a.keys();
    for (auto it = b.begin(); it != b.end(); ++it)
        if (!a.contains(it.key()))
            keys << it.key();
    std::sort(keys.begin(), keys.end(), [&](const QString& x, const QString& y) {
        return std::abs(a.value(x) - b.value(x)) > std::abs(a.value(y) - b.value(y));
    });
    QStringList items;
    for (const QString& k : keys.mid(0, count))
        items << QStringLiteral("%1 %2 / %3").arg(k).arg(a.value(k), 0, 'f', 2).arg(b.value(k), 0, 'f', 2);
    return items.join(QStringLiteral(", "));
}

} // namespace bench
