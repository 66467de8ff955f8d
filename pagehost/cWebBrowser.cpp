/*
 * Stands between one browser control and its page window. The control's questions reach the nested
 * Site, which passes them to the host; the host answers from stored values, from a dialog, or by
 * emitting a signal whose handlers write into reference arguments, so they must be connected
 * directly. Settings may be stored before INIAll creates the control, whereas commands and placing
 * throw without one. Tab takes the longest path: whether the document has a focused element is
 * learned asynchronously, so keys queue in m_heldKeys until finishTab settles the Tab.
 */
#include "pagehost/cWebBrowser.h"

#include "app/OpenSaveDlg.h"
#include "app/mFileUtil.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/mPageHooks.h"
#include "platform/AppError.h"
#include "platform/hook.h"
#include "platform/shell.h"

#include <QApplication>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QTimer>
#include <QMessageBox>

using namespace webctl;

// The client site the control talks to: forwards every question to the host.
class cWebBrowser::Site : public WebBrowserHost {
public:
    explicit Site(cWebBrowser* host) : m_host(host) {}

    QVariant GetAmbientProperty(int dispid) override { return m_host->AmbientProperty(dispid); }

    std::shared_ptr<IDropTarget> GetDropTarget(std::shared_ptr<IDropTarget> own) override
    {
        // The answer is null when custom drag and drop is off or no hook is set; otherwise the
        // control's own target is moved into the hook and the hook's result is returned.
        const PageHooks& hooks = pageHooks();
        if (!m_host->CusDragDrop() || !hooks.dropTarget)
            return nullptr;
        return hooks.dropTarget(std::move(own));
    }

    bool ShowContextMenu(const ContextMenuInfo& info) override
    {
        // Starts false, so when no handler is connected, or none sets it, the control hears that
        // its menu was not replaced.
        bool handled = false;
        emit m_host->ShowContextMenu(info.kind, info.screenPos.x(), info.screenPos.y(), info, handled);
        return handled;
    }

    bool TranslateAccelerator(const QKeyEvent& key) override
    {
        return m_host->OnTranslateAccelerator(key);
    }

    void TranslateUrl(QString& url) override
    {
        QString copy = url;
        emit m_host->TranslateURL(copy);
        url = copy;
    }

    bool ShowMessage(const QString& text, const QString&, int type, int& result) override
    {
        result = m_host->OnShowMessage(text, type);
        return true;
    }

    bool ShowPrompt(const QString& text, QString& value, bool& accepted) override
    {
        // The user's choice travels in accepted; the return value is true after a cancel too.
        accepted = m_host->OnShowPrompt(text, value);
        return true;
    }

    bool ChooseSaveFile(const SaveFileProposal& proposal, QString& chosen, int& filterIndex) override
    {
        chosen = m_host->OnChooseSaveFile(proposal, filterIndex);
        return true;
    }

private:
    // Plain back pointer: the host owns this object through m_site and so outlives it.
    cWebBrowser* m_host;
};

cWebBrowser::cWebBrowser() : m_site(std::make_unique<Site>(this)) {}

cWebBrowser::~cWebBrowser()
{
    // A control that was not released belongs to the page window and can outlive the host, so it
    // must forget the site before m_site is destroyed.
    if (m_oWebBrowser)
        m_oWebBrowser->SetClientSite(nullptr);
}

void cWebBrowser::setDownloadCtrl(int value)
{
    // Stored before the notice, because a control that reacts to it by asking AmbientProperty must
    // find the new value. m_bCreated stays true after a release, so the pointer test is what
    // covers a released control.
    m_DownloadCtrl = value;
    if (m_bCreated && m_oWebBrowser)
        m_oWebBrowser->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
}

void cWebBrowser::setUserAgent(const QString& value)
{
    m_UserAgent = value;
    if (m_bCreated && m_oWebBrowser)
        m_oWebBrowser->OnAmbientPropertyChange(DISPID_AMBIENT_USERAGENT);
}

