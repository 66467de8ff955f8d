// The program's icon in the desktop's notification area (the tray): adds and
// removes it, sets its tip and picture, shows a balloon message on it, and
// turns what the user does with it into two events, MouseClick and
// TrayMsgBoxClick.
//
// The texts keep the lengths the tray has always shown: the tip at most 127
// bytes of code page 936, the balloon's text 255 and its title 63, each cut
// at a whole character.
//
// A desktop without a tray (QSystemTrayIcon::isSystemTrayAvailable() false)
// shows no icon: the object still keeps its texts and its state, and
// IconShown() answers false so that the owner can tell.
#pragma once
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>
#include <optional>

class QWidget;

// The icon a balloon shows (SetTrayMsgbox's MsgFlags).
inline constexpr unsigned NIIF_NONE = 0;
inline constexpr unsigned NIIF_INFO = 1;
inline constexpr unsigned NIIF_WARNING = 2;
inline constexpr unsigned NIIF_ERROR = 3;
inline constexpr unsigned NIIF_USER = 4; // the tray icon's own picture

// What a click on the icon raises: the button (1 left, 2 right, 4 middle)
// and whether it was a double click; nothing for other activations.
struct TrayClick {
    int Button = 0;
    bool DBClick = false;
};
std::optional<TrayClick> ClickOfActivation(QSystemTrayIcon::ActivationReason reason);

// The balloon as the user last saw it.
struct TrayBalloon {
    QString title;
    QString text;
    unsigned iconFlags = NIIF_NONE; // none without a title, whatever was asked
    int timeoutMs = 0;
};

class cTray : public QObject {
    Q_OBJECT
public:
    explicit cTray(QObject* parent = nullptr);
    ~cTray() override;

    // Adds the icon; EventPic is the window the icon belongs to. A failing
    // step is skipped and the next one runs.
    void AddTrayIcon(QWidget* EventPic);
    void SetTrayTip(const QString& tip);
    // Takes an icon; a null icon (no picture of the icon type) is ignored.
    void SetTrayIcon(const QIcon& picture);
    // A balloon with the icon and tip as they are; MsgFlags count only with
    // a title. Nothing happens while the icon is not added. It ends once:
    // timed out after MsgTimeout ms (0: never), or clicked.
    void SetTrayMsgbox(const QString& MsgInfo, unsigned MsgFlags, const QString& MsgTitle, int MsgTimeout);
    void DelTrayIcon();

    // The icon in the tray while it is added, else null.
    QSystemTrayIcon* Icon() const { return m_tray.get(); }
    // The last balloon shown (empty before the first).
    const TrayBalloon& LastBalloon() const { return m_balloon; }
    // The icon stands in a tray now (added, and the desktop has a tray).
    bool IconShown() const;
    bool Added() const { return m_tray != nullptr; }

signals:
    void MouseClick(int Button, bool DBClick);
    void TrayMsgBoxClick(bool CloseClick);

private:
    QPointer<QWidget> cPic;
    QIcon m_icon;
    QString m_tip;
    TrayBalloon m_balloon;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QTimer m_balloonTimer;
    // A balloon is showing and has not reported its end: each balloon ends
    // once, by its time-out or by the user's click.
    bool m_balloonOpen = false;
    void endBalloon(bool closeClick);
};
