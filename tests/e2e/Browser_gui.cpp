// The real browser program in a program folder of its own, driven through
// its local endpoint and the keyboard; checks the files it leaves.
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "platform/codepage.h"
#include "platform/instance.h"
#include "platform/lockwait.h"
#include "support/TestFiles.h"
#include "support/HttpTestServer.h"
#include "support/OleReader.h"
#include "support/ProcessTree.h"
#include "support/QStringPrinter.h"
#include "support/Immutable.h"
#include "support/ScopedEnv.h"
#include "support/Wait.h"
#include "support/WriteFailures.h"
#include "support/X11Windows.h"
#include "support/XsmpManager.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTemporaryDir>
#include <QtEndian>
#include <algorithm>
#include <csignal>
#include <array>
#include <optional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

constexpr auto xdotool = &X11Windows::xdotoolOutput;

// Types a text with the X server's keyboard. xdotool types a character the
// keyboard map lacks by binding it to a spare key for that one press and
// unbinding it at once; a program that reads the press after the unbinding
// (a busy machine) gets no character. Such characters are bound to spare
// keys for the whole run instead, as a keyboard that has them would be, so
// that xdotool finds them in the map.
void typeText(const QString& text, int delayMs)
{
    static QSet<uint> bound;
    QList<int> spare;
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80 || bound.contains(ch.unicode()))
            continue;
        if (spare.isEmpty()) {
            QProcess map;
            map.start(QStringLiteral("xmodmap"), {QStringLiteral("-pke")});
            map.waitForFinished(5000);
            const QStringList lines = QString::fromUtf8(map.readAllStandardOutput()).split(u'\n');
            // From the top, away from the keys xdotool takes for its own binding.
            for (qsizetype i = lines.size() - 1; i >= 0; --i) {
                const QStringList parts = lines.at(i).simplified().split(u' ');
                if (parts.size() == 3 && parts.at(0) == QLatin1String("keycode") && parts.at(2) == QLatin1String("="))
                    spare.append(parts.at(1).toInt());
            }
        }
        if (spare.size() < 2)
            break;
        const int key = spare.takeFirst();
        QProcess::execute(QStringLiteral("xmodmap"),
                          {QStringLiteral("-e"), QStringLiteral("keycode %1 = U%2").arg(key).arg(ch.unicode(), 4, 16, QLatin1Char('0'))});
        bound.insert(ch.unicode());
    }
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QString::number(delayMs), text});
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
        ASSERT_TRUE(copyProgramFolder(folder.path(), true));
        setBrowserEnvironment(env, QDir(folder.path()));
        ASSERT_TRUE(server.start());
        // The default-browser question of the first seconds would take the
        // keyboard: this user answered No before.
        // No shortcut on the desktop of the user running the tests either.
        settings({{QStringLiteral("Load"), QStringLiteral("AutoDefault"), QStringLiteral("0")},
                  {QStringLiteral("General"), QStringLiteral("IsShortcut"), QStringLiteral("0")}});
        server.setPage("/a.html", "<html><head><meta charset='utf-8'><title>页面A</title></head><body>A</body></html>");
        // Each page B names its query in its title: B0, B1 ...
        server.setHandler("/b.html", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
            resp.body = "<html><head><title>B" + n + "</title></head><body>B</body></html>";
            return resp;
        });
        server.setPage("/typed.html", "<html><head><title>Typed</title></head><body>T</body></html>");
        // A page that closes itself a moment after it loaded, as a page's
        // own script may.
        server.setHandler("/bye.html", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
            resp.body = "<html><head><title>BYE" + n + "</title></head><body>bye"
                        "<script>setTimeout(function(){window.close();},400);</script></body></html>";
            return resp;
        });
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
    // Starts the program of the test's folder in `p` (a browser beside the
    // first one, or the first one).
    void launch(QProcess& p, const QStringList& args)
    {
        p.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
        p.setArguments(args);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start();
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    void start(const QStringList& args)
    {
        launch(browser, args);
        ASSERT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
    }
    // tarnwick.ini made from the shipped defaults with some keys changed, as
    // a user would leave it.
    void settings(const QList<std::array<QString, 3>>& keys)
    {
        const QString file = folder.filePath(QStringLiteral("tarnwick.ini"));
        if (!QFile::exists(file))
            ASSERT_TRUE(QFile::copy(folder.filePath(QStringLiteral("def_tarnwick.ini")), file));
        cINIFile f;
        f.IniFile = file;
        for (const auto& k : keys)
            f.WriteKey(k[0], k[1], k[2]);
    }
    // The browser's proxy list holds the local server, and it is chosen:
    // every address that is not 127.0.0.1 (the "www." + text + ".com" of
    // the address modes) reaches that server as a proxy request, so the
    // test never leaves the machine.
    void localServerAsProxy()
    {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(folder.filePath(QStringLiteral("Config.dat")), QStringLiteral("proxy")));
        st.PutInteger(1, 4);
        st.WriteString(QStringLiteral("本机"), 2);
        st.WriteString(QStringLiteral("127.0.0.1"), 2);
        st.WriteString(QString::number(server.url().port()), 1);
        st.PutInteger(0, 1);
        st.WriteString(QString(), 4);
        st.CloseFile();
        settings({{QStringLiteral("Proxy"), QStringLiteral("UseProxy"), QStringLiteral("1")},
                  {QStringLiteral("Proxy"), QStringLiteral("UseIndex"), QStringLiteral("1")}});
    }
    // The engines "baidu" and "google" on the local server.
    void localEngines()
    {
        QFile f(folder.filePath(QStringLiteral("search/searchs.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        const QByteArray base = server.url().toString().toLatin1();
        f.write("[baidu]\r\nName=baidu\r\nTitle=B\r\nUrl=" + base + "baidu?q={keyword}\r\ntype=0\r\n\r\n"
                "[google]\r\nName=google\r\nTitle=G\r\nUrl=" + base + "google?q={keyword}\r\ntype=0\r\n");
    }
    // The id of the main window once its caption is exactly this text.
    QString waitWindow(const QString& caption)
    {
        QString id;
        const bool found = WaitFor(
            [&] {
                id = xdotool({QStringLiteral("search"), QStringLiteral("--name"),
                              QLatin1Char('^') + QRegularExpression::escape(caption) + QLatin1Char('$')});
                return !id.isEmpty();
            },
            30000);
        if (!found)
            return QString();
        return id.section(QLatin1Char('\n'), 0, 0);
    }
    // A click into the window at (dx, dy), or, with dy below 0, that far
    // above its bottom edge (at least 200 pixels down).
    void clickInto(const QString& window, int dx, int dy)
    {
        const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), window});
        const QString pos = geometry.section(QStringLiteral("Position: "), 1).section(QLatin1Char(' '), 0, 0);
        const int x = pos.section(QLatin1Char(','), 0, 0).toInt();
        const int y = pos.section(QLatin1Char(','), 1, 1).toInt();
        const int height = geometry.section(QStringLiteral("Geometry: "), 1)
                               .section(QLatin1Char('x'), 1, 1)
                               .section(QLatin1Char('\n'), 0, 0)
                               .toInt();
        const int down = dy >= 0 ? dy : qMax(200, height + dy);
        xdotool({QStringLiteral("mousemove"), QString::number(x + dx), QString::number(y + down),
                 QStringLiteral("click"), QStringLiteral("1")});
    }
    // A click into the page (below the bars) gives the window the keyboard.
    void clickIntoPage(const QString& window) { clickInto(window, 60, -60); }
    void keys(const QStringList& sequence)
    {
        for (const QString& k : sequence)
            xdotool({QStringLiteral("key"), k});
    }
    // How many windows the browser shows now: its main window and each menu
    // that is open.
    int shownWindows()
    {
        return int(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                            QString::number(browser.processId())})
                       .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                       .size());
    }
    // Presses the keys, then waits until the browser shows `shown` windows
    // (its main window and the menus they open), so that the next key goes
    // to the menu that opened last.
    bool keysShowing(const QStringList& sequence, int shown)
    {
        keys(sequence);
        return WaitFor([&] { return shownWindows() == shown; }, 10000);
    }
    // Clicks into the address box, replaces its text and presses the keys.
    // The box stands at the left of the bars' first row.
    void typeIntoAddressBox(const QString& window, const QString& text, const QString& keys)
    {
        // Alt+D takes the keyboard from the page to the address box.
        clickIntoPage(window);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+d")});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(text, 80);
        xdotool({QStringLiteral("key"), keys});
    }
    bool requested(const QByteArray& pathAndQuery)
    {
        for (const auto& r : server.requests())
            if (r.path == pathAndQuery)
                return true;
        return false;
    }
    int requestCount(const QByteArray& pathAndQuery)
    {
        int n = 0;
        for (const auto& r : server.requests())
            n += r.path == pathAndQuery ? 1 : 0;
        return n;
    }
    QStringList addresses(const QList<QPair<QString, QString>>& pages)
    {
        QStringList out;
        for (const auto& p : pages)
            out.append(p.second);
        return out;
    }
    void closeAndWait()
    {
        ASSERT_TRUE(instance::client::RequestClose());
        ASSERT_TRUE(browser.waitForFinished(30000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    }
    QString ini(const QString& section, const QString& key)
    {
        cINIFile f;
        f.IniFile = folder.filePath(QStringLiteral("tarnwick.ini"));
        return f.ReadKey(section, key, QStringLiteral("<none>"));
    }
    // A file of the run folder that the browser keeps for this program
    // folder among the user's settings; empty when there is none.
    QString runFile(const QString& name)
    {
        QDirIterator it(folder.filePath(QStringLiteral("state")), {name}, QDir::Files, QDirIterator::Subdirectories);
        return it.hasNext() ? it.next() : QString();
    }
    // The text of the message box the browser shows (titled with the
    // program title alone), selected and copied as a user may: a click into
    // its text, Ctrl+A, Ctrl+C. Empty when none shows.
    QString messageBoxText()
    {
        QString box;
        if (!WaitFor(
                [&] {
                    box = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                   QStringLiteral("^澜钧浏览器$")})
                              .section(QLatin1Char('\n'), 0, 0);
                    return !box.isEmpty();
                },
                30000))
            return QString();
        const X11Windows x;
        x.clearClipboard();
        QString text;
        const bool copied = WaitFor(
            [&] {
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
                // The text stands right of the icon, from the top.
                const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), box});
                const int width = geometry.section(QStringLiteral("Geometry: "), 1).section(QLatin1Char('x'), 0, 0).toInt();
                xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), box, QString::number(width / 2),
                         QStringLiteral("28"), QStringLiteral("click"), QStringLiteral("1")});
                xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("ctrl+a")});
                xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("ctrl+c")});
                text = x.clipboardText();
                return !text.isEmpty();
            },
            20000);
        return copied ? text : QString();
    }
    // Closes the message box that shows (Enter on its button).
    void closeMessageBox()
    {
        const QString box = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral("^澜钧浏览器$")})
                                .section(QLatin1Char('\n'), 0, 0);
        if (box.isEmpty())
            return;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), box, QStringLiteral("Return")});
    }
    // The pages of a stream of Config.dat; nothing while the file cannot be
    // read (not written yet), with the reason in error.
    std::optional<QList<QPair<QString, QString>>> readStream(const QString& name, QString* error = nullptr)
    {
        QMap<QString, QByteArray> elements;
        QString why;
        if (!testsupport::readCompoundFile(folder.filePath(QStringLiteral("Config.dat")), &elements, &why)) {
            if (error)
                *error = why;
            return std::nullopt;
        }
        return decodePages(elements.value(name));
    }
    // The number of pages a stream holds, -1 while it cannot be read.
    qsizetype storedPages(const QString& name)
    {
        const auto pages = readStream(name);
        return pages ? pages->size() : -1;
    }

    QList<QPair<QString, QString>> stream(const QString& name)
    {
        QString error;
        const auto pages = readStream(name, &error);
        EXPECT_TRUE(pages.has_value()) << error.toStdString();
        return pages.value_or(QList<QPair<QString, QString>>{});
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
    typeIntoAddressBox(window, server.url(QStringLiteral("/typed.html")).toString(), QStringLiteral("Return"));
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
    // The start's save is written once the window has shown.
    EXPECT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));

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