void cWebBrowser::setBrowseMode(bool value)
{
    // Before the control exists the value is only stored: the control reads
    // it when it is sited.
    m_BrowseMode = value;
    if (m_bCreated && m_oWebBrowser)
        m_oWebBrowser->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
}

QVariant cWebBrowser::AmbientProperty(int dispid) const
{
    switch (dispid) {
    case DISPID_AMBIENT_DLCONTROL:
        return m_DownloadCtrl;
    case DISPID_AMBIENT_USERAGENT:
        return m_UserAgent;
    case DISPID_AMBIENT_USERMODE:
        return m_BrowseMode;
    // Other ids get an invalid QVariant, meaning the host has no value for them.
    default:
        return {};
    }
}

void cWebBrowser::setFocus(bool bFocus)
{
    // The flag changes even without a control, and false only lowers it: the keyboard focus is not
    // taken away here.
    m_bFocus = bFocus;
    if (!bFocus || !m_oWebBrowser)
        return;
    // The engine keeps the document's own active element when the view gets
    // the focus back, and focuses the document when there is none.
    m_oWebBrowser->InputWidget()->setFocus(Qt::OtherFocusReason);
}

void cWebBrowser::onDocumentFocusIn()
{
    // A handler has to set this to true to raise the flag; a refusal leaves m_bFocus as it was
    // instead of lowering it.
    bool bFocus = false;
    emit GotFocus(bFocus);
    if (bFocus)
        m_bFocus = true;
}

void cWebBrowser::Exec(int CMDID, int CMDOPT, const QVariant& VarIn, QVariant* VarOut)
{
    if (!m_oWebBrowser)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    m_oWebBrowser->ExecWB(CMDID, CMDOPT, VarIn, VarOut);
}

void cWebBrowser::Exec2(int CMDID, int CMDOPT, const QVariant& VarIn, QVariant* VarOut)
{
    // A missing control is reported first, whatever the command. CMDOPT and VarIn are ignored and
    // VarOut is left untouched.
    if (!m_oWebBrowser)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    // The document view's command group: 33 shows the page's security report.
    if (CMDID != kShowSecurityReport)
        throw AppError(AppError::InvalidProcedureCall, QStringLiteral("Unsupported command %1").arg(CMDID));
    m_oWebBrowser->ShowSecurityReport();
}

int cWebBrowser::QueryStatus(int CMDID, QString& name)
{
    if (!m_oWebBrowser)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    name.clear();
    return m_oWebBrowser->QueryStatusWB(CMDID);
}

bool cWebBrowser::pvReleaseWBControl()
{
    if (m_bCreated && m_oWebBrowser) {
        webctl::WebBrowserControl* control = m_oWebBrowser;
        // Cleared first, so that a call arriving while the control is being stopped finds none;
        // the local pointer finishes the work. Site and connections go before Stop, so that
        // nothing it causes comes back to this host.
        m_oWebBrowser = nullptr;
        control->SetClientSite(nullptr);
        control->disconnect(this);
        control->Stop();
        control->hide();
        // The control may be inside one of its own events now.
        control->deleteLater();
    }
    m_oHostForm = nullptr;
    MessageCallback = nullptr;
    return false;
}

void cWebBrowser::ResizeWeb(int x, int y, int cx, int cy, bool useDefault)
{
    if (!m_oWebBrowser)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("No control"));
    // If the page window is gone, useDefault falls through to the given rectangle. For example,
    // (0, 24, 800, 576) places a control 802 wide and 576 high.
    if (useDefault && m_oHostForm)
        m_oWebBrowser->setGeometry(0, 0, m_oHostForm->width(), m_oHostForm->height());
    else
        m_oWebBrowser->setGeometry(x, y, cx + 2, cy);
}

