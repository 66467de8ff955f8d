// Sixty pages: the time from one open page to sixty loaded pages and the
// memory then in use (the program and the engine's helper processes), for
// the browser and, in the same run, for a bare program that opens the same
// page in sixty plain page views, one tab each. Each page reports its load to
// the local server ("/loaded?<n>"). The browser gets its 59 further pages as
// a second start would hand them over (through its endpoint), the bare
// program as lines on its standard input. Afterwards the browser is asked
// for a 61st page, which it must refuse with its page-limit message box, and
// then to close while the box is open, which it must do cleanly.
//
// Tab switch: with the sixty pages loaded, a click on a tab switches between
// the first two pages a number of times; each switch is timed from the click
// (the start of the xdotool that makes it) to the screen showing the other
// page (every page paints itself in a colour of its own; the screen is read
// at one point of the page area).
//
// Beside the times on the clock, which a busy machine moves, each run
// reports what the programs did: the processor time of the main thread, of
// the program's process and of it with the engine's processes, and how
// often the server was asked for the pages (a page read twice shows here),
// and the thread groups whose processor time differs most between the two
// (the pages' renderers' main threads; the program's software-GL threads,
// "llvmpipe-#", that compose the window each time part of it is painted).
// BM_SixtyUndeclaredPages serves the same pages without a character set in
// their answer (the pages declare none either).
//
// Run: build/bench/bench_pages (the engine environment of scripts/engine-env
// and a display: under Xvfb; xdotool finds the message box).
#include "BenchSupport.h"
#include "app/cINIFile.h"
#include "platform/instance.h"

#include <QApplication>
#include <QScreen>
#include <QTabBar>
#include <QProcess>
#include <QSocketNotifier>
#include <QTabWidget>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <future>
#include <unistd.h>

