// Proxy switching: the menu's marks for the two settings, the index after
// the list was rebuilt, the setting put in force for an entry (bypass text,
// proxy text) and which proxy texts can name a proxy at all; then the real
// WWW代理 menu built from a stored list.
#include "CommandsFixture.h"

#include "app/mMainSettings.h"
#include "mainwindow/mProxy.h"
#include "platform/codepage.h"
#include "platform/proxyrelay.h"
#include "support/DialogDriver.h"

#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QMessageBox>
#include <QSignalSpy>

namespace {

ProxyEntry entry(const QString& name, const QString& address, const QString& port, uint8_t bypass = 0,
                 const QString& list = QString())
{
    return ProxyEntry{name, address, port, bypass, list};
}

TEST(ProxyMenuState, MarksFollowTheTwoSettings)
{
    struct Case {
        int16_t useProxy;
        int16_t index;
        int32_t count;
        bool noProxyChecked;
        bool listEnabled;
        int checkedId;
    } const cases[] = {
        {1, 0, 0, false, true, 41},   // the system's settings
        {1, 2, 3, false, true, 202},  // entry 2
        {1, 3, 3, false, true, 203},  // the last entry
        {1, 4, 3, false, true, 0},    // outside the list: nothing checked
        {1, -1, 3, false, true, 0},
        {0, 2, 3, true, false, 0},    // no proxy: 40 checked, the rest greyed
        {5, 0, 3, true, false, 0},    // any value but 1 is "no proxy"
    };
    for (const Case& c : cases) {
        const proxy::MenuState s = proxy::MenuStateFor(c.useProxy, c.index, c.count);
        EXPECT_EQ(s.noProxyChecked, c.noProxyChecked) << c.useProxy << " " << c.index;
        EXPECT_EQ(s.listEnabled, c.listEnabled) << c.useProxy << " " << c.index;
        EXPECT_EQ(s.checkedId, c.checkedId) << c.useProxy << " " << c.index;
    }
}

TEST(ProxyMenuState, IndexAfterTheListWasRebuilt)
{
    EXPECT_EQ(proxy::IndexAfterRebuild(2, 0), 0); // an empty list
    EXPECT_EQ(proxy::IndexAfterRebuild(2, 3), 2);
    EXPECT_EQ(proxy::IndexAfterRebuild(3, 3), 3);
    EXPECT_EQ(proxy::IndexAfterRebuild(4, 3), 0); // the list shrank below it
    EXPECT_EQ(proxy::IndexAfterRebuild(-2, 3), 0);
    EXPECT_EQ(proxy::IndexAfterRebuild(0, 3), 0);
}

TEST(ProxySetting, WhatIsPutInForce)
{
    const QList<ProxyEntry> list{ProxyEntry{}, entry(QStringLiteral("一"), QStringLiteral(" proxy.lan "), QStringLiteral(" 8080 ")),
                                 entry(QStringLiteral("二"), QStringLiteral("10.0.0.1"), QStringLiteral("3128"), 1,
                                       QStringLiteral("*.corp;intra\r\nnet")),
                                 entry(QStringLiteral("三"), QStringLiteral("10.0.0.2"), QStringLiteral("80"), 0,
                                       QStringLiteral("*.ignored"))};
    auto direct = proxy::SettingFor(0, 1, list, 3);
    ASSERT_TRUE(direct);
    EXPECT_EQ(direct->access, proxy::Access::Direct);
    auto system = proxy::SettingFor(1, 0, list, 3);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->access, proxy::Access::System);
    EXPECT_TRUE(system->server.isEmpty());
    // Blanks around address and port go.
    auto first = proxy::SettingFor(1, 1, list, 3);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->access, proxy::Access::Named);
    EXPECT_EQ(first->server, QStringLiteral("proxy.lan:8080"));
    EXPECT_EQ(first->bypass, QStringLiteral("<local>"));
    // Its own list: ";" becomes a blank, line breaks go.
    EXPECT_EQ(proxy::SettingFor(1, 2, list, 3)->bypass, QStringLiteral("<local> *.corp intranet"));
    // BypassLocal 0: the list does not count.
    EXPECT_EQ(proxy::SettingFor(1, 3, list, 3)->bypass, QStringLiteral("<local>"));
    // An index outside the list applies nothing.
    EXPECT_FALSE(proxy::SettingFor(1, 4, list, 3));
    EXPECT_FALSE(proxy::SettingFor(1, -1, list, 3));
    // A count larger than the entries read does not reach past them.
    EXPECT_FALSE(proxy::SettingFor(1, 4, list, 9));
}

