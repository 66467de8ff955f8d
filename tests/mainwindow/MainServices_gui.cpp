// The main window's services in a real window: proxies switched from the
// WWW代理 menu (two local proxies that mark what they forward; and one on
// this machine's network address, with an exception, for pages typed into
// the address box), a site icon
// fetched by Favgrab onto the tab and into the address box, and a page with
// a self-signed certificate refused with the mark and the security report.
#include "CommandsFixture.h"

#include "app/mMainSettings.h"
#include "mainwindow/mProxy.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/proxyrelay.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/LanAddress.h"
#include "support/TestFiles.h"
#include "support/Wait.h"
#include "uikit/cButton.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMainMenu.h"

#include <QBuffer>
#include <QComboBox>
#include <QImageWriter>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kWait = 30000;

// A 16 x 16 picture of one colour in that format.
QByteArray pictureOf(const QColor& colour, const char* format)
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, format).write(img);
    return bytes;
}

// A local proxy: answers every address it is asked for with a page titled
// by its own name and the query.
void makeProxy(HttpTestServer& server, const QByteArray& name)
{
    server.setHandler("http://proxied.invalid/page", [name](const HttpTestServer::Request& r) {
        HttpTestServer::Response resp;
        const QByteArray n = r.path.mid(r.path.indexOf("n=") + 2);
        resp.body = "<html><head><title>" + name + " " + n + "</title></head><body>via " + name + "</body></html>";
        return resp;
    });
}

class MainServicesGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start());
        ASSERT_TRUE(p1.start());
        ASSERT_TRUE(p2.start());
        makeProxy(p1, "P1");
        makeProxy(p2, "P2");
        // A port nobody listens on: the unreachable proxy.
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
        deadPort = closed.serverPort();
        closed.close();
        // The stored proxy list, as the options leave it, read by the
        // window's creation.
        AppGlobals& a = appGlobals();
        a.gAppPath = dir.path() + QLatin1Char('/');
        a.gProxies = {ProxyEntry{},
                      ProxyEntry{QStringLiteral("一号"), QStringLiteral("127.0.0.1"), QString::number(p1.url().port())},
                      ProxyEntry{QStringLiteral("二号"), QStringLiteral(" 127.0.0.1 "), QString::number(p2.url().port())},
                      ProxyEntry{QStringLiteral("坏的"), QStringLiteral("127.0.0.1"), QString::number(deadPort)},
                      ProxyEntry{QStringLiteral("例外甲"), QStringLiteral("127.0.0.1"), QString::number(p1.url().port()), 1,
                                 QStringLiteral("intranet;direct.example")},
                      ProxyEntry{QStringLiteral("例外乙"), QStringLiteral("127.0.0.1"), QString::number(p2.url().port()), 1,
                                 QStringLiteral("via.example:%1").arg(server.url().port())}};
        a.gProxies.append(extraEntries);
        a.gProxyCount = int32_t(a.gProxies.size() - 1);
        // The relay finds the *.example sites on this machine.
        proxyrelay::ProcessRelay(true)->setResolver([](const QString& host) {
            return host.endsWith(QLatin1String(".example")) ? QStringLiteral("127.0.0.1") : QString();
        });
        // The site answers with its own title; each proxy answers for both
        // of its names with the proxy's.
        server.setHandler("/site", [](const HttpTestServer::Request& r) {
            HttpTestServer::Response resp;
            resp.body = "<html><head><title>SITE " + r.path.mid(r.path.indexOf("n=") + 2) + "</title></head></html>";
            return resp;
        });
        for (const char* host : {"direct", "via"})
            for (auto [proxy, name] : {std::pair{&p1, "P1"}, std::pair{&p2, "P2"}})
                proxy->setHandler(siteUrl(host, 0).toLatin1().replace("?n=0", ""),
                                  [name](const HttpTestServer::Request& r) {
                                      HttpTestServer::Response resp;
                                      resp.body = "<html><head><title>" + QByteArray(name) + ' '
                                          + r.path.mid(r.path.indexOf("n=") + 2) + "</title></head></html>";
                                      return resp;
                                  });
        EXPECT_TRUE(SaveProxyList().ok);
        // The icon resources rendered at build time (the page icon and the
        // certificate marks).
        ASSERT_TRUE(copyFolder(QStringLiteral(CORVANE_BINARY_DIR "/bin/icons"), dir.filePath(QStringLiteral("icons"))));
        CommandsFixture::SetUp();
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        ASSERT_EQ(appGlobals().gProxyCount, 5 + extraEntries.size());
    }
    void TearDown() override
    {
        CommandsFixture::TearDown();
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }
    frmBrowser* current() const
    {
        const MainGlobals& g = mainGlobals();
        return g.gPages[size_t(g.gActivePage)] ? g.gPages[size_t(g.gActivePage)]->webForm : nullptr;
    }
    cButton* currentTab() const
    {
        const MainGlobals& g = mainGlobals();
        return g.gPages[size_t(g.gActivePage)] ? g.gPages[size_t(g.gActivePage)]->TabBtn.get() : nullptr;
    }
    // Shows the WWW代理 pop-up as the Tools menu does and clicks the item at
    // `position`; waits until the choice is in force.
    void chooseProxy(int position)
    {
        QSignalSpy inForce(main.get(), &MDIFrmMain::ProxyInForce);
        const HMENU menu = uikitGlobals().gProxyMenu->hwnd();
        clickWhenShown(menu, position);
        const QPoint at = main->mapToGlobal(QPoint(40, 40));
        TrackPopupMenu(menu, 0, at.x(), at.y(), main.get());
        EXPECT_TRUE(inForce.count() > 0 || inForce.wait(kWait)) << "position " << position;
    }
    bool checked(UINT id) const
    {
        return GetMenuState(uikitGlobals().gProxyMenu->hwnd(), id, MF_BYCOMMAND) & MF_CHECKED;
    }
    // Loads page n of the far site in the current page; the title it ends
    // with (empty when it failed).
    QString loadFar(int n)
    {
        frmBrowser* page = current();
        if (!page)
            return QStringLiteral("<no page>");
        QSignalSpy done(page->webMe(), &webctl::WebBrowserControl::DocumentComplete);
        const QString url = QStringLiteral("http://proxied.invalid/page?n=%1").arg(n);
        page->Navigate(url);
        const bool ended = WaitFor(
            [&] {
                for (const auto& args : done)
                    if (args.at(1).toString() == url)
                        return true;
                return false;
            },
            kWait);
        if (!ended)
            return QStringLiteral("<not ended>");
        return page->webMe()->LocationName().startsWith(QLatin1Char('P')) ? page->webMe()->LocationName() : QString();
    }
    // The address of page n of the site under one of its two names.
    QString siteUrl(const char* host, int n) const
    {
        return QStringLiteral("http://%1.example:%2/site?n=%3").arg(QLatin1String(host)).arg(server.url().port()).arg(n);
    }
    // Loads it in the current page; the title it ends with.
    QString loadSite(const char* host, int n)
    {
        frmBrowser* page = current();
        if (!page)
            return QStringLiteral("<no page>");
        QSignalSpy done(page->webMe(), &webctl::WebBrowserControl::DocumentComplete);
        const QString url = siteUrl(host, n);
        page->Navigate(url);
        if (!WaitFor([&] { return std::any_of(done.begin(), done.end(), [&](const QList<QVariant>& args) {
                return args.at(1).toString() == url;
            }); }, kWait))
            return QStringLiteral("<not ended>");
        return page->webMe()->LocationName();
    }
    static bool saw(const HttpTestServer& proxy, const QByteArray& text)
    {
        const auto all = proxy.requests();
        return std::any_of(all.begin(), all.end(), [&](const HttpTestServer::Request& r) { return r.path.contains(text); });
    }
    bool sawPage(HttpTestServer& proxy, int n) const
    {
        return proxy.wasRequested(QStringLiteral("http://proxied.invalid/page").toLatin1())
            && [&] {
                   for (const auto& r : proxy.requests())
                       if (r.path.endsWith("n=" + QByteArray::number(n)))
                           return true;
                   return false;
               }();
    }

    // Loads `url` in the current page as a user does: typed into the
    // address box and Enter. The title it ends with.
    QString typeAndLoad(const QUrl& url)
    {
        frmBrowser* page = current();
        if (!page)
            return QStringLiteral("<no page>");
        QSignalSpy done(page->webMe(), &webctl::WebBrowserControl::DocumentComplete);
        QLineEdit* box = main->cmbAdd()->lineEdit();
        main->activateWindow();
        box->setFocus(Qt::MouseFocusReason);
        if (!WaitFor([&] { return box->hasFocus(); }))
            return QStringLiteral("<no focus>");
        box->selectAll();
        QTest::keyClicks(box, url.toString());
        QTest::keyClick(box, Qt::Key_Return);
        if (!WaitFor([&] { return std::any_of(done.begin(), done.end(), [&](const QList<QVariant>& args) {
                return args.at(1).toString() == url.toString();
            }); }, kWait))
            return QStringLiteral("<not ended>");
        return page->webMe()->LocationName();
    }

    HttpTestServer server, p1, p2;
    quint16 deadPort = 0;
    // Entries after the five above, put in by a fixture that needs them.
    QList<ProxyEntry> extraEntries;
};