namespace {

constexpr int kPages = 60;

const QByteArray kPage = "<html style='height:100%'><head><title>p</title></head><body><h1>page</h1><p>sixty pages</p>"
                         "<script>document.documentElement.style.background="
                         "'rgb('+(Number(location.search.slice(1))*4)+',200,90)';"
                         "addEventListener('load',function(){"
                         "fetch('/loaded?'+location.search.slice(1));});</script></body></html>";
constexpr int kSwitches = 10; // each way

// The colour page n paints itself in.
QRgb pageColour(int n) { return qRgb(n * 4, 200, 90); }

QString pageUrl(const bench::ProbeServer& server, int n) { return server.url(QStringLiteral("/page?%1").arg(n)); }

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

struct Run {
    double seconds = -1;
    double switchMedian = -1; // seconds
    qsizetype loaded = 0; // pages that reported their load
    bench::TreeMemory one;
    bench::TreeMemory all;
    bool limitMessage = false;
    bool cleanClose = false; // closed on request while the message was open
    // Processor time of the program's own process and of it with the
    // engine's processes, from the hand-over of the 59 pages until they
    // loaded and until two seconds later.
    bench::TreeCpu cpuLoaded;
    // The same by thread, until loaded.
    bench::ThreadCpu threadsLoaded;
    bench::TreeCpu cpuSettled;
    // Requests for the sixty pages (a page read twice counts twice).
    qsizetype pageReads = 0;
    // Medians over pages 1 to 59: from a page's request at the server to
    // its load's probe, and from one page's request to the next one's.
    double requestToLoadedMs = -1;
    double requestGapMs = -1;
};

bench::TreeCpu operator-(const bench::TreeCpu& a, const bench::TreeCpu& b)
{
    return {a.threadS - b.threadS, a.mainS - b.mainS, a.allS - b.allS};
}

void stop(QProcess& p)
{
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
}

// The 61st page: the browser shows its message box (caption the program
// title alone) and loads nothing. The box stays open: the close request that
// follows must close it first and end the browser cleanly.
bool sixtyFirstRefused(bench::ProbeServer& server)
{
    auto sent = std::async(std::launch::async, [&] { return instance::client::Execute(pageUrl(server, kPages)); });
    const bool shown = bench::waitUntil(
        [] { return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^澜钧浏览器$")}).isEmpty(); },
        20000);
    bench::waitUntil([&] { return sent.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000);
    bench::settle(500);
    const bool loaded = server.pageRequested("/page?" + QByteArray::number(kPages) + ' ');
    if (!shown || loaded)
        fprintf(stderr, "61st page: message %s, page %s\n", shown ? "shown" : "not shown", loaded ? "loaded" : "not loaded");
    return shown && !loaded;
}

QRgb screenPixel(QPoint at)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixel(0, 0) | 0xff000000;
}

// Where the tab of page n is on the screen, given the window's area.
using TabPlace = std::function<QPoint(const QRect& window, int n)>;

// Clicks the tabs of the first two pages in turn; the median time from the
// click to the other page on the screen, -1 when a switch did not show.
double switchTime(QProcess& p, const TabPlace& tabAt)
{
    // The largest window of the program is its main window.
    QRect r;
    const QStringList windows = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                         QString::number(p.processId())})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& window : windows) {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
        const QString pos = geometry.section(QStringLiteral("Position: "), 1).section(QLatin1Char(' '), 0, 0);
        const QString size = geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('\n'), 0, 0);
        const QRect w(pos.section(QLatin1Char(','), 0, 0).toInt(), pos.section(QLatin1Char(','), 1, 1).toInt(),
                      size.section(QLatin1Char('x'), 0, 0).toInt(), size.section(QLatin1Char('x'), 1, 1).toInt());
        if (w.width() * w.height() > r.width() * r.height())
            r = w;
    }
    const QPoint probe(r.left() + r.width() / 2, r.bottom() - 120);
    const auto click = [&](int n) {
        const QPoint at = tabAt(r, n);
        xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
                 QStringLiteral("1")});
    };
    click(0);
    if (!bench::waitUntil([&] { return screenPixel(probe) == pageColour(0); }, 10000)) {
        fprintf(stderr, "tab switch: the first page did not come forward\n");
        return -1;
    }
    bench::settle(500);
    std::vector<double> times;
    for (int i = 0; i < 2 * kSwitches; ++i) {
        const int n = i % 2 == 0 ? 1 : 0;
        QElapsedTimer t;
        t.start();
        click(n);
        while (screenPixel(probe) != pageColour(n)) {
            if (t.elapsed() > 10000) {
                fprintf(stderr, "tab switch %d did not show\n", i);
                return -1;
            }
            QCoreApplication::processEvents();
        }
        times.push_back(t.nsecsElapsed() / 1e9);
        bench::settle(300);
    }
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

