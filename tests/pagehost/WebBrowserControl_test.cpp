// The browser control against the real engine, loading pages from the local
// test server.
#include "platform/webctl_WebBrowserControl.h"
#include "platform/AppError.h"
#include "support/HttpTestServer.h"

#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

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
        SetUrlFilter({});
        SetWebOffline(false);
        control = std::make_unique<WebBrowserControl>();
        control->resize(800, 600);
        control->show();
        control->SetClientSite(&host);
    }
    void TearDown() override
    {
        control.reset();
        SetUrlFilter({});
        SetWebOffline(false);
    }

    // Loads an address and waits for its DocumentComplete.
    bool load(const QUrl& url)
    {
        QSignalSpy done(control.get(), &WebBrowserControl::DocumentComplete);
        control->Navigate(url.toString());
        return done.wait(kWait);
    }
    // Clicks at a point of the page.
    void click(QPoint at = {100, 100})
    {
        QTest::mouseClick(control->InputWidget(), Qt::LeftButton, {}, at);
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
    qDebug() << log.names;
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
}
