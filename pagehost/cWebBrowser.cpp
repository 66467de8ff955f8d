#include "pagehost/cWebBrowser.h"

#include "pagehost/ShellSettings.h"
#include "platform/AppError.h"

#include <QInputDialog>
#include <QKeyEvent>
#include <QMessageBox>

using namespace webctl;

// The client site the control talks to: forwards every question to the host.
class cWebBrowser::Site : public WebBrowserHost {
public:
    explicit Site(cWebBrowser* host) : m_host(host) {}

    QVariant GetAmbientProperty(int dispid) override { return m_host->AmbientProperty(dispid); }

    bool ShowContextMenu(const ContextMenuInfo& info) override
    {
        bool handled = false;
        emit m_host->ShowContextMenu(info.kind, info.screenPos.x(), info.screenPos.y(), info, handled);
        return handled;
    }

    bool TranslateAccelerator(const QKeyEvent& key) override
    {
        return m_host->OnTranslateAccelerator(key.key(), key.modifiers());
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
        accepted = m_host->OnShowPrompt(text, value);
        return true;
    }

private:
    cWebBrowser* m_host;
};

cWebBrowser::cWebBrowser() : m_site(std::make_unique<Site>(this)) {}

cWebBrowser::~cWebBrowser()
{
    if (m_oWebBrowser)
        m_oWebBrowser->SetClientSite(nullptr);
}

void cWebBrowser::setDownloadCtrl(int value)
{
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
    default:
        return {};
    }
}

void cWebBrowser::setFocus(bool bFocus)
{
    m_bFocus = bFocus;
    if (!bFocus || !m_oWebBrowser)
        return;
    // The engine keeps the document's own active element when the view gets
    // the focus back, and focuses the document when there is none.
    m_oWebBrowser->InputWidget()->setFocus(Qt::OtherFocusReason);
}

void cWebBrowser::onDocumentFocusIn()
{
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
    if (useDefault && m_oHostForm)
        m_oWebBrowser->setGeometry(0, 0, m_oHostForm->width(), m_oHostForm->height());
    else
        m_oWebBrowser->setGeometry(x, y, cx + 2, cy);
}

void cWebBrowser::INIAll(QWidget* nfrm)
{
    m_oHostForm = nfrm;
    pvCreateWBControl();
    ResizeWeb(0, 0, 0, 0, true);
}

void cWebBrowser::pvCreateWBControl()
{
    auto* control = new WebBrowserControl(m_oHostForm);
    m_oWebBrowser = control;
    control->SetClientSite(m_site.get());
    m_bCreated = true;
    control->OnAmbientPropertyChange(DISPID_AMBIENT_USERAGENT);
    control->OnAmbientPropertyChange(DISPID_AMBIENT_DLCONTROL);
    connect(control, &WebBrowserControl::SecurityProblem, this,
            [this](int dwProblem, const QString&, const QString&) { emit SSLError(dwProblem); });
    connect(control, &WebBrowserControl::DocumentFocusIn, this, &cWebBrowser::onDocumentFocusIn);
    control->show();
}

bool cWebBrowser::OnTranslateAccelerator(int key, Qt::KeyboardModifiers modifiers)
{
    if (!m_bFocus)
        return false;
    const bool tab = key == Qt::Key_Tab || key == Qt::Key_Backtab;
    int KeyCode = tab ? 9 : VirtualKeyOf(key);
    int Shift = 0;
    emit KeyDown(KeyCode, Shift);
    if (!tab)
        return false;
    const bool forward = !(modifiers & Qt::ShiftModifier) && key != Qt::Key_Backtab;
    // Tab leaves a page that has no document to move through.
    const QString address = m_oWebBrowser ? m_oWebBrowser->LocationURL() : QString();
    const bool noDocument = address.isEmpty() || address == QLatin1String("about:blank");
    if (m_bFocus && noDocument) {
        m_bFocus = false;
        bool bForward = forward;
        emit TabNoFocus(bForward);
    }
    return !m_bFocus;
}

int cWebBrowser::OnShowMessage(const QString& text, int type)
{
    if (text.contains(QLatin1String(" ActiveX ")))
        return 0;
    const QString title = shellSettings().gAppTitle;
    if (MessageCallback)
        return MessageCallback->ShowMessage(text, type, title, QString(), 0);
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
    if (accepted)
        value = given;
    return accepted;
}

int VirtualKeyOf(int qtKey)
{
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return qtKey; // the same codes as the letters and digits
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12)
        return 0x70 + (qtKey - Qt::Key_F1);
    switch (qtKey) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return 9;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return 13;
    case Qt::Key_Escape:
        return 27;
    case Qt::Key_Space:
        return 32;
    default:
        return 0;
    }
}
