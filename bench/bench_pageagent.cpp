// The page agent's cost at each document. Sixty pages, each in a renderer of
// its own as the browser's tabs are, load one small page at once: made bare,
// with the agent every page of the browser has (never asked anything, as most
// documents are), and with the agent asked once after each page's load. The
// figure is the renderers' processor time, summed over the sixty, as a ratio
// of the bare pages'; the three kinds take turns in every iteration.
#include "BenchSupport.h"
#include "pagehost/frmBrowser.h"
#include "platform/webctl_FrameAgent.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <unistd.h>

namespace {

const QByteArray kPage = "<html><head><title>p</title></head><body><h1>page</h1><p>an agent's page</p>"
                         "<script>document.documentElement.style.background='rgb(90,200,90)';</script></body></html>";

enum class Kind { Bare, Agent, Asked };

struct Load {
    double seconds = -1; // until every page answered what it was asked, or loaded
    double rendererS = 0; // the renderers' processor time meanwhile and one second after
};

Load loadPages(bench::ProbeServer& server, Kind kind, int pages, int round)
{
    bench::settle(1000);
    const qint64 self = QCoreApplication::applicationPid();
    const bench::TreeCpu before = bench::treeCpu(self);
    QElapsedTimer clock;
    clock.start();
    std::vector<std::unique_ptr<QWebEnginePage>> made;
    int done = 0;
    for (int i = 0; i < pages; ++i) {
        auto page = std::make_unique<QWebEnginePage>();
        webctl::FrameAgent* agent = kind == Kind::Bare ? nullptr : new webctl::FrameAgent(page.get(), page.get());
        if (agent)
            QObject::connect(page.get(), &QWebEnginePage::loadStarted, agent, &webctl::FrameAgent::documentReplaced);
        QObject::connect(page.get(), &QWebEnginePage::loadFinished, [&done, agent, kind](bool) {
            if (agent)
                agent->loadEnded();
            if (kind != Kind::Asked) {
                ++done;
                return;
            }
            agent->run(QStringLiteral("documentInfo"), QVariant(), [&done](const webctl::FrameResults& r) {
                if (!r.isEmpty() && r.first().answered)
                    ++done;
            });
        });
        made.push_back(std::move(page));
    }
    for (int i = 0; i < pages; ++i)
        made[size_t(i)]->load(QUrl(server.url(QStringLiteral("/page?%1-%2").arg(round).arg(i))));
    Load out;
    if (bench::waitUntil([&] { return done >= pages; }, 120000))
        out.seconds = double(clock.nsecsElapsed()) / 1e9;
    bench::settle(1000);
    const bench::TreeCpu after = bench::treeCpu(self);
    out.rendererS = (after.allS - after.mainS) - (before.allS - before.mainS);
    return out;
}

void BM_AgentAtEachDocument(benchmark::State& state)
{
    frmBrowser::RegisterPageOperations();
    bench::ProbeServer server(kPage, "none");
    const int pages = bench::Size(60, 6);
    double bare = 0, agent = 0, asked = 0, bareS = 0, agentS = 0, askedS = 0;
    int round = 0;
    for (auto _ : state) {
        const Load b = loadPages(server, Kind::Bare, pages, round++);
        const Load a = loadPages(server, Kind::Agent, pages, round++);
        const Load q = loadPages(server, Kind::Asked, pages, round++);
        fprintf(stderr, "run: renderers bare %.2f s, agent %.2f s, asked %.2f s; loaded in %.2f / %.2f / %.2f s\n",
                b.rendererS, a.rendererS, q.rendererS, b.seconds, a.seconds, q.seconds);
        if (b.seconds < 0 || a.seconds < 0 || q.seconds < 0) {
            state.SkipWithError("the pages did not all load (or answer)");
            return;
        }
        state.SetIterationTime(a.seconds);
        bare += b.rendererS;
        agent += a.rendererS;
        asked += q.rendererS;
        bareS += b.seconds;
        agentS += a.seconds;
        askedS += q.seconds;
    }
    const double n = double(state.iterations());
    state.counters["bare_renderer_s"] = bare / n;
    state.counters["agent_renderer_s"] = agent / n;
    state.counters["asked_renderer_s"] = asked / n;
    state.counters["agent_ms_per_page"] = (agent - bare) / n / pages * 1000;
    state.counters["asked_ms_per_page"] = (asked - bare) / n / pages * 1000;
    state.counters["agent_cpu_ratio"] = agent / bare;
    state.counters["asked_cpu_ratio"] = asked / bare;
    state.counters["agent_time_ratio"] = agentS / bareS;
    state.counters["asked_time_ratio"] = askedS / bareS;
}
BENCHMARK(BM_AgentAtEachDocument)->UseManualTime()->Iterations(bench::Iterations(4))->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