TEST(ProxySetting, ProxyTextsThatNameAProxy)
{
    struct Case {
        const char* text;
        const char* host; // nullptr: no proxy
        int port;
    } const cases[] = {
        {"proxy.lan:8080", "proxy.lan", 8080},
        {"127.0.0.1:1", "127.0.0.1", 1},
        {"[::1]:3128", "::1", 3128},
        {"p:65535", "p", 65535},
        {"proxy.lan:", nullptr, 0},        // no port
        {"proxy.lan", nullptr, 0},
        {":8080", nullptr, 0},             // no host
        {"proxy.lan:65536", nullptr, 0},   // above 65535
        {"proxy.lan:0", nullptr, 0},
        {"proxy.lan:99999999", nullptr, 0},
        {"proxy.lan:80a", nullptr, 0},
        {"proxy.lan:-1", nullptr, 0},
        {"my proxy:8080", nullptr, 0},     // blanks inside
        {"proxy.lan: 8080", nullptr, 0},
        {"a/b:8080", nullptr, 0},
        {"user@host:8080", nullptr, 0},
        {"..:80", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto s = proxy::ParseServer(QString::fromUtf8(c.text));
        if (!c.host) {
            EXPECT_FALSE(s) << c.text;
            continue;
        }
        ASSERT_TRUE(s) << c.text;
        EXPECT_EQ(s->host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(s->port, c.port) << c.text;
    }
}

// The real menu from the menu resource, with a stored list.
class ProxyMenu : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        menu = uikitGlobals().gProxyMenu.get();
        ASSERT_TRUE(menu);
    }
    void TearDown() override
    {
        CommandsFixture::TearDown();
        // The process's proxy as Qt starts.
        QNetworkProxyFactory::setUseSystemConfiguration(false);
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    }
    void setList(const QList<ProxyEntry>& entries)
    {
        AppGlobals& a = appGlobals();
        a.gProxies = {ProxyEntry{}};
        a.gProxies.append(entries);
        a.gProxyCount = int32_t(entries.size());
    }
    QList<UINT> ids() const
    {
        QList<UINT> out;
        for (int i = 0; i < menu->GetItemCount(); ++i)
            out << GetMenuItemID(menu->hwnd(), i);
        return out;
    }
    bool checked(UINT id) const { return GetMenuState(menu->hwnd(), id, MF_BYCOMMAND) & MF_CHECKED; }
    bool greyed(UINT id) const { return GetMenuState(menu->hwnd(), id, MF_BYCOMMAND) & MF_GRAYED; }
    cPopMenu* menu = nullptr;
};

TEST_F(ProxyMenu, EmptyListLeavesTheTwoFixedItems)
{
    // The load built it from the empty stored list: the placeholder went.
    EXPECT_EQ(ids(), (QList<UINT>{40, 41}));
    EXPECT_EQ(appGlobals().gProxyIndex, 0);
    EXPECT_TRUE(checked(41));
    EXPECT_FALSE(checked(40));
}

