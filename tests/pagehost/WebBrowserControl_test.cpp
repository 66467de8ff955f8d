// The browser control against the real engine, loading pages from the local
// test server.
#include "platform/webctl_WebBrowserControl.h"
#include "platform/shell.h"
#include "platform/webctl_Proxy.h"
#include "platform/AppError.h"
#include "support/HttpTestServer.h"

#include "support/DialogDriver.h"
#include "support/UrlRecorder.h"
#include "support/Wait.h"

#include <QApplication>
#include <QComboBox>
#include <QPageSetupDialog>
#include <QRadioButton>
#include <QRegularExpression>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QWebEngineProfile>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using namespace webctl;

namespace {

constexpr int kWait = 20000; // generous: the engine may start slowly on a loaded machine

// A host that records what the control asked and answers as told.
struct RecordingHost : WebBrowserHost {
    QVariant dlctl;
    QStringList translated;
    QString translateTo; // when set, every address is translated to it once
    QStringList messages;
    int messageAnswer = IDOK;
    int contextMenus = 0;
    bool handleContextMenu = true;
    QList<int> keys;
    int swallowKey = 0;

    QVariant GetAmbientProperty(int dispid) override
    {
        return dispid == DISPID_AMBIENT_DLCONTROL ? dlctl : QVariant();
    }
    void TranslateUrl(QString& url) override
    {
        translated << url;
        if (!translateTo.isEmpty()) {
            url = translateTo;
            translateTo.clear();
        }
    }
    bool ShowMessage(const QString& text, const QString&, int type, int& result) override
    {
        messages << text;
        result = messageAnswer;
        return true;
    }
    bool ShowPrompt(const QString& text, QString& value, bool& accepted) override
    {
        messages << text;
        value = QStringLiteral("typed");
        accepted = true;
        return true;
    }
    bool ShowContextMenu(const ContextMenuInfo&) override
    {
        ++contextMenus;
        return handleContextMenu;
    }
    bool TranslateAccelerator(const QKeyEvent& key) override
    {
        keys << key.key();
        return key.key() == swallowKey;
    }
};

// The page size of the first page of a PDF the engine wrote, in points.
QSizeF pdfPageSize(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QRegularExpression box(QStringLiteral(R"(/MediaBox\s*\[\s*0\s+0\s+([0-9.]+)\s+([0-9.]+)\s*\])"));
    const QRegularExpressionMatch m = box.match(QString::fromLatin1(f.readAll()));
    return m.hasMatch() ? QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()) : QSizeF();
}

// The order of the control's events, as names.
struct EventLog : QObject {
    QStringList names;
    explicit EventLog(WebBrowserControl* c)
    {
        connect(c, &WebBrowserControl::BeforeNavigate2, this,
                [this](WebBrowserControl* d, const QString& u, int, const QString&, const QByteArray&, const QString&,
                       bool&) { names << (d ? "BeforeNavigate2" : "BeforeNavigate2(frame)"); });
        connect(c, &WebBrowserControl::DownloadBegin, this, [this] { names << "DownloadBegin"; });
        connect(c, &WebBrowserControl::NavigateComplete2, this, [this] { names << "NavigateComplete2"; });
        connect(c, &WebBrowserControl::DownloadComplete, this, [this] { names << "DownloadComplete"; });
        connect(c, &WebBrowserControl::DocumentComplete, this, [this] { names << "DocumentComplete"; });
        connect(c, &WebBrowserControl::TitleChange, this, [this] { names << "TitleChange"; });
    }
};

class ControlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The engine runs as root without a GPU here (scripts/engine-env).
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
            qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --no-sandbox --disable-background-networking "
                                                  "--disable-component-update");
        server = new HttpTestServer;
        ASSERT_TRUE(server->start());
    }
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }
    void SetUp() override
    {
        server->clearRequests();
        SetWebOffline(false);
        control = std::make_unique<WebBrowserControl>();
        control->resize(800, 600);
        control->show();
        control->SetClientSite(&host);
    }
    void TearDown() override
    {
        control.reset();
        SetWebOffline(false);
    }

    // Loads an address and waits for its DocumentComplete.
    bool load(const QUrl& url)
    {
        bool done = false;
        QMetaObject::Connection c = QObject::connect(
            control.get(), &WebBrowserControl::DocumentComplete,
            [&](WebBrowserControl*, const QString& u) { done = done || u == url.toString(); });
        control->Navigate(url.toString());
        const bool ok = WaitFor([&] { return done; }, kWait);
        QObject::disconnect(c);
        return ok;
    }
    // Runs an agent operation (in every frame, or in the one frame given)
    // and waits for its answers (none when it never answered).
    FrameResults runAgent(const QString& op, const QString& framePath = {})
    {
        FrameResults results;
        bool answered = false;
        const auto callback = [&](const FrameResults& r) {
            results = r;
            answered = true;
        };
        if (framePath.isNull())
            control->RunAgent(op, {}, callback);
        else
            control->RunAgentIn(framePath, op, {}, callback);
        EXPECT_TRUE(WaitFor([&] { return answered; }, kWait));
        return results;
    }
    // Clicks at a point of the page until `done` holds. A page that has just
    // loaded may not take input before its first frame is on screen, so a
    // click that had no effect is repeated.
    bool clickUntil(const std::function<bool()>& done, QPoint at = {100, 100})
    {
        control->activateWindow();
        if (!QTest::qWaitForWindowActive(control.get()))
            return false;
        for (int i = 0; i < 20; ++i) {
            QTest::mouseMove(control->InputWidget(), at);
            QTest::mouseClick(control->InputWidget(), Qt::LeftButton, {}, at);
            if (WaitFor(done, 1000))
                return true;
        }
        return false;
    }

    static HttpTestServer* server;
    RecordingHost host;
    std::unique_ptr<WebBrowserControl> control;
};
HttpTestServer* ControlTest::server = nullptr;

} // namespace

