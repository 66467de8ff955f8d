// Start-up probe: the time from process start to the first page painted,
// for the browser and, in the same run, for a bare page-view program on the
// same local page. The page asks the local server for "/painted" from its
// second animation frame, which stands for "painted".
//
// Run: build/bench/bench_startup (the engine environment of scripts/engine-env
// and a display). The program starts itself with --bare-view <url> as the
// bare program.
#include "platform/instance.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineView>
#include <benchmark/benchmark.h>

namespace {

const QByteArray kPage = "<html><head><title>probe</title></head><body><h1>probe</h1>"
                         "<script>requestAnimationFrame(function(){requestAnimationFrame(function(){"
                         "fetch('/painted');});});</script></body></html>";

class ProbeServer : public QTcpServer {
public:
    bool painted = false;
    ProbeServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->readAll();
                    const bool probe = req.startsWith("GET /painted");
                    if (probe)
                        painted = true;
                    const QByteArray body = probe ? QByteArray("ok") : kPage;
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: "
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    s->disconnectFromHost();
                });
            }
        });
        listen(QHostAddress::LocalHost);
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/").arg(serverPort()); }
};

QString programFolder()
{
    static QTemporaryDir dir;
    static bool copied = false;
    if (!copied) {
        const QString from = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin");
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString f = it.next();
            const QString t = dir.path() + f.mid(from.size());
            QDir().mkpath(QFileInfo(t).absolutePath());
            QFile::copy(f, t);
            QFile::setPermissions(t, QFileInfo(f).permissions());
        }
        qputenv("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(dir.filePath(QStringLiteral("endpoint"))));
        qputenv("CORVANE_REGISTRY_DIR", QFile::encodeName(dir.filePath(QStringLiteral("registry"))));
        copied = true;
    }
    return dir.path();
}

// Seconds from start to painted; the process is then ended.
double timeToPaint(const QString& program, const QStringList& args, bool viaEndpoint)
{
    ProbeServer server;
    QProcess p;
    p.setProgram(program);
    p.setArguments(QStringList(args) << server.url());
    QElapsedTimer t;
    t.start();
    p.start();
    QElapsedTimer limit;
    limit.start();
    while (!server.painted) {
        if (limit.elapsed() > 60000)
            return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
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
    const QString browser = programFolder() + QStringLiteral("/CorvaneIE");
    double sumBrowser = 0, sumBare = 0;
    for (auto _ : state) {
        const double b = timeToPaint(browser, {}, true);
        const double v = timeToPaint(QCoreApplication::applicationFilePath(), {QStringLiteral("--bare-view")}, false);
        if (b < 0 || v < 0) {
            state.SkipWithError("no page was painted");
            return;
        }
        state.SetIterationTime(b);
        sumBrowser += b;
        sumBare += v;
    }
    state.counters["browser_s"] = sumBrowser / state.iterations();
    state.counters["bare_view_s"] = sumBare / state.iterations();
    state.counters["ratio"] = sumBrowser / sumBare;
}
BENCHMARK(BM_StartupToFirstPaint)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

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