// Starts a program on page 0; once that page loaded, openRest asks it for
// pages 1 to 59 (work that blocks goes into the future it returns, so that
// the server meanwhile keeps answering).
// Measures the time until all sixty loaded and the memory before and after;
// finish then ends the program.
Run measure(const QByteArray& contentType, const QString& program, const QStringList& arguments, const TabPlace& tabAt,
            const std::function<std::future<void>(bench::ProbeServer&, QProcess&)>& openRest,
            const std::function<void(bench::ProbeServer&, QProcess&, Run&)>& finish)
{
    Run r;
    bench::ProbeServer server(kPage, "loaded", contentType);
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel); // failures show
    p.setProgram(program);
    p.setArguments(QStringList(arguments) << pageUrl(server, 0));
    p.start();
    if (!bench::waitUntil([&] { return server.probes() >= 1; }, 60000)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    bench::settle(1000);
    r.one = bench::treeMemory(p.processId());
    const bench::TreeCpu cpuBefore = bench::treeCpu(p.processId());
    const bench::ThreadCpu threadsBefore = bench::threadCpu(p.processId());
    QElapsedTimer t;
    t.start();
    std::future<void> sent = openRest(server, p);
    const bool loaded = bench::waitUntil([&] { return server.probes() >= kPages; }, 300000);
    const double s = t.nsecsElapsed() / 1e9;
    r.cpuLoaded = bench::treeCpu(p.processId()) - cpuBefore;
    r.threadsLoaded = bench::threadCpuSince(bench::threadCpu(p.processId()), threadsBefore);
    r.loaded = server.probes();
    sent.wait();
    if (loaded) {
        r.seconds = s;
        bench::settle(2000);
        r.cpuSettled = bench::treeCpu(p.processId()) - cpuBefore;
        r.pageReads = server.pageRequests("GET /page?");
        std::vector<double> toLoaded, gaps;
        for (int n = 1; n < kPages; ++n) {
            const QByteArray id = QByteArray::number(n);
            const double asked = server.firstAskedAt("/page?" + id);
            toLoaded.push_back(server.firstAskedAt("/loaded?" + id) - asked);
            gaps.push_back(asked - server.firstAskedAt("/page?" + QByteArray::number(n - 1)));
        }
        r.requestToLoadedMs = bench::median(toLoaded);
        r.requestGapMs = bench::median(gaps);
        r.all = bench::treeMemory(p.processId());
        r.switchMedian = switchTime(p, tabAt);
    }
    finish(server, p, r);
    stop(p);
    return r;
}

// The browser gets its pages as a second start hands them over.
Run runBrowser(const QByteArray& contentType)
{
    // Every run starts as after a clean end of the one before: a run that
    // did not end cleanly (reported as such) would otherwise make the next
    // start show the recovery list instead of its pages. The marker is kept
    // in the run state, and read from the settings file where that has none.
    cINIFile ini;
    ini.IniFile = bench::programFolder() + QStringLiteral("/tarnwick.ini");
    ini.WriteKey(QStringLiteral("General"), QStringLiteral("IsNormal"), QStringLiteral("0"));
    QDir(bench::programFolder() + QStringLiteral("/state")).removeRecursively();
    return measure(
        contentType, bench::programFolder() + QStringLiteral("/CorvaneIE"), {},
        // Sixty tabs share the strip below the bars, from its left edge.
        [](const QRect& w, int n) { return QPoint(w.left() + 10 + 12 * n, w.top() + 109); },
        [](bench::ProbeServer& server, QProcess&) {
            return std::async(std::launch::async, [&server] {
                for (int n = 1; n < kPages; ++n)
                    if (!instance::client::Execute(pageUrl(server, n)))
                        fprintf(stderr, "hand-over %d not answered\n", n);
            });
        },
        [](bench::ProbeServer& server, QProcess& p, Run& r) {
            if (r.seconds >= 0)
                r.limitMessage = sixtyFirstRefused(server);
            instance::client::RequestClose();
            const bool ended = p.waitForFinished(60000);
            r.cleanClose = ended && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
            if (!r.cleanClose)
                fprintf(stderr, "close: %s, status %d, code %d\n", ended ? "ended" : "still running", int(p.exitStatus()),
                        p.exitCode());
        });
}

// The bare program reads its addresses from its standard input and ends
// with it.
Run runBare(const QByteArray& contentType)
{
    return measure(
        contentType, QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-pages")},
        [](const QRect& w, int n) { return QPoint(w.left() + 6 + 12 * n, w.top() + 10); },
        [](bench::ProbeServer& server, QProcess& p) {
            for (int n = 1; n < kPages; ++n)
                p.write(pageUrl(server, n).toLatin1() + '\n');
            std::promise<void> done;
            done.set_value();
            return done.get_future();
        },
        [](bench::ProbeServer&, QProcess& p, Run&) { p.closeWriteChannel(); });
}