// Beyond loopback, as a user on a network has it: two sites and a proxy on
// this machine's network address (the engine and Qt go straight to
// loopback addresses whatever the proxy, so only another address shows the
// way a request takes). The entry 网内 lists one site (by its port) as an
// exception.
class MainServicesLanGui : public MainServicesGui {
protected:
    void SetUp() override
    {
        lan = LanAddress();
        ASSERT_FALSE(lan.isNull()) << kNoLanAddress;
        ASSERT_TRUE(listed.start(lan));
        ASSERT_TRUE(unlisted.start(lan));
        ASSERT_TRUE(lanProxy.start(lan));
        // Each answers with a title of its own and the page's number.
        const auto titled = [](const QByteArray& name) {
            return [name](const HttpTestServer::Request& r) {
                HttpTestServer::Response resp;
                resp.body = "<html><head><title>" + name + ' ' + r.path.mid(r.path.indexOf("n=") + 2)
                    + "</title></head><body>" + name + "</body></html>";
                return resp;
            };
        };
        listed.setHandler("/site", titled("LISTED"));
        unlisted.setHandler("/site", titled("UNLISTED"));
        for (HttpTestServer* site : {&listed, &unlisted})
            lanProxy.setHandler(site->url(QStringLiteral("/site")).toString().toLatin1(), titled("LANPROXY"));
        extraEntries = {ProxyEntry{QStringLiteral("网内"), lan.toString(), QString::number(lanProxy.url().port()), 1,
                                   QStringLiteral("%1:%2").arg(lan.toString()).arg(listed.url().port())}};
        MainServicesGui::SetUp();
    }

    QHostAddress lan;
    HttpTestServer listed, unlisted, lanProxy;
};

TEST_F(MainServicesGui, ProxiesSwitchedFromTheMenu)
{
    // The load: the system's settings (index 0), the three entries listed.
    EXPECT_TRUE(checked(41));
    // 0 不使用代理, 1 使用IE设置, 2 separator, 3.. the entries.
    chooseProxy(3);
    EXPECT_TRUE(checked(201));
    EXPECT_EQ(loadFar(1), QStringLiteral("P1 1"));
    EXPECT_TRUE(sawPage(p1, 1));
    EXPECT_FALSE(sawPage(p2, 1));

    chooseProxy(4);
    EXPECT_TRUE(checked(202));
    EXPECT_FALSE(checked(201));
    EXPECT_EQ(loadFar(2), QStringLiteral("P2 2"));
    EXPECT_FALSE(sawPage(p1, 2));

    // Off: the page goes nowhere near either proxy.
    chooseProxy(0);
    EXPECT_TRUE(checked(40));
    EXPECT_EQ(loadFar(3), QString());
    EXPECT_FALSE(sawPage(p1, 3) || sawPage(p2, 3));
    // Local pages are reached directly all along.
    {
        QSignalSpy done(current()->webMe(), &webctl::WebBrowserControl::DocumentComplete);
        current()->Navigate(server.url(QStringLiteral("/local")).toString());
        EXPECT_TRUE(done.wait(kWait));
        EXPECT_TRUE(server.wasRequested("/local"));
    }

    // On again: the entry chosen before.
    chooseProxy(0);
    EXPECT_TRUE(checked(202));
    EXPECT_EQ(loadFar(4), QStringLiteral("P2 4"));

    // A proxy nobody answers: the engine's error, the browser goes on, and
    // switching back works.
    chooseProxy(5);
    EXPECT_TRUE(checked(203));
    EXPECT_EQ(loadFar(5), QString());
    chooseProxy(3);
    EXPECT_EQ(loadFar(6), QStringLiteral("P1 6"));
    // The choice is a setting saved with the others.
    EXPECT_EQ(appGlobals().gUseProxy, 1);
    EXPECT_EQ(appGlobals().gProxyIndex, 1);
}