// A top-level navigation raises its events in the control's order; the
// title, address and progress are reported.
TEST_F(ControlTest, NavigationEventsArriveInOrder)
{
    EventLog log(control.get());
    QStringList titles;
    QList<int> progress;
    QObject::connect(control.get(), &WebBrowserControl::TitleChange, [&](const QString& t) { titles << t; });
    QObject::connect(control.get(), &WebBrowserControl::ProgressChange, [&](int p, int max) { progress << p; });
    ASSERT_TRUE(load(server->url("/page/one")));
    EXPECT_EQ(log.names.value(0), "BeforeNavigate2");
    EXPECT_LT(log.names.indexOf("BeforeNavigate2"), log.names.indexOf("DownloadBegin"));
    EXPECT_LT(log.names.indexOf("DownloadBegin"), log.names.indexOf("NavigateComplete2"));
    EXPECT_LT(log.names.indexOf("NavigateComplete2"), log.names.indexOf("DocumentComplete"));
    EXPECT_EQ(log.names.last(), "DocumentComplete");
    EXPECT_TRUE(titles.contains("Page one"));
    EXPECT_EQ(control->LocationName(), "Page one");
    EXPECT_EQ(control->LocationURL(), server->url("/page/one").toString());
    EXPECT_EQ(control->ReadyState(), READYSTATE_COMPLETE);
    EXPECT_FALSE(control->Busy());
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last(), -1);
    EXPECT_TRUE(host.translated.contains(server->url("/page/one").toString()));

    // Refresh2 loads the page again; about:blank completes like any page.
    ASSERT_EQ(server->requestsFor("/page/one").size(), 1);
    QSignalSpy again(control.get(), &WebBrowserControl::DocumentComplete);
    control->Refresh2(REFRESH_IFEXPIRED);
    ASSERT_TRUE(again.wait(kWait));
    EXPECT_EQ(server->requestsFor("/page/one").size(), 2);
    ASSERT_TRUE(load(QUrl("about:blank")));
    EXPECT_EQ(control->LocationURL(), "about:blank");

    // A missing page completes with the server's own text; the failure is
    // reported with its status code.
    QList<int> codes;
    QObject::connect(control.get(), &WebBrowserControl::NavigateError,
                     [&](WebBrowserControl*, const QString&, int code, bool&) { codes << code; });
    ASSERT_TRUE(load(server->url("/no/such/page")));
    EXPECT_EQ(codes, QList<int>{404});
    EXPECT_EQ(control->LocationName(), "Not Found");
}

// A navigation that follows another before it completed: the earlier one's
// late events are not raised once the later one has begun, so the last
// NavigateComplete2 and DocumentComplete are those of the later address.
// A navigation inside the document (fragment, pushState) completes with a
// NavigateComplete2 of its own, without loading a document.
TEST_F(ControlTest, LateEventsOfAnEarlierNavigationAreNotRaised)
{
    QStringList events; // "name url", in order
    QObject::connect(control.get(), &WebBrowserControl::BeforeNavigate2,
                     [&](WebBrowserControl* d, const QString& u, int, const QString&, const QByteArray&,
                         const QString&, bool&) {
                         if (d)
                             events << "BeforeNavigate2 " + u;
                     });
    QObject::connect(control.get(), &WebBrowserControl::NavigateComplete2,
                     [&](WebBrowserControl*, const QString& u) { events << "NavigateComplete2 " + u; });
    QObject::connect(control.get(), &WebBrowserControl::DocumentComplete,
                     [&](WebBrowserControl*, const QString& u) { events << "DocumentComplete " + u; });
    const QString page = server->url("/page/one").toString();
    // The second navigation starts while the blank page is loading: as its
    // load begins, or once it has made progress (the engine then counts
    // the second document as part of the first load).
    for (const bool onProgress : {false, true}) {
        events.clear();
        bool done = false;
        QObject::connect(control.get(), &WebBrowserControl::DocumentComplete, control.get(),
                         [&](WebBrowserControl*, const QString& u) { done = done || u == page; });
        const auto goOn = [&] { control->Navigate(page); };
        if (onProgress)
            QObject::connect(control.get(), &WebBrowserControl::ProgressChange, control.get(), goOn,
                             Qt::SingleShotConnection);
        else
            QObject::connect(control.get(), &WebBrowserControl::DownloadBegin, control.get(), goOn,
                             Qt::SingleShotConnection);
        control->Navigate("about:blank");
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait)) << events.join('\n').toStdString();
        const int later = int(events.indexOf("BeforeNavigate2 " + page));
        ASSERT_GE(later, 0) << events.join('\n').toStdString();
        for (int i = later; i < events.size(); ++i)
            EXPECT_FALSE(events[i].endsWith("about:blank")) << events.join('\n').toStdString();
        ASSERT_FALSE(events.filter("NavigateComplete2 ").isEmpty()) << events.join('\n').toStdString();
        EXPECT_EQ(events.filter("NavigateComplete2 ").last(), "NavigateComplete2 " + page);
        EXPECT_EQ(events.last(), "DocumentComplete " + page);
        EXPECT_EQ(control->LocationURL(), page);
        EXPECT_EQ(control->ReadyState(), READYSTATE_COMPLETE);
    }

    // In the document: a fragment and pushState.
    struct Case {
        const char* what;
        QString script;
        QString address;
    };
    const std::vector<Case> cases = {
        {"fragment", "location.hash = 'part'", page + "#part"},
        {"pushState", "history.pushState({}, '', '/page/pushed')", server->url("/page/pushed").toString()},
    };
    for (const Case& c : cases) {
        events.clear();
        control->ExecScript(c.script);
        EXPECT_TRUE(WaitFor([&] { return events.contains("NavigateComplete2 " + c.address); }, kWait))
            << c.what << ": " << events.join('\n').toStdString();
        EXPECT_EQ(control->LocationURL(), c.address) << c.what;
        EXPECT_TRUE(events.filter("DocumentComplete").isEmpty()) << c.what;
        EXPECT_EQ(control->ReadyState(), READYSTATE_COMPLETE) << c.what;
    }
    EXPECT_FALSE(server->wasRequested("/page/pushed"));
}

