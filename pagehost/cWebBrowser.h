// The control host of one page window: creates the browser control, sites it
// in the page window with itself as the client site, keeps it placed, answers
// its ambient properties (download control, user agent, user mode) and the
// questions of its host interfaces, and turns some of them into events for
// the page window.
//
// Calling order: construct, set CusDragDrop, HostInfo and DownloadCtrl as
// wanted, INIAll once, then any operation, and pvReleaseWBControl once before
// the host is dropped.
#pragma once
#include "platform/webctl_WebBrowserControl.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class QKeyEvent;

// Receiver of page message boxes and help requests, when the owner sets one.
class IWBMessageCallback {
public:
    virtual ~IWBMessageCallback() = default;
    virtual int ShowMessage(const QString& prompt, int buttons, const QString& title, const QString& helpFile,
                            int helpContext) = 0;
    virtual int ShowHelp(const QString& helpFile, int command, int data, int x, int y) = 0;
};

// The program's message callback: ignores its arguments and answers 0.
class WBMessages : public IWBMessageCallback {
public:
    int ShowMessage(const QString&, int, const QString&, const QString&, int) override { return 0; }
    int ShowHelp(const QString&, int, int, int, int) override { return 0; }
};

class cWebBrowser : public QObject {
    Q_OBJECT
public:
    // DOCHOSTUIFLAG bits reported to the control.
    static constexpr int kDefaultHostInfo = 0x64884;

    cWebBrowser();
    ~cWebBrowser() override;

    int HostInfo = kDefaultHostInfo;
    // URL zone whose policies apply to every address (3: Internet).
    int SecurityZone = 3;
    IWBMessageCallback* MessageCallback = nullptr;

    int DownloadCtrl() const { return m_DownloadCtrl; }
    void setDownloadCtrl(int value);
    QString UserAgent() const { return m_UserAgent; }
    void setUserAgent(const QString& value);
    bool BrowseMode() const { return m_BrowseMode; }
    void setBrowseMode(bool value);
    bool CusDragDrop() const { return bCusDragDrop; }
    void setCusDragDrop(bool value) { bCusDragDrop = value; }
    // The focus flag; setting it true gives the page the keyboard focus.
    bool Focus() const { return m_bFocus; }
    void setFocus(bool bFocus);
    webctl::WebBrowserControl* WBCtrl() const { return m_oWebBrowser; }

    // Commands of the control; an unsupported one throws AppError.
    void Exec(int CMDID, int CMDOPT, const QVariant& VarIn, QVariant* VarOut);
    // Commands of the document view's group: kShowSecurityReport shows the
    // page's security report (its certificate problem); others throw.
    static constexpr int kShowSecurityReport = 33;
    void Exec2(int CMDID, int CMDOPT, const QVariant& VarIn, QVariant* VarOut);
    // The command's OLECMDF flags; `name` is set to its name (empty here).
    int QueryStatus(int CMDID, QString& name);

    // Closes and unsites the control; always false.
    bool pvReleaseWBControl();
    // Places the control: the page window's whole inner area when useDefault,
    // else (x, y) with width cx + 2 and height cy.
    void ResizeWeb(int x, int y, int cx, int cy, bool useDefault);
    // Creates, sites and places the control in the page window.
    void INIAll(QWidget* nfrm);

    // The host's answers to the control (also for tests).
    QVariant AmbientProperty(int dispid) const;
    // A key offered for translation while the page has the focus: raises
    // KeyDown for a key press; Tab leaves the page (TabNoFocus) when no
    // element of the document has the focus. True = consumed.
    bool OnTranslateAccelerator(const QKeyEvent& key);
    // Milliseconds a Tab waits for the document's answer.
    static constexpr int kTabAnswerMs = 1000;
    int OnShowMessage(const QString& text, int type);
    // A page's prompt(), under the program's caption as its message boxes.
    bool OnShowPrompt(const QString& text, QString& value);
    // The file the control saves the page to, chosen in the program's save
    // dialog (which asks before replacing a file); empty on cancel.
    // `filterIndex` gets the filter pair chosen.
    QString OnChooseSaveFile(const webctl::SaveFileProposal& proposal, int& filterIndex);

signals:
    void KeyDown(int& KeyCode, int& Shift);
    void ShowContextMenu(int ItemType, int x, int y, const webctl::ContextMenuInfo& HTMLElement, bool& handled);
    void TranslateURL(QString& url);
    void SSLError(int dwProblem);
    void TabNoFocus(bool& bForward);
    void GotFocus(bool& bFocus);

private:
    class Site;
    friend class Site;

    void pvCreateWBControl();
    void onDocumentFocusIn();
    void tabOut(bool forward);
    void finishTab(int serial, bool noElement, bool forward);

    std::unique_ptr<Site> m_site;
    QPointer<webctl::WebBrowserControl> m_oWebBrowser;
    QPointer<QWidget> m_oHostForm;
    bool m_bCreated = false;
    bool m_bFocus = false;
    int m_DownloadCtrl = 0x70;
    QString m_UserAgent;
    bool m_BrowseMode = true;
    bool bCusDragDrop = false;
    // A Tab waits for the document's answer; the keys that came since.
    bool m_tabPending = false;
    int m_tabSerial = 0;
    std::vector<std::unique_ptr<QKeyEvent>> m_heldKeys;
};