void cWebBrowser::INIAll(QWidget* nfrm)
{
    // Needed before creation: it becomes the control's parent and then supplies the size for the
    // default placing.
    m_oHostForm = nfrm;
    pvCreateWBControl();
    ResizeWeb(0, 0, 0, 0, true);
}

void cWebBrowser::pvCreateWBControl()
{
    auto* control = new WebBrowserControl(m_oHostForm);
    m_oWebBrowser = control;
    // The site comes before the two notices below, since the control can only fetch the announced
    // values through it.
    control->SetClientSite(m_site.get());
    m_bCreated = true;
    control->OnAmbientPropertyChange(DISPID_AMBIENT_USERAGENT);
    control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    connect(control, &WebBrowserControl::SecurityProblem, this,
            [this](int dwProblem, const QString&, const QString&) { emit SSLError(dwProblem); });
    connect(control, &WebBrowserControl::DocumentFocusIn, this, &cWebBrowser::onDocumentFocusIn);
    control->show();
}

bool cWebBrowser::OnTranslateAccelerator(const QKeyEvent& key)
{
    // Keys that come while a Tab waits for the document's answer wait
    // behind it, so that they keep their order.
    if (m_tabPending) {
        // The caller keeps its event, so a clone is queued. Releases are held as well as presses.
        m_heldKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key.clone())));
        return true;
    }
    if (!m_bFocus || key.type() != QEvent::KeyPress)
        return false;
    const bool tab = key.key() == Qt::Key_Tab || key.key() == Qt::Key_Backtab;
    // Tab and Backtab both reach the handlers as VK_TAB; the direction is worked out separately
    // below.
    int KeyCode = tab ? hook::VK_TAB : hook::VirtualKeyOfQtKey(key.key(), key.modifiers());
    int Shift = 0;
    emit KeyDown(KeyCode, Shift);
    if (!tab)
        return false;
    const bool forward = !(key.modifiers() & Qt::ShiftModifier) && key.key() != Qt::Key_Backtab;
    const QString address = m_oWebBrowser ? m_oWebBrowser->LocationURL() : QString();
    const bool noDocument = !m_oWebBrowser || address.isEmpty() || address == QLatin1String("about:blank");
    if (noDocument) {
        tabOut(forward);
        // tabOut has lowered the flag, so this is true unless a TabNoFocus handler gave the page
        // the focus back.
        return !m_bFocus;
    }
    // The document tells later whether one of its elements has the focus;
    // the Tab waits for the answer (or for a page too busy to give one,
    // which keeps the Tab).
    m_tabPending = true;
    // Tells one waiting Tab from the next: if Tab 1 ended by timeout and Tab 2 is waiting, a late
    // answer carrying 1 is ignored by finishTab.
    const int serial = ++m_tabSerial;
    // The Tab itself must be the first entry, as finishTab takes the front one for it.
    m_heldKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent*>(key.clone())));
    // The answer may come after the host is deleted, hence the guard. The timer needs none,
    // because its context object is this.
    QPointer<cWebBrowser> self(this);
    m_oWebBrowser->HasFocusedElement([self, serial, forward](bool focused) {
        if (self)
            self->finishTab(serial, !focused, forward);
    });
    QTimer::singleShot(kTabAnswerMs, this, [this, serial, forward] { finishTab(serial, false, forward); });
    return true;
}

void cWebBrowser::tabOut(bool forward)
{
    if (!m_bFocus)
        return;
    // Lowered before the signal, so that a handler calling setFocus(true) has the last word.
    m_bFocus = false;
    bool bForward = forward;
    emit TabNoFocus(bForward);
}