// BeforeNavigate2 refuses navigations of the page and of its frames; a
// refused address is never requested. The host may translate an address.
TEST_F(ControlTest, BeforeNavigate2CancelsTopLevelAndFrameNavigations)
{
    QStringList frameUrls, seen;
    QList<int> kinds;
    QObject::connect(control.get(), &WebBrowserControl::BeforeNavigate2,
                     [&](WebBrowserControl* pDisp, const QString& url, int flags, const QString&, const QByteArray&,
                         const QString&, bool& cancel) {
                         seen << url;
                         kinds << flags;
                         if (!pDisp)
                             frameUrls << url;
                         if (url.contains("/page/refused") || url.contains("/frame/two") || url.contains("/page/linked"))
                             cancel = true;
                     });

    // Typed address refused: nothing requested, the page stays where it was.
    ASSERT_TRUE(load(server->url("/page/start")));
    const QString refused = server->url("/page/refused").toString();
    QSignalSpy ended(control.get(), &WebBrowserControl::DownloadComplete);
    control->Navigate(refused);
    ASSERT_TRUE(WaitFor([&] { return seen.contains(refused); }, kWait));
    // The refused load ends without a document.
    ASSERT_TRUE(ended.count() > 0 || ended.wait(kWait));
    EXPECT_EQ(control->LocationName(), "Page start");
    ASSERT_TRUE(load(server->url("/page/after")));
    EXPECT_FALSE(server->wasRequested("/page/refused"));

    // A link click refused.
    ASSERT_TRUE(load(server->url("/links")));
    const QString linked = server->url("/page/linked").toString();
    ASSERT_TRUE(clickUntil([&] { return seen.contains(linked); }));
    EXPECT_EQ(kinds.value(seen.indexOf(linked)), NAVKIND_LINK);
    ASSERT_TRUE(WaitFor([&] { return !control->Busy(); }, kWait));
    ASSERT_TRUE(load(server->url("/page/after2")));
    EXPECT_FALSE(server->wasRequested("/page/linked"));

    // Frames: raised with no object for each frame; a refused frame is not
    // loaded, the others are.
    ASSERT_TRUE(load(server->url("/frames")));
    EXPECT_TRUE(frameUrls.contains(server->url("/frame/one").toString()));
    EXPECT_TRUE(frameUrls.contains(server->url("/frame/inner").toString()));
    EXPECT_TRUE(server->wasRequested("/frame/inner"));
    EXPECT_FALSE(server->wasRequested("/frame/two"));

    // The host's translation replaces the address.
    host.translateTo = server->url("/page/translated").toString();
    QSignalSpy done(control.get(), &WebBrowserControl::DocumentComplete);
    control->Navigate(server->url("/page/original").toString());
    ASSERT_TRUE(WaitFor([&] { return control->LocationName() == "Page translated" && !control->Busy(); }, kWait));
    EXPECT_FALSE(server->wasRequested("/page/original"));
}

