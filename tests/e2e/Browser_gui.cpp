// The real browser program in a program folder of its own, driven through
// its local endpoint and the keyboard; checks the files it leaves.
#include "app/cINIFile.h"
#include "platform/instance.h"
#include "support/HttpTestServer.h"
#include "support/OleReader.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

bool copyFolder(const QString& from, const QString& to)
{
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
        QFile::setPermissions(target, QFileInfo(file).permissions());
    }
    return true;
}

QString xdotool(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    p.waitForFinished(5000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The titles and addresses of a saved page list.
QList<QPair<QString, QString>> decodePages(const QByteArray& bytes)
{
    QList<QPair<QString, QString>> out;
    qsizetype at = 0;
    auto int32 = [&](qint32& v) {
        if (at + 4 > bytes.size())
            return false;
        v = qFromLittleEndian<qint32>(bytes.constData() + at);
        at += 4;
        return true;
    };
    auto str = [&](QString& s) {
        qint32 n = 0;
        if (!int32(n) || n < 0 || at + n > bytes.size())
            return false;
        s = QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + at), n / 2);
        at += n;
        return true;
    };
    qint32 count = 0;
    if (!int32(count))
        return out;
    for (qint32 i = 0; i < count; ++i) {
        QString t, u;
        if (!str(t) || !str(u))
            break;
        out.append({t, u});
    }
    return out;
}

class BrowserE2E : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(copyFolder(QStringLiteral(CORVANE_BINARY_DIR "/bin"), folder.path()));
        env.set("CORVANE_INSTANCE_ENDPOINT", QFile::encodeName(folder.filePath(QStringLiteral("endpoint"))));
        env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(folder.filePath(QStringLiteral("registry"))));
        env.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
        env.set("QTWEBENGINE_CHROMIUM_FLAGS",
                "--disable-gpu --no-sandbox --disable-background-networking --disable-component-update");
        env.set("QT_QPA_PLATFORM", "xcb");
        ASSERT_TRUE(server.start());
        server.setPage("/a.html", "<html><head><meta charset='utf-8'><title>页面A</title></head><body>A</body></html>");
        // Each page B names its query in its title: B0, B1 ...
        server.setHandler("/b.html", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
            resp.body = "<html><head><title>B" + n + "</title></head><body>B</body></html>";
            return resp;
        });
        server.setPage("/typed.html", "<html><head><title>Typed</title></head><body>T</body></html>");
        QDir().mkpath(folder.filePath(QStringLiteral("中文")));
        QFile local(folder.filePath(QStringLiteral("中文/页.html")));
        ASSERT_TRUE(local.open(QIODevice::WriteOnly));
        local.write("<html><head><meta charset='utf-8'><title>本地页</title></head><body>L</body></html>");
    }
    void TearDown() override
    {
        if (browser.state() != QProcess::NotRunning) {
            browser.kill();
            browser.waitForFinished(10000);
        }
    }
    void start(const QStringList& args)
    {
        browser.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
        browser.setArguments(args);
        browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        browser.start();
        ASSERT_TRUE(browser.waitForStarted(10000));
        ASSERT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
    }
    QString ini(const QString& section, const QString& key)
    {
        cINIFile f;
        f.IniFile = folder.filePath(QStringLiteral("tarnwick.ini"));
        return f.ReadKey(section, key, QStringLiteral("<none>"));
    }
    QList<QPair<QString, QString>> stream(const QString& name)
    {
        QMap<QString, QByteArray> elements;
        QString error;
        EXPECT_TRUE(testsupport::readCompoundFile(folder.filePath(QStringLiteral("Config.dat")), &elements, &error))
            << error.toStdString();
        return decodePages(elements.value(name));
    }

    QTemporaryDir folder;
    ScopedEnv env;
    HttpTestServer server;
    QProcess browser;
};

TEST_F(BrowserE2E, PagesHandOverAndCleanExit)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    // The caption follows the page.
    QString window;
    ASSERT_TRUE(WaitFor(
        [&] {
            window = xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("页面A - 澜钧浏览器")});
            return !window.isEmpty();
        },
        30000));
    window = window.section(QLatin1Char('\n'), 0, 0);

    // A typed address with Enter goes to the current page.
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
    const QString pos = geometry.section(QStringLiteral("Position: "), 1).section(QLatin1Char(' '), 0, 0);
    const int x = pos.section(QLatin1Char(','), 0, 0).toInt();
    const int y = pos.section(QLatin1Char(','), 1, 1).toInt();
    // A click into the page (below the bars) gives the window the keyboard;
    // Alt+D then takes it to the address box.
    const int height = geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('x'), 1, 1).section(QLatin1Char('\n'), 0, 0).toInt();
    xdotool({QStringLiteral("mousemove"), QString::number(x + 60), QString::number(y + qMax(200, height - 60)), QStringLiteral("click"), QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+d")});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    xdotool({QStringLiteral("type"), server.url(QStringLiteral("/typed.html")).toString()});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/typed.html"); }, 30000));

    // Four more pages through the endpoint: five in all.
    // Each waits for the one before to show, as a blank page in front would
    // be reused.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(instance::client::Execute(server.url(QStringLiteral("/b.html?n=%1").arg(i)).toString()));
        const QString caption = QStringLiteral("B%1 - 澜钧浏览器").arg(i);
        ASSERT_TRUE(WaitFor([&] { return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), caption}).isEmpty(); }, 30000));
    }

    // A second start hands its quoted Chinese path over and ends.
    QProcess second;
    second.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
    second.setArguments({QLatin1Char('"') + folder.filePath(QStringLiteral("中文/页.html")) + QLatin1Char('"')});
    second.start();
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(WaitFor(
        [&] { return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("本地页 - 澜钧浏览器")}).isEmpty(); },
        30000));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("1"));

    // The update program's close: no question, a clean end.
    ASSERT_TRUE(instance::client::RequestClose());
    ASSERT_TRUE(browser.waitForFinished(30000));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
    EXPECT_NE(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("<none>"));
    const auto opened = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(opened.size(), 6);
    QStringList urls;
    for (const auto& p : opened)
        urls.append(p.second);
    EXPECT_TRUE(urls.contains(server.url(QStringLiteral("/typed.html")).toString()));
    EXPECT_TRUE(urls.contains(server.url(QStringLiteral("/b.html?n=3")).toString()));
    EXPECT_TRUE(urls.contains(QUrl::fromLocalFile(folder.filePath(QStringLiteral("中文/页.html"))).toString(QUrl::FullyEncoded))
                || urls.contains(QUrl::fromLocalFile(folder.filePath(QStringLiteral("中文/页.html"))).toString()));
    EXPECT_TRUE(opened.contains({QStringLiteral("本地页"),
                                 urls.filter(QStringLiteral("file:")).value(0)}));
}

TEST_F(BrowserE2E, KilledBrowserLeavesTheCrashMarker)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    // The periodic save has written the open pages at least once.
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(folder.filePath(QStringLiteral("Config.dat"))); }, 30000));
    ASSERT_TRUE(WaitFor(
        [&] {
            QMap<QString, QByteArray> elements;
            QString error;
            return testsupport::readCompoundFile(folder.filePath(QStringLiteral("Config.dat")), &elements, &error)
                && decodePages(elements.value(QStringLiteral("openedpages"))).size() == 1;
        },
        30000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("1"));
    const auto opened = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).second, server.url(QStringLiteral("/a.html")).toString());
}

} // namespace
