#include "uikit/cTray.h"

#include "platform/AppError.h"
#include "platform/codepage.h"

#include <QWidget>

namespace {

// Callback messages of the icon (the mouse messages of its window and the
// balloon's notices).
constexpr int WM_MOUSEMOVE = 0x200;
constexpr int WM_LBUTTONUP = 514;
constexpr int WM_LBUTTONDBLCLK = 515;
constexpr int WM_RBUTTONUP = 517;
constexpr int WM_RBUTTONDBLCLK = 518;
constexpr int WM_MBUTTONUP = 520;
constexpr int WM_MBUTTONDBLCLK = 521;
constexpr int NIN_BALLOONTIMEOUT = 1028;
constexpr int NIN_BALLOONUSERCLICK = 1029;

template <typename F> void skipOnFailure(F&& step)
{
    try {
        step();
    } catch (const AppError&) {
    } catch (const std::exception&) {
    }
}

QSystemTrayIcon::MessageIcon messageIcon(unsigned flags)
{
    switch (flags & 0xF) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
    }
}

} // namespace

TrayCallback DecodeTrayCallback(int message)
{
    TrayCallback c;
    auto click = [&c](int button, bool dbl) {
        c.kind = TrayCallback::MouseClick;
        c.Button = button;
        c.DBClick = dbl;
    };
    switch (message) {
    case WM_LBUTTONUP: click(1, false); break;
    case WM_LBUTTONDBLCLK: click(1, true); break;
    case WM_RBUTTONUP: click(2, false); break;
    case WM_RBUTTONDBLCLK: click(2, true); break;
    case WM_MBUTTONUP: click(4, false); break;
    case WM_MBUTTONDBLCLK: click(4, true); break;
    case NIN_BALLOONTIMEOUT:
        c.kind = TrayCallback::MsgBoxClick;
        c.CloseClick = true;
        break;
    case NIN_BALLOONUSERCLICK:
        c.kind = TrayCallback::MsgBoxClick;
        c.CloseClick = false;
        break;
    default: break;
    }
    return c;
}

int TrayCallbackMessage(QSystemTrayIcon::ActivationReason reason)
{
    // The tray reports a click on release; a double click comes after the
    // click of its first release, as the shell reports it.
    switch (reason) {
    case QSystemTrayIcon::Trigger: return WM_LBUTTONUP;
    case QSystemTrayIcon::DoubleClick: return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context: return WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick: return WM_MBUTTONUP;
    default: return 0;
    }
}

unsigned BalloonIconFlags(const QString& title, unsigned flags) { return title.isEmpty() ? NIIF_NONE : flags; }

cTray::cTray(QObject* parent) : QObject(parent)
{
    m_balloonTimer.setSingleShot(true);
    connect(&m_balloonTimer, &QTimer::timeout, this, [this] { OnCallbackMessage(NIN_BALLOONTIMEOUT); });
}

cTray::~cTray() = default;

void cTray::AddTrayIcon(QWidget* EventPic)
{
    skipOnFailure([&] { cPic = EventPic; });
    skipOnFailure([&] { m_nid.uID = 1; });
    skipOnFailure([&] { m_nid.window = EventPic; });
    skipOnFailure([&] { m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_INFO; });
    skipOnFailure([&] { m_nid.uCallbackMessage = WM_MOUSEMOVE; });
    skipOnFailure([&] {
        m_nid.dwState = 0;
        m_nid.dwStateMask = 0;
    });
    skipOnFailure([&] { notify(NIM_ADD); });
}

void cTray::SetTrayTip(const QString& tip)
{
    m_tip = tip;
    m_nid.szTip = codepage::toAnsiFitting(tip, kTrayTipBytes - 1);
    m_nid.uFlags = NIF_TIP;
    notify(NIM_MODIFY);
}

void cTray::SetTrayIcon(const QIcon& picture)
{
    if (picture.isNull())
        return;
    m_icon = picture;
    m_nid.hIcon = picture;
    m_nid.uFlags = NIF_ICON;
    notify(NIM_MODIFY);
}

void cTray::SetTrayMsgbox(const QString& MsgInfo, unsigned MsgFlags, const QString& MsgTitle, int MsgTimeout)
{
    m_nid.window = cPic;
    m_nid.uID = 1;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP | NIF_INFO;
    m_nid.uCallbackMessage = WM_MOUSEMOVE;
    m_nid.hIcon = m_icon;
    // The remembered tip, so that the balloon leaves the tip as it was.
    m_nid.szTip = codepage::toAnsiFitting(m_tip, kTrayTipBytes - 1);
    m_nid.dwState = 0;
    m_nid.dwStateMask = 0;
    m_nid.szInfo = codepage::toAnsiFitting(MsgInfo, kTrayInfoBytes - 1);
    m_nid.szInfoTitle = codepage::toAnsiFitting(MsgTitle, kTrayInfoTitleBytes - 1);
    m_nid.dwInfoFlags = BalloonIconFlags(MsgTitle, MsgFlags);
    m_nid.uTimeout = unsigned(qMax(0, MsgTimeout));
    notify(NIM_MODIFY);
}

void cTray::DelTrayIcon()
{
    m_nid.uFlags = 0;
    notify(NIM_DELETE);
}

void cTray::OnCallbackMessage(int message)
{
    const TrayCallback c = DecodeTrayCallback(message);
    if (c.kind == TrayCallback::MouseClick)
        emit MouseClick(c.Button, c.DBClick);
    else if (c.kind == TrayCallback::MsgBoxClick)
        emit TrayMsgBoxClick(c.CloseClick);
}

bool cTray::IconShown() const
{
    return m_added && m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}

void cTray::notify(int message)
{
    switch (message) {
    case NIM_ADD:
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this,
                [this](QSystemTrayIcon::ActivationReason reason) { OnCallbackMessage(TrayCallbackMessage(reason)); });
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] {
            m_balloonTimer.stop();
            OnCallbackMessage(NIN_BALLOONUSERCLICK);
        });
        m_added = true;
        break;
    case NIM_DELETE:
        m_balloonTimer.stop();
        if (m_tray)
            m_tray->hide();
        m_tray.reset();
        m_added = false;
        return;
    default:
        break;
    }
    if (!m_tray)
        return; // the icon is not added: the shell has nothing to modify
    if ((m_nid.uFlags & NIF_ICON) && !m_nid.hIcon.isNull())
        m_tray->setIcon(m_nid.hIcon);
    if (m_nid.uFlags & NIF_TIP)
        m_tray->setToolTip(codepage::fromAnsi(m_nid.szTip));
    // The tray shows no icon without a picture; it appears once one is set.
    if (!m_tray->isVisible() && !m_tray->icon().isNull())
        m_tray->show();
    if ((m_nid.uFlags & NIF_INFO) && !m_nid.szInfo.isEmpty()) {
        const QString title = codepage::fromAnsi(m_nid.szInfoTitle);
        const QString text = codepage::fromAnsi(m_nid.szInfo);
        if ((m_nid.dwInfoFlags & 0xF) == NIIF_USER)
            m_tray->showMessage(title, text, m_nid.hIcon, int(m_nid.uTimeout));
        else
            m_tray->showMessage(title, text, messageIcon(m_nid.dwInfoFlags), int(m_nid.uTimeout));
        m_balloonTimer.start(int(m_nid.uTimeout));
    }
}