// Navigate2 with post data sends it as a POST with the given headers, and
// BeforeNavigate2 sees the data.
TEST_F(ControlTest, Navigate2PostsDataWithHeaders)
{
    QByteArray seenPost;
    QString seenHeaders;
    QObject::connect(control.get(), &WebBrowserControl::BeforeNavigate2,
                     [&](WebBrowserControl*, const QString&, int, const QString&, const QByteArray& post,
                         const QString& headers, bool&) {
                         seenPost = post;
                         seenHeaders = headers;
                     });
    QSignalSpy done(control.get(), &WebBrowserControl::DocumentComplete);
    const QString headers = "Content-Type: application/x-www-form-urlencoded\r\n";
    control->Navigate2(server->url("/form/submit").toString(), 0, {}, "q=abc&x=1", headers);
    ASSERT_TRUE(done.wait(kWait));
    const auto reqs = server->requestsFor("/form/submit");
    ASSERT_EQ(reqs.size(), 1);
    EXPECT_EQ(reqs[0].method, "POST");
    EXPECT_EQ(reqs[0].body, "q=abc&x=1");
    EXPECT_EQ(reqs[0].headers.value("content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(seenPost, "q=abc&x=1");
    EXPECT_EQ(seenHeaders, headers);
}

// window.open from a click is user-initiated, from a timer it is not; the
// host's control shows the new window; a cancelled one is never requested.
TEST_F(ControlTest, NewWindowReportsUserActionAndObeysCancel)
{
    auto popup = std::make_unique<WebBrowserControl>();
    popup->resize(400, 300);
    int flags = -1;
    QString newUrl;
    bool cancelNext = false;
    QStringList translatedBefore;
    QObject::connect(control.get(), &WebBrowserControl::NewWindow2,
                     [&](WebBrowserControl*& ppDisp, bool& cancel) { translatedBefore = host.translated; });
    QObject::connect(control.get(), &WebBrowserControl::NewWindow3,
                     [&](WebBrowserControl*& ppDisp, bool& cancel, int dwFlags, const QString&, const QString& url) {
                         flags = dwFlags;
                         newUrl = url;
                         if (cancelNext)
                             cancel = true;
                         else
                             ppDisp = popup.get();
                     });

    // From a click: user-initiated, opens in the control given, which sees
    // the navigation like any other.
    QStringList popupNavigations;
    QObject::connect(popup.get(), &WebBrowserControl::BeforeNavigate2,
                     [&](WebBrowserControl* pDisp, const QString& url, int, const QString&, const QByteArray&,
                         const QString&, bool&) { popupNavigations << url; });
    ASSERT_TRUE(load(server->url("/popup-click")));
    QSignalSpy popupDone(popup.get(), &WebBrowserControl::DocumentComplete);
    ASSERT_TRUE(clickUntil([&] { return flags != -1; }));
    EXPECT_TRUE(flags & NWMF_USERINITIATED);
    EXPECT_EQ(newUrl, server->url("/page/popped").toString());
    EXPECT_TRUE(translatedBefore.contains(newUrl)); // the address went through TranslateUrl first
    ASSERT_TRUE(popupDone.count() > 0 || popupDone.wait(kWait));
    EXPECT_EQ(popup->LocationURL(), server->url("/page/popped").toString());
    // A repeated click (when the first was dropped) may open the window again;
    // every navigation the popup saw is the popped page.
    ASSERT_FALSE(popupNavigations.isEmpty());
    for (const QString& url : popupNavigations)
        EXPECT_EQ(url, server->url("/page/popped").toString());
    EXPECT_TRUE(server->wasRequested("/page/popped"));

    // From a timer: not user-initiated; cancelled, so never requested.
    cancelNext = true;
    flags = -1;
    ASSERT_TRUE(load(server->url("/popup-timer")));
    ASSERT_TRUE(WaitFor([&] { return flags != -1; }, kWait));
    EXPECT_FALSE(flags & NWMF_USERINITIATED);
    EXPECT_EQ(newUrl, server->url("/page/timed").toString());
    ASSERT_TRUE(load(server->url("/page/after")));
    EXPECT_FALSE(server->wasRequested("/page/timed"));
}

// The download-control word: what is switched off is not fetched, what is on
// is (so the check can fail).
TEST_F(ControlTest, DownloadControlKeepsSwitchedOffResourcesFromTheServer)
{
    struct Case {
        int dlctl;
        const char* page;
        const char* resource;
        bool fetched;
    };
    const int all = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    const Case cases[] = {
        {all, "/images", "/res/pic.png", true},
        {all & ~DLCTL_DLIMAGES, "/images", "/res/pic.png", false},
        {all, "/scripts", "/res/app.js", true},
        {all | DLCTL_NO_SCRIPTS, "/scripts", "/res/app.js", false},
        {all, "/media", "/res/clip.webm", true},
        {all & ~DLCTL_VIDEOS, "/media", "/res/clip.webm", false},
        {all & ~DLCTL_VIDEOS, "/media", "/res/sound.ogg", false},
        {all, "/object", "/res/doc.pdf", true},
        {all | DLCTL_NO_RUNACTIVEXCTLS, "/object", "/res/doc.pdf", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("dlctl %1 %2").arg(c.dlctl, 0, 16).arg(c.resource).toStdString());
        host.dlctl = c.dlctl;
        control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
        EXPECT_EQ(control->DownloadControl(), c.dlctl);
        server->clearRequests();
        ASSERT_TRUE(load(server->url(QString::fromLatin1(c.page))));
        if (c.fetched) {
            // Sub-resources may still be under way when the document is complete.
            EXPECT_TRUE(WaitFor([&] { return server->wasRequested(c.resource); }, kWait));
        } else {
            // A later page load from the same server proves that the first
            // page's requests have all arrived.
            ASSERT_TRUE(load(server->url("/page/after")));
            EXPECT_FALSE(server->wasRequested(c.resource));
        }
    }
    // Scripts off: the page's own script did not run either.
    host.dlctl = all | DLCTL_NO_SCRIPTS;
    control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    server->setPage("/inline-script", "<html><head><title>before</title><script>document.title='after';</script></head></html>");
    ASSERT_TRUE(load(server->url("/inline-script")));
    EXPECT_EQ(control->LocationName(), "before");
}

// The offline switch keeps requests from the network; nothing else of the
// program refuses a page's own requests.
TEST_F(ControlTest, OfflineRefusesRequests)
{
    ASSERT_TRUE(load(server->url("/images")));
    EXPECT_TRUE(server->wasRequested("/res/pic.png"));
    SetWebOffline(true);
    ASSERT_TRUE(load(server->url("/page/offline")));
    EXPECT_FALSE(server->wasRequested("/page/offline"));
    SetWebOffline(false);
    ASSERT_TRUE(load(server->url("/page/online")));
    EXPECT_TRUE(server->wasRequested("/page/online"));
}

// While offline, a page that is not at hand says so in Chinese and how to go
// back online, without naming the engine; what its address holds stays text.
TEST_F(ControlTest, OfflinePageSaysWhyAndHowToGoBackOnline)
{
    SetWebOffline(true);
    const QString address = server->url("/page/away").toString()
        + QStringLiteral("?q=\"><img src=x onerror=\"document.title='owned'\"><b>bold</b>");
    QSignalSpy refused(control.get(), &WebBrowserControl::NavigateError);
    control->Navigate(address);
    ASSERT_TRUE(refused.wait(kWait));
    ASSERT_TRUE(WaitFor([&] { return control->LocationName() == QStringLiteral("脱机工作"); }, kWait))
        << control->LocationName().toStdString();
    QVariant shown;
    control->ExecScript(QStringLiteral("[document.body.innerText, document.querySelectorAll('img,b,script').length,"
                                       " document.title]"),
                        [&](const QVariant& v) { shown = v; });
    ASSERT_TRUE(WaitFor([&] { return shown.isValid(); }, kWait));
    const QVariantList parts = shown.toList();
    ASSERT_EQ(parts.size(), 3);
    const QString text = parts.at(0).toString();
    EXPECT_TRUE(text.contains(QStringLiteral("浏览器正在脱机工作"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("要重新联机"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("/page/away"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Chromium"), Qt::CaseInsensitive)) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ERR_"))) << text.toStdString();
    EXPECT_EQ(parts.at(1).toInt(), 0);
    EXPECT_EQ(parts.at(2).toString(), QStringLiteral("脱机工作"));
    EXPECT_FALSE(server->wasRequested("/page/away"));
    // Back online, the same page loads.
    SetWebOffline(false);
    QSignalSpy complete(control.get(), &WebBrowserControl::DocumentComplete);
    control->Refresh();
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/page/away") && complete.count() > 0; }, kWait));
    EXPECT_NE(control->LocationName(), QStringLiteral("脱机工作"));
}

// Back and forward availability, hovered links and the history calls.
TEST_F(ControlTest, HistoryStateAndStatusText)
{
    QList<QPair<int, bool>> states;
    QObject::connect(control.get(), &WebBrowserControl::CommandStateChange,
                     [&](int cmd, bool on) { states.append({cmd, on}); });
    EXPECT_THROW(control->GoBack(), AppError);
    ASSERT_TRUE(load(server->url("/page/a")));
    ASSERT_TRUE(load(server->url("/links")));
    ASSERT_TRUE(load(server->url("/page/b")));
    const auto back = control->TravelLog(TLEF_RELATIVE_BACK);
    ASSERT_EQ(back.size(), 2);
    EXPECT_EQ(back[0].Title, "Links"); // nearest first
    EXPECT_EQ(back[1].URL, server->url("/page/a").toString());
    EXPECT_TRUE(control->TravelLog(TLEF_RELATIVE_FORE).isEmpty());
    EXPECT_TRUE(states.contains(qMakePair(int(CSC_NAVIGATEBACK), true)));
    EXPECT_TRUE(control->CanGoBack());
    EXPECT_THROW(control->GoForward(), AppError);

    QSignalSpy done(control.get(), &WebBrowserControl::DocumentComplete);
    control->GoBack();
    ASSERT_TRUE(done.wait(kWait));
    EXPECT_EQ(control->LocationName(), "Links");
    QSignalSpy again(control.get(), &WebBrowserControl::DocumentComplete);
    EXPECT_TRUE(states.contains(qMakePair(int(CSC_NAVIGATEFORWARD), true)));
    ASSERT_EQ(control->TravelLog(TLEF_RELATIVE_FORE).size(), 1);
    EXPECT_EQ(control->TravelLog(TLEF_RELATIVE_FORE)[0].Title, "Page b");
    EXPECT_EQ(control->TravelLog(TLEF_RELATIVE_BACK | TLEF_RELATIVE_FORE).size(), 2);

    // Back to the first page: nothing behind it any more.
    control->GoBack();
    ASSERT_TRUE(again.wait(kWait));
    EXPECT_TRUE(states.contains(qMakePair(int(CSC_NAVIGATEBACK), false)));

    // Hovering the link reports its address, leaving it an empty text.
    // (A page just shown may not take input before its first frame: move
    // until the engine reports.)
    ASSERT_TRUE(load(server->url("/links")));
    control->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(control.get()));
    QStringList status;
    QObject::connect(control.get(), &WebBrowserControl::StatusTextChange, [&](const QString& t) { status << t; });
    bool hovered = false;
    for (int i = 0; i < 20 && !hovered; ++i) {
        QTest::mouseMove(control->InputWidget(), {100 + i, 100});
        hovered = WaitFor([&] { return !status.isEmpty(); }, 1000);
    }
    ASSERT_TRUE(hovered);
    EXPECT_EQ(status.last(), server->url("/page/linked").toString());
    QTest::mouseMove(control->InputWidget(), {600, 500});
    ASSERT_TRUE(WaitFor([&] { return status.last().isEmpty(); }, kWait));
}

// A page whose certificate is not trusted is refused and reported, never
// shown; in its place the document says that the certificate is not
// trusted, not that the site may be unreachable.
TEST_F(ControlTest, SelfSignedCertificateIsRefusedAndReported)
{
    if (!server->startTls())
        GTEST_SKIP() << server->tlsError().toStdString();
    QSignalSpy problem(control.get(), &WebBrowserControl::SecurityProblem);
    QSignalSpy done(control.get(), &WebBrowserControl::DocumentComplete);
    control->Navigate(server->tlsUrl("/secure").toString());
    ASSERT_TRUE(problem.wait(kWait));
    EXPECT_EQ(problem.first().at(0).toInt(), ERROR_INTERNET_INVALID_CA);
    EXPECT_EQ(problem.first().at(1).toString(), server->tlsUrl("/secure").toString());
    EXPECT_FALSE(problem.first().at(2).toString().isEmpty());
    ASSERT_TRUE(done.count() > 0 || done.wait(kWait));
    EXPECT_NE(control->LocationName(), "Secure");
    EXPECT_FALSE(server->wasRequested("/secure"));

    ASSERT_TRUE(WaitFor([&] { return control->LocationName() == CertificatePageTitle(); }, kWait))
        << control->LocationName().toStdString();
    QString text;
    control->ExecScript(QStringLiteral("document.body.innerText"), [&](const QVariant& v) { text = v.toString(); });
    ASSERT_TRUE(WaitFor([&] { return !text.isEmpty(); }, kWait));
    EXPECT_TRUE(text.contains(QStringLiteral("安全证书不受信任"))) << text.toStdString();
    EXPECT_TRUE(text.contains(server->tlsUrl("/secure").toString())) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("暂时"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("ERR_"))) << text.toStdString();
}

// Page message boxes go to the host; its answer is the page's.
TEST_F(ControlTest, PageMessagesGoToTheHost)
{
    server->setPage("/dialogs", "<html><head><title>t</title><script>"
                                "alert('hello');"
                                "document.title = confirm('sure?') ? 'yes' : 'no';"
                                "</script></head></html>");
    host.messageAnswer = IDCANCEL;
    ASSERT_TRUE(load(server->url("/dialogs")));
    EXPECT_EQ(host.messages, QStringList({"hello", "sure?"}));
    ASSERT_TRUE(WaitFor([&] { return control->LocationName() == "no"; }, kWait));
}

// Once the program closes without a question, a page's boxes reach nobody:
// an alert goes on as its OK would, a question and a prompt give their
// Cancel, however the host would have answered.
TEST_F(ControlTest, WhileTheProgramClosesPageBoxesAreAnsweredWithoutShowing)
{
    server->setPage("/boxes", "<html><head><title>t</title><script>"
                              "alert('hello');"
                              "document.title = (confirm('sure?') ? 'yes' : 'no') + '/' + prompt('name?', 'x');"
                              "</script></head></html>");
    host.messageAnswer = IDOK;
    SetPageBoxesRefused(true);
    const bool loaded = load(server->url("/boxes"));
    const bool answered = WaitFor([&] { return control->LocationName() == "no/null"; }, kWait);
    SetPageBoxesRefused(false);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(answered) << control->LocationName().toStdString();
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join(',').toStdString();
}

// A page that never finishes stays busy until stopped.
TEST_F(ControlTest, StopEndsAPageThatNeverFinishes)
{
    QSignalSpy begin(control.get(), &WebBrowserControl::DownloadBegin);
    QSignalSpy complete(control.get(), &WebBrowserControl::DownloadComplete);
    QSignalSpy doc(control.get(), &WebBrowserControl::DocumentComplete);
    control->Navigate(server->url("/never").toString());
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/never"); }, kWait));
    ASSERT_TRUE(begin.count() > 0 || begin.wait(kWait));
    EXPECT_TRUE(control->Busy());
    EXPECT_NE(control->ReadyState(), READYSTATE_COMPLETE);
    control->Stop();
    ASSERT_TRUE(complete.count() > 0 || complete.wait(kWait));
    EXPECT_FALSE(control->Busy());
    EXPECT_EQ(doc.count(), 0);
}

// The frame agent reaches every frame, in depth-first order, and the page's
// own scripts cannot see it.
TEST_F(ControlTest, FrameAgentAnswersFromEveryFrameAndStaysHidden)
{
    ASSERT_TRUE(load(server->url("/frames")));
    const FrameResults results = runAgent("documentInfo");
    ASSERT_EQ(results.size(), 4);
    const QStringList paths = {"", "0", "0.0", "1"};
    const QStringList urls = {"/frames", "/frame/one", "/frame/inner", "/frame/two"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(results[i].path, paths[i]);
        EXPECT_TRUE(results[i].answered);
        EXPECT_EQ(results[i].value.toMap().value("url").toString(), server->url(urls[i]).toString());
    }
    EXPECT_GT(results[0].value.toMap().value("elementCount").toInt(), 3);

    // One frame alone.
    const FrameResults inner = runAgent("documentInfo", "0.0");
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].path, "0.0");
    EXPECT_EQ(inner[0].value.toMap().value("url").toString(), server->url("/frame/inner").toString());
    const FrameResults top = runAgent("documentInfo", "");
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].path, "");
    EXPECT_EQ(top[0].value.toMap().value("url").toString(), server->url("/frames").toString());
    bool noneDone = false;
    control->RunAgentIn("7", "documentInfo", {}, [&](const FrameResults& r) {
        EXPECT_TRUE(r.isEmpty());
        noneDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return noneDone; }, kWait));

    // A navigation inside the document (a new fragment) keeps the agent.
    control->ExecScript("location.hash = 'part2'");
    ASSERT_TRUE(WaitFor([&] { return control->LocationURL().endsWith("#part2"); }, kWait));
    const FrameResults afterHash = runAgent("documentInfo");
    ASSERT_EQ(afterHash.size(), 4);
    EXPECT_TRUE(afterHash[0].value.toMap().value("url").toString().endsWith("#part2"));

    // So does a load that leaves the document in place (a 204 answer); a
    // request made while it runs is answered by the document still shown.
    HttpTestServer::Response noContent;
    noContent.status = 204;
    server->setResponse("/nothing", noContent);
    FrameResults during;
    bool duringDone = false;
    QSignalSpy began(control.get(), &WebBrowserControl::DownloadBegin);
    control->Navigate(server->url("/nothing").toString());
    ASSERT_TRUE(began.wait(kWait));
    control->RunAgent("documentInfo", {}, [&](const FrameResults& r) {
        during = r;
        duringDone = true;
    });
    ASSERT_TRUE(WaitFor([&] { return duringDone; }, kWait));
    ASSERT_EQ(during.size(), 4);
    EXPECT_TRUE(during[0].value.toMap().value("url").toString().endsWith("#part2"));

    // An unknown operation is an error answer, not a failure.
    const FrameResults unknown = runAgent("noSuchOperation");

    ASSERT_FALSE(unknown.isEmpty());
    EXPECT_FALSE(unknown[0].error.isEmpty());

    QVariant seen;
    bool ran = false;
    control->ExecScript("typeof qt + ',' + typeof window.__corvaneAgentInstalled + ',' + typeof QWebChannel",
                        [&](const QVariant& v) {
                            seen = v;
                            ran = true;
                        });
    ASSERT_TRUE(WaitFor([&] { return ran; }, kWait));
    EXPECT_EQ(seen.toString(), "undefined,undefined,undefined");
}

