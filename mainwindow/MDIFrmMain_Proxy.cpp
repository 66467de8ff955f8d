// Proxy switching: the WWW代理 pop-up built from the proxy list, its marks
// kept in step with UseProxy and UseIndex, and the choice put in force for
// the whole process. Also the two toolbar-button setters other windows call.
#include "mainwindow/MDIFrmMain.h"

#include "app/AppGlobals.h"
#include "app/mMainSettings.h"
#include "mainwindow/mProxy.h"
#include "platform/webctl_Proxy.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QMessageBox>

namespace {

void logProxy(const QString& label, const QString& what)
{
    appGlobals().gErrorLog.AddLog(label + QLatin1Char('\t') + what, true);
}

} // namespace

SaveResult MDIFrmMain::ApplyProxyChange()
{
    RebuildProxyMenu();
    RefreshProxyState();
    return SaveProxyList();
}

void MDIFrmMain::RebuildProxyMenu()
{
    AppGlobals& a = appGlobals();
    cPopMenu* menu = uikitGlobals().gProxyMenu.get();
    if (menu) {
        menu->RemoveItems(2, menu->GetItemCount() - 1);
        if (a.gProxyCount > 0) {
            menu->Add(QString(), MF_SEPARATOR, 0);
            for (int n = 1; n <= a.gProxyCount && n < a.gProxies.size(); ++n)
                menu->Add(proxy::MenuText(a.gProxies.at(n)), MF_STRING, quintptr(proxy::kFirstListItem + n));
        }
    }
    a.gProxyIndex = proxy::IndexAfterRebuild(a.gProxyIndex, a.gProxyCount);
}

void MDIFrmMain::RefreshProxyState()
{
    UpdateProxyMenu();
    SetProxyFromMenu();
}

void MDIFrmMain::UpdateProxyMenu()
{
    const AppGlobals& a = appGlobals();
    cPopMenu* menu = uikitGlobals().gProxyMenu.get();
    if (!menu)
        return;
    const proxy::MenuState s = proxy::MenuStateFor(a.gUseProxy, a.gProxyIndex, a.gProxyCount);
    menu->CheckItem(proxy::kNoProxyItem, s.noProxyChecked, true);
    menu->EnableItem(proxy::kSystemProxyItem, s.listEnabled, true);
    menu->CheckItem(proxy::kSystemProxyItem, false, true);
    for (int n = 1; n <= a.gProxyCount; ++n) {
        menu->EnableItem(UINT(proxy::kFirstListItem + n), s.listEnabled, true);
        menu->CheckItem(UINT(proxy::kFirstListItem + n), false, true);
    }
    if (s.checkedId != 0)
        menu->CheckItem(UINT(s.checkedId), true, true);
}

void MDIFrmMain::SetProxyFromMenu()
{
    const AppGlobals& a = appGlobals();
    const std::optional<proxy::Setting> setting = proxy::SettingFor(a.gUseProxy, a.gProxyIndex, a.gProxies, a.gProxyCount);
    if (setting) {
        switch (setting->access) {
        case proxy::Access::Direct:
            applyProxy(webctl::ProxyAccess::Direct, QString(), 0, QString());
            break;
        case proxy::Access::System:
            applyProxy(webctl::ProxyAccess::System, QString(), 0, QString());
            if (m_proxyApplied)
                QMessageBox::information(this, QStringLiteral("澜钧浏览器"), QStringLiteral("请重新启动程序,使设置生效"));
            break;
        case proxy::Access::Named:
            if (const auto server = proxy::ParseServer(setting->server)) {
                applyProxy(webctl::ProxyAccess::Named, server->host, server->port, setting->bypass);
            } else {
                // An entry that names no usable proxy: the setting in force
                // stays, rather than letting pages go out without a proxy.
                logProxy(QStringLiteral("SetProxyFromMenu"),
                         QStringLiteral("代理“%1”的地址或端口无效: %2")
                             .arg(proxy::MenuText(a.gProxies.value(a.gProxyIndex)), setting->server));
            }
            break;
        }
    }
    m_proxyApplied = true;
}

void MDIFrmMain::applyProxy(webctl::ProxyAccess access, const QString& host, quint16 port, const QString& bypass)
{
    ++m_proxyChangesPending;
    QPointer<MDIFrmMain> self(this);
    if (access == webctl::ProxyAccess::Named)
        webctl::SetProxyRelayLog(logProxy);
    // The first application comes with the load, before any page: the
    // engine takes it as it starts.
    const bool applied = webctl::SetProcessProxy(access, host, port, bypass, [self] {
        if (!self)
            return;
        self->m_proxyChangesPending = qMax(0, self->m_proxyChangesPending - 1);
        if (self->m_proxyChangesPending == 0)
            emit self->ProxyInForce();
    }, m_proxyApplied);
    if (!applied)
        logProxy(QStringLiteral("SetProxyFromMenu"),
                 QStringLiteral("代理转发不能启动,代理“%1:%2”的例外地址(%3)仍经过代理").arg(host).arg(port).arg(bypass));
}

void MDIFrmMain::DoProxyMenuCommand(int id)
{
    if (id == proxy::kNoProxyItem) {
        ToggleNoProxy();
    } else if (id == proxy::kSystemProxyItem) {
        UseSystemProxy();
    } else {
        appGlobals().gProxyIndex = int16_t(id - proxy::kFirstListItem);
        RefreshProxyState();
    }
}

void MDIFrmMain::ToggleNoProxy()
{
    AppGlobals& a = appGlobals();
    a.gUseProxy = a.gUseProxy == 1 ? 0 : 1;
    RefreshProxyState();
}

void MDIFrmMain::UseSystemProxy()
{
    applyProxy(webctl::ProxyAccess::System, QString(), 0, QString());
    appGlobals().gProxyIndex = 0;
    RefreshProxyState();
}

void MDIFrmMain::SetTbrBtnState_AutoPvntPop(int nValue)
{
    if (m_tbrMainButtons)
        m_tbrMainButtons->SetButtonChecked(109, nValue == 1);
}
