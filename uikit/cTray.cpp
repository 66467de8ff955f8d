/*
 * Drives a system tray icon and reports clicks and the end of balloons as signals. Tip and picture
 * are stored in the object, so they may be set before AddTrayIcon and survive DelTrayIcon. A
 * balloon needs an added icon; its end comes from the timer or from a click, and both go through
 * endBalloon, where m_balloonOpen ensures a single report.
 */
#include "uikit/cTray.h"

#include "app/mSkipStep.h"
#include "platform/codepage.h"

#include <QWidget>

namespace {

// Field lengths in bytes of code page 936, the closing NUL included.
constexpr int kTipBytes = 128;
constexpr int kInfoBytes = 256;
constexpr int kInfoTitleBytes = 64;

// Cuts the text to the field less one byte for the NUL and turns it back into a QString. A Chinese
// character takes two bytes in code page 936, so a tip of 127 bytes holds 63 of them.
QString fitting(const QString& text, int fieldBytes)
{
    return codepage::fromAnsi(codepage::toAnsiFitting(text, fieldBytes - 1));
}

QSystemTrayIcon::MessageIcon messageIcon(unsigned flags)
{
    // Only the low four bits name the icon; 0x11, for example, gives 1 and shows the information
    // icon.
    switch (flags & 0xF) {
    case NIIF_INFO: return QSystemTrayIcon::Information;
    case NIIF_WARNING: return QSystemTrayIcon::Warning;
    case NIIF_ERROR: return QSystemTrayIcon::Critical;
    default: return QSystemTrayIcon::NoIcon;
    }
}

} // namespace

std::optional<TrayClick> ClickOfActivation(QSystemTrayIcon::ActivationReason reason)
{
    // The tray reports a click on release; a double click comes after the
    // click of its first release.
    switch (reason) {
    case QSystemTrayIcon::Trigger: return TrayClick{1, false};
    case QSystemTrayIcon::DoubleClick: return TrayClick{1, true};
    case QSystemTrayIcon::Context: return TrayClick{2, false};
    case QSystemTrayIcon::MiddleClick: return TrayClick{4, false};
    default: return std::nullopt;
    }
}

cTray::cTray(QObject* parent) : QObject(parent)
{
    m_balloonTimer.setSingleShot(true);
    connect(&m_balloonTimer, &QTimer::timeout, this, [this] { endBalloon(true); });
}

void cTray::endBalloon(bool closeClick)
{
    m_balloonTimer.stop();
    if (!m_balloonOpen)
        return;
    // Cleared before the signal goes out, so a slot that shows a new balloon finds its open state
    // untouched afterwards.
    m_balloonOpen = false;
    emit TrayMsgBoxClick(closeClick);
}

cTray::~cTray() = default;

void cTray::AddTrayIcon(QWidget* EventPic)
{
    // The window is stored in a step of its own, so a failure while making the icon doesn't undo
    // it.
    SkipOnFailure(QStringLiteral("AddTrayIcon"), [&] { cPic = EventPic; });
    SkipOnFailure(QStringLiteral("AddTrayIcon"), [&] {
        m_tray = std::make_unique<QSystemTrayIcon>();
        connect(m_tray.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (const std::optional<TrayClick> click = ClickOfActivation(reason))
                emit MouseClick(click->Button, click->DBClick);
        });
        connect(m_tray.get(), &QSystemTrayIcon::messageClicked, this, [this] { endBalloon(false); });
        if (!m_icon.isNull())
            m_tray->setIcon(m_icon);
        m_tray->setToolTip(m_tip);
        // The tray shows no icon without a picture; it appears once one is set.
        if (!m_icon.isNull())
            m_tray->show();
    });
}

void cTray::SetTrayTip(const QString& tip)
{
    m_tip = fitting(tip, kTipBytes);
    if (m_tray)
        m_tray->setToolTip(m_tip);
}

void cTray::SetTrayIcon(const QIcon& picture)
{
    if (picture.isNull())
        return;
    m_icon = picture;
    if (!m_tray)
        return;
    m_tray->setIcon(m_icon);
    // An icon added without a picture was left hidden, and this is where it first appears.
    if (!m_tray->isVisible())
        m_tray->show();
}

void cTray::SetTrayMsgbox(const QString& MsgInfo, unsigned MsgFlags, const QString& MsgTitle, int MsgTimeout)
{
    if (!m_tray)
        return;
    m_balloon.text = fitting(MsgInfo, kInfoBytes);
    m_balloon.title = fitting(MsgTitle, kInfoTitleBytes);
    // Without a title the flags are dropped, so the balloon gets no icon.
    m_balloon.iconFlags = MsgTitle.isEmpty() ? NIIF_NONE : MsgFlags;
    m_balloon.timeoutMs = qMax(0, MsgTimeout);
    if (m_balloon.text.isEmpty())
        return;
    // The tray's own picture is a QIcon and needs the other overload of showMessage, as
    // messageIcon would map this value to no icon.
    if ((m_balloon.iconFlags & 0xF) == NIIF_USER)
        m_tray->showMessage(m_balloon.title, m_balloon.text, m_icon, m_balloon.timeoutMs);
    else
        m_tray->showMessage(m_balloon.title, m_balloon.text, messageIcon(m_balloon.iconFlags), m_balloon.timeoutMs);
    m_balloonOpen = true;
    // A new balloon takes over from one still open, whose end is then not reported. The old timer
    // must stop, or with a timeout of 0 it would end the new balloon.
    m_balloonTimer.stop();
    if (m_balloon.timeoutMs > 0)
        m_balloonTimer.start(m_balloon.timeoutMs);
}

// Removes the icon and drops an open balloon without raising TrayMsgBoxClick. LastBalloon keeps
// its content.
void cTray::DelTrayIcon()
{
    m_balloonTimer.stop();
    m_balloonOpen = false;
    if (m_tray)
        m_tray->hide();
    m_tray.reset();
}

bool cTray::IconShown() const
{
    return m_tray && m_tray->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
}