// Killed with three pages open, the browser comes back with the page
// manager: it lists the three, the user unchecks one and opens the others,
// and exactly those two are the main window's pages.
TEST_F(BrowserE2E, AfterACrashThePageManagerLetsTheUserChoose)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QStringList more = {server.url(QStringLiteral("/b.html?n=0")).toString(),
                              server.url(QStringLiteral("/b.html?n=1")).toString()};
    for (int i = 0; i < more.size(); ++i) {
        ASSERT_TRUE(instance::client::Execute(more.at(i)));
        ASSERT_FALSE(waitWindow(QStringLiteral("B%1 - 澜钧浏览器").arg(i)).isEmpty());
    }
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    // The periodic save has written the three open pages.
    ASSERT_TRUE(WaitFor([&] { return storedPages(QStringLiteral("openedpages")) == 3; }, 30000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("1"));

    // The next start shows the page manager and no main window; nothing is
    // loaded and no automation client is served.
    server.clearRequests();
    start({});
    const QString manager = waitWindow(QStringLiteral("页面管理"));
    ASSERT_FALSE(manager.isEmpty());
    EXPECT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("澜钧浏览器$")}).isEmpty());
    EXPECT_EQ(instance::client::RequestApplicationObject(3000), -1);
    // (The icon fetcher that the killed run started may still ask for the
    // site's icon: it is a program of its own.)
    for (const auto& r : server.requests())
        EXPECT_EQ(r.path, QByteArray("/favicon.ico"));
    // The saved lists stay as they were while the user has not chosen.
    const auto before = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(before.size(), 3);

    // A click into the list (below its rows) gives it the keyboard; the
    // second row is unchecked with the space bar, then 打开(&O).
    const QString geometry = xdotool({QStringLiteral("getwindowgeometry"), manager});
    const QString pos = geometry.section(QStringLiteral("Position: "), 1).section(QLatin1Char(' '), 0, 0);
    const int x = pos.section(QLatin1Char(','), 0, 0).toInt();
    const int y = pos.section(QLatin1Char(','), 1, 1).toInt();
    xdotool({QStringLiteral("mousemove"), QString::number(x + 150), QString::number(y + 250), QStringLiteral("click"),
             QStringLiteral("1")});
    xdotool({QStringLiteral("key"), QStringLiteral("Home")});
    xdotool({QStringLiteral("key"), QStringLiteral("Down")});
    xdotool({QStringLiteral("key"), QStringLiteral("space")});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    ASSERT_TRUE(WaitFor([&] { return server.wasRequested("/a.html") && requested("/b.html?n=1"); }, 30000));
    ASSERT_FALSE(waitWindow(QStringLiteral("B1 - 澜钧浏览器")).isEmpty());
    EXPECT_TRUE(WaitFor([&] { return xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")}).isEmpty(); }, 10000));
    closeAndWait();
    EXPECT_FALSE(requested("/b.html?n=0"));
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))),
              (QStringList{server.url(QStringLiteral("/a.html")).toString(), more.at(1)}));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
}

// Enter in the address box with each held-key combination, each mode set
// in section "Addbar Key"; the current page takes every address (isnew 0).
TEST_F(BrowserE2E, AddressBoxEnterModes)
{
    settings({{QStringLiteral("General"), QStringLiteral("IndexPage"), QStringLiteral("about:blank")},
              {QStringLiteral("General"), QStringLiteral("isnew"), QStringLiteral("0")},
              {QStringLiteral("General"), QStringLiteral("gDefaultSearchEgn"), QStringLiteral("1")},
              {QStringLiteral("Addbar Key"), QStringLiteral("Enter"), QStringLiteral("3")},
              {QStringLiteral("Addbar Key"), QStringLiteral("Ctrl"), QStringLiteral("6")},
              {QStringLiteral("Addbar Key"), QStringLiteral("Shift"), QStringLiteral("1")},
              {QStringLiteral("Addbar Key"), QStringLiteral("Alt"), QStringLiteral("2")},
              {QStringLiteral("Addbar Key"), QStringLiteral("CtrlShift"), QStringLiteral("4")},
              {QStringLiteral("Addbar Key"), QStringLiteral("AltShift"), QStringLiteral("5")}});
    localEngines();
    localServerAsProxy();
    start({});
    const QString window = waitWindow(QStringLiteral("空白页 - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());

    struct Case {
        const char* keys;
        QString text;
        QByteArray request; // as the server sees it (a proxy request for www.)
    };
    const Case cases[] = {
        {"Return", QStringLiteral("word"), "http://www.word.com/"},
        {"ctrl+Return", QStringLiteral("word"), "http://www.word.net/"},
        {"shift+Return", QStringLiteral("a b"), "/baidu?q=a%20b"},
        {"alt+Return", QStringLiteral("a b"), "/google?q=a%20b"},
        {"ctrl+shift+Return", QStringLiteral("word"), "http://www.word.com.cn/"},
        {"alt+shift+Return", QStringLiteral("word"), "http://www.word.cn/"},
        // Ctrl+Alt: as typed. (A name without a dot is "<local>", which no
        // proxy of the list is asked for.)
        {"ctrl+alt+Return", QStringLiteral("as.typed"), "http://as.typed/"},
        // Mode 3 leaves a text with a dot as it is.
        {"Return", QStringLiteral("typed.example"), "http://typed.example/"},
        // Chinese text without "www" or ":" is searched with the default engine.
        {"Return", QStringLiteral("中文"), "/baidu?q=%D6%D0%CE%C4"},
    };
    // Each page is titled with the request it answers, so the caption shows
    // when it has arrived.
    const HttpTestServer::Handler titled = [](const HttpTestServer::Request& r) {
        HttpTestServer::Response resp;
        resp.body = "<html><head><title>" + r.path + "</title></head><body>x</body></html>";
        return resp;
    };
    for (const Case& c : cases)
        server.setHandler(c.request.startsWith('/') ? c.request.left(c.request.indexOf('?')) : c.request, titled);
    for (const Case& c : cases) {
        typeIntoAddressBox(window, c.text, QLatin1String(c.keys));
        EXPECT_FALSE(waitWindow(QString::fromLatin1(c.request) + QStringLiteral(" - 澜钧浏览器")).isEmpty())
            << c.keys << " " << c.text.toStdString() << " wanted " << c.request.toStdString() << " got "
            << server.requests().value(server.requests().size() - 1).path.toStdString();
    }
    closeAndWait();
    // Enter never adds to the typed-address history; the pages went into
    // the one page that was open.
    const auto opened = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).second, server.url(QStringLiteral("/baidu?q=%D6%D0%CE%C4")).toString());
}

// Enter in the search box searches the box's text once with the engine on
// the button, GBK-encoded; leaving the box with a text from its list does
// not search it again.
TEST_F(BrowserE2E, SearchBoxEnterSearchesOnce)
{
    settings({{QStringLiteral("General"), QStringLiteral("IndexPage"), QStringLiteral("about:blank")}});
    localEngines();
    // Each result page is titled with its request.
    server.setHandler("/baidu", [](const HttpTestServer::Request& r) {
        HttpTestServer::Response resp;
        resp.body = "<html><head><title>" + r.path + "</title></head><body>x</body></html>";
        return resp;
    });
    start({});
    const QString window = waitWindow(QStringLiteral("空白页 - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());
    // Ctrl+F6 takes the keyboard from the page to the search box.
    const auto typeIntoSearchBox = [&](const QString& text) {
        clickIntoPage(window);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+F6")});
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+a")});
        typeText(text, 80);
    };
    struct Case {
        QString text;
        QByteArray request;
    };
    const Case cases[] = {
        {QStringLiteral("a b"), "/baidu?q=a%20b"},
        {QStringLiteral("word"), "/baidu?q=word"},
        {QStringLiteral("中文"), "/baidu?q=%D6%D0%CE%C4"},
    };
    for (const Case& c : cases) {
        typeIntoSearchBox(c.text);
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        ASSERT_FALSE(waitWindow(QString::fromLatin1(c.request) + QStringLiteral(" - 澜钧浏览器")).isEmpty());
    }
    // A text of the list typed again, then the page clicked: no search.
    typeIntoSearchBox(QStringLiteral("a b"));
    clickIntoPage(window);
    typeIntoSearchBox(QStringLiteral("end"));
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    ASSERT_TRUE(WaitFor([&] { return requested("/baidu?q=end"); }, 30000));
    for (const Case& c : cases)
        EXPECT_EQ(requestCount(c.request), 1) << c.text.toStdString();
    EXPECT_EQ(requestCount("/baidu?q=end"), 1);
    closeAndWait();
}

// Five pages, two of which close themselves; at exit the lists hold what
// was open and what was closed, and the next start opens the open ones again.
TEST_F(BrowserE2E, ClosedPagesAndTheLastSession)
{
    settings({{QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), QStringLiteral("1")},
              {QStringLiteral("WindowState"), QStringLiteral("State"), QStringLiteral("0")}});
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QStringList more = {server.url(QStringLiteral("/b.html?n=0")).toString(),
                              server.url(QStringLiteral("/bye.html?n=0")).toString(),
                              server.url(QStringLiteral("/b.html?n=1")).toString(),
                              server.url(QStringLiteral("/bye.html?n=1")).toString()};
    for (const QString& address : more) {
        ASSERT_TRUE(instance::client::Execute(address));
        ASSERT_TRUE(WaitFor([&] { return server.wasRequested(QUrl(address).path().toLatin1()); }, 30000));
        const QString title = QUrl(address).path().startsWith(QStringLiteral("/bye")) ? QStringLiteral("BYE") : QStringLiteral("B");
        ASSERT_FALSE(waitWindow(title + QUrl(address).query().mid(2) + QStringLiteral(" - 澜钧浏览器")).isEmpty());
    }
    // Both closing pages are gone once the caption shows another page; the
    // periodic save then has three open pages and two closed ones.
    ASSERT_TRUE(WaitFor(
        [&] {
            return storedPages(QStringLiteral("openedpages")) == 3 && storedPages(QStringLiteral("closepages")) == 2;
        },
        30000));
    closeAndWait();

    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")).trimmed(), QStringLiteral("0"));
    const auto opened = stream(QStringLiteral("openedpages"));
    EXPECT_EQ(addresses(opened), (QStringList{server.url(QStringLiteral("/a.html")).toString(), more.at(0), more.at(2)}));
    EXPECT_EQ(opened.value(0).first, QStringLiteral("页面A"));
    // In the order they closed, which their own timers decide (a page behind
    // others runs its timers slower).
    const auto closed = stream(QStringLiteral("closepages"));
    QStringList closedAddresses = addresses(closed);
    closedAddresses.sort();
    EXPECT_EQ(closedAddresses, (QStringList{more.at(1), more.at(3)}));
    QStringList closedTitles{closed.value(0).first, closed.value(1).first};
    closedTitles.sort();
    EXPECT_EQ(closedTitles, (QStringList{QStringLiteral("BYE0"), QStringLiteral("BYE1")}));

    // The next start (no address given) opens the three pages again.
    server.clearRequests();
    start({});
    ASSERT_TRUE(WaitFor(
        [&] { return server.wasRequested("/a.html") && server.requestsFor("/b.html").size() == 2; }, 30000));
    EXPECT_FALSE(server.wasRequested("/bye.html"));
    closeAndWait();
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), addresses(opened));
}

