// A long page printed to a PDF file: two thousand lines of text, printed by
// the browser control's print command (its print dialog answered with a PDF
// file) and, in the same run, by a bare page view that asks the engine for
// its PDF of the same page. Reported: the time from the command to the file
// in place, the file's size, and the longest the window's event loop went
// without turning meanwhile (a window that freezes shows here).
//
// Run: build/bench/bench_print (the engine environment of scripts/engine-env
// and a display: under Xvfb).
#include "BenchSupport.h"
#include "platform/webctl_WebBrowserControl.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPrinter>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

QByteArray linesPage(int lines)
{
    QByteArray page = "<html><head><title>Lines</title></head><body>";
    for (int n = 1; n <= lines; ++n)
        page += "<div>line " + QByteArray::number(n) + " of a long page of plain text to print</div>";
    return page + "</body></html>";
}

struct Printed {
    double seconds = -1;
    qint64 bytes = -1;
    double longestStallMs = 0; // the longest time the event loop did not turn
};

// Measures `print` (which calls `done` when the file is written) while a
// timer of 10 ms notes how late the event loop turns.
Printed measure(const QString& file, const std::function<void(std::function<void()> done)>& print)
{
    QFile::remove(file);
    Printed out;
    QElapsedTimer clock, tick;
    bool finished = false;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        out.longestStallMs = std::max(out.longestStallMs, double(tick.nsecsElapsed()) / 1e6 - 10);
        tick.restart();
    });
    clock.start();
    tick.start();
    ticker.start();
    print([&] { finished = true; });
    if (bench::waitUntil([&] { return finished; }, 600000))
        out.seconds = double(clock.nsecsElapsed()) / 1e9;
    ticker.stop();
    out.bytes = QFileInfo(file).size();
    return out;
}

bool loaded(QWebEnginePage* page, const QString& url)
{
    bool done = false;
    auto c = QObject::connect(page, &QWebEnginePage::loadFinished, [&](bool ok) { done = ok; });
    page->load(QUrl(url));
    const bool ok = bench::waitUntil([&] { return done; }, 60000);
    QObject::disconnect(c);
    return ok;
}

void BM_PrintLongPageToFile(benchmark::State& state)
{
    const int lines = bench::Size(2000, 200);
    bench::ProbeServer server(linesPage(lines), "none");
    const QString url = server.url(QStringLiteral("/lines"));
    QTemporaryDir dir;
    const QString browserFile = dir.filePath(QStringLiteral("browser.pdf"));
    const QString bareFile = dir.filePath(QStringLiteral("bare.pdf"));

    webctl::WebBrowserControl control;
    control.resize(1000, 800);
    control.show();
    QWebEngineView bare;
    bare.resize(1000, 800);
    bare.show();
    bool controlLoaded = false;
    QObject::connect(&control, &webctl::WebBrowserControl::DocumentComplete,
                     [&](webctl::WebBrowserControl*, const QString& u) { controlLoaded = controlLoaded || u == url; });
    control.Navigate(url);
    if (!bench::waitUntil([&] { return controlLoaded; }, 60000) || !loaded(bare.page(), url)) {
        state.SkipWithError("the page did not load");
        return;
    }
    const QPageLayout layout = webctl::WebBrowserControl::PrintLayout();
    control.SetPrintDialog([&](QPrinter& printer, QWidget*) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(browserFile);
        return true;
    });

    Printed browser, plain;
    double browserS = 0, plainS = 0;
    for (auto _ : state) {
        bench::settle(500);
        browser = measure(browserFile, [&](std::function<void()> done) {
            auto c = std::make_shared<QMetaObject::Connection>();
            *c = QObject::connect(&control, &webctl::WebBrowserControl::StatusTextChange,
                                  [c, done](const QString& text) {
                                      if (text.startsWith(QStringLiteral("已打印到文件"))) {
                                          QObject::disconnect(*c);
                                          done();
                                      }
                                  });
            control.ExecWB(webctl::OLECMDID_PRINT, webctl::OLECMDEXECOPT_DODEFAULT);
        });
        bench::settle(500);
        plain = measure(bareFile, [&](std::function<void()> done) {
            auto c = std::make_shared<QMetaObject::Connection>();
            *c = QObject::connect(bare.page(), &QWebEnginePage::pdfPrintingFinished,
                                  [c, done](const QString&, bool) {
                                      QObject::disconnect(*c);
                                      done();
                                  });
            bare.page()->printToPdf(bareFile, layout);
        });
        fprintf(stderr, "run: browser %.2f s %lld bytes (stall %.0f ms); bare view %.2f s %lld bytes (stall %.0f ms)\n",
                browser.seconds, (long long)browser.bytes, browser.longestStallMs, plain.seconds,
                (long long)plain.bytes, plain.longestStallMs);
        if (browser.seconds < 0 || plain.seconds < 0 || browser.bytes <= 0 || plain.bytes <= 0) {
            state.SkipWithError("a print did not end with a file");
            return;
        }
        state.SetIterationTime(browser.seconds);
        browserS += browser.seconds;
        plainS += plain.seconds;
    }
    const double n = double(state.iterations());
    state.counters["browser_s"] = browserS / n;
    state.counters["bare_s"] = plainS / n;
    state.counters["time_ratio"] = browserS / plainS;
    state.counters["browser_MB"] = double(browser.bytes) / 1e6;
    state.counters["bare_MB"] = double(plain.bytes) / 1e6;
    state.counters["size_ratio"] = double(browser.bytes) / double(plain.bytes);
    state.counters["browser_stall_ms"] = browser.longestStallMs;
    state.counters["bare_stall_ms"] = plain.longestStallMs;
}
BENCHMARK(BM_PrintLongPageToFile)->UseManualTime()->Iterations(bench::Iterations(3))->Unit(benchmark::kSecond);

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
