// A large download over loopback: the browser control saving a 200 MB file
// from a local HTTP server, against curl fetching the same file from the
// same server in the same run, and the memory of the browser while it
// downloads (the engine's processes included): the file goes to disk as it
// arrives, never whole into memory.
//
// The server is Python's http.server on 127.0.0.1 serving the file from a
// temporary folder. The control is the one the pages use, with the
// program's download prompt answered with Enter as soon as it shows and the
// save path given at once (the save dialog's own time is the user's, not the
// transfer's). The time counts from the prompt's answer to the file under its
// final name; the figure `with_prompt_s` counts from the address given to the
// control.
//
// Run: build/bench/bench_download (the engine environment of
// scripts/engine-env). The figures are the medians of the runs; `ratio` is
// the browser's time over curl's (the target is at most 1.25).
#include "BenchSupport.h"
#include "RatioReporter.h"
#include "platform/webctl_Download.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <vector>

namespace {

qint64 fileBytes() { return qint64(bench::Size(200, 8)) * 1024 * 1024; }

struct Fixture {
    QTemporaryDir served;
    QTemporaryDir saved;
    QProcess server;
    int port = 0;

    bool start()
    {
        // The file: a random megabyte repeated (the server and the engine
        // see no pattern they could shortcut; nothing compresses anyway).
        QFile f(served.filePath(QStringLiteral("big.zip")));
        if (!f.open(QIODevice::WriteOnly))
            return false;
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        quint32 x = 88172645u;
        for (char& c : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = char(x);
        }
        for (qint64 i = 0; i < fileBytes() / block.size(); ++i)
            if (f.write(block) != block.size())
                return false;
        f.close();
        server.setProcessChannelMode(QProcess::MergedChannels);
        server.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-u"), QStringLiteral("-m"), QStringLiteral("http.server"),
                      QStringLiteral("--bind"), QStringLiteral("127.0.0.1"), QStringLiteral("--directory"),
                      served.path(), QStringLiteral("0")});
        QByteArray said;
        const QRegularExpression portIs(QStringLiteral("port (\\d+)"));
        return bench::waitUntil(
            [&] {
                said += server.readAll();
                const auto m = portIs.match(QString::fromLatin1(said));
                if (m.hasMatch())
                    port = m.captured(1).toInt();
                return port > 0;
            },
            20000);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/big.zip").arg(port); }
    ~Fixture()
    {
        server.terminate();
        server.waitForFinished(5000);
    }
};

Fixture& fixture()
{
    static Fixture f;
    static const bool started = f.start();
    if (!started)
        qFatal("the local file server did not start");
    return f;
}

void BM_Curl(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<double> times;
    const QString out = f.saved.filePath(QStringLiteral("curl.zip"));
    for (auto _ : state) {
        QFile::remove(out);
        QProcess curl;
        QElapsedTimer t;
        t.start();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), out, f.url()});
        if (!curl.waitForFinished(600000) || curl.exitCode() != 0 || QFileInfo(out).size() != fileBytes()) {
            state.SkipWithError("curl did not fetch the file");
            return;
        }
        const double s = t.nsecsElapsed() / 1e9;
        state.SetIterationTime(s);
        times.push_back(s);
    }
    QFile::remove(out);
    state.counters["curl_s"] = bench::median(times);
}

void BM_BrowserDownload(benchmark::State& state)
{
    Fixture& f = fixture();
    webctl::DownloadServices services;
    const QString target = f.saved.filePath(QStringLiteral("browser.zip"));
    services.chooseSavePath = [&](QWidget*, const QString&) { return target; };
    webctl::SetDownloadServices(services);
    webctl::WebBrowserControl control;
    control.resize(800, 600);
    control.show();
    std::vector<double> times, withPrompt, peaks, growths;
    const qint64 self = qint64(getpid());
    const qint64 serverPid = f.server.processId();
    auto browserMemory = [&] {
        const bench::TreeMemory all = bench::treeMemory(self);
        const bench::TreeMemory server = bench::treeMemory(serverPid);
        return all.rssMiB - server.rssMiB;
    };
    // The prompt is answered with Enter as soon as it shows.
    QElapsedTimer answeredAt;
    QTimer answer;
    answer.setInterval(1);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* prompt = qobject_cast<webctl::DownloadPrompt*>(QApplication::activeModalWidget());
        if (!prompt || !prompt->isVisible())
            return;
        answer.stop();
        QMetaObject::invokeMethod(
            prompt,
            [prompt, &answeredAt] {
                answeredAt.start();
                QWidget* focus = prompt->focusWidget() ? prompt->focusWidget() : prompt;
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                QCoreApplication::sendEvent(focus, &press);
                if (prompt->isVisible()) {
                    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
                    QCoreApplication::sendEvent(focus, &release);
                }
            },
            Qt::QueuedConnection);
    });
    for (auto _ : state) {
        QFile::remove(target);
        for (webctl::DownloadWindow* w : webctl::Downloads::instance()->Windows())
            delete w;
        control.Navigate(QStringLiteral("about:blank"));
        bench::settle(300);
        const double before = browserMemory();
        double peak = before;
        QElapsedTimer t;
        t.start();
        answer.start();
        control.Navigate(f.url());
        webctl::DownloadWindow* window = nullptr;
        // Memory is sampled four times a second: reading every process's
        // figures takes the main thread's time, which the engine needs.
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { peak = std::max(peak, browserMemory()); });
        sample.start(250);
        const bool done = bench::waitUntil(
            [&] {
                const auto windows = webctl::Downloads::instance()->Windows();
                window = windows.isEmpty() ? nullptr : windows.last();
                return window && window->outcome() != webctl::DownloadWindow::Outcome::Running;
            },
            600000);
        const double total = t.nsecsElapsed() / 1e9;
        const double transfer = answeredAt.nsecsElapsed() / 1e9;
        if (!done || window->outcome() != webctl::DownloadWindow::Outcome::Completed
            || QFileInfo(target).size() != fileBytes()) {
            state.SkipWithError("the browser did not download the file");
            return;
        }
        state.SetIterationTime(transfer);
        times.push_back(transfer);
        withPrompt.push_back(total);
        peaks.push_back(peak);
        growths.push_back(peak - before);
    }
    QFile::remove(target);
    state.counters["browser_s"] = bench::median(times);
    state.counters["with_prompt_s"] = bench::median(withPrompt);
    state.counters["peak_rss_MiB"] = *std::max_element(peaks.begin(), peaks.end());
    state.counters["rss_growth_MiB"] = *std::max_element(growths.begin(), growths.end());
    state.counters["file_MiB"] = double(fileBytes()) / (1024 * 1024);
}

BENCHMARK(BM_Curl)->UseManualTime()->Iterations(bench::Iterations(5))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BrowserDownload)->UseManualTime()->Iterations(bench::Iterations(5))->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double curl = reporter.nanoseconds["BM_Curl"];
    const double browser = reporter.nanoseconds["BM_BrowserDownload"];
    if (curl > 0 && browser > 0)
        std::printf("ratio browser/curl: %.2f (target at most 1.25)\n", browser / curl);
    benchmark::Shutdown();
    return 0;
}