// Three pages close themselves one after another; the 最近关闭 submenu
// then offers them newest first, and its items reopen them in that order.
TEST_F(BrowserE2E, ClosedPagesReopenFromTheRecentlyClosedMenu)
{
    // Each page closes itself the first time it is asked for, once the test
    // has seen its title (on a busy machine a page closing on a timer could
    // be gone before its caption was looked at): it asks /gate until the
    // test lets it go.
    auto asked = std::make_shared<QSet<QByteArray>>();
    auto seen = std::make_shared<QSet<QByteArray>>();
    server.setHandler("/once.html", [asked](const HttpTestServer::Request& r) {
        HttpTestServer::Response resp;
        const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
        const bool first = !asked->contains(n);
        asked->insert(n);
        resp.body = "<html><head><title>" + QByteArray(first ? "ONCE" : "R") + n + "</title></head><body>x"
                    + QByteArray(first ? "<script>setInterval(function(){fetch('/gate?n=" + n
                                             + "').then(function(a){return a.text();}).then(function(t){"
                                               "if(t==='go')window.close();});},100);</script>"
                                       : "")
                    + "</body></html>";
        return resp;
    });
    server.setHandler("/gate", [seen](const HttpTestServer::Request& r) {
        HttpTestServer::Response resp;
        resp.contentType = "text/plain";
        resp.body = seen->contains(r.path.mid(r.path.indexOf("n=") + 2)) ? "go" : "wait";
        return resp;
    });
    start({server.url(QStringLiteral("/a.html")).toString()});
    const QString window = waitWindow(QStringLiteral("页面A - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(instance::client::Execute(server.url(QStringLiteral("/once.html?n=%1").arg(i)).toString()));
        ASSERT_FALSE(waitWindow(QStringLiteral("ONCE%1 - 澜钧浏览器").arg(i)).isEmpty());
        seen->insert(QByteArray::number(i));
        ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    }
    // Item 1 of the submenu is the page closed last, item 3 the first.
    const int alone = shownWindows();
    ASSERT_GE(alone, 1);
    for (int item = 0; item < 3; ++item) {
        ASSERT_TRUE(WaitFor([&] { return shownWindows() == alone; })) << item << ": a menu stayed open";
        clickIntoPage(window);
        ASSERT_TRUE(keysShowing({QStringLiteral("alt+a")}, alone + 1)) << item << ": no menu";
        ASSERT_TRUE(keysShowing({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Right")}, alone + 2))
            << item << ": no submenu";
        for (int i = 0; i < item; ++i)
            keys({QStringLiteral("Down")});
        keys({QStringLiteral("Return")});
        ASSERT_FALSE(waitWindow(QStringLiteral("R%1 - 澜钧浏览器").arg(2 - item)).isEmpty()) << item;
    }
    closeAndWait();
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))),
              (QStringList{server.url(QStringLiteral("/a.html")).toString(),
                           server.url(QStringLiteral("/once.html?n=2")).toString(),
                           server.url(QStringLiteral("/once.html?n=1")).toString(),
                           server.url(QStringLiteral("/once.html?n=0")).toString()}));
    // Reopening leaves the list as it was: oldest first.
    EXPECT_EQ(addresses(stream(QStringLiteral("closepages"))),
              (QStringList{server.url(QStringLiteral("/once.html?n=0")).toString(),
                           server.url(QStringLiteral("/once.html?n=1")).toString(),
                           server.url(QStringLiteral("/once.html?n=2")).toString()}));
}

// A text typed into the collection board is in cboard.dat after the run,
// and the next run's board holds it again.
TEST_F(BrowserE2E, TheCollectionBoardKeepsItsTextAcrossRuns)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    const QString window = waitWindow(QStringLiteral("页面A - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());
    QString current = window;
    const auto openBoard = [&] {
        clickIntoPage(current);
        // Tools: 简易收集板 is the fifth item (separators are passed over).
        keys({QStringLiteral("alt+t"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
              QStringLiteral("Down"), QStringLiteral("Return")});
        return waitWindow(QStringLiteral("简易收集板"));
    };
    const QString board = openBoard();
    ASSERT_FALSE(board.isEmpty());
    // A click into the board's text box takes the keyboard there.
    clickInto(board, 150, 150);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral("kept text")});
    const auto boardTexts = [&] {
        QMap<QString, QByteArray> elements;
        QString error;
        testsupport::readCompoundFile(folder.filePath(QStringLiteral("cboard.dat")), &elements, &error);
        const QByteArray dat = elements.value(QStringLiteral("dat"));
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(dat.constData() + 8),
                                  qMax<qsizetype>(0, dat.size() - 8) / 2);
    };
    // The browser's end closes the board, which saves.
    closeAndWait();
    EXPECT_TRUE(boardTexts().startsWith(QStringLiteral("kept text"))) << boardTexts().toStdString();

    // The next run: the board loads the text, and saves it again at exit.
    start({server.url(QStringLiteral("/a.html")).toString()});
    current = waitWindow(QStringLiteral("页面A - 澜钧浏览器"));
    ASSERT_FALSE(current.isEmpty());
    const QString board2 = openBoard();
    ASSERT_FALSE(board2.isEmpty());
    clickInto(board2, 150, 150);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+End")});
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("60"), QStringLiteral(" more")});
    closeAndWait();
    EXPECT_TRUE(boardTexts().startsWith(QStringLiteral("kept text more"))) << boardTexts().toStdString();
}

// A damaged store is set aside under a dated name, the user is told once,
// and this run's lists and settings go into fresh files.
TEST_F(BrowserE2E, DamagedStoresAreSetAsideAndStartedAfresh)
{
    struct Case {
        const char* name;
        const char* file;
        QByteArray content;
    };
    const Case cases[] = {
        {"Config.dat that is no compound file", "Config.dat", QByteArray("not a compound file\r\n").repeated(40)},
        {"empty Config.dat", "Config.dat", QByteArray()},
        {"empty tarnwick.ini", "tarnwick.ini", QByteArray()},
        {"cboard.dat cut short", "cboard.dat", QByteArray::fromHex("d0cf11e0a1b11ae1") + QByteArray(100, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const QString& f : QDir(folder.path()).entryList({QStringLiteral("*.damaged-*"), QStringLiteral("Config.dat"),
                                                                QStringLiteral("Error.Log")}))
            QFile::remove(folder.filePath(f));
        QFile::remove(folder.filePath(QStringLiteral("tarnwick.ini")));
        {
            QFile f(folder.filePath(QLatin1String(c.file)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
        }
        start({server.url(QStringLiteral("/a.html")).toString()});
        ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
        // The message box, titled with the program title alone.
        EXPECT_TRUE(WaitFor(
            [&] {
                return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^澜钧浏览器$")})
                            .isEmpty();
            },
            30000));
        const QStringList aside =
            QDir(folder.path()).entryList({QLatin1String(c.file) + QStringLiteral(".damaged-*")}, QDir::Files);
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^%1\\.damaged-\\d{8}-\\d{6}$")
                                           .arg(QRegularExpression::escape(QLatin1String(c.file))))
                        .match(aside.at(0))
                        .hasMatch())
            << aside.at(0).toStdString();
        QFile kept(folder.filePath(aside.at(0)));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), c.content);
        QFile log(folder.filePath(QStringLiteral("Error.Log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains("Damaged store"));
        closeAndWait();
        // This run's pages and settings are in the fresh files.
        const auto opened = stream(QStringLiteral("openedpages"));
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(opened.at(0).second, server.url(QStringLiteral("/a.html")).toString());
        EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
    }
}

// A FIFO in the place of Config.dat holds up nothing: the window comes up,
// the FIFO is set aside as a damaged store, and the run's lists go into a
// fresh file.
TEST_F(BrowserE2E, AFifoInThePlaceOfConfigDatIsSetAsideNotWaitedOn)
{
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(QStringLiteral("Config.dat"))).constData(), 0600), 0);
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    QFile log(folder.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Config.dat is not a plain file; set aside as"));
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("Config.dat.damaged-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder.filePath(aside.at(0))).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    closeAndWait();
    const auto opened = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).second, server.url(QStringLiteral("/a.html")).toString());
}

} // namespace

namespace {

// A program folder's plug-in list: each library of the sample plug-ins
// with a description in plugin/, all enabled.
void listPlugins(const QString& programFolder, const QStringList& libraries)
{
    QDir().mkpath(programFolder + QStringLiteral("/plugin"));
    cINIFile list;
    list.IniFile = programFolder + QStringLiteral("/tarnwick.ini");
    list.WriteKey(QStringLiteral("Plugin"), QStringLiteral("Count"), QStringLiteral(" %1").arg(libraries.size()));
    for (int i = 0; i < libraries.size(); ++i) {
        const QString& name = libraries.at(i);
        QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/tests/plugins/") + name + QStringLiteral(".so"),
                    programFolder + QStringLiteral("/plugin/") + name + QStringLiteral(".so"));
        cINIFile d;
        d.IniFile = programFolder + QStringLiteral("/plugin/") + name + QStringLiteral(".ini");
        d.WriteKey(QStringLiteral("General"), QStringLiteral("Flag"), QStringLiteral("TW_Plugin"));
        d.WriteKey(QStringLiteral("plugin"), QStringLiteral("FileName"), name + QStringLiteral(".so"));
        d.WriteKey(QStringLiteral("plugin"), QStringLiteral("name"), name);
        d.WriteKey(QStringLiteral("plugin"), QStringLiteral("classid"),
                   QStringLiteral("{0000000%1-0000-0000-0000-000000000000}").arg(i + 1));
        list.WriteKey(QStringLiteral("Plugin"), QStringLiteral("FileName_%1").arg(i + 1),
                      QStringLiteral("%app%plugin/%1.ini").arg(name));
        list.WriteKey(QStringLiteral("Plugin"), QStringLiteral("Enabled_%1").arg(i + 1), QStringLiteral("1"));
    }
}

} // namespace