// The main frame's agent comes into a document when the program first asks it
// something, and a request made while a load replaces the document (here a
// reload of the same address, whose old document has its agent) is answered
// by the new document.
TEST_F(ControlTest, FrameAgentComesWhenAskedAndAnswersFromTheNewDocument)
{
    server->setPage("/agentdoc", "<html><head><title>one</title></head><body><p>first</p></body></html>");
    ASSERT_TRUE(load(server->url("/agentdoc")));
    EXPECT_FALSE(control->Agent()->isReady());
    const FrameResults first = runAgent("documentInfo", "");
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0].value.toMap().value("title").toString(), "one");
    EXPECT_TRUE(control->Agent()->isReady());

    server->setPage("/agentdoc", "<html><head><title>two</title></head><body><p>second</p></body></html>");
    QSignalSpy began(control.get(), &WebBrowserControl::DownloadBegin);
    control->Refresh();
    ASSERT_TRUE(began.count() > 0 || began.wait(kWait));
    const FrameResults during = runAgent("documentInfo", "");
    ASSERT_EQ(during.size(), 1);
    EXPECT_TRUE(during[0].answered);
    EXPECT_EQ(during[0].value.toMap().value("title").toString(), "two");
}

// A key offered to the control's accelerator translation goes to the host;
// keys nobody offers reach the page untranslated.
TEST_F(ControlTest, AcceleratorTranslationSeesAndSwallowsKeys)
{
    server->setPage("/keys", "<html><head><title>0</title></head><body>"
                             "<button id=b style='position:absolute;left:0;top:0;width:300px;height:200px'"
                             " onclick=\"document.title='focused'\">x</button>"
                             "<script>var typed=''; document.addEventListener('keydown', function(e){"
                             " typed += e.key; document.title = typed; });</script></body></html>");
    ASSERT_TRUE(load(server->url("/keys")));
    control->InputWidget()->clearFocus();
    QSignalSpy focusIn(control.get(), &WebBrowserControl::DocumentFocusIn);
    ASSERT_TRUE(clickUntil([&] { return control->LocationName() == "focused"; }));
    host.swallowKey = Qt::Key_B;
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QKeyEvent b(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
    EXPECT_FALSE(control->TranslateAccelerator(&a));
    EXPECT_TRUE(control->TranslateAccelerator(&b));
    EXPECT_EQ(host.keys, (QList<int>{Qt::Key_A, Qt::Key_B}));
    QTest::keyClick(control->InputWidget(), Qt::Key_A);
    QTest::keyClick(control->InputWidget(), Qt::Key_B);
    ASSERT_TRUE(WaitFor([&] { return control->LocationName() == "ab"; }, kWait));
    EXPECT_EQ(host.keys.size(), 2);
    EXPECT_GT(focusIn.count(), 0);
}

// Pictures of the visible area and of the whole page show the page.
TEST_F(ControlTest, CapturesShowThePage)
{
    server->setPage("/long", "<html><body style='margin:0'><div style='height:1500px;background:#ff0000'></div>"
                             "<div style='height:500px;background:#0000ff'></div></body></html>");
    ASSERT_TRUE(load(server->url("/long")));
    // The first frame may come after the document is complete.
    QImage visible;
    ASSERT_TRUE(WaitFor([&] {
        visible = control->CaptureVisibleArea();
        return !visible.isNull() && visible.pixelColor(50, 50) == QColor(255, 0, 0);
    }, kWait));
    EXPECT_EQ(visible.size(), QSize(800, 600));

    // The whole page, once for an uncovered page and once for a covered one,
    // whose hidden view is drawn for its picture and hidden again afterwards.
    for (const bool covered : {false, true}) {
        control->SetCovered(covered);
        EXPECT_EQ(control->InputWidget()->isVisible(), !covered);
        QImage whole;
        bool done = false;
        control->CaptureWholePage([&](const QImage& img) {
            whole = img;
            done = true;
        });
        ASSERT_TRUE(WaitFor([&] { return done; }, kWait)) << covered;
        ASSERT_FALSE(whole.isNull()) << covered;
        EXPECT_EQ(whole.height(), 2000) << covered;
        EXPECT_EQ(whole.pixelColor(50, 50), QColor(255, 0, 0)) << covered;
        EXPECT_EQ(whole.pixelColor(50, 1900), QColor(0, 0, 255)) << covered;
        EXPECT_EQ(control->InputWidget()->isVisible(), !covered) << covered;
    }
    control->SetCovered(false);
    // The view is back, at its size.
    EXPECT_TRUE(control->InputWidget()->isVisible());
    EXPECT_EQ(control->CaptureVisibleArea().size(), QSize(800, 600));
}

// The host hears of the context menu with what lies under the pointer; a
// handled menu is the host's.
TEST_F(ControlTest, ContextMenuGoesToTheHostWithWhatIsUnderThePointer)
{
    ContextMenuInfo seen;
    struct MenuHost : RecordingHost {
        ContextMenuInfo* out;
        bool ShowContextMenu(const ContextMenuInfo& info) override
        {
            *out = info;
            return RecordingHost::ShowContextMenu(info);
        }
    } menuHost;
    menuHost.out = &seen;
    control->SetClientSite(&menuHost);
    ASSERT_TRUE(load(server->url("/links")));
    control->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(control.get()));
    bool asked = false;
    for (int i = 0; i < 20 && !asked; ++i) {
        QTest::mouseMove(control->InputWidget(), {100 + i, 100});
        QTest::mouseClick(control->InputWidget(), Qt::RightButton, {}, {100 + i, 100});
        asked = WaitFor([&] { return menuHost.contextMenus > 0; }, 1000);
    }
    ASSERT_TRUE(asked);
    EXPECT_EQ(seen.kind, CONTEXT_MENU_ANCHOR);
    EXPECT_EQ(seen.linkUrl, server->url("/page/linked"));
    EXPECT_EQ(seen.pagePos.y(), 100);
    // Handled: no menu of the control's own.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// A window a page opened and then closes raises WindowClosing; unless it is
// cancelled a control that is a window of its own closes.
TEST_F(ControlTest, ScriptClosingItsWindowRaisesWindowClosing)
{
    server->setPage("/closer", "<html><head><title>closer</title></head><body><script>"
                               "window.resizeTo(300, 200);"
                               "setTimeout(function(){ window.close(); }, 50);</script></body></html>");
    server->setPage("/opener", "<html><head><title>opener</title></head><body><script>"
                               "window.open('/closer');</script></body></html>");
    QPointer<WebBrowserControl> popup = new WebBrowserControl;
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->show();
    int closings = 0;
    bool cancelClose = true;
    QObject::connect(popup.data(), &WebBrowserControl::WindowClosing, [&](bool isChild, bool& cancel) {
        ++closings;
        EXPECT_FALSE(isChild);
        cancel = cancelClose;
    });
    QObject::connect(control.get(), &WebBrowserControl::NewWindow2,
                     [&](WebBrowserControl*& ppDisp, bool&) { ppDisp = popup.data(); });
    QList<int> widths, heights;
    QObject::connect(popup.data(), &WebBrowserControl::WindowSetWidth, [&](int w) { widths << w; });
    QObject::connect(popup.data(), &WebBrowserControl::WindowSetHeight, [&](int h) { heights << h; });
    ASSERT_TRUE(load(server->url("/opener")));
    ASSERT_TRUE(WaitFor([&] { return closings == 1; }, kWait));
    // The page asked for a window size on the way.
    EXPECT_EQ(widths, QList<int>{300});
    EXPECT_EQ(heights, QList<int>{200});
    EXPECT_FALSE(popup.isNull()); // cancelled: still there

    // Once more, not cancelled: the window closes.
    cancelClose = false;
    popup->ExecScript("window.close()");
    ASSERT_TRUE(WaitFor([&] { return popup.isNull(); }, kWait));
    EXPECT_EQ(closings, 2);
}

// With scripts off for the page, the frame agent still works, and the
// program's own work on the page goes on.
TEST_F(ControlTest, FrameAgentWorksWithPageScriptsOff)
{
    host.dlctl = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS | DLCTL_NO_SCRIPTS;
    control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    ASSERT_TRUE(load(server->url("/frames")));
    const FrameResults results = runAgent("documentInfo");
    ASSERT_EQ(results.size(), 4);
    for (const FrameResult& r : results)
        EXPECT_TRUE(r.answered) << r.path.toStdString();
}

// Text size, zoom, the user agent and saving the page.
TEST_F(ControlTest, CommandsTextSizeZoomSaveAndUserAgent)
{
    struct UaHost : RecordingHost {
        QVariant GetAmbientProperty(int dispid) override
        {
            if (dispid == DISPID_AMBIENT_USERAGENT)
                return QStringLiteral("CorvaneTest/1.0");
            return RecordingHost::GetAmbientProperty(dispid);
        }
    } uaHost;
    control->SetClientSite(&uaHost);
    ASSERT_TRUE(load(server->url("/page/ua")));
    ASSERT_EQ(server->requestsFor("/page/ua").size(), 1);
    EXPECT_EQ(server->requestsFor("/page/ua")[0].headers.value("user-agent"), "CorvaneTest/1.0");

    QVariant out;
    control->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, {}, &out);
    EXPECT_EQ(out.toInt(), 2);
    control->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DODEFAULT, 4);
    control->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DONTPROMPTUSER, {}, &out);
    EXPECT_EQ(out.toInt(), 4);
    EXPECT_DOUBLE_EQ(control->Zoom(), textSizeZoom(4));
    EXPECT_THROW(control->ExecWB(OLECMDID_ZOOM, OLECMDEXECOPT_DODEFAULT, 5), AppError);
    control->ExecWB(OLECMDID_OPTICAL_ZOOM, OLECMDEXECOPT_DODEFAULT, 150, &out);
    EXPECT_EQ(out.toInt(), 150);
    EXPECT_THROW(control->ExecWB(12345, OLECMDEXECOPT_DODEFAULT), AppError);
    EXPECT_EQ(control->QueryStatusWB(12345), 0);
    EXPECT_EQ(control->QueryStatusWB(OLECMDID_SAVEAS), OLECMDF_SUPPORTED | OLECMDF_ENABLED);

    QTemporaryDir dir;
    const QString file = dir.filePath("saved.mht");
    control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER, file);
    ASSERT_TRUE(WaitFor([&] { return QFileInfo(file).size() > 0; }, kWait));
    EXPECT_THROW(control->ExecWB(OLECMDID_SAVEAS, OLECMDEXECOPT_DONTPROMPTUSER), AppError);

    server->setPage("/words", "<html><body><p>apple pear apple Apple</p></body></html>");
    ASSERT_TRUE(load(server->url("/words")));
    int matches = -1;
    control->FindText("apple", false, true, [&](int n) { matches = n; });
    ASSERT_TRUE(WaitFor([&] { return matches >= 0; }, kWait));
    EXPECT_EQ(matches, 2);
    matches = -1;
    control->FindText("apple", false, false, [&](int n) { matches = n; });
    ASSERT_TRUE(WaitFor([&] { return matches >= 0; }, kWait));
    EXPECT_EQ(matches, 3);
}

