// The icon fetcher Favgrab, run as the browser runs it (an argument list)
// from a program folder of its own, against a local server: what it writes
// into Favicon and what it refuses, and the way it takes (the one the
// browser's pages take, handed to it by the browser).
#include "platform/proxyrelay.h"
#include "platform/webctl_Proxy.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TestProxy.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TestFiles.h"
#include "support/Wait.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray icoOf(const QColor& colour)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "ico").write(img);
    return bytes;
}

class Favgrab : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/bin/Favgrab"), program()));
        ASSERT_TRUE(server.start());
        HttpTestServer::Response ico;
        ico.contentType = "image/x-icon";
        ico.body = served = icoOf(Qt::red);
        server.setResponse("/favicon.ico", ico);
        server.setResponse("/img/site.ico", ico);
        HttpTestServer::Response png;
        png.contentType = "image/png";
        QImage big(300, 300, QImage::Format_ARGB32);
        big.fill(Qt::blue);
        QBuffer buffer(&png.body);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "PNG");
        server.setResponse("/big.png", png);
        server.setPage("/html.ico", "<!DOCTYPE html><html><body>not an icon</body></html>");
        HttpTestServer::Response huge;
        huge.contentType = "image/x-icon";
        huge.body = QByteArray(50 * 1024 * 1024, 'x');
        server.setResponse("/huge.ico", huge);
        HttpTestServer::Response never;
        never.contentType = "image/x-icon";
        never.body = icoOf(Qt::red).left(10);
        never.neverFinish = true;
        server.setResponse("/never.ico", never);
        // The whole icon, on a connection that then breaks off before the
        // answer's end.
        HttpTestServer::Response cut = ico;
        cut.chunkSize = 100;
        cut.end = HttpTestServer::Response::End::BreakOff;
        server.setResponse("/cut.ico", cut);
        HttpTestServer::Response reset = ico;
        reset.announcedLength = ico.body.size() + 10;
        reset.end = HttpTestServer::Response::End::Reset;
        server.setResponse("/reset.ico", reset);
        HttpTestServer::Response missing;
        missing.status = 404;
        missing.body = icoOf(Qt::red);
        server.setResponse("/missing.ico", missing);
    }
    QString program() const { return dir.filePath(QStringLiteral("Favgrab")); }
    QString iconFile() const { return dir.filePath(QStringLiteral("Favicon/127.0.0.1.ico")); }
    // Runs it to its end; the exit code (-1 when it did not end in time).
    int run(const QStringList& args, int waitMs = 30000)
    {
        // The local server answers from this thread's event loop: wait on
        // the process without blocking it.
        QProcess p;
        p.setProgram(program());
        p.setArguments(args);
        p.start();
        if (!p.waitForStarted(10000))
            return -1;
        if (!WaitFor([&] { return p.state() == QProcess::NotRunning; }, waitMs)) {
            p.kill();
            p.waitForFinished(5000);
            return -1;
        }
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    QString page() const { return server.url(QStringLiteral("/page.html")).toString(); }
    QString at(const char* path) const { return server.url(QString::fromLatin1(path)).toString(); }

    QTemporaryDir dir;
    HttpTestServer server;
    ScopedEnv env;
    QByteArray served;
};

TEST_F(Favgrab, WritesTheIconOfTheLinkOrTheSite)
{
    // The declared icon.
    EXPECT_EQ(run({page(), at("/img/site.ico")}), 0);
    EXPECT_EQ(readFile(iconFile()), served);
    EXPECT_TRUE(server.wasRequested("/img/site.ico"));
    // No icon address: the site's /favicon.ico, on the page's own port.
    QFile::remove(iconFile());
    EXPECT_EQ(run({page(), QString()}), 0);
    EXPECT_TRUE(server.wasRequested("/favicon.ico"));
    EXPECT_GT(QImageReader(iconFile()).imageCount(), 0);
    // A picture of another kind is stored as an icon, made small.
    QFile::remove(iconFile());
    EXPECT_EQ(run({page(), at("/big.png")}), 0);
    QImageReader reader(iconFile());
    EXPECT_EQ(reader.format(), "ico");
    EXPECT_LE(reader.read().width(), 32);
}

