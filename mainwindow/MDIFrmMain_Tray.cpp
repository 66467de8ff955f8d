// Tray mode: the main window hides in one step and comes back by the tray
// icon or the global hot key Ctrl+F12, which is held only while it hides.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "mainwindow/mTrayMode.h"
#include "mainwindow/mWindowRequests.h"
#include "platform/hotkey.h"
#include "uikit/cTray.h"
#include "uikit/mIconHelpers.h"
#include "uikit/mWindowShow.h"

#include <QGuiApplication>

#include <algorithm>
#include <utility>

namespace {

constexpr unsigned kHotKeyModifiers = hotkey::MOD_CONTROL;
constexpr unsigned kHotKeyVk = hotkey::VK_F12;

} // namespace

void MDIFrmMain::CreateTrayIcon()
{
    mcTray = std::make_unique<cTray>();
    // The tray's callbacks arrive at a window of their own, as its picture
    // box receives them.
    if (!Pic_Tray) {
        Pic_Tray = new QWidget(this);
        Pic_Tray->setObjectName(QStringLiteral("Pic_Tray"));
        Pic_Tray->hide();
    }
    connect(mcTray.get(), &cTray::MouseClick, this, [this](int Button, bool DBClick) {
        SkipOnFailure(QStringLiteral("mcTray_MouseClick"), [&] { mcTray_MouseClick(Button, DBClick); });
    });
    mcTray->AddTrayIcon(Pic_Tray);
    mcTray->SetTrayIcon(LoadResourceIconPicture(101, QString()));
    mcTray->SetTrayTip(QStringLiteral("澜钧浏览器"));
}

void MDIFrmMain::RemoveTrayIcon()
{
    if (m_hotKeyRegistered) {
        hotkey::UnregisterHotKey(this, tray::kHotKeyId);
        m_hotKeyRegistered = false;
    }
    if (!mcTray)
        return;
    mcTray->DelTrayIcon();
    mcTray.reset();
}

void MDIFrmMain::ShowMe(bool show)
{
    if (show) {
        // Shown again in the state it had before it was minimised.
        BringWindowForward(*this, StateToShowIn(windowState(), !isVisible(), m_stateBeforeHide));
        m_stateBeforeHide.reset();
        ShowOwnedWindows();
        m_hiddenInTray = false;
        hotkey::UnregisterHotKey(this, tray::kHotKeyId);
        m_hotKeyRegistered = false;
        return;
    }
    // The hot key first: whether it holds decides whether the window may
    // disappear from the screen altogether.
    if (hotkey::HotKeysSupported()) {
        // Held by another program: not reported; the tray icon remains.
        m_hotKeyRegistered = hotkey::RegisterHotKey(this, tray::kHotKeyId, kHotKeyModifiers, kHotKeyVk);
    } else {
        m_hotKeyRegistered = false;
        if (!m_hotKeyUnavailableLogged) {
            m_hotKeyUnavailableLogged = true;
            appGlobals().gErrorLog.AddLog(QStringLiteral("ShowMe\tthe global hot key ") +
                                              hotkey::HotKeyText(kHotKeyModifiers, kHotKeyVk) +
                                              QStringLiteral(" is unavailable on the window system ") +
                                              QGuiApplication::platformName(),
                                          true);
        }
    }
    const bool iconShown = mcTray && mcTray->IconShown();
    // A window already hidden keeps what it was before its first hide.
    if (isVisible())
        m_stateBeforeHide = windowState();
    const bool hideAll = tray::HideModeFor(iconShown, m_hotKeyRegistered) == tray::HideMode::Hide;
    // The owned windows go first, before the minimise: a window manager
    // minimises them with their owner, and a window hidden while it is an
    // icon would come back as one.
    if (hideAll)
        HideOwnedWindows();
    showMinimized();
    if (hideAll) {
        hide();
        m_hiddenInTray = true;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const int isMsgVi = ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("IsMsgVi"), 1);
    const int isIconVi = ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("isIconVi"), 1);
    if (tray::ShowHideBalloon(isMsgVi, isIconVi, mcTray != nullptr))
        mcTray->SetTrayMsgbox(QStringLiteral("澜钧浏览器已经最小化到托盘，您可以单击还原"), 0, QString(), 2000);
}

void MDIFrmMain::HideOwnedWindows()
{
    for (QWidget* w : findChildren<QWidget*>()) {
        // The title bar's button follows the window by itself; menus and
        // tips close on their own.
        if (!w->isWindow() || !w->isVisible() || w == m_fraTitleButton || w->windowType() == Qt::Popup
            || w->windowType() == Qt::ToolTip)
            continue;
        // Owners come before the windows they own.
        if (!std::any_of(m_hiddenWithMe.cbegin(), m_hiddenWithMe.cend(),
                         [w](const HiddenWithMe& h) { return h.window == w; }))
            m_hiddenWithMe.append({w, w->windowState()});
        w->hide();
    }
}

void MDIFrmMain::ShowOwnedWindows()
{
    const QList<HiddenWithMe> windows = std::exchange(m_hiddenWithMe, {});
    for (const HiddenWithMe& h : windows)
        if (h.window)
            BringWindowForward(*h.window, h.state, false);
}

void MDIFrmMain::EndRunIfClosedInTray()
{
    // The application ends by itself when its last visible window closes;
    // a window closed while hidden is not seen closing.
    if (HiddenInTray())
        QTimer::singleShot(0, QCoreApplication::instance(), &QCoreApplication::quit);
}

void MDIFrmMain::cmdTray_Click() { ShowMe(false); }

void MDIFrmMain::mcTray_MouseClick(int Button, bool DBClick)
{
    Q_UNUSED(DBClick);
    // A window hidden in the tray went there minimised.
    const bool minimised = isMinimized() || !isVisible();
    switch (tray::ClickActionFor(Button, minimised)) {
    case tray::ClickAction::Show: ShowMe(true); break;
    case tray::ClickAction::Hide: ShowMe(false); break;
    case tray::ClickAction::PopMenu: {
        if (!mTrayMenu)
            return;
        const int id = mTrayMenu->Popup(true, 0, 0, int(TPM_RETURNCMD));
        switch (tray::MenuActionFor(id)) {
        case tray::MenuAction::Show: ShowMe(true); break;
        case tray::MenuAction::Exit: CloseMainWindowWithoutQuestion(*this); break;
        case tray::MenuAction::None: break;
        }
        break;
    }
    case tray::ClickAction::None: break;
    }
}