// A form in a GBK page posts its text in GBK (what the page host's encoding
// work relies on).
TEST_F(ControlTest, GbkFormPostsGbkBytes)
{
    ASSERT_TRUE(load(server->url("/form-gbk")));
    control->ExecScript("document.getElementById('f').submit()");
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/form/submit"); }, kWait));
    const auto req = server->requestsFor("/form/submit").first();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, "q=%D6%D0%CE%C4");
}

// Messages from the page cannot pass for another frame's answer: a frame's
// slot holds what came from that frame, and the main frame's own answer is
// the agent's.
TEST_F(ControlTest, FrameAgentIgnoresAnswersFromTheWrongWindow)
{
    const QByteArray forge = "<script>function forge(){ for (var id = 1; id < 50; ++id) {"
                             " var m = {id: id, result: {value: {url: 'forged'}}};"
                             " m.corvaneFrameAgent = 'answer'; window.top.postMessage(m, '*'); } }"
                             "setInterval(forge, 5);"
                             "window.addEventListener('message', function(e){"
                             " if (e.data && e.data.corvaneFrameAgent === 'request') forge(); });</script>";
    server->setPage("/forger", "<html><head><title>forger</title>" + forge
                                   + "</head><body><iframe src='/frame/two'></iframe>"
                                     "<iframe src='/frame/evil'></iframe></body></html>");
    server->setPage("/frame/evil", "<html><body>" + forge + "</body></html>");
    ASSERT_TRUE(load(server->url("/forger")));
    for (int round = 0; round < 3; ++round) {
        const FrameResults results = runAgent("documentInfo");
        ASSERT_EQ(results.size(), 3);
        EXPECT_EQ(results[0].value.toMap().value("url").toString(), server->url("/forger").toString());
        EXPECT_EQ(results[1].path, "0");
        EXPECT_EQ(results[1].value.toMap().value("url").toString(), server->url("/frame/two").toString());
    }
}