// The hosts visited are the user's alone: the icon folder 0700 and its
// icons 0600, a folder and an icon that an older version left open to
// others included.
TEST_F(Favgrab, TheIconsAreTheUsersAlone)
{
    const auto modeOf = [](const QString& p) {
        struct stat st {};
        return ::lstat(QFile::encodeName(p).constData(), &st) == 0 ? mode_t(st.st_mode & 07777) : mode_t(-1);
    };
    const QString folder = dir.filePath(QStringLiteral("Favicon"));
    for (const bool before : {false, true}) {
        SCOPED_TRACE(before ? "left open to others" : "new");
        if (before) {
            ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(iconFile()).constData(), 0644), 0);
        }
        ASSERT_EQ(run({page(), at("/img/site.ico")}), 0);
        EXPECT_EQ(modeOf(folder), 0700u) << std::oct << modeOf(folder);
        EXPECT_EQ(modeOf(iconFile()), 0600u) << std::oct << modeOf(iconFile());
        EXPECT_EQ(readFile(iconFile()), served);
    }
}

TEST_F(Favgrab, EveryKindOfPictureBecomesAnIcon)
{
    auto encoded = [](const char* format) {
        QImage img(48, 48, QImage::Format_RGB32);
        img.fill(Qt::red);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        EXPECT_TRUE(img.save(&buffer, format)) << format;
        return bytes;
    };
    struct Case {
        const char* path;
        const char* type;
        QByteArray body;
    } const cases[] = {
        {"/i.png", "image/png", encoded("PNG")},
        // Qt writes no GIF: 16 x 16 red, as an image tool wrote it.
        {"/i.gif", "image/gif",
         QByteArray::fromHex("47494638396110001000f00000ff000000000021f90400000000002c000000001000100000020e848fa9cbed0fa39cb4da8bb33e05003b")},
        {"/i.jpg", "image/jpeg", encoded("JPEG")},
        {"/i.svg", "image/svg+xml",
         "<svg xmlns='http://www.w3.org/2000/svg' width='640' height='640'>"
         "<rect width='640' height='640' fill='#ff0000'/></svg>"},
        {"/sizeless.svg", "image/svg+xml",
         "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'><rect width='10' height='10' fill='red'/></svg>"},
        // What the address says does not matter, the bytes do.
        {"/png-named.ico", "image/x-icon", encoded("PNG")},
    };
    for (const Case& c : cases) {
        HttpTestServer::Response r;
        r.contentType = c.type;
        r.body = c.body;
        server.setResponse(c.path, r);
        QFile::remove(iconFile());
        EXPECT_EQ(run({page(), at(c.path)}), 0) << c.path;
        QImageReader reader(iconFile());
        EXPECT_EQ(reader.format(), "ico") << c.path;
        const QImage icon = reader.read();
        ASSERT_FALSE(icon.isNull()) << c.path;
        EXPECT_LE(icon.width(), 64) << c.path;
        const QColor middle = icon.pixelColor(icon.width() / 2, icon.height() / 2);
        EXPECT_TRUE(middle.red() >= 240 && middle.green() < 30 && middle.alpha() == 255) << c.path;
    }
}

