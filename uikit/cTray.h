// The program's icon in the desktop's notification area (the tray): adds and
// removes it, sets its tip and picture, shows a balloon message on it, and
// turns what the user does with it into two events, MouseClick and
// TrayMsgBoxClick.
//
// Every operation fills the notification record and hands it to the tray
// (a QSystemTrayIcon) in one call, as the notification calls of the shell
// take it: add, modify or delete, with flags that say which fields count.
// The record keeps its texts in code page 936, each cut to its field.
//
// A desktop without a tray (QSystemTrayIcon::isSystemTrayAvailable() false)
// shows no icon: the object still keeps its record and its state, and
// IconShown() answers false so that the owner can tell.
#pragma once
#include <QByteArray>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>
#include <memory>

class QWidget;

// Operations of the notification call.
inline constexpr int NIM_ADD = 0;
inline constexpr int NIM_MODIFY = 1;
inline constexpr int NIM_DELETE = 2;
// Which fields of the record count.
inline constexpr unsigned NIF_MESSAGE = 0x1;
inline constexpr unsigned NIF_ICON = 0x2;
inline constexpr unsigned NIF_TIP = 0x4;
inline constexpr unsigned NIF_INFO = 0x10;
// Balloon icon flags.
inline constexpr unsigned NIIF_NONE = 0;
inline constexpr unsigned NIIF_INFO = 1;
inline constexpr unsigned NIIF_WARNING = 2;
inline constexpr unsigned NIIF_ERROR = 3;
inline constexpr unsigned NIIF_USER = 4;

// Field sizes of the record in bytes, the NUL included.
inline constexpr int kTrayTipBytes = 128;
inline constexpr int kTrayInfoBytes = 256;
inline constexpr int kTrayInfoTitleBytes = 64;

// The notification record.
struct TrayNotifyData {
    QWidget* window = nullptr; // receives the callbacks
    unsigned uID = 0;
    unsigned uFlags = 0;
    unsigned uCallbackMessage = 0;
    QIcon hIcon;
    QByteArray szTip;       // code page 936, at most 127 bytes
    unsigned dwState = 0;
    unsigned dwStateMask = 0;
    QByteArray szInfo;      // at most 255 bytes
    unsigned uTimeout = 0;  // milliseconds
    QByteArray szInfoTitle; // at most 63 bytes
    unsigned dwInfoFlags = 0;
};

// What a callback message of the tray icon means.
struct TrayCallback {
    enum Kind { None, MouseClick, MsgBoxClick } kind = None;
    int Button = 0;        // MouseClick: 1 left, 2 right, 4 middle
    bool DBClick = false;  // MouseClick: a double click
    bool CloseClick = false; // MsgBoxClick: timed out or closed (not clicked)
};
// Callback messages: button ups and double clicks, balloon ends.
TrayCallback DecodeTrayCallback(int message);
// The callback message of a tray activation, 0 for none.
int TrayCallbackMessage(QSystemTrayIcon::ActivationReason reason);
// The balloon's icon flags: none without a title, whatever was asked.
unsigned BalloonIconFlags(const QString& title, unsigned flags);

class cTray : public QObject {
    Q_OBJECT
public:
    explicit cTray(QObject* parent = nullptr);
    ~cTray() override;

    // Adds the icon; EventPic is the window that receives the callbacks.
    // A failing step is skipped and the next one runs.
    void AddTrayIcon(QWidget* EventPic);
    void SetTrayTip(const QString& tip);
    // Takes an icon; a null icon (no picture of the icon type) is ignored
    // and nothing is sent.
    void SetTrayIcon(const QIcon& picture);
    // A balloon with the remembered icon and tip; MsgFlags count only with
    // a title.
    void SetTrayMsgbox(const QString& MsgInfo, unsigned MsgFlags, const QString& MsgTitle, int MsgTimeout);
    void DelTrayIcon();

    // The callback of the icon's window: raises the event the message means.
    void OnCallbackMessage(int message);

    // The record as the last call passed it.
    const TrayNotifyData& Record() const { return m_nid; }
    // The icon stands in a tray now (added, and the desktop has a tray).
    bool IconShown() const;
    bool Added() const { return m_added; }

signals:
    void MouseClick(int Button, bool DBClick);
    void TrayMsgBoxClick(bool CloseClick);

private:
    // The shell's notification call on the record.
    void notify(int message);

    TrayNotifyData m_nid;
    QPointer<QWidget> cPic;
    QIcon m_icon;
    QString m_tip;
    bool m_added = false;
    std::unique_ptr<QSystemTrayIcon> m_tray;
    QTimer m_balloonTimer;
};