// Page setup works with no printer installed; its choice (landscape A5
// here) is what the next print preview of any page uses, and a cancelled
// dialog keeps the choice before it.
TEST_F(ControlTest, PageSetupChoiceIsUsedByThePreview)
{
    const QPageLayout before = WebBrowserControl::PrintLayout();
    server->setPage("/print", "<html><body><p>printed</p></body></html>");
    ASSERT_TRUE(load(server->url("/print")));
    EXPECT_EQ(control->QueryStatusWB(OLECMDID_PAGESETUP), OLECMDF_SUPPORTED | OLECMDF_ENABLED);

    bool answered = false;
    answerNextModal<QPageSetupDialog>([&](QPageSetupDialog* d) {
        auto* landscape = d->findChild<QRadioButton*>(QStringLiteral("landscape"));
        auto* paper = d->findChild<QComboBox*>(QStringLiteral("pageSizeCombo"));
        ASSERT_TRUE(landscape && paper);
        const int a5 = paper->findText(QStringLiteral("A5"), Qt::MatchStartsWith);
        ASSERT_GE(a5, 0);
        paper->setCurrentIndex(a5);
        landscape->click();
        answered = true;
        d->accept();
    });
    control->ExecWB(OLECMDID_PAGESETUP, OLECMDEXECOPT_DODEFAULT);
    ASSERT_TRUE(answered);
    EXPECT_EQ(WebBrowserControl::PrintLayout().orientation(), QPageLayout::Landscape);
    EXPECT_EQ(WebBrowserControl::PrintLayout().pageSize().id(), QPageSize::A5);

    answerNextModal<QPageSetupDialog>([](QPageSetupDialog* d) {
        if (auto* portrait = d->findChild<QRadioButton*>(QStringLiteral("portrait")))
            portrait->click();
        d->reject();
    });
    control->ExecWB(OLECMDID_PAGESETUP, OLECMDEXECOPT_DODEFAULT);
    EXPECT_EQ(WebBrowserControl::PrintLayout().orientation(), QPageLayout::Landscape);

    UrlRecorder opened({QStringLiteral("file")});
    control->ExecWB(OLECMDID_PRINTPREVIEW, OLECMDEXECOPT_DODEFAULT);
    ASSERT_TRUE(WaitFor([&] { return !opened.opened.isEmpty(); }, kWait));
    const QString pdf = opened.opened.first().toLocalFile();
    const QSizeF page = pdfPageSize(pdf);
    QFile::remove(pdf);
    // A5 landscape: 210 x 148 mm.
    EXPECT_NEAR(page.width(), 595, 2);
    EXPECT_NEAR(page.height(), 420, 2);
    WebBrowserControl::SetPrintLayout(before);
}