// A plug-in that crashes the browser while it loads, and one whose call
// never returns: each costs one run, shown with its window; the next start
// disables it, says which and why, and logs it. The other plug-in stays on.
TEST_F(BrowserE2E, APlugInThatCrashesOrHangsIsDisabledAtTheNextStart)
{
    // The main window at each start, not the page manager of a crashed run.
    settings({{QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), QStringLiteral("0")},
              {QStringLiteral("General"), QStringLiteral("IndexPage"), QStringLiteral("about:blank")}});
    listPlugins(folder.path(), {QStringLiteral("sample_menu"), QStringLiteral("broken_crashes"),
                                QStringLiteral("broken_hangs")});
    env.set("CORVANE_PLUGIN_STALL_MS", "1500");
    const QString log = folder.filePath(QStringLiteral("Error.Log"));
    const auto logged = [&](const QString& text) { return codepage::fromAnsi(readFile(log)).contains(text); };

    // 1. The crash, after the window showed.
    browser.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
    browser.setArguments({});
    browser.start();
    ASSERT_TRUE(browser.waitForFinished(60000));
    EXPECT_EQ(browser.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_2")), QStringLiteral("1"));

    // 2. The next start disables it and says so; then the other broken
    // plug-in holds the window, and the watchdog records it.
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([&] { return shownWindows() >= 1; }, 30000));
    ASSERT_TRUE(WaitFor([&] { return logged(QStringLiteral("Plugin disabled\tbroken_crashes")); }, 30000));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_2")), QStringLiteral("0"));
    ASSERT_TRUE(WaitFor(
        [&] {
            return QString::fromLocal8Bit(readFile(runFile(QStringLiteral("plugin-guard.ini"))))
                .contains(QStringLiteral("broken_hangs.ini|Plugin Connect"));
        },
        30000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));

    // 3. Both disabled, the browser answers, its window and the message show.
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000));
    ASSERT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return shownWindows() == 2; }, 30000));
    EXPECT_TRUE(logged(QStringLiteral("Plugin disabled\tbroken_hangs")));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_1")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_3")), QStringLiteral("0"));
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/screens"));
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QStringLiteral(CORVANE_BINARY_DIR "/screens/e2e_plugin_disabled.png")});
    // No record is left for the start after.
    EXPECT_FALSE(QString::fromLocal8Bit(readFile(runFile(QStringLiteral("plugin-guard.ini")))).contains(QStringLiteral("Stalled_")));
    closeAndWait();
}

// A plug-in that crashes the browser in a call after it loaded (here when
// it hears which page is in front) costs one run: the next start disables it, and the
// message names it and its file as the user knows them, and what it was
// doing. Pages open again with the other plug-in still on.
TEST_F(BrowserE2E, APlugInThatCrashesInACallIsDisabledAndNamedAtTheNextStart)
{
    settings({{QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), QStringLiteral("0")},
              {QStringLiteral("General"), QStringLiteral("IndexPage"), QStringLiteral("about:blank")}});
    listPlugins(folder.path(), {QStringLiteral("sample_command"), QStringLiteral("crash_in_call")});
    env.set("SAMPLE_PLUGIN_CRASH_IN", "ActiveWindow");
    const auto logged = [&](const QString& text) {
        return codepage::fromAnsi(readFile(folder.filePath(QStringLiteral("Error.Log")))).contains(text);
    };

    // 1. The first page the plug-in hears of ends the run: the page in front
    // when it has loaded, or else a page opened after that.
    browser.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
    browser.setArguments({});
    browser.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    browser.start();
    ASSERT_TRUE(browser.waitForStarted(10000));
    QElapsedTimer sinceLast;
    int sent = 0;
    ASSERT_TRUE(WaitFor(
        [&] {
            if (browser.state() == QProcess::NotRunning)
                return true;
            if (!sinceLast.isValid() || sinceLast.elapsed() > 1000) {
                instance::client::Execute(server.url(QStringLiteral("/b.html?n=%1").arg(sent++)).toString(), 2000);
                sinceLast.start();
            }
            return false;
        },
        60000));
    EXPECT_EQ(browser.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_2")), QStringLiteral("1"));

    // 2. The next start: disabled, logged, and the user told which and why.
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QString message = messageBoxText();
    EXPECT_TRUE(message.contains(QStringLiteral("“crash_in_call”")) && message.contains(QStringLiteral("处理页面切换"))
                && message.contains(QDir::toNativeSeparators(folder.filePath(QStringLiteral("plugin/crash_in_call.ini")))))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("%app%")) || message.contains(QStringLiteral("Plugin ActiveWindow")))
        << message.toStdString();
    EXPECT_TRUE(logged(QStringLiteral("Plugin disabled\tcrash_in_call (%app%plugin/crash_in_call.ini): the last run ended in its call Plugin ActiveWindow")));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_1")), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_2")), QStringLiteral("0"));
    closeMessageBox();
    // New pages no longer end the run.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(instance::client::Execute(server.url(QStringLiteral("/b.html?n=%1").arg(100 + i)).toString()));
        ASSERT_FALSE(waitWindow(QStringLiteral("B%1 - 澜钧浏览器").arg(100 + i)).isEmpty());
    }
    closeAndWait();
    EXPECT_TRUE(runFile(QStringLiteral("calls-*")).isEmpty());
}

// tarnwick.ini that can no longer be written (it said "running" when it
// became unchangeable): a clean exit still counts as one (the next start
// opens the main window, no page manager), and the next start says what the
// exit could not save.
TEST_F(BrowserE2E, ACleanExitIsKnownWhenTheSettingsFileCannotBeWritten)
{
    settings({{QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), QStringLiteral("1")}});
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    // The crash marker of this run, in tarnwick.ini and beside the user's
    // settings.
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return readFile(runFile(QStringLiteral("run-%1.ini").arg(browser.processId()))).contains("IsNormal=1"); }, 30000));
    const ScopedImmutable locked(folder.filePath(QStringLiteral("tarnwick.ini")));
    if (!locked.set)
        GTEST_SKIP() << "the file system cannot make a file unchangeable here";
    closeAndWait();
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("1")); // not written

    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    EXPECT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")}).isEmpty());
    const QString message = messageBoxText();
    EXPECT_TRUE(message.contains(QStringLiteral("上次退出时设置没有保存")) && message.contains(QStringLiteral("tarnwick.ini")))
        << message.toStdString();
    closeMessageBox();
    closeAndWait();
}

// A folder in the place of tarnwick.ini while the browser starts holds no
// settings: it is set aside as a damaged store (the user is told where it
// was kept), the run uses the defaults, and the exit writes a fresh file
// beside it. (Settings that a start could not read for another reason are
// never written over at the exit: the settings tests cover that road.)
TEST_F(BrowserE2E, AFolderInThePlaceOfTheSettingsFileIsSetAsideAndTheRunGoesOn)
{
    settings({{QStringLiteral("Other"), QStringLiteral("PreventPopWindow"), QStringLiteral(" 3")}});
    const QString file = folder.filePath(QStringLiteral("tarnwick.ini"));
    QFile users(file);
    ASSERT_TRUE(users.open(QIODevice::ReadOnly));
    const QByteArray usersBytes = users.readAll();
    users.close();
    ASSERT_TRUE(QFile::rename(file, file + QStringLiteral(".kept")));
    ASSERT_TRUE(QDir().mkdir(file));
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QString message = messageBoxText();
    EXPECT_TRUE(message.contains(QStringLiteral("tarnwick.ini.damaged-")))
        << message.toStdString();
    closeMessageBox();
    const QStringList aside =
        QDir(folder.path()).entryList({QStringLiteral("tarnwick.ini.damaged-*")}, QDir::AllEntries | QDir::System);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QFileInfo(folder.filePath(aside.at(0))).isDir());
    closeAndWait();
    EXPECT_TRUE(QFileInfo(file).isFile());
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
    QFile kept(file + QStringLiteral(".kept"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), usersBytes);
    QFile log(folder.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("tarnwick.ini is not a plain file; set aside as"));
}

// Killed while maximised, with pages open and a plug-in listed: the main
// window that the page manager makes is the normal one. It comes up
// maximised with the pages chosen (in the order the tabs had, and without
// the start's own address), loads the plug-in, answers automation clients,
// and at its end keeps the placement and the plug-in list whole, so that
// the next normal start is maximised again.
TEST_F(BrowserE2E, ARecoveryStartMakesTheSameMainWindow)
{
    X11Windows x;
    ASSERT_TRUE(x.startWindowManager());
    settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QStringLiteral("2")}});
    listPlugins(folder.path(), {QStringLiteral("sample_menu")});
    const QString pluginFile = ini(QStringLiteral("Plugin"), QStringLiteral("FileName_1"));
    server.setPage("/cmd.html", "<html><head><title>CMD</title></head><body>c</body></html>");
    // Maximised as the window manager knows it (both directions), and as
    // wide as the screen.
    const auto maximised = [&](const QString& window) {
        QByteArrayList states;
        for (quint32 a : x.property(window.toUInt(), "_NET_WM_STATE"))
            states.append(x.atomName(a));
        return states.contains("_NET_WM_STATE_MAXIMIZED_VERT") && states.contains("_NET_WM_STATE_MAXIMIZED_HORZ")
            && xdotool({QStringLiteral("getwindowgeometry"), window}).contains(QStringLiteral("Geometry: 1280x"));
    };
    // The plug-in was loaded and called in this run: the run's record of
    // calls into plug-ins exists.
    const auto pluginCalled = [&] {
        return WaitFor([&] { return !runFile(QStringLiteral("calls-%1").arg(browser.processId())).isEmpty(); }, 30000);
    };
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(pluginCalled());
    const QStringList pages = {server.url(QStringLiteral("/a.html")).toString(),
                               server.url(QStringLiteral("/b.html?n=0")).toString(),
                               server.url(QStringLiteral("/b.html?n=1")).toString()};
    for (int i = 1; i < pages.size(); ++i) {
        ASSERT_TRUE(instance::client::Execute(pages.at(i)));
        ASSERT_FALSE(waitWindow(QStringLiteral("B%1 - 澜钧浏览器").arg(i - 1)).isEmpty());
    }
    ASSERT_TRUE(WaitFor([&] { return storedPages(QStringLiteral("openedpages")) == 3; }, 30000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));
    ASSERT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("2"));

    // The next start has an address of its own; the user opens every page
    // the page manager lists.
    start({server.url(QStringLiteral("/cmd.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面管理")).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    const QString window = waitWindow(QStringLiteral("B1 - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return maximised(window); }, 10000))
        << xdotool({QStringLiteral("getwindowgeometry"), window}).toStdString();
    EXPECT_TRUE(pluginCalled());
    // (The automation client's page opens after the others.)
    EXPECT_GE(instance::client::RequestApplicationObject(5000), 1);
    // Still maximised once the pages and the plug-in are in.
    EXPECT_TRUE(maximised(window));
    closeAndWait();
    EXPECT_FALSE(requested("/cmd.html"));
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))).mid(0, 3), pages);
    EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("2"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Count")).trimmed(), QStringLiteral("1"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("FileName_1")), pluginFile);
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Enabled_1")), QStringLiteral("1"));

    // A normal start after it: maximised, with the plug-in.
    start({server.url(QStringLiteral("/cmd.html")).toString()});
    const QString again = waitWindow(QStringLiteral("CMD - 澜钧浏览器"));
    ASSERT_FALSE(again.isEmpty());
    EXPECT_TRUE(WaitFor([&] { return maximised(again); }, 10000))
        << xdotool({QStringLiteral("getwindowgeometry"), again}).toStdString();
    EXPECT_TRUE(pluginCalled());
    closeAndWait();
    EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("2"));
    EXPECT_EQ(ini(QStringLiteral("Plugin"), QStringLiteral("Count")).trimmed(), QStringLiteral("1"));
}