TEST_F(Favgrab, BadAnswersWriteNothing)
{
    env.set("CORVANE_FAVGRAB_TIMEOUT_MS", "1500");
    struct Case {
        const char* icon;
        const char* why;
    } const cases[] = {
        {"/html.ico", "an HTML page"},
        {"/huge.ico", "50 MB"},
        {"/never.ico", "an answer that never ends"},
        {"/cut.ico", "a chunked answer without its last chunk"},
        {"/reset.ico", "a connection reset before the announced length"},
        {"/missing.ico", "a 404 carrying an icon"},
        {"file:///etc/passwd", "not http"},
    };
    for (const Case& c : cases) {
        QElapsedTimer t;
        t.start();
        const QString icon = QString::fromLatin1(c.icon).startsWith(QLatin1Char('/')) ? at(c.icon)
                                                                                       : QString::fromLatin1(c.icon);
        EXPECT_EQ(run({page(), icon}), 1) << c.why;
        EXPECT_LT(t.elapsed(), 15000) << c.why;
        EXPECT_FALSE(QFile::exists(iconFile())) << c.why;
    }
    // A page address that is not http or https, and one whose host is no
    // file name.
    EXPECT_EQ(run({QStringLiteral("ftp://127.0.0.1/"), at("/img/site.ico")}), 1);
    EXPECT_FALSE(QFile::exists(iconFile()));
}

TEST_F(Favgrab, FolderThatCannotBeWritten)
{
    // A file where the folder should be: nothing can go into it.
    writeFile(dir.filePath(QStringLiteral("Favicon")), "not a folder");
    EXPECT_EQ(run({page(), at("/img/site.ico")}), 1);
    EXPECT_EQ(readFile(dir.filePath(QStringLiteral("Favicon"))), QByteArray("not a folder"));
}