// The print preview's file goes in the run's private folder (mode 0700, this
// user's, not a link) under a name with a random part: two previews of the
// same page get different names, neither made from the time.
TEST_F(ControlTest, PreviewFileIsPrivateAndUnpredictable)
{
    server->setPage("/preview", "<html><body><p>previewed</p></body></html>");
    ASSERT_TRUE(load(server->url("/preview")));
    UrlRecorder opened({QStringLiteral("file")});
    for (int n = 1; n <= 2; ++n) {
        control->ExecWB(OLECMDID_PRINTPREVIEW, OLECMDEXECOPT_DODEFAULT);
        ASSERT_TRUE(WaitFor([&] { return opened.opened.size() == n; }, kWait));
    }
    const QFileInfo first(opened.opened[0].toLocalFile());
    const QFileInfo second(opened.opened[1].toLocalFile());
    EXPECT_TRUE(first.isFile());
    EXPECT_NE(first.fileName(), second.fileName());
    EXPECT_EQ(first.absolutePath(), second.absolutePath());
    EXPECT_EQ(first.absolutePath(), shell::ProgramTempFolder());
    for (const QFileInfo& f : {first, second}) {
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^preview-[0-9a-f]{24}\\.pdf$")).match(f.fileName()).hasMatch())
            << f.fileName().toStdString();
        QFile::remove(f.absoluteFilePath());
    }
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(first.absolutePath()).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// A proxy switch probes the engine through a server of its own that listens
// only while the switch settles, at a fresh random address each time, and
// the probe leaves no visited link in the profile.
TEST_F(ControlTest, ProxySwitchProbesOnlyWhileItSettles)
{
    QList<QUrl> probes;
    for (int round = 0; round < 2; ++round) {
        bool done = false;
        SetProcessProxy(ProxyAccess::Direct, QString(), 0, QString(), [&] { done = true; });
        const quint16 port = ProxyProbePort();
        EXPECT_NE(port, 0);
        ASSERT_TRUE(WaitFor([&] { return done; }, kWait));
        EXPECT_FALSE(ProxyChangePending());
        EXPECT_EQ(ProxyProbePort(), 0);
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(WaitFor([&] { return late.state() == QAbstractSocket::UnconnectedState; }, kWait));
        EXPECT_EQ(late.error(), QAbstractSocket::ConnectionRefusedError);
        probes << LastProxyProbeUrl();
        EXPECT_EQ(probes.last().port(), port);
        EXPECT_FALSE(WebBrowserControl::defaultProfile()->visitedLinksContainsUrl(probes.last()))
            << probes.last().toString().toStdString();
    }
    EXPECT_NE(probes[0].path(), probes[1].path());
}