TEST_F(ProxyMenu, ListItemsAndTheirMarksThroughTheCommands)
{
    setList({entry(QStringLiteral("公司代理  "), QStringLiteral("127.0.0.1"), QStringLiteral("3128")),
             entry(QStringLiteral("家"), QStringLiteral("127.0.0.1"), QStringLiteral("8080"))});
    main->RebuildProxyMenu();
    main->UpdateProxyMenu();
    EXPECT_EQ(ids(), (QList<UINT>{40, 41, 0, 201, 202}));
    EXPECT_TRUE(checked(41));
    QString text;
    GetMenuStringW(menu->hwnd(), 201, &text, 100, MF_BYCOMMAND);
    EXPECT_EQ(text, QStringLiteral("公司代理"));

    fromMenu(menu->hwnd(), 202);
    EXPECT_EQ(appGlobals().gProxyIndex, 2);
    EXPECT_TRUE(checked(202));
    EXPECT_FALSE(checked(201) || checked(41) || checked(40));

    // 40 switches the proxy off: the rest greyed and unchecked.
    fromMenu(menu->hwnd(), 40);
    EXPECT_EQ(appGlobals().gUseProxy, 0);
    EXPECT_TRUE(checked(40));
    for (UINT id : {41u, 201u, 202u}) {
        EXPECT_TRUE(greyed(id)) << id;
        EXPECT_FALSE(checked(id)) << id;
    }
    // And on again, with the entry chosen before.
    fromMenu(menu->hwnd(), 40);
    EXPECT_EQ(appGlobals().gUseProxy, 1);
    EXPECT_TRUE(checked(202));
    EXPECT_FALSE(greyed(201));

    // The options shrink the list below the index: back to the system's
    // settings (which ask for a restart), and the list is stored.
    setList({entry(QStringLiteral("家"), QStringLiteral("127.0.0.1"), QStringLiteral("8080"))});
    QString restart;
    answerNextModal<QMessageBox>([&](QMessageBox* box) {
        restart = box->text();
        box->accept();
    });
    EXPECT_TRUE(main->ApplyProxyChange().ok);
    EXPECT_EQ(restart, QStringLiteral("请重新启动程序,使设置生效"));
    EXPECT_EQ(appGlobals().gProxyIndex, 0);
    EXPECT_EQ(ids(), (QList<UINT>{40, 41, 0, 201}));
    EXPECT_TRUE(checked(41));
    LoadProxyList();
    EXPECT_EQ(appGlobals().gProxyCount, 1);
    EXPECT_EQ(appGlobals().gProxies.value(1).Port, QStringLiteral("8080"));
}

// An entry in force makes the program's relay the engine's proxy, with the
// entry's proxy and exceptions as its route; an entry that names no proxy
// leaves the route as it was, with the reason in the log.
TEST_F(ProxyMenu, AnEntryInForceRoutesThroughTheRelay)
{
    setList({entry(QStringLiteral("好"), QStringLiteral("127.0.0.1"), QStringLiteral("3128")),
             entry(QStringLiteral("坏"), QStringLiteral("127.0.0.1"), QStringLiteral("70000")),
             entry(QStringLiteral("例"), QStringLiteral("127.0.0.1"), QStringLiteral("3129"), 1, QStringLiteral("*.corp;intra"))});
    main->RebuildProxyMenu();
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    const auto logText = [&] { return codepage::fromAnsi(readFile(dir.filePath(QStringLiteral("Error.Log")))); };
    const auto routeNow = [] {
        proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false);
        return relay ? relay->route() : std::nullopt;
    };
    QSignalSpy inForce(main.get(), &MDIFrmMain::ProxyInForce);
    fromMenu(menu->hwnd(), 201);
    ASSERT_TRUE(inForce.wait(20000));
    proxyrelay::ProxyRelay* relay = proxyrelay::ProcessRelay(false);
    ASSERT_TRUE(relay);
    const QNetworkProxy inUse = QNetworkProxy::applicationProxy();
    EXPECT_EQ(inUse.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(inUse.hostName(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(inUse.port(), relay->port());
    EXPECT_EQ(routeNow(), (proxyrelay::Route{QStringLiteral("127.0.0.1"), 3128, QStringLiteral("<local>")}));

    fromMenu(menu->hwnd(), 202);
    // Still the first one, and the reason is in the log.
    EXPECT_EQ(routeNow(), (proxyrelay::Route{QStringLiteral("127.0.0.1"), 3128, QStringLiteral("<local>")}));
    EXPECT_TRUE(logText().contains(QStringLiteral("70000")));

    // The exceptions go with the entry; the relay's port stays for the run.
    fromMenu(menu->hwnd(), 203);
    ASSERT_TRUE(inForce.wait(20000));
    EXPECT_EQ(routeNow(), (proxyrelay::Route{QStringLiteral("127.0.0.1"), 3129, QStringLiteral("<local> *.corp intra")}));
    EXPECT_EQ(QNetworkProxy::applicationProxy().port(), relay->port());
    EXPECT_FALSE(logText().contains(QStringLiteral("例外"))) << logText().toStdString();

    // No proxy: the engine goes direct and the relay carries nothing.
    fromMenu(menu->hwnd(), 40);
    EXPECT_EQ(QNetworkProxy::applicationProxy().type(), QNetworkProxy::NoProxy);
    ASSERT_TRUE(inForce.wait(20000));
    EXPECT_FALSE(routeNow());
}

} // namespace