void cWebBrowser::finishTab(int serial, bool noElement, bool forward)
{
    // Answer and timeout both end here; the first one settles the Tab and the second finds nothing
    // to do.
    if (!m_tabPending || serial != m_tabSerial)
        return;
    // The wait ends before anything is sent on, so that keys arriving from now on do not join the
    // list being emptied.
    m_tabPending = false;
    std::vector<std::unique_ptr<QKeyEvent>> held = std::move(m_heldKeys);
    m_heldKeys.clear();
    if (held.empty())
        return;
    std::unique_ptr<QKeyEvent> tabKey = std::move(held.front());
    held.erase(held.begin());
    if (noElement) {
        tabOut(forward);
    }
    // Also taken when the page lost the focus flag during the wait. With Tab down, A down, Tab up,
    // A up held, the Tab's release is removed and only the two A events are posted below.
    if (!m_bFocus || noElement) {
        // The Tab was used up here; its release goes with it.
        for (auto it = held.begin(); it != held.end(); ++it)
            if ((*it)->type() == QEvent::KeyRelease && (*it)->key() == tabKey->key()) {
                held.erase(it);
                break;
            }
    } else if (m_oWebBrowser) {
        // The page moves the focus itself: the Tab goes on to it as if it
        // had never stopped.
        hook::ScopedPassThrough direct;
        QCoreApplication::sendEvent(m_oWebBrowser->InputWidget(), tabKey.get());
    }
    // The keys typed meanwhile go where the keyboard focus is now, through
    // the program's key routing like any key.
    for (auto& k : held)
        if (QWidget* to = QApplication::focusWidget())
            QCoreApplication::postEvent(to, k.release());
}

QString cWebBrowser::OnChooseSaveFile(const SaveFileProposal& proposal, int& filterIndex)
{
    // Where the user saved a page last in this run, else the documents.
    static QString lastFolder;
    OpenSaveDlg dlg;
    dlg.DialogTitle = proposal.title;
    dlg.Filter = proposal.filter;
    dlg.DefaultExt = proposal.extension;
    dlg.FilterIndex = filterIndex;
    dlg.InitDir = !lastFolder.isEmpty() && QFileInfo(lastFolder).isDir()
        ? lastFolder
        : shell::DocumentsFolder();
    dlg.FileName = SaveNameFromTitle(proposal.name, QStringLiteral("网页"));
    // If the cleaned title is News and the extension is mht, the dialog proposes News.mht.
    if (!proposal.extension.isEmpty())
        dlg.FileName += QLatin1Char('.') + proposal.extension;
    QWidget* owner = m_oHostForm ? m_oHostForm->window() : nullptr;
    if (!dlg.ShowSave(owner))
        return QString();
    // Remembered only after a confirmed choice, and shared by all pages because the variable is
    // static.
    lastFolder = QFileInfo(dlg.FileName).absolutePath();
    filterIndex = dlg.FilterIndex;
    return dlg.FileName;
}

int cWebBrowser::OnShowMessage(const QString& text, int type)
{
    // Such messages are answered 0 without a box and without asking MessageCallback.
    if (text.contains(QLatin1String(" ActiveX ")))
        return 0;
    const QString title = shellSettings().gAppTitle;
    if (MessageCallback)
        return MessageCallback->ShowMessage(text, type, title, QString(), 0);
    // The low four bits select the buttons and the next four the icon: 0x21 gives 1, OK and
    // Cancel, and 0x20, the question icon.
    const bool okCancel = (type & 0xF) == MB_OKCANCEL;
    QMessageBox box(QMessageBox::Warning, title, text,
                    okCancel ? (QMessageBox::Ok | QMessageBox::Cancel) : QMessageBox::Ok, m_oHostForm);
    if ((type & 0xF0) == MB_ICONQUESTION)
        box.setIcon(QMessageBox::Question);
    return box.exec() == QMessageBox::Ok ? IDOK : IDCANCEL;
}

bool cWebBrowser::OnShowPrompt(const QString& text, QString& value)
{
    bool accepted = false;
    const QString given = QInputDialog::getText(m_oHostForm, shellSettings().gAppTitle, text, QLineEdit::Normal,
                                                value, &accepted);
    // On cancel the caller's text stays unchanged.
    if (accepted)
        value = given;
    return accepted;
}