// Two names of one site on this machine (the relay is told where they are),
// one listed as an exception of the entry in force: it goes direct and the
// other through the entry's proxy.
// The next entry, chosen from the menu, lists the other name (with the
// site's port), and the ways change at once, without a restart.
TEST_F(MainServicesGui, ExceptionsGoDirectSwitchedFromTheMenu)
{
    // 0 不使用代理, 1 使用IE设置, 2 separator, 3.. the entries: 6 is 例外甲
    // (proxy P1, direct.example listed), 7 is 例外乙 (P2, via.example).
    chooseProxy(6);
    EXPECT_TRUE(checked(204));
    EXPECT_EQ(loadSite("direct", 1), QStringLiteral("SITE 1"));
    EXPECT_EQ(loadSite("via", 2), QStringLiteral("P1 2"));
    EXPECT_FALSE(saw(p1, "direct.example"));
    EXPECT_TRUE(server.requestsFor("/site").size() == 1 && server.requestsFor("/site").first().path == "/site?n=1");

    chooseProxy(7);
    EXPECT_TRUE(checked(205));
    EXPECT_FALSE(checked(204));
    EXPECT_EQ(loadSite("direct", 3), QStringLiteral("P2 3"));
    EXPECT_EQ(loadSite("via", 4), QStringLiteral("SITE 4"));
    EXPECT_FALSE(saw(p2, "via.example"));
    EXPECT_FALSE(saw(p1, "n=3") || saw(p1, "n=4"));

    // No proxy: the relay is out of the way; the engine looks the names up
    // itself and finds neither (only the relay was told where they are),
    // and no proxy hears of them.
    chooseProxy(0);
    EXPECT_EQ(loadSite("direct", 5), QStringLiteral("direct.example"));
    EXPECT_EQ(loadSite("via", 6), QStringLiteral("via.example"));
    EXPECT_FALSE(saw(p1, "n=5") || saw(p1, "n=6") || saw(p2, "n=5") || saw(p2, "n=6"));
    EXPECT_EQ(server.requestsFor("/site").size(), 2);
}