// A normal window opens where the user left it, its frame at the stored
// left and top edge, and two starts and clean exits in a row keep the
// stored placement exactly.
TEST_F(BrowserE2E, ANormalWindowKeepsItsPlacementOverStartsAndExits)
{
    X11Windows x;
    ASSERT_TRUE(x.startWindowManager());
    const QStringList keys = {QStringLiteral("Left"), QStringLiteral("Top"), QStringLiteral("Width"),
                              QStringLiteral("Height")};
    const QList<int> stored = {200, 150, 700, 500};
    for (int i = 0; i < keys.size(); ++i)
        settings({{QStringLiteral("WindowState"), keys.at(i), QString::number(stored.at(i))}});
    settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QStringLiteral("0")}});
    const auto placement = [&] {
        QList<int> out;
        for (const QString& key : keys)
            out.append(ini(QStringLiteral("WindowState"), key).trimmed().toInt());
        return out;
    };
    for (int run = 1; run <= 2; ++run) {
        start({server.url(QStringLiteral("/a.html")).toString()});
        const QString window = waitWindow(QStringLiteral("页面A - 澜钧浏览器"));
        ASSERT_FALSE(window.isEmpty());
        const xcb_window_t id = window.toUInt();
        // Framed by the window manager, the frame at the stored edges and
        // the window itself of the stored size.
        ASSERT_TRUE(WaitFor([&] { return x.topOf(id) != id; }, 10000));
        EXPECT_TRUE(WaitFor([&] { return x.screenGeometry(x.topOf(id)).topLeft() == QPoint(stored.at(0), stored.at(1)); },
                            10000))
            << "run " << run << ": frame at " << x.screenGeometry(x.topOf(id)).x() << ","
            << x.screenGeometry(x.topOf(id)).y();
        EXPECT_EQ(x.screenGeometry(id).size(), QSize(stored.at(2), stored.at(3)))
            << "run " << run << ": " << x.screenGeometry(id).width() << "x" << x.screenGeometry(id).height();
        closeAndWait();
        EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("0"));
        EXPECT_EQ(placement(), stored) << "after run " << run;
    }
}

// Several instances allowed: two run, the first ends, and a start that
// hands over (single instance again) reaches the one still running.
TEST_F(BrowserE2E, AStartHandsOverToABrowserStillRunningAfterTheFirstEnded)
{
    // (The first one's crash marker would show the second the page manager.)
    settings({{QStringLiteral("General"), QStringLiteral("OnlyOne"), QStringLiteral("1")},
              {QStringLiteral("General"), QStringLiteral("gIsLoadAbnormal"), QStringLiteral("0")}});
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    QProcess second;
    launch(second, {server.url(QStringLiteral("/b.html?n=0")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("B0 - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([] { return instance::client::Endpoints().size() == 2; }, 30000));
    // The second answers automation clients of its own.
    const QStringList endpoints = instance::client::Endpoints();

    // The first ends (the close goes to the holder of the main endpoint).
    closeAndWait();
    ASSERT_EQ(second.state(), QProcess::Running);

    // A third start hands its page to the second and ends.
    settings({{QStringLiteral("General"), QStringLiteral("OnlyOne"), QStringLiteral("0")}});
    QProcess third;
    third.setProgram(folder.filePath(QStringLiteral("CorvaneIE")));
    third.setArguments({server.url(QStringLiteral("/b.html?n=1")).toString()});
    third.start();
    ASSERT_TRUE(third.waitForFinished(30000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_FALSE(waitWindow(QStringLiteral("B1 - 澜钧浏览器")).isEmpty());
    EXPECT_EQ(instance::client::Endpoints(), QStringList{endpoints.last()});
    EXPECT_GE(instance::client::RequestApplicationObject(5000), 1);
    ASSERT_TRUE(instance::client::RequestClose());
    ASSERT_TRUE(second.waitForFinished(30000));
}

// Two browsers on one program folder (several instances allowed): the
// second start is a normal one, not taken for a recovery from the first,
// which still runs. When one of them is killed while the other runs, the
// next start offers the page manager with the killed one's pages, not the
// pages the other one saves meanwhile.
TEST_F(BrowserE2E, ASecondBrowserIsNotTakenForACrashedOne)
{
    settings({{QStringLiteral("General"), QStringLiteral("OnlyOne"), QStringLiteral("1")}});
    const auto marked = [&](qint64 pid) {
        return WaitFor([&] { return !runFile(QStringLiteral("run-%1.ini").arg(pid)).isEmpty(); }, 30000);
    };
    // The open pages Config.dat holds (none while it cannot be read).
    const auto storedOpen = [&] {
        const auto pages = readStream(QStringLiteral("openedpages"));
        return pages ? addresses(*pages) : QStringList{};
    };
    const auto pageManagerShows = [&] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")}).isEmpty();
    };
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(marked(browser.processId()));

    QProcess second;
    launch(second, {server.url(QStringLiteral("/b.html?n=0")).toString()});
    EXPECT_FALSE(waitWindow(QStringLiteral("B0 - 澜钧浏览器")).isEmpty());
    EXPECT_FALSE(pageManagerShows());
    ASSERT_TRUE(marked(second.processId()));
    // Both have saved their open pages (the periodic save); the second
    // saved last.
    const QString secondsPages = QStringLiteral("run-%1.dat").arg(second.processId());
    ASSERT_TRUE(WaitFor([&] { return !runFile(secondsPages).isEmpty(); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return storedOpen() == QStringList{server.url(QStringLiteral("/b.html?n=0")).toString()}; }, 30000));

    // The second is killed while the first runs on, and saves its own
    // pages over the second's in Config.dat.
    second.kill();
    ASSERT_TRUE(second.waitForFinished(10000));
    ASSERT_EQ(browser.state(), QProcess::Running);
    ASSERT_TRUE(WaitFor([&] { return storedOpen() == QStringList{server.url(QStringLiteral("/a.html")).toString()}; }, 30000));
    server.clearRequests();
    QProcess third;
    launch(third, {});
    const QString manager = waitWindow(QStringLiteral("页面管理"));
    ASSERT_FALSE(manager.isEmpty());
    // Its list is the killed run's: 打开 opens the second's page. (The key
    // goes to the manager once it is active: on a busy machine it may come
    // up behind the running browser's window.)
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), manager});
    xdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    EXPECT_TRUE(WaitFor([&] { return requested("/b.html?n=0"); }, 30000));
    EXPECT_FALSE(requested("/a.html"));
    third.kill();
    ASSERT_TRUE(third.waitForFinished(10000));
    closeAndWait();
}

namespace {

bool isEngineProcess(qint64 pid)
{
    QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains("QtWebEngineProcess");
}

} // namespace

// The end of the user's session: a signal to the browser with pages open
// closes it as a close by the system does. The exit's saves are there, the
// engine's processes are gone, and the next start is a normal one (not the
// page manager of a run that did not end cleanly); that start is the one
// the next signal ends.
TEST_F(BrowserE2E, TheSessionsEndClosesTheBrowserWithItsSaves)
{
    settings({{QStringLiteral("Unload"), QStringLiteral("IsLoadLastPage"), QStringLiteral("1")},
              // A close by the user would ask; the session's end never does.
              {QStringLiteral("Unload"), QStringLiteral("IsUnload"), QStringLiteral("0")}});
    const struct {
        int signo;
        const char* name;
    } cases[] = {{SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}};
    QStringList open = {server.url(QStringLiteral("/a.html")).toString()};
    start({open.first()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        open.append(server.url(QStringLiteral("/b.html?n=%1").arg(i)).toString());
        ASSERT_TRUE(instance::client::Execute(open.last()));
        ASSERT_FALSE(waitWindow(QStringLiteral("B%1 - 澜钧浏览器").arg(i)).isEmpty());
        ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
        // Only the exit writes the window's state (the start reads an empty
        // one as 0).
        settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QString()}});
        QList<qint64> engine = processTree(browser.processId());
        engine.removeIf([](qint64 pid) { return !isEngineProcess(pid); });
        EXPECT_FALSE(engine.isEmpty());

        ASSERT_EQ(::kill(pid_t(browser.processId()), cases[i].signo), 0);
        ASSERT_TRUE(browser.waitForFinished(30000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0);
        EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
        EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("0"));
        EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), open);
        EXPECT_TRUE(WaitFor(
            [&] { return std::none_of(engine.begin(), engine.end(), [](qint64 pid) { return isEngineProcess(pid); }); },
            15000));

        // The next start is a normal one with the pages of the last.
        server.clearRequests();
        start({});
        ASSERT_TRUE(WaitFor([&] { return requested("/a.html") && requested(QStringLiteral("/b.html?n=%1").arg(i).toLatin1()); }, 30000));
        EXPECT_FALSE(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral(" - 澜钧浏览器$")}).isEmpty());
        EXPECT_TRUE(xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")}).isEmpty());
    }
    closeAndWait();
}

// A page whose script opens its box again as soon as the last one closed
// (an alert, a question, a prompt) cannot hold the session's end: the box
// that shows is closed, the next ones are answered without showing, and the
// browser ends with its saves and the clean mark.
TEST_F(BrowserE2E, APageThatKeepsOpeningBoxesDoesNotHoldTheSessionsEnd)
{
    const struct {
        const char* name;
        const char* script;
        // The question on leaving shows only once the user touched the page.
        bool click;
    } cases[] = {
        {"alert", "for (;;) alert('x');", false},
        {"confirm", "for (;;) confirm('x');", false},
        {"prompt", "for (;;) prompt('x', 'y');", false},
        {"leave", "window.onbeforeunload = function(e) { e.preventDefault(); e.returnValue = 'x'; return 'x'; };"
                  "document.addEventListener('mousedown', function() {"
                  "  setInterval(function() { location.reload(); }, 20); });",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray path = "/boxes-" + QByteArray(c.name) + ".html";
        server.setPage(path, "<html><head><title>BOXES</title></head><body>boxes<script>"
                             "setTimeout(function(){" + QByteArray(c.script) + "},200);</script></body></html>");
        QStringList open = {server.url(QStringLiteral("/a.html")).toString(),
                            server.url(QString::fromLatin1(path)).toString()};
        start({open.first()});
        ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
        ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
        ASSERT_TRUE(instance::client::Execute(open.last()));
        const QString window = c.click ? waitWindow(QStringLiteral("BOXES - 澜钧浏览器")) : QString();
        // Two such pages: while one page's next box is on its way, the
        // other's shows.
        if (!c.click) {
            open.append(open.last());
            ASSERT_TRUE(instance::client::Execute(open.last()));
            ASSERT_TRUE(WaitFor([&] { return requestCount(path) == 2; }, 30000));
        }
        // The page's box shows, titled with the program's title.
        ASSERT_TRUE(WaitFor(
            [&] {
                if (c.click)
                    clickIntoPage(window);
                return WaitFor(
                    [&] {
                        return !xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                         QStringLiteral("--name"), QStringLiteral("^澜钧浏览器$")})
                                    .isEmpty();
                    },
                    2000);
            },
            30000));

        ASSERT_EQ(::kill(pid_t(browser.processId()), SIGTERM), 0);
        ASSERT_TRUE(browser.waitForFinished(60000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0);
        EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
        EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), open);
    }
}

