// Start-up probe: the time from process start to the first page painted,
// and to a top-level window titled with the page's title, for the browser
// and, in the same run, for a bare page-view program on the same local page
// (its window takes the page's title). The page asks the local server for
// "/painted" from its second animation frame, which stands for "painted";
// the titles of the display's windows are looked at every few milliseconds.
//
// The browser starts from two program folders: the shipped settings with a
// user's favourites, and the same with the side panel open and a plug-in of
// each kind installed.
//
// Run: build/bench/bench_startup (the engine environment of scripts/engine-env
// and a display). The program starts itself with --bare-view <url> as the
// bare program. The three start in turn, 21 times each; the figures are
// the medians, each browser's as a ratio to the bare program's.
#include "BenchSupport.h"
#include "input/plugin/mPluginFiles.h"
#include "platform/instance.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

// A title that no window has before the page is there.
const QString kTitle = QStringLiteral("probe-4c1e9a");
const QByteArray kPage = "<html><head><title>probe-4c1e9a</title></head><body><h1>probe</h1>"
                         "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
                         "fetch('/painted');});});</script></body></html>";

// The sample plug-ins that the tests build, one of each kind.
const char* const kPlugins[] = {"sample_menu", "sample_toolband", "sample_sideband", "sample_command"};

// The program folder of a user with the side panel open, docked, and the
// sample plug-ins installed in its plugin folder, besides the favourites
// that every program folder has.
QString fullProgramFolder()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        bench::makeProgramFolder(dir.path());
        const QDir folder(dir.path());
        folder.mkpath(QStringLiteral("plugin"));
        cINIFile settings;
        settings.IniFile = folder.filePath(QStringLiteral("tarnwick.ini"));
        settings.WriteKey(QStringLiteral("Sidebar"), QStringLiteral("State"), QStringLiteral("1"));
        QList<PluginListEntry> list;
        int n = 0;
        for (const char* plugin : kPlugins) {
            ++n;
            const QString name = QLatin1String(plugin);
            const QString library = name + QStringLiteral(".so");
            QFile::copy(QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/plugins/") + library,
                        folder.filePath(QStringLiteral("plugin/") + library));
            cINIFile description;
            description.IniFile = folder.filePath(QStringLiteral("plugin/%1.ini").arg(name));
            description.WriteKey(QStringLiteral("General"), QStringLiteral("Flag"), QStringLiteral("TW_Plugin"));
            description.WriteKey(QStringLiteral("plugin"), QStringLiteral("FileName"), library);
            description.WriteKey(QStringLiteral("plugin"), QStringLiteral("name"), name);
            description.WriteKey(QStringLiteral("plugin"), QStringLiteral("classid"),
                                 QStringLiteral("{0000000%1-0000-0000-0000-000000000000}").arg(n));
            list.append({QStringLiteral("%app%plugin/%1.ini").arg(name), true});
        }
        return WritePluginListSection(settings.IniFile, list).ok;
    }();
    Q_UNUSED(made);
    bench::useProgramFolder(dir.path());
    return dir.path();
}

struct StartTimes {
    double painted = -1; // seconds from start to the page painted
    double titled = -1;  // seconds from start to a window titled with the page
    // Processor time of the program's main thread and of its own process
    // (all threads) until the page was painted: what the program did
    // before the first paint, whatever else the machine runs.
    double threadCpu = -1;
    double processCpu = -1;
};

// The times of one start; the process is then ended. Titled stays -1 off X.
StartTimes startOnce(const QString& program, const QStringList& args, bool viaEndpoint)
{
    bench::ProbeServer server(kPage, "painted");
    const bench::WindowTitles titles;
    QProcess p;
    p.setProgram(program);
    p.setArguments(QStringList(args) << server.url());
    StartTimes out;
    QElapsedTimer t;
    t.start();
    p.start();
    const bool done = bench::waitUntil(
        [&] {
            if (out.painted < 0 && server.probes() > 0) {
                out.painted = t.nsecsElapsed() / 1e9;
                const bench::TreeCpu cpu = bench::treeCpu(p.processId());
                out.threadCpu = cpu.threadS;
                out.processCpu = cpu.mainS;
            }
            if (out.titled < 0 && titles.anyHolds(kTitle))
                out.titled = t.nsecsElapsed() / 1e9;
            return out.painted >= 0 && (out.titled >= 0 || !titles.available());
        },
        60000);
    if (!done) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (viaEndpoint)
        instance::client::RequestClose();
    else
        p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return out;
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    std::vector<double> browser, full, bare, browserTitled, bareTitled;
    std::vector<double> browserThread, bareThread, browserProcess, bareProcess;
    for (auto _ : state) {
        const StartTimes b = startOnce(bench::programFolder() + QStringLiteral("/CorvaneIE"), {}, true);
        const StartTimes f = startOnce(fullProgramFolder() + QStringLiteral("/CorvaneIE"), {}, true);
        const StartTimes v = startOnce(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-view")}, false);
        if (b.painted < 0 || f.painted < 0 || v.painted < 0) {
            state.SkipWithError("no page was painted");
            return;
        }
        state.SetIterationTime(b.painted);
        browser.push_back(b.painted);
        full.push_back(f.painted);
        bare.push_back(v.painted);
        browserThread.push_back(b.threadCpu);
        bareThread.push_back(v.threadCpu);
        browserProcess.push_back(b.processCpu);
        bareProcess.push_back(v.processCpu);
        browserTitled.push_back(b.titled);
        bareTitled.push_back(v.titled);
    }
    const double b = bench::median(browser), f = bench::median(full), v = bench::median(bare);
    state.counters["browser_s"] = b;
    state.counters["full_s"] = f;
    state.counters["bare_view_s"] = v;
    state.counters["ratio"] = b / v;
    state.counters["ratio_full"] = f / v;
    state.counters["browser_cpu_thread_s"] = bench::median(browserThread);
    state.counters["bare_cpu_thread_s"] = bench::median(bareThread);
    state.counters["cpu_thread_ratio"] = bench::median(browserThread) / bench::median(bareThread);
    state.counters["browser_cpu_process_s"] = bench::median(browserProcess);
    state.counters["bare_cpu_process_s"] = bench::median(bareProcess);
    state.counters["cpu_process_ratio"] = bench::median(browserProcess) / bench::median(bareProcess);
    // Off X (or when a window never took the title) there is no title figure.
    if (bench::WindowTitles().available() && *std::min_element(browserTitled.begin(), browserTitled.end()) >= 0
        && *std::min_element(bareTitled.begin(), bareTitled.end()) >= 0) {
        state.counters["browser_titled_s"] = bench::median(browserTitled);
        state.counters["bare_view_titled_s"] = bench::median(bareTitled);
        state.counters["ratio_titled"] = bench::median(browserTitled) / bench::median(bareTitled);
    }
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(bench::Iterations(21))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() >= 3 && args.at(1) == QStringLiteral("--bare-view")) {
        QWebEngineView view;
        QObject::connect(&view, &QWebEngineView::titleChanged, &view, &QWidget::setWindowTitle);
        view.resize(1024, 720);
        view.load(QUrl(args.at(2)));
        view.show();
        return app.exec();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