TEST_F(MainServicesGui, SiteIconOnTheTabAndInTheAddressBox)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/bin/Favgrab"), dir.filePath(QStringLiteral("Favgrab"))));
    // An icon link of each kind; the tab that loaded the page shows the icon
    // as soon as the fetcher has stored it, with no further load.
    struct Case {
        const char* page;
        const char* icon;
        const char* format;
        QByteArray type;
        QColor colour;
    } const cases[] = {
        {"/png-page.html", "/img/site.png", "PNG", "image/png", QColor(0, 160, 0)},
        {"/ico-page.html", "/img/site.ico", "ICO", "image/x-icon", QColor(220, 0, 0)},
    };
    frmBrowser* page = current();
    ASSERT_TRUE(page);
    const QString file = dir.filePath(QStringLiteral("Favicon/127.0.0.1.ico"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        HttpTestServer::Response icon;
        icon.contentType = c.type;
        icon.body = pictureOf(c.colour, c.format);
        server.setResponse(c.icon, icon);
        server.setPage(c.page, "<html><head><title>Icon page</title><link rel=\"icon\" href=\"" + QByteArray(c.icon)
                                   + "\"></head><body>icon</body></html>");
        QFile::remove(file);
        server.clearRequests();
        page->Navigate(server.url(QString::fromLatin1(c.page)).toString());
        // The fetcher puts the icon of the page's host into the cache.
        ASSERT_TRUE(WaitFor([&] { return QFile::exists(file); }, kWait));
        EXPECT_TRUE(server.wasRequested(c.icon));
        cButton* tab = currentTab();
        ASSERT_TRUE(tab);
        EXPECT_TRUE(WaitFor([&] {
            return tab->ImageNormal() && !tab->ImageNormal()->icon.isNull()
                && tab->ImageNormal()->icon.pixelColor(8, 8) == c.colour;
        }));
        QLabel* pic = main->PicUrl();
        ASSERT_TRUE(pic);
        EXPECT_EQ(pic->property("iconResource").toInt(), 0);
        EXPECT_EQ(pic->pixmap().toImage().pixelColor(8, 10), c.colour);
        EXPECT_EQ(main->cmbAdd()->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 0));
    }
    // A later load uses the cached icon, fresh now: the fetcher asked once
    // (the engine fetches the icon for itself too).
    QSignalSpy done(page->webMe(), &webctl::WebBrowserControl::DocumentComplete);
    page->RefreshWeb();
    ASSERT_TRUE(done.wait(kWait));
    int fetches = 0;
    for (const auto& r : server.requestsFor("/img/site.ico"))
        if (!r.headers.value("user-agent").contains("Chrome"))
            ++fetches;
    EXPECT_EQ(fetches, 1);

    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    main->grab().save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/site-icon.png"));
}

// A page at a 60 KB address whose icon cannot be had: the failure goes to
// the error log with the address cut, in a line of at most 4 KB.
TEST_F(MainServicesGui, AFailedIconFetchLogsALongAddressCut)
{
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVANE_BINARY_DIR "/bin/Favgrab"), dir.filePath(QStringLiteral("Favgrab"))));
    server.setPage("/long-page.html",
                   "<html><head><title>Long</title><link rel=\"icon\" href=\"/no-such.ico\"></head><body>long</body></html>");
    const QString address =
        server.url(QStringLiteral("/long-page.html?q=") + QString(60000, QLatin1Char('a'))).toString();
    frmBrowser* page = current();
    ASSERT_TRUE(page);
    page->Navigate(address);
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    ASSERT_TRUE(WaitFor([&] { return readFile(log).contains("\tFavgrab\t"); }, kWait)) << readFile(log).toStdString();
    QByteArray line;
    for (const QByteArray& l : readFile(log).split('\n'))
        if (l.contains("\tFavgrab\t"))
            line = l + '\n';
    EXPECT_LE(line.size(), cErrorLog::kMaxLineBytes);
    EXPECT_TRUE(line.contains("\tFavgrab\t" + address.left(100).toLatin1())) << line.left(200).toStdString();
    // "…(n 字节)": the bytes the whole line would have taken.
    const int cut = line.lastIndexOf("\xA1\xAD(");
    ASSERT_GT(cut, 0) << line.right(100).toStdString();
    EXPECT_TRUE(line.endsWith(" \xD7\xD6\xBD\xDA)\r\n")) << line.right(100).toStdString();
    EXPECT_GT(line.mid(cut + 3).split(' ').first().toInt(), address.size());
}