// The sixty pages served with `contentType`.
void sixtyPages(benchmark::State& state, const QByteArray& contentType)
{
    double bs = 0, vs = 0, bMem = 0, vMem = 0, bOne = 0, vOne = 0, bRss = 0, vRss = 0, bSw = 0, vSw = 0;
    bench::TreeCpu bCpu, vCpu;
    double bReads = 0, vReads = 0;
    bool limit = true, clean = true;
    for (auto _ : state) {
        const Run b = runBrowser(contentType);
        const Run v = runBare(contentType);
        // Each run's figures, also when a check below fails.
        fprintf(stderr, "run: browser %.3f s, bare %.3f s, switch %.1f / %.1f ms, pss %.0f / %.0f MiB, limit %d, close %d\n",
                b.seconds, v.seconds, b.switchMedian * 1000, v.switchMedian * 1000, b.all.pssMiB, v.all.pssMiB,
                int(b.limitMessage), int(b.cleanClose));
        fprintf(stderr,
                "     processor (main thread / own process / with the engine's) until loaded: browser %.2f / %.2f / %.2f s,"
                " bare %.2f / %.2f / %.2f s; settled: browser %.2f / %.2f / %.2f s, bare %.2f / %.2f / %.2f s;"
                " page reads %lld / %lld; request to load %.1f / %.1f ms, between requests %.1f / %.1f ms\n",
                b.cpuLoaded.threadS, b.cpuLoaded.mainS, b.cpuLoaded.allS, v.cpuLoaded.threadS, v.cpuLoaded.mainS,
                v.cpuLoaded.allS, b.cpuSettled.threadS, b.cpuSettled.mainS, b.cpuSettled.allS, v.cpuSettled.threadS,
                v.cpuSettled.mainS, v.cpuSettled.allS, (long long)b.pageReads, (long long)v.pageReads,
                b.requestToLoadedMs, v.requestToLoadedMs, b.requestGapMs, v.requestGapMs);
        fprintf(stderr, "     threads that differ most until loaded (browser / bare s): %s\n",
                qPrintable(bench::largestDifferences(b.threadsLoaded, v.threadsLoaded, 6)));
        if (b.seconds < 0 || v.seconds < 0) {
            const std::string what = "the pages did not all load: browser " + std::to_string(b.loaded) + ", bare "
                                     + std::to_string(v.loaded) + " of " + std::to_string(kPages);
            state.SkipWithError(what.c_str());
            return;
        }
        if (b.switchMedian < 0 || v.switchMedian < 0) {
            state.SkipWithError("a tab switch did not show");
            return;
        }
        state.SetIterationTime(b.seconds);
        bSw += b.switchMedian;
        vSw += v.switchMedian;
        bs += b.seconds;
        vs += v.seconds;
        bMem += b.all.pssMiB;
        vMem += v.all.pssMiB;
        bOne += b.one.pssMiB;
        vOne += v.one.pssMiB;
        bRss += b.all.rssMiB;
        vRss += v.all.rssMiB;
        bCpu.threadS += b.cpuSettled.threadS;
        vCpu.threadS += v.cpuSettled.threadS;
        bCpu.mainS += b.cpuSettled.mainS;
        bCpu.allS += b.cpuSettled.allS;
        vCpu.mainS += v.cpuSettled.mainS;
        vCpu.allS += v.cpuSettled.allS;
        bReads += double(b.pageReads);
        vReads += double(v.pageReads);
        limit = limit && b.limitMessage;
        clean = clean && b.cleanClose;
    }
    const double n = double(state.iterations());
    state.counters["browser_s"] = bs / n;
    state.counters["bare_s"] = vs / n;
    state.counters["time_ratio"] = bs / vs;
    state.counters["browser_switch_ms"] = bSw / n * 1000;
    state.counters["bare_switch_ms"] = vSw / n * 1000;
    state.counters["switch_ratio"] = bSw / vSw;
    state.counters["browser_pss_MiB"] = bMem / n;
    state.counters["bare_pss_MiB"] = vMem / n;
    state.counters["pss_ratio"] = bMem / vMem;
    state.counters["browser_rss_MiB"] = bRss / n;
    state.counters["bare_rss_MiB"] = vRss / n;
    state.counters["browser_MiB_per_page"] = (bMem - bOne) / n / (kPages - 1);
    state.counters["bare_MiB_per_page"] = (vMem - vOne) / n / (kPages - 1);
    // Processor time and page reads do not depend on the machine's load as
    // the times on the clock do: where those moved, these say whether the
    // browser does more work.
    state.counters["browser_cpu_thread_s"] = bCpu.threadS / n;
    state.counters["bare_cpu_thread_s"] = vCpu.threadS / n;
    state.counters["cpu_thread_ratio"] = bCpu.threadS / vCpu.threadS;
    state.counters["browser_cpu_main_s"] = bCpu.mainS / n;
    state.counters["bare_cpu_main_s"] = vCpu.mainS / n;
    state.counters["cpu_main_ratio"] = bCpu.mainS / vCpu.mainS;
    state.counters["browser_cpu_s"] = bCpu.allS / n;
    state.counters["bare_cpu_s"] = vCpu.allS / n;
    state.counters["cpu_ratio"] = bCpu.allS / vCpu.allS;
    // The engine's helper processes alone (the pages' renderers): the
    // program's own process may do less than the bare one while the pages
    // it shows cost more.
    state.counters["cpu_engine_ratio"] = (bCpu.allS - bCpu.mainS) / (vCpu.allS - vCpu.mainS);
    state.counters["browser_reads_per_page"] = bReads / n / kPages;
    state.counters["bare_reads_per_page"] = vReads / n / kPages;
    state.counters["limit_message"] = limit ? 1 : 0;
    state.counters["clean_close"] = clean ? 1 : 0;
    if (!limit)
        state.SkipWithError("the 61st page was not refused with the page-limit message");
    else if (!clean && !qEnvironmentVariableIsSet("CORVANE_BENCH_SMOKE"))
        state.SkipWithError("the browser did not close cleanly while its message was open");
    else if (!clean)
        // The smoke run only shows that the program still runs; a close that
        // failed once under load is reported, and the full run fails on it.
        fprintf(stderr, "warning: the browser did not close cleanly while its message was open\n");
}
// Pages whose answer declares their character set, as most sites' do.
void BM_SixtyPages(benchmark::State& state) { sixtyPages(state, "text/html; charset=utf-8"); }
BENCHMARK(BM_SixtyPages)->UseManualTime()->Iterations(bench::Iterations(2))->Unit(benchmark::kSecond);