// Under a session manager: its checkpoint makes the exit's saves and the
// browser goes on, still marked as running; its shutdown (the last save,
// then the request to quit) closes the browser as the signals do, without
// a question, with the saves and the clean mark.
TEST_F(BrowserE2E, TheSessionManagersCheckpointSavesAndItsShutdownCloses)
{
    XsmpManager manager;
    QString why;
    ASSERT_TRUE(manager.start(&why)) << why.toStdString();
    env.set("SESSION_MANAGER", manager.address().toLocal8Bit());
    // A close by the user would ask; the session's end never does.
    settings({{QStringLiteral("Unload"), QStringLiteral("IsUnload"), QStringLiteral("0")}});
    QStringList open = {server.url(QStringLiteral("/a.html")).toString(),
                        server.url(QStringLiteral("/b.html?n=0")).toString()};
    start({open.first()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(instance::client::Execute(open.last()));
    ASSERT_FALSE(waitWindow(QStringLiteral("B0 - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return manager.clients() == 1; }, 30000));
    // Only the exit's saves write the window's state (the start reads an
    // empty one as 0).
    settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QString()}});

    manager.checkpoint();
    ASSERT_TRUE(WaitFor([&] { return manager.savesDone() == 1; }, 30000));
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), open);
    EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("1"));
    // Still running: it opens a page it is handed.
    open.append(server.url(QStringLiteral("/b.html?n=1")).toString());
    ASSERT_TRUE(instance::client::Execute(open.last()));
    ASSERT_FALSE(waitWindow(QStringLiteral("B1 - 澜钧浏览器")).isEmpty());
    EXPECT_EQ(browser.state(), QProcess::Running);
    EXPECT_EQ(manager.closed(), 0);

    settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QString()}});
    manager.shutdown();
    ASSERT_TRUE(browser.waitForFinished(60000));
    EXPECT_EQ(manager.savesDone(), 2);
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
    EXPECT_EQ(ini(QStringLiteral("General"), QStringLiteral("IsNormal")), QStringLiteral("0"));
    EXPECT_EQ(ini(QStringLiteral("WindowState"), QStringLiteral("State")), QStringLiteral("0"));
    EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), open);
}

// The session ends while the page manager of a recovery start waits for the
// user: the program ends cleanly without making a main window, and the
// question stays for the next start with the killed run's pages.
TEST_F(BrowserE2E, TheSessionsEndBeforeTheUserChoseKeepsTheRecoveryForTheNextStart)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    ASSERT_TRUE(WaitFor([&] { return storedPages(QStringLiteral("openedpages")) == 1; }, 30000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));

    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        server.clearRequests();
        start({});
        ASSERT_FALSE(waitWindow(QStringLiteral("页面管理")).isEmpty());
        ASSERT_EQ(::kill(pid_t(browser.processId()), SIGTERM), 0);
        ASSERT_TRUE(browser.waitForFinished(30000));
        EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(browser.exitCode(), 0);
        EXPECT_FALSE(requested("/a.html"));
        EXPECT_EQ(addresses(stream(QStringLiteral("openedpages"))), QStringList{server.url(QStringLiteral("/a.html")).toString()});
    }
}

namespace {

// A download under way in a browser started on a page whose link leads to
// a file the server sends a third of and then holds: the download folder
// (in the test's own folder) holds a file of the user's with a name of the
// same kind, and the engine's file of the download arrives beside it.
class DownloadE2E : public BrowserE2E {
protected:
    // Starts the browser, saves the file with Enter and Enter, and waits
    // until a third of it is on disk; the file it arrives in.
    QString startDownload()
    {
        downloads = folder.filePath(QStringLiteral("下载"));
        const QString config = folder.filePath(QStringLiteral("config"));
        EXPECT_TRUE(QDir().mkpath(downloads) && QDir().mkpath(config));
        {
            QFile dirs(config + QStringLiteral("/user-dirs.dirs"));
            EXPECT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write("XDG_DOWNLOAD_DIR=\"" + downloads.toUtf8() + "\"\n");
        }
        env.set("XDG_CONFIG_HOME", QFile::encodeName(config));
        usersOwn = QDir(downloads).filePath(QStringLiteral("big.zip.0a1b2c3d4e5f.part.download"));
        {
            QFile f(usersOwn);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("the user's own");
        }
        HttpTestServer::Response stall;
        stall.contentType = "application/zip";
        stall.body = QByteArray(1024 * 1024, 'z');
        stall.announcedLength = 3 * 1024 * 1024;
        stall.neverFinish = true;
        stall.headers = {{"Content-Disposition", "attachment; filename=\"big.zip\""}};
        server.setResponse("/big.zip", stall);
        server.setPage("/dl.html", "<html><head><title>DL</title></head><body style='margin:0'>"
                                   "<a href='/big.zip' style='display:block;width:100%;height:2000px'>file</a></body></html>");
        start({server.url(QStringLiteral("/dl.html")).toString()});
        const QString window = waitWindow(QStringLiteral("DL - 澜钧浏览器"));
        if (window.isEmpty())
            return QString();
        // A click on the link (again while a page just shown does not take it),
        // Enter in the prompt, Enter in the save dialog.
        auto shown = [&](const char* caption) {
            return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                            QString::fromUtf8(caption)})
                .section(QLatin1Char('\n'), 0, 0);
        };
        QString prompt;
        if (!WaitFor(
                [&] {
                    clickIntoPage(window);
                    return WaitFor([&] { return !(prompt = shown("^文件下载$")).isEmpty(); }, 2000);
                },
                60000))
            return QString();
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), prompt});
        xdotool({QStringLiteral("key"), QStringLiteral("--window"), prompt, QStringLiteral("Return")});
        const QString dialog = waitWindow(QStringLiteral("另存为"));
        if (dialog.isEmpty())
            return QString();
        // The dialog takes keys once it has read its folder: Enter until it goes.
        EXPECT_TRUE(WaitFor(
            [&] {
                xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), dialog});
                xdotool({QStringLiteral("key"), QStringLiteral("--window"), dialog, QStringLiteral("Return")});
                return WaitFor([&] { return shown("^另存为$").isEmpty(); }, 1000);
            },
            30000));
        // Under way: the engine writes the program's temporary name with its
        // own ending; the record names it.
        EXPECT_TRUE(WaitFor(
            [&] {
                const QStringList names = arriving();
                return names.size() == 1 && names.first().endsWith(QLatin1String(".part.download"))
                    && QFileInfo(QDir(downloads).filePath(names.first())).size() >= 1024 * 1024;
            },
            30000))
            << arriving().join(',').toStdString();
        const QStringList names = arriving();
        return names.size() == 1 ? QDir(downloads).filePath(names.first()) : QString();
    }
    // The files in the download folder but the user's own.
    QStringList arriving() const
    {
        QStringList out;
        for (const QString& name : QDir(downloads).entryList(QDir::Files | QDir::Hidden))
            if (QDir(downloads).filePath(name) != usersOwn)
                out.append(name);
        return out;
    }

    QString downloads;
    QString usersOwn;
};

} // namespace

// kill -9 while a download arrives leaves its temporary file behind the dead
// browser; the next start removes exactly that file (a file of the user's
// with a name of the same kind stays) and clears the record.
TEST_F(DownloadE2E, ADownloadCutByAKillIsClearedAtTheNextStart)
{
    const QString left = startDownload();
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(runFile(QStringLiteral("downloads-*.list")).isEmpty());
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));
    ASSERT_TRUE(QFileInfo::exists(left));

    start({});
    EXPECT_TRUE(WaitFor([&] { return !QFileInfo::exists(left); }, 30000)) << arriving().join(',').toStdString();
    EXPECT_TRUE(arriving().isEmpty()) << arriving().join(',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(usersOwn));
    EXPECT_TRUE(runFile(QStringLiteral("downloads-*.list")).isEmpty());
}

// The session's end (SIGTERM) while a download arrives: the close cancels
// it, and its temporary file and the record are gone when the browser has
// ended; the user's file stays.
TEST_F(DownloadE2E, TheSessionsEndLeavesNoDownloadBehind)
{
    const QString left = startDownload();
    ASSERT_FALSE(left.isEmpty());
    ASSERT_FALSE(runFile(QStringLiteral("downloads-*.list")).isEmpty());
    ASSERT_EQ(::kill(pid_t(browser.processId()), SIGTERM), 0);
    ASSERT_TRUE(browser.waitForFinished(30000));
    EXPECT_EQ(browser.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(left));
    EXPECT_TRUE(arriving().isEmpty()) << arriving().join(',').toStdString();
    EXPECT_TRUE(QFileInfo::exists(usersOwn));
    EXPECT_TRUE(runFile(QStringLiteral("downloads-*.list")).isEmpty());
}

