// Start-up probe: the time from process start to the first page painted,
// for the browser and, in the same run, for a bare page-view program on the
// same local page. The page asks the local server for "/painted" from its
// second animation frame, which stands for "painted".
//
// Run: build/bench/bench_startup (the engine environment of scripts/engine-env
// and a display). The program starts itself with --bare-view <url> as the
// bare program. The two programs start in turn, nine times each; the
// figures are the medians.
#include "BenchSupport.h"
#include "platform/instance.h"

#include <QApplication>
#include <QProcess>
#include <QWebEngineView>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

namespace {

const QByteArray kPage = "<html><head><title>probe</title></head><body><h1>probe</h1>"
                         "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
                         "fetch('/painted');});});</script></body></html>";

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
    const QString browser = bench::programFolder() + QStringLiteral("/CorvaneIE");
    std::vector<double> browserRuns, bareRuns;
    for (auto _ : state) {
        const double b = timeToPaint(browser, {}, true);
        const double v = timeToPaint(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-view")}, false);
        if (b < 0 || v < 0) {
            state.SkipWithError("no page was painted");
            return;
        }
        state.SetIterationTime(b);
        browserRuns.push_back(b);
        bareRuns.push_back(v);
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    const double b = median(browserRuns), v = median(bareRuns);
    state.counters["browser_s"] = b;
    state.counters["bare_view_s"] = v;
    state.counters["ratio"] = b / v;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(bench::Iterations(9))->Unit(benchmark::kMillisecond);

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