// The same pages, whose answer and document declare no character set (their
// bytes are ASCII): the browser must not read them twice.
void BM_SixtyUndeclaredPages(benchmark::State& state) { sixtyPages(state, "text/html"); }
BENCHMARK(BM_SixtyUndeclaredPages)->UseManualTime()->Iterations(bench::Iterations(2))->Unit(benchmark::kSecond);

// The bare program: one window of tabs, a plain page view per address, the
// first from the command line and the others from standard input.
int runBarePages(QApplication& app, const QString& first)
{
    QTabWidget tabs;
    tabs.resize(1024, 720);
    auto open = [&tabs](const QString& address) {
        auto* view = new QWebEngineView;
        tabs.addTab(view, QString());
        tabs.setCurrentWidget(view);
        view->load(QUrl(address));
    };
    open(first);
    tabs.show();
    // Sixty narrow tabs side by side, none scrolled out of sight.
    tabs.tabBar()->setUsesScrollButtons(false);
    tabs.setStyleSheet(QStringLiteral("QTabBar::tab { width: 12px; height: 20px; padding: 0; margin: 0; }"));
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray buffered;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            input.setEnabled(false);
            app.quit();
            return;
        }
        buffered.append(chunk, got);
        qsizetype end;
        while ((end = buffered.indexOf('\n')) >= 0) {
            open(QString::fromLatin1(buffered.left(end)));
            buffered.remove(0, end + 1);
        }
    });
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args.at(1) == QStringLiteral("--bare-pages"))
        return runBarePages(app, args.at(2));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
