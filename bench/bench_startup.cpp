// Start-up probe: the time from process start to the first page painted,
// for the browser and, in the same run, for a bare page-view program on the
// same local page. The page asks the local server for "/painted" from its
// second animation frame, which stands for "painted".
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

const QByteArray kPage = "<html><head><title>probe</title></head><body><h1>probe</h1>"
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

// Seconds from start to painted; the process is then ended.
double timeToPaint(const QString& program, const QStringList& args, bool viaEndpoint)
{
    bench::ProbeServer server(kPage, "painted");
    QProcess p;
    p.setProgram(program);
    p.setArguments(QStringList(args) << server.url());
    QElapsedTimer t;
    t.start();
    p.start();
    if (!bench::waitUntil([&] { return server.probes() > 0; }, 60000)) {
        p.kill();
        p.waitForFinished();
        return -1;
    }
    const double s = t.nsecsElapsed() / 1e9;
    if (viaEndpoint)
        instance::client::RequestClose();
    else
        p.terminate();
    if (!p.waitForFinished(20000)) {
        p.kill();
        p.waitForFinished();
    }
    return s;
}

void BM_StartupToFirstPaint(benchmark::State& state)
{
    std::vector<double> browserRuns, fullRuns, bareRuns;
    for (auto _ : state) {
        const double b = timeToPaint(bench::programFolder() + QStringLiteral("/CorvaneIE"), {}, true);
        const double f = timeToPaint(fullProgramFolder() + QStringLiteral("/CorvaneIE"), {}, true);
        const double v = timeToPaint(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-view")}, false);
        if (b < 0 || f < 0 || v < 0) {
            state.SkipWithError("no page was painted");
            return;
        }
        state.SetIterationTime(b);
        browserRuns.push_back(b);
        fullRuns.push_back(f);
        bareRuns.push_back(v);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const double b = median(browserRuns), f = median(fullRuns), v = median(bareRuns);
    state.counters["browser_s"] = b;
    state.counters["full_s"] = f;
    state.counters["bare_view_s"] = v;
    state.counters["ratio"] = b / v;
    state.counters["ratio_full"] = f / v;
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