// Chinese words typed into the address box are searched with the default
// engine in GBK. The box then shows the address the page has: a query that
// is not UTF-8 keeps its escapes (none of its pairs turns into a stray
// character), a UTF-8 path reads as words, and Enter on what the box shows
// loads the same bytes again.
TEST_F(BrowserE2E, TheAddressBoxShowsAGbkSearchByItsEscapes)
{
    settings({{QStringLiteral("General"), QStringLiteral("IndexPage"), QStringLiteral("about:blank")},
              {QStringLiteral("General"), QStringLiteral("isnew"), QStringLiteral("0")}});
    const QByteArray base = server.url().toString().toLatin1();
    {
        QFile f(folder.filePath(QStringLiteral("search/searchs.ini")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[ljsea]\r\nName=ljsea\r\nTitle=L\r\nUrl=" + base + "s?ie=gbk&wd={keyword}\r\ntype=0\r\n");
    }
    server.setPage("/s", "<html><head><title>Result</title></head><body>r</body></html>");
    server.setPage("/%E5%A4%A9%E6%B0%94.html", "<html><head><title>Utf8</title></head><body>u</body></html>");
    start({});
    const QString window = waitWindow(QStringLiteral("空白页 - 澜钧浏览器"));
    ASSERT_FALSE(window.isEmpty());
    const X11Windows x;
    // The box's text, all but its first character selected and copied (the
    // whole text is copied as the exact address).
    const auto boxText = [&] {
        x.clearClipboard();
        clickIntoPage(window);
        xdotool({QStringLiteral("key"), QStringLiteral("alt+d")});
        keys({QStringLiteral("End"), QStringLiteral("shift+Home"), QStringLiteral("shift+Right"),
              QStringLiteral("ctrl+c")});
        QString text;
        (void)WaitFor([&] { return !(text = x.clipboardText(500)).isEmpty(); }, 10000);
        return text;
    };

    const QByteArray gbk = "/s?ie=gbk&wd=%CC%EC%C6%F8%D4%A4%B1%A8"; // 天气预报
    typeIntoAddressBox(window, QStringLiteral("天气预报"), QStringLiteral("Return"));
    ASSERT_FALSE(waitWindow(QStringLiteral("Result - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return requested(gbk); }, 30000));
    const QString shown = QString::fromLatin1(base.chopped(1) + gbk);
    EXPECT_EQ(boxText(), shown.mid(1));
    // Enter on the text shown asks for the same bytes again.
    clickIntoPage(window);
    xdotool({QStringLiteral("key"), QStringLiteral("alt+d")});
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    EXPECT_TRUE(WaitFor([&] { return requestCount(gbk) == 2; }, 30000));

    typeIntoAddressBox(window, QString::fromLatin1(base) + QStringLiteral("%E5%A4%A9%E6%B0%94.html"),
                       QStringLiteral("Return"));
    ASSERT_FALSE(waitWindow(QStringLiteral("Utf8 - 澜钧浏览器")).isEmpty());
    EXPECT_EQ(boxText(), QString::fromLatin1(base.mid(1)) + QStringLiteral("天气.html"));
    // The whole text copied is the exact address.
    x.clearClipboard();
    keys({QStringLiteral("ctrl+a"), QStringLiteral("ctrl+c")});
    EXPECT_TRUE(WaitFor([&] { return x.clipboardText(500) == QString::fromLatin1(base) + QStringLiteral("%E5%A4%A9%E6%B0%94.html"); }, 10000))
        << x.clipboardText().toStdString();
    closeAndWait();
    // What is stored keeps the exact bytes.
    const auto opened = stream(QStringLiteral("openedpages"));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.at(0).second, QString::fromLatin1(base) + QStringLiteral("%E5%A4%A9%E6%B0%94.html"));
}

// The main window hidden with F12 (查看 > 隐藏) comes back with the hot key
// Ctrl+F12 and with a second start's hand-over, under a window manager: on
// the screen again (mapped, not an icon), active, and in the state it had,
// a maximised window maximised, a normal one at its place and size. The
// window starts normal; the user maximises it on its title bar, so that only
// the window manager knows it is maximised until the program reads it back.
TEST_F(BrowserE2E, AHiddenWindowComesBackAsItWasByTheHotKeyAndByASecondStart)
{
    X11Windows x;
    ASSERT_TRUE(x.startWindowManager());
    const auto viewable = [](xcb_window_t id) {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("页面A - 澜钧浏览器")})
            .split(QLatin1Char('\n'))
            .contains(QString::number(id));
    };
    const auto netStates = [&](xcb_window_t id) {
        QByteArrayList states;
        for (quint32 a : x.property(id, "_NET_WM_STATE"))
            states.append(x.atomName(a));
        return states;
    };
    // What the window manager shows of the window, for the messages.
    const auto described = [&](xcb_window_t id) {
        const QList<quint32> wmState = x.property(id, "WM_STATE");
        const QRect frame = x.screenGeometry(x.topOf(id));
        return QStringLiteral("viewable %1, WM_STATE %2, _NET_WM_STATE %3, frame %4,%5 %6x%7, active %8")
            .arg(viewable(id))
            .arg(wmState.isEmpty() ? -1 : int(wmState.first()))
            .arg(QString::fromLatin1(netStates(id).join(' ')))
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .arg(x.property(x.root(), "_NET_ACTIVE_WINDOW").value(0) == id)
            .toStdString();
    };
    // Shown as a user sees it: mapped, in the normal state (1) and not
    // hidden, the active window, maximised or not as given.
    const auto onScreen = [&](xcb_window_t id, bool maximised) {
        const QByteArrayList states = netStates(id);
        return viewable(id) && x.property(id, "WM_STATE").value(0) == 1 && !states.contains("_NET_WM_STATE_HIDDEN")
            && states.contains("_NET_WM_STATE_MAXIMIZED_VERT") == maximised
            && states.contains("_NET_WM_STATE_MAXIMIZED_HORZ") == maximised
            && x.property(x.root(), "_NET_ACTIVE_WINDOW").value(0) == id;
    };
    for (const bool maximised : {true, false}) {
        SCOPED_TRACE(maximised ? "maximised" : "normal");
        for (const bool bySecondStart : {false, true}) {
            SCOPED_TRACE(bySecondStart ? "a second start" : "Ctrl+F12");
            settings({{QStringLiteral("WindowState"), QStringLiteral("State"), QStringLiteral("0")},
                      {QStringLiteral("WindowState"), QStringLiteral("Left"), QStringLiteral("200")},
                      {QStringLiteral("WindowState"), QStringLiteral("Top"), QStringLiteral("150")},
                      {QStringLiteral("WindowState"), QStringLiteral("Width"), QStringLiteral("700")},
                      {QStringLiteral("WindowState"), QStringLiteral("Height"), QStringLiteral("500")}});
            start({server.url(QStringLiteral("/a.html")).toString()});
            const QString window = waitWindow(QStringLiteral("页面A - 澜钧浏览器"));
            ASSERT_FALSE(window.isEmpty());
            const xcb_window_t id = window.toUInt();
            ASSERT_TRUE(WaitFor([&] { return onScreen(id, false); }, 30000)) << described(id);
            if (maximised) {
                // A double click on the caption's text, as openbox maximises.
                const QRect frame = x.screenGeometry(x.topOf(id));
                const int titleY = frame.top() + (x.screenGeometry(id).top() - frame.top()) / 2;
                xdotool({QStringLiteral("mousemove"), QString::number(frame.left() + frame.width() / 3),
                         QString::number(titleY), QStringLiteral("click"), QStringLiteral("--repeat"),
                         QStringLiteral("2"), QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
                ASSERT_TRUE(WaitFor([&] { return onScreen(id, true); }, 10000)) << described(id);
            }
            const QRect before = x.screenGeometry(x.topOf(id));
            if (maximised)
                EXPECT_EQ(before.width(), 1280);
            else
                EXPECT_EQ(before.topLeft(), QPoint(200, 150));

            // F12 with the keyboard in the window.
            clickIntoPage(window);
            keys({QStringLiteral("F12")});
            ASSERT_TRUE(WaitFor([&] { return !viewable(id); }, 10000)) << described(id);

            if (bySecondStart) {
                QProcess second;
                launch(second, {});
                ASSERT_TRUE(second.waitForFinished(30000));
                EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
                EXPECT_EQ(second.exitCode(), 0);
            } else {
                keys({QStringLiteral("ctrl+F12")});
            }

            ASSERT_TRUE(WaitFor([&] { return onScreen(id, maximised) && x.screenGeometry(x.topOf(id)) == before; },
                                15000))
                << described(id);
            closeAndWait();
        }
    }
}

// A browser that runs is told by its own marker, not by a file beside it:
// with every file of the run folder but the markers removed while it runs
// (a cleaner, a user), a second browser beside it is a normal start that
// leaves its marker, and once the first is killed the next start offers
// the page manager with the first one's page.
TEST_F(BrowserE2E, ARunningBrowserIsNotTakenForACrashedOneWhenFilesBesideItGo)
{
    settings({{QStringLiteral("General"), QStringLiteral("OnlyOne"), QStringLiteral("1")}});
    const auto pageManagerShows = [&] {
        return !xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^页面管理$")}).isEmpty();
    };
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QString firstMarker = QStringLiteral("run-%1.ini").arg(browser.processId());
    ASSERT_TRUE(WaitFor([&] { return !runFile(firstMarker).isEmpty(); }, 30000));
    const QString runFolder = QFileInfo(runFile(firstMarker)).path();
    // Its open pages are saved as its own.
    const QString firstPages = QStringLiteral("run-%1.dat").arg(browser.processId());
    ASSERT_TRUE(WaitFor([&] { return !runFile(firstPages).isEmpty(); }, 30000));
    // A save's temporary in flight may become its file meanwhile: gone is gone.
    for (const QString& name : QDir(runFolder).entryList(QDir::Files | QDir::Hidden))
        if (!name.endsWith(QLatin1String(".ini")) && !name.endsWith(QLatin1String(".dat"))) {
            const QString path = QDir(runFolder).filePath(name);
            ASSERT_TRUE(QFile::remove(path) || !QFileInfo(path).exists()) << name.toStdString();
        }

    QProcess second;
    launch(second, {server.url(QStringLiteral("/b.html?n=0")).toString()});
    EXPECT_FALSE(waitWindow(QStringLiteral("B0 - 澜钧浏览器")).isEmpty());
    EXPECT_FALSE(pageManagerShows());
    ASSERT_TRUE(WaitFor([&] { return !runFile(QStringLiteral("run-%1.ini").arg(second.processId())).isEmpty(); }, 30000));
    EXPECT_FALSE(runFile(firstMarker).isEmpty());
    EXPECT_FALSE(runFile(firstPages).isEmpty());
    // The second ends cleanly (the session's end), the first is killed.
    ASSERT_EQ(::kill(pid_t(second.processId()), SIGTERM), 0);
    ASSERT_TRUE(second.waitForFinished(30000));
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_EQ(browser.state(), QProcess::Running);
    EXPECT_FALSE(runFile(firstMarker).isEmpty());
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));

    server.clearRequests();
    QProcess third;
    launch(third, {});
    EXPECT_FALSE(waitWindow(QStringLiteral("页面管理")).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    EXPECT_TRUE(WaitFor([&] { return requested("/a.html"); }, 30000));
    third.kill();
    ASSERT_TRUE(third.waitForFinished(10000));
}

// The marker of a browser that runs, removed while it runs (a cleaner, a
// user), is written again at the next save of its page lists: killed after
// that, the browser's crash is offered at the next start, with the page
// opened after the marker went.
TEST_F(BrowserE2E, AMarkerRemovedWhileTheBrowserRunsIsWrittenAgainSoItsCrashIsOffered)
{
    // A run that ended cleanly before: the run folder holds its record,
    // and tarnwick.ini's marker no longer counts.
    start({});
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    closeAndWait();
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const QString name = QStringLiteral("run-%1.ini").arg(browser.processId());
    ASSERT_TRUE(WaitFor([&] { return readFile(runFile(name)).contains("IsNormal=1"); }, 30000));
    const QString marker = runFile(name);
    const QByteArray held = readFile(marker);
    ASSERT_TRUE(QFile::remove(marker));
    ASSERT_TRUE(instance::client::Execute(server.url(QStringLiteral("/b.html?n=0")).toString()));
    ASSERT_FALSE(waitWindow(QStringLiteral("B0 - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return storedPages(QStringLiteral("openedpages")) == 2; }, 30000));
    EXPECT_TRUE(WaitFor([&] { return readFile(marker) == held; }, 20000));
    browser.kill();
    ASSERT_TRUE(browser.waitForFinished(10000));

    server.clearRequests();
    start({});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面管理")).isEmpty());
    xdotool({QStringLiteral("key"), QStringLiteral("alt+o")});
    EXPECT_TRUE(WaitFor([&] { return requested("/a.html") && requested("/b.html?n=0"); }, 30000));
}

// ---- What another program holds --------------------------------------------

// Another program holds the save locks of the settings file and of
// Config.dat for far longer than any wait of the browser: the session's
// end still ends it with its clean exit (the waits of the close together
// take at most one bound), the saves that could not be made are logged and
// kept for the next start to tell.
TEST_F(BrowserE2E, TheSessionsEndDoesNotWaitForWhatAnotherProgramHolds)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    const HeldByAnotherProcess folderHeld(lockwait::LockFileName(folder.filePath(QStringLiteral("tarnwick.ini"))));
    const HeldByAnotherProcess configHeld(lockwait::LockFileName(folder.filePath(QStringLiteral("Config.dat"))));
    ASSERT_TRUE(folderHeld.ok() && configHeld.ok());

    QElapsedTimer closing;
    closing.start();
    ASSERT_EQ(::kill(pid_t(browser.processId()), SIGTERM), 0);
    // The holds never end while the test waits. The close's waits end
    // together at one bound: the rest of the close takes a few seconds at
    // most, while a wait for each held thing would take a bound each.
    ASSERT_TRUE(browser.waitForFinished(120000)) << "the close waits for what is held";
    EXPECT_LT(closing.elapsed(), lockwait::DefaultBoundMs + 6000) << "the close's waits took more than one bound";
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
    const QByteArray log = readFile(folder.filePath(QStringLiteral("Error.Log")));
    for (const char* label : {"SaveSidebarSettings\t", "SaveBandLayout\t", "SaveOpenedPages\t", "SaveClosedPages\t"})
        EXPECT_TRUE(log.contains(label)) << label << "\n" << log.toStdString();
    // Kept for the next start, which tells the user.
    cINIFile run;
    run.IniFile = runFile(QStringLiteral("run.ini"));
    const QString noted = run.ReadKey(QStringLiteral("ExitSave"), QStringLiteral("Failed_1"), QString());
    EXPECT_FALSE(noted.isEmpty()) << readFile(run.IniFile).toStdString();
}

// Config.dat held by another program. A second start hands its address
// over at once, before anything of its own start looks at the stores. A
// close through the endpoint then ends the browser without a box: the
// close's saves find Config.dat held, and what the box would have said goes
// to the log (a box shown then would flash up alone as the window goes, or
// keep the process alive). A start while it closes does not hand its
// address to it: it waits for it to end and is the browser itself.
TEST_F(BrowserE2E, WithConfigDatHeldStartsHandOverAndAClosingBrowserTakesNone)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(WaitFor([&] { return ini(QStringLiteral("General"), QStringLiteral("IsNormal")) == QStringLiteral("1"); }, 30000));
    const QString errorLog = folder.filePath(QStringLiteral("Error.Log"));
    std::optional<HeldByAnotherProcess> held(std::in_place, lockwait::LockFileName(folder.filePath(QStringLiteral("Config.dat"))));
    ASSERT_TRUE(held->ok());

    QProcess second;
    launch(second, {server.url(QStringLiteral("/b.html?n=1")).toString()});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_FALSE(waitWindow(QStringLiteral("B1 - 澜钧浏览器")).isEmpty());
    // (The start's loads read the URL filter from Config.dat; the running
    // browser does not read it again.)
    EXPECT_FALSE(readFile(errorLog).contains("(stream urlfilter)")) << "the second start read Config.dat before it handed over";

    ASSERT_TRUE(instance::client::RequestClose());
    QProcess third;
    launch(third, {server.url(QStringLiteral("/b.html?n=2")).toString()});
    ASSERT_TRUE(browser.waitForFinished(120000)) << "the closing browser stays";
    EXPECT_EQ(browser.exitCode(), 0);
    const QByteArray log = readFile(errorLog);
    EXPECT_TRUE(log.contains("Not shown, the browser is closing\t")) << log.toStdString();
    // The third start is the browser now, with its own window and page.
    ASSERT_TRUE(WaitFor([&] { return requested("/b.html?n=2"); }, 90000)) << "the address went to the closing browser";
    EXPECT_EQ(third.state(), QProcess::Running);
    EXPECT_TRUE(WaitFor(
        [&] {
            // Its process and the caption together (xdotool takes either).
            return !xdotool({QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--pid"),
                             QString::number(third.processId()), QStringLiteral("--name"),
                             QStringLiteral("B2 - 澜钧浏览器")})
                        .isEmpty();
        },
        30000));
    held.reset();
    ASSERT_TRUE(WaitFor([] { return instance::client::IsRunning(200); }, 30000));
    ASSERT_TRUE(instance::client::RequestClose());
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
}

// Starts while the running browser cannot answer for a while (stopped,
// as a browser busy taking in many pages is) each hand their address over
// once it answers: one browser with every page, no second one beside it.
TEST_F(BrowserE2E, StartsWhileTheBrowserIsBusyHandOverAndMakeNoSecondBrowser)
{
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    const pid_t first = pid_t(browser.processId());
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    std::array<QProcess, 3> starts;
    for (size_t i = 0; i < starts.size(); ++i) {
        launch(starts[i], {server.url(QStringLiteral("/b.html?n=%1").arg(i)).toString()});
        QTest::qWait(200);
    }
    // Stopped for less than the bound of a start's wait.
    QTest::qWait(5000);
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i].state(), QProcess::Running) << i << " did not wait for the stopped browser";
    ASSERT_EQ(::kill(first, SIGCONT), 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        SCOPED_TRACE(i);
        const bool ended = starts[i].state() == QProcess::NotRunning || starts[i].waitForFinished(30000);
        EXPECT_TRUE(ended) << "the start became a browser of its own";
        if (!ended) {
            starts[i].kill();
            starts[i].waitForFinished(10000);
            continue;
        }
        EXPECT_EQ(starts[i].exitCode(), 0);
        EXPECT_TRUE(WaitFor([&] { return requested(QStringLiteral("/b.html?n=%1").arg(i).toLatin1()); }, 30000));
    }
    // The browser's endpoint alone: none of a browser beside it.
    const QStringList endpoints = QDir(folder.path()).entryList({QStringLiteral("endpoint*")}, QDir::System | QDir::Files);
    EXPECT_EQ(endpoints.filter(QRegularExpression(QStringLiteral("^endpoint\\.[0-9]+$"))), QStringList());
    EXPECT_FALSE(readFile(folder.filePath(QStringLiteral("Error.Log"))).contains("did not answer"));
    EXPECT_EQ(browser.state(), QProcess::Running);
    closeAndWait();
    const QStringList opened = addresses(stream(QStringLiteral("openedpages")));
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(opened.contains(server.url(QStringLiteral("/b.html?n=%1").arg(i)).toString())) << i;
}

// A box that shows when the close begins (here the start's own: Config.dat
// was held while the browser started) does not keep the process alive: it
// ends with its main window, which a close through the endpoint closes.
TEST_F(BrowserE2E, TheRunEndsWithItsWindowWhateverBoxStaysOpen)
{
    // A Config.dat of a user's (an empty proxy list), held.
    cStorage st;
    ASSERT_TRUE(st.OpenFile(folder.filePath(QStringLiteral("Config.dat")), QStringLiteral("proxy")));
    st.PutInteger(0, 4);
    st.CloseFile();
    std::optional<HeldByAnotherProcess> held(std::in_place, lockwait::LockFileName(folder.filePath(QStringLiteral("Config.dat"))));
    ASSERT_TRUE(held->ok());
    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    ASSERT_TRUE(messageBoxText().contains(QStringLiteral("长时间占用")));

    ASSERT_TRUE(instance::client::RequestClose());
    EXPECT_TRUE(browser.waitForFinished(60000)) << "the box kept the process alive";
    EXPECT_EQ(browser.exitCode(), 0);
}

namespace {

// Something other than a plain file among the program's files: a FIFO (which
// a blocking open would wait on for ever) or a folder in the place of a
// file the start reads, of the error log or of a save's temporary, or in
// the place of every one of them at once.
enum class NotPlainKind { Fifo, Folder };

struct NotPlainCase {
    const char* file; // in the program folder; "*" for every file it ships
    bool told;        // the start logs that it left the file unread
};

const NotPlainCase kNotPlainCases[] = {
    {"menus/400.menu", true},
    {"menus/500.menu", true},
    {"icons/101.ico", true},
    {"tabs/drag.png", true},
    {"Error.Log", false},
    {".Config.dat.abcdef", false},
    {".tarnwick.ini.abcdef.tmp", false},
    {"*", false},
};

class NotPlainFileE2E : public BrowserE2E,
                        public ::testing::WithParamInterface<std::tuple<int, NotPlainKind>> {
protected:
    bool replace(const QString& file, NotPlainKind kind)
    {
        const QString path = folder.filePath(file);
        QFile::remove(path);
        if (kind == NotPlainKind::Folder)
            return QDir().mkpath(path);
        return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
    }
    // Every file the build ships in the program folder's folders, the log
    // and a temporary of each store's saves.
    QStringList everyFile()
    {
        QStringList files = {QStringLiteral("Error.Log"), QStringLiteral(".Config.dat.abcdef"),
                             QStringLiteral(".tarnwick.ini.abcdef.tmp")};
        const QDir bin(QStringLiteral(CORVANE_BINARY_DIR "/bin"));
        for (const QString& sub : bin.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QDirIterator it(bin.filePath(sub), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext())
                files.append(bin.relativeFilePath(it.next()));
        }
        return files;
    }
};

// The window comes, answers through the endpoint, and the session's end
// ends it.
TEST_P(NotPlainFileE2E, TheBrowserStartsAnswersAndEnds)
{
    const NotPlainCase& c = kNotPlainCases[std::get<0>(GetParam())];
    const NotPlainKind kind = std::get<1>(GetParam());
    SCOPED_TRACE(c.file);
    const QStringList files = QLatin1String(c.file) == QLatin1String("*") ? everyFile() : QStringList{QLatin1String(c.file)};
    for (const QString& file : files)
        ASSERT_TRUE(replace(file, kind)) << file.toStdString();
    // The start logs a line of its own: the search list is missing.
    if (QLatin1String(c.file) == QLatin1String("Error.Log"))
        ASSERT_TRUE(QFile::remove(folder.filePath(QStringLiteral("search/searchs.ini"))));

    start({server.url(QStringLiteral("/a.html")).toString()});
    ASSERT_FALSE(waitWindow(QStringLiteral("页面A - 澜钧浏览器")).isEmpty());
    EXPECT_GE(instance::client::RequestApplicationObject(10000), 1);
    if (c.told) {
        QFile log(folder.filePath(QStringLiteral("Error.Log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_TRUE(log.readAll().contains(QFile::encodeName(folder.filePath(QLatin1String(c.file))) + " is not a plain file"));
    }
    ASSERT_EQ(::kill(pid_t(browser.processId()), SIGTERM), 0);
    ASSERT_TRUE(browser.waitForFinished(60000));
    EXPECT_EQ(browser.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(browser.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(EachFile, NotPlainFileE2E,
                         ::testing::Combine(::testing::Range(0, int(std::size(kNotPlainCases))),
                                            ::testing::Values(NotPlainKind::Fifo, NotPlainKind::Folder)));

} // namespace