TEST_F(MainServicesGui, CertificateProblemShowsTheMarkAndTheReport)
{
    if (!server.startTls())
        GTEST_SKIP() << server.tlsError().toStdString();
    frmBrowser* page = current();
    ASSERT_TRUE(page);
    const QString url = server.tlsUrl(QStringLiteral("/secure")).toString();
    page->Navigate(url);
    ASSERT_TRUE(WaitFor([&] { return page->SSLErrorProblem > 0; }, kWait));
    QLabel* pic = main->PicUrl();
    ASSERT_TRUE(WaitFor([&] {
        return main->cmbAdd()->currentText().startsWith(QLatin1String("https"))
            && pic->property("iconResource").toInt() == 103;
    }, kWait)) << main->cmbAdd()->currentText().toStdString();
    EXPECT_FALSE(server.wasRequested("/secure"));
    EXPECT_EQ(main->cmbAdd()->lineEdit()->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(main->cmbAdd()->lineEdit()->toolTip(), QStringLiteral("SSL证书错误，点击查看"));
    // The mark is drawn.
    const QImage mark = pic->pixmap().toImage();
    int drawn = 0;
    for (int y = 2; y < 18; ++y)
        for (int x = 0; x < 16; ++x)
            drawn += qAlpha(mark.pixel(x, y)) > 0 ? 1 : 0;
    EXPECT_GT(drawn, 40);

    // A click on the mark: the report says what the engine said.
    const QString description = page->webMe()->LastCertificateProblem().description;
    ASSERT_FALSE(description.isEmpty());
    QString report;
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        report = box->text();
        box->accept();
    });
    QTest::mouseClick(pic, Qt::LeftButton, Qt::NoModifier, QPoint(8, 10));
    ASSERT_TRUE(WaitFor([&] { return !report.isEmpty(); }));
    EXPECT_TRUE(report.contains(description)) << report.toStdString();
    EXPECT_TRUE(report.contains(url));

    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    main->grab().save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/certificate-mark.png"));

    // A plain page again: black, no tooltip, and a click does nothing.
    QSignalSpy done(page->webMe(), &webctl::WebBrowserControl::DocumentComplete);
    page->Navigate(server.url(QStringLiteral("/plain")).toString());
    ASSERT_TRUE(done.wait(kWait));
    ASSERT_TRUE(WaitFor([&] {
        const int shown = pic->property("iconResource").toInt();
        return shown != 103 && shown != 104;
    }, kWait));
    EXPECT_EQ(main->cmbAdd()->lineEdit()->palette().color(QPalette::Text), QColor(0, 0, 0));
    EXPECT_TRUE(main->cmbAdd()->lineEdit()->toolTip().isEmpty());
    main->PicUrl_Click();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The entry 网内 chosen from the menu: the listed site is reached directly
// and the other through the entry's proxy, each page typed into the address
// box. Another entry and then no proxy, chosen at run time, change the way
// at once.
TEST_F(MainServicesLanGui, ExceptionsBeyondLoopbackSwitchedFromTheMenu)
{
    // 0 不使用代理, 1 使用IE设置, 2 separator, 3.. the entries: 8 is 网内.
    chooseProxy(8);
    EXPECT_TRUE(checked(206));
    EXPECT_EQ(typeAndLoad(listed.url(QStringLiteral("/site?n=1"))), QStringLiteral("LISTED 1"));
    EXPECT_EQ(typeAndLoad(unlisted.url(QStringLiteral("/site?n=2"))), QStringLiteral("LANPROXY 2"));
    EXPECT_EQ(listed.requestsFor("/site").size(), 1);
    EXPECT_FALSE(unlisted.wasRequested("/site"));
    EXPECT_FALSE(saw(lanProxy, listed.url().authority().toLatin1()));
    EXPECT_TRUE(saw(lanProxy, unlisted.url(QStringLiteral("/site?n=2")).toString().toLatin1()));

    // 一号: no exceptions, everything through its proxy P1.
    chooseProxy(3);
    EXPECT_TRUE(checked(201));
    typeAndLoad(listed.url(QStringLiteral("/site?n=3")));
    EXPECT_TRUE(saw(p1, listed.url(QStringLiteral("/site?n=3")).toString().toLatin1()));
    EXPECT_EQ(listed.requestsFor("/site").size(), 1);

    // No proxy: straight to the site.
    chooseProxy(0);
    EXPECT_TRUE(checked(40));
    EXPECT_EQ(typeAndLoad(unlisted.url(QStringLiteral("/site?n=4"))), QStringLiteral("UNLISTED 4"));
    EXPECT_FALSE(saw(lanProxy, "n=4") || saw(p1, "n=4"));
    QDir().mkpath(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens"));
    main->grab().save(QStringLiteral(CORVANE_BINARY_DIR "/tests/screens/proxy-beyond-loopback.png"));
}

} // namespace