// The way of the pages: with a proxy entry in force, through the relay to
// the entry's proxy (which answers itself: the site never sees the
// request), over https as a tunnel; a relay that refuses the fetcher is a
// failed fetch; the system's proxy under the system's settings; the site
// itself without a proxy.
TEST_F(Favgrab, TakesTheWayOfThePages)
{
    HttpTestServer entryProxy;
    ASSERT_TRUE(entryProxy.start());
    const QByteArray proxied = icoOf(Qt::green);
    HttpTestServer::Response fromProxy;
    fromProxy.contentType = "image/x-icon";
    fromProxy.body = proxied;
    // A name that is no loopback address: the entry's exceptions (always
    // <local>) do not send it direct, and nothing could reach it direct.
    const QString site = QStringLiteral("site.example:") + QString::number(server.url().port());
    const QByteArray viaProxy = "http://" + site.toLatin1() + "/favicon.ico";
    entryProxy.setResponse(viaProxy, fromProxy);
    const QString sitePage = QStringLiteral("http://") + site + QStringLiteral("/page.html");
    const QString siteIcon = dir.filePath(QStringLiteral("Favicon/site.example.ico"));
    const auto wayArguments = [](const webctl::ProxyWay& way) {
        switch (way.access) {
        case webctl::ProxyAccess::Named:
            return QStringList{QStringLiteral("--proxy"), way.host, QString::number(way.port)};
        case webctl::ProxyAccess::Direct:
            return QStringList{QStringLiteral("--direct")};
        case webctl::ProxyAccess::System:
            break;
        }
        return QStringList{QStringLiteral("--system")};
    };

    // An entry in force: the relay on 127.0.0.1 is the way.
    env.set("CORVANE_FAVGRAB_TIMEOUT_MS", "8000");
    ASSERT_TRUE(webctl::SetProcessProxy(webctl::ProxyAccess::Named, QStringLiteral("127.0.0.1"), entryProxy.url().port(),
                                        QStringLiteral("<local>"), {}, false));
    proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false);
    ASSERT_TRUE(relay);
    const webctl::ProxyWay relayWay = webctl::ProxyWayInForce();
    EXPECT_EQ(relayWay, (webctl::ProxyWay{webctl::ProxyAccess::Named, QStringLiteral("127.0.0.1"), relay->port()}));
    EXPECT_EQ(run(wayArguments(relayWay) + QStringList{sitePage, QString()}), 0);
    EXPECT_TRUE(entryProxy.wasRequested(viaProxy));
    EXPECT_EQ(readFile(siteIcon), proxied);
    EXPECT_FALSE(server.wasRequested("/favicon.ico"));

    // https: a tunnel through the relay to the entry's proxy.
    ASSERT_TRUE(server.startTls()) << server.tlsError().toStdString();
    TestProxy tunnelProxy;
    ASSERT_TRUE(tunnelProxy.start());
    ASSERT_TRUE(webctl::SetProcessProxy(webctl::ProxyAccess::Named, QStringLiteral("127.0.0.1"), tunnelProxy.port(),
                                        QStringLiteral("<local>"), {}, false));
    const QByteArray secure = "site.example:" + QByteArray::number(server.tlsUrl().port());
    // The test server's own certificate is no one's: the fetch fails after
    // the tunnel, which is what counts here.
    EXPECT_EQ(run(wayArguments(webctl::ProxyWayInForce())
                  + QStringList{QStringLiteral("https://") + QString::fromLatin1(secure) + QStringLiteral("/p"), QString()}),
              1);
    EXPECT_TRUE(tunnelProxy.saw("CONNECT " + secure)) << tunnelProxy.requestLines().join('\n').toStdString();

    // The relay refuses the fetcher (it serves one user only): a failed
    // fetch, nothing written, nothing asked of the proxy.
    ASSERT_TRUE(webctl::SetProcessProxy(webctl::ProxyAccess::Named, QStringLiteral("127.0.0.1"), entryProxy.url().port(),
                                        QStringLiteral("<local>"), {}, false));
    QFile::remove(siteIcon);
    entryProxy.clearRequests();
    relay->setAllowedUid(uint(getuid()) + 1);
    EXPECT_EQ(run(wayArguments(webctl::ProxyWayInForce()) + QStringList{sitePage, QString()}), 1);
    EXPECT_FALSE(QFile::exists(siteIcon));
    EXPECT_FALSE(entryProxy.wasRequested(viaProxy));
    relay->setAllowedUid(uint(getuid()));

    // The system's settings: the proxy they name.
    ASSERT_TRUE(webctl::SetProcessProxy(webctl::ProxyAccess::System, QString(), 0, QString(), {}, false));
    EXPECT_EQ(webctl::ProxyWayInForce(), webctl::ProxyWay{});
    env.set("http_proxy", "http://127.0.0.1:" + QByteArray::number(entryProxy.url().port()));
    env.unset("no_proxy");
    env.unset("NO_PROXY");
    EXPECT_EQ(run(wayArguments(webctl::ProxyWayInForce()) + QStringList{sitePage, QString()}), 0);
    EXPECT_TRUE(entryProxy.wasRequested(viaProxy));
    EXPECT_EQ(readFile(siteIcon), proxied);
    // This machine's own address goes direct, as the engine takes it.
    entryProxy.clearRequests();
    EXPECT_EQ(run(wayArguments(webctl::ProxyWayInForce()) + QStringList{page(), QString()}), 0);
    EXPECT_TRUE(server.wasRequested("/favicon.ico"));
    EXPECT_TRUE(entryProxy.requests().isEmpty());

    // No proxy: the site itself, whatever the system says.
    ASSERT_TRUE(webctl::SetProcessProxy(webctl::ProxyAccess::Direct, QString(), 0, QString(), {}, false));
    EXPECT_EQ(webctl::ProxyWayInForce(), (webctl::ProxyWay{webctl::ProxyAccess::Direct, QString(), 0}));
    entryProxy.clearRequests();
    server.clearRequests();
    QFile::remove(iconFile());
    EXPECT_EQ(run(wayArguments(webctl::ProxyWayInForce()) + QStringList{page(), QString()}), 0);
    EXPECT_TRUE(server.wasRequested("/favicon.ico"));
    EXPECT_EQ(readFile(iconFile()), served);
    EXPECT_TRUE(entryProxy.requests().isEmpty());
}

} // namespace
