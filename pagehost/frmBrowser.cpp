// The page window's life: creation, load, the window subclass, layout and
// closing.
#include "pagehost/frmBrowser.h"
#include "app/mSkipStep.h"

#include <QTimer>

#include "app/AppGlobals.h"
#include "app/mStringUtil.h"
#include "app/cINIFile.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/PagehostGlobals.h"
#include "pagehost/ShellSettings.h"
#include "platform/AppError.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <malloc.h>

using namespace webctl;

namespace {

// How long the program stays without a navigation completing or a page
// closing before the freed memory goes back to the system: a trim walks the
// whole heap on the main thread, once after a burst of pages is enough.
constexpr int kTrimQuietMs = 2000;

} // namespace

void frmBrowser::TrimMemoryIfAsked()
{
    // The setting is read when the quiet moment comes, once per burst.
    static QPointer<QTimer> timer;
    if (!timer) {
        // Owned by the application and not by a page, since the destructor of a page starts it and
        // the timer must outlive that page.
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, [] {
            SkipOnFailure(QStringLiteral("TrimMemoryIfAsked"), [] {
                cINIFile ini;
                ini.IniFile = TarnwickIniPath();
                if (ini.ReadInt(QStringLiteral("General"), QStringLiteral("IsClearMemory"), 1) == 1)
                    malloc_trim(0);
            });
        });
    }
    timer->start(kTrimQuietMs);
}

frmBrowser::frmBrowser(QWidget* parent) : QWidget(parent)
{
    // Form_Initialize
    m_firstNavigation = true;
    m_userOpened = true;
    m_loadStage = -1;
    mLoaded = false;
    m_navigationStarted = false;
    // The program-wide level is copied, so the page has its own value from here on.
    mPvnPop = appGlobals().gPreventPopWindow;
    mCanBack = mCanForward = false;
    InitPageSettings();
    UpdateDownloadFlags();

    m_cmdInfo = new QPushButton(this);
    m_cmdInfo->setObjectName(QStringLiteral("cmdInfo"));
    m_cmdInfo->setFlat(true);
    m_cmdInfo->setAutoFillBackground(true);
    m_cmdInfo->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px; border: none;"));
    QPalette pal = m_cmdInfo->palette();
    pal.setColor(QPalette::Button, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    m_cmdInfo->setPalette(pal);
    // LayoutPage starts the control at y 24 when the bar is visible, so this height and the
    // offsets there must change together.
    m_cmdInfo->setFixedHeight(24);
    m_cmdInfo->hide();
    // A right press does not raise clicked, so eventFilter picks it up for cmdInfo_MouseDown.
    m_cmdInfo->installEventFilter(this);
    connect(m_cmdInfo, &QPushButton::clicked, this, &frmBrowser::cmdInfo_Click);

    m_cmdScale = new QPushButton(this);
    m_cmdScale->setObjectName(QStringLiteral("cmdScale"));
    m_cmdScale->setFixedSize(24, 24);
    m_cmdScale->hide();

    m_Timer1 = new QTimer(this);
    m_Timer1->setInterval(1000);
    connect(m_Timer1, &QTimer::timeout, this, &frmBrowser::Timer1_Timer);
    // Ticking starts before Load has created the control, so Timer1_Timer can run on a page
    // without one.
    m_Timer1->start();
}

frmBrowser::~frmBrowser()
{
    // Form_Terminate
    if (m_webMe)
        m_webMe->disconnect(this);
    TrimMemoryIfAsked();
}

void frmBrowser::Load()
{
    // The frame operations have to be registered before the first control exists, so these calls
    // stand ahead of INIAll.
    RegisterFilterOperations();
    RegisterPageOperations();
    RegisterIconOperations();
    m_vCWebMe = std::make_unique<cWebBrowser>();
    // The host is set up before INIAll, so that the control finds these values as soon as it is
    // sited.
    m_vCWebMe->setCusDragDrop(appGlobals().gEnableDragLink == 1);
    m_vCWebMe->HostInfo = cWebBrowser::kDefaultHostInfo;
    m_vCWebMe->setDownloadCtrl(m_downloadWord);
    m_vCWebMe->INIAll(this);
    m_webMe = m_vCWebMe->WBCtrl();
    // The control was created after the two buttons and would lie on top of them, so both are
    // raised again.
    m_cmdInfo->raise();
    m_cmdScale->raise();

    WebBrowserControl* c = m_webMe;
    // The lambdas drop arguments the handlers do not take. Cancel, here and below, is a reference
    // the control reads back, so these connections must stay direct.
    connect(c, &WebBrowserControl::BeforeNavigate2, this,
            [this](WebBrowserControl* pDisp, const QString& URL, int Flags, const QString&, const QByteArray& PostData,
                   const QString&, bool& Cancel) { webme_BeforeNavigate2(pDisp, URL, Flags, PostData, Cancel); });
    connect(c, &WebBrowserControl::CommandStateChange, this, &frmBrowser::webMe_CommandStateChange);
    connect(c, &WebBrowserControl::DocumentComplete, this, &frmBrowser::webMe_DocumentComplete);
    connect(c, &WebBrowserControl::FrameDocumentComplete, this, &frmBrowser::webMe_FrameDocumentComplete);
    connect(c, &WebBrowserControl::NavigateComplete2, this, &frmBrowser::webme_NavigateComplete2);
    connect(c, &WebBrowserControl::NavigateStopped, this,
            [this](WebBrowserControl* pDisp, const QString&) { webme_NavigateStopped(pDisp); });
    // ppDisp is a reference too: the handler can put the control that shows the new window there.
    // The flags are reduced to whether the user caused it.
    connect(c, &WebBrowserControl::NewWindow3, this,
            [this](WebBrowserControl*& ppDisp, bool& Cancel, int dwFlags, const QString&, const QString& url) {
                webme_NewWindow2(ppDisp, Cancel, dwFlags & NWMF_USERINITIATED, url);
            });
    connect(c, &WebBrowserControl::ProgressChange, this, &frmBrowser::webme_ProgressChange);
    connect(c, &WebBrowserControl::StatusTextChange, this, &frmBrowser::webme_StatusTextChange);
    connect(c, &WebBrowserControl::TitleChange, this, &frmBrowser::webme_TitleChange);
    connect(c, &WebBrowserControl::WindowClosing, this,
            [this](bool, bool& Cancel) { webMe_WindowClosing(Cancel); });
    connect(c, &WebBrowserControl::DownloadComplete, this, &frmBrowser::webMe_DownloadComplete);
    // Both sizes start at -1, and HaveSetRect is true only once width and height are both above 0.
    connect(c, &WebBrowserControl::WindowSetWidth, this, [this](int w) { mSetWidth = w; });
    connect(c, &WebBrowserControl::WindowSetHeight, this, [this](int h) { mSetHeight = h; });

    cWebBrowser* host = m_vCWebMe.get();
    connect(host, &cWebBrowser::KeyDown, this, &frmBrowser::vCWebMe_KeyDown);
    connect(host, &cWebBrowser::SSLError, this, &frmBrowser::vCWebMe_SSLError);
    connect(host, &cWebBrowser::TranslateURL, this, &frmBrowser::vCWebMe_TranslateURL);
    connect(host, &cWebBrowser::ShowContextMenu, this, &frmBrowser::vCWebMe_ShowContextMenu);
    connect(host, &cWebBrowser::GotFocus, this, &frmBrowser::vCWebMe_GotFocus);
    connect(host, &cWebBrowser::TabNoFocus, this, &frmBrowser::vCWebMe_TabNoFocus);

    HookBrowserForm();
    LogConnect();
    // The first navigation's own events are those of the load: they are
    // passed over (see webme_BeforeNavigate2), as the page has no slot yet.
    m_initialBlankPending = true;
    // Comes after all connections and after the flag above, so that events raised during the call
    // already find both. mLoaded is set last and stays false if anything before it throws.
    m_webMe->Navigate(QStringLiteral("about:blank"));
    mLoaded = true;
}

QWidget* frmBrowser::FrameWindow()
{
    attachFrame();
    return m_frame ? static_cast<QWidget*>(m_frame.data()) : this;
}

// ---- Window subclass ----------------------------------------------------------

void frmBrowser::HookBrowserForm()
{
    // Raised first, because attachFrame installs nothing while the flag is down.
    m_hooked = true;
    attachFrame();
}

void frmBrowser::UnhookBrowserForm()
{
    // With the flag down, a later change of parent still updates m_frame but puts no filter on the
    // new frame.
    m_hooked = false;
    if (m_frame) {
        m_frame->removeEventFilter(this);
        disconnect(m_frame, nullptr, this, nullptr);
    }
}

// Brings m_frame in line with the present parent and moves the filter and connection from the old
// frame to the new one. An unchanged frame returns at once, so repeated calls do not connect
// twice. The frame is null when the parent is not an MDI subwindow.
void frmBrowser::attachFrame()
{
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame == m_frame)
        return;
    if (m_frame) {
        m_frame->removeEventFilter(this);
        disconnect(m_frame, nullptr, this, nullptr);
    }
    m_frame = frame;
    if (!m_frame || !m_hooked)
        return;
    m_frame->installEventFilter(this);
    connect(m_frame, &QMdiSubWindow::windowStateChanged, this,
            [this](Qt::WindowStates oldState, Qt::WindowStates newState) {
                if (!m_hooked)
                    return;
                // The signal also reports minimizing and maximizing, so only a change of the
                // active bit counts: going from maximized to maximized and active activates the
                // page, while losing only the maximized bit does nothing.
                const bool was = oldState & Qt::WindowActive;
                const bool is = newState & Qt::WindowActive;
                if (is && !was && !mainGlobals().gNoPageActivate)
                    FormActive();
                else if (was && !is) {
                    // Deactivate.
                    pagehostGlobals().gPrevActiveWeb = m_webMe.data();
                    ActiveMe(false);
                }
            });
}

bool frmBrowser::event(QEvent* e)
{
    // Qt sends this event after the parent has changed, so attachFrame already sees the new one.
    if (e->type() == QEvent::ParentChange)
        attachFrame();
    return QWidget::event(e);
}

bool frmBrowser::eventFilter(QObject* watched, QEvent* e)
{
    // The press is not consumed: the frame still handles it after being raised.
    if (watched == m_frame && e->type() == QEvent::MouseButtonPress)
        m_frame->raise();
    if (watched == m_cmdInfo && e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        if (me->button() == Qt::RightButton) {
            // Passes 2 for the right button, no shift state, and a position relative to the bar.
            // Returning true keeps the press from the button itself.
            cmdInfo_MouseDown(2, 0, me->position().toPoint().x(), me->position().toPoint().y());
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- Layout -----------------------------------------------------------------

void frmBrowser::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Resizes that arrive while the page is being taken down are ignored.
    if (!mClosing)
        LayoutPage();
}

void frmBrowser::LayoutPage()
{
    if (mClosing)
        return;
    const int W = width();
    const int H = height();
    // With the bar visible, an 800 by 600 page puts the control at y 24 with height 576; ResizeWeb
    // adds 2 to the width, making 802. The fit button moves down by the same 24, from y 16 to y
    // 40.
    SkipOnFailure(QStringLiteral("LayoutPage"), [&] {
        if (m_cmdInfo->isVisible()) {
            m_cmdInfo->setGeometry(0, 0, W, m_cmdInfo->height());
            m_cmdScale->move(16, 40);
            // Both are tested because ResizeWeb throws when the host has no control.
            if (m_vCWebMe && m_webMe)
                m_vCWebMe->ResizeWeb(0, 24, W, H - 24, false);
        } else {
            m_cmdScale->move(16, 16);
            if (m_vCWebMe && m_webMe)
                m_vCWebMe->ResizeWeb(0, 0, W, H, false);
        }
    });
}

// ---- Closing ----------------------------------------------------------------

void frmBrowser::closeEvent(QCloseEvent* e)
{
    e->accept();
    if (mClosing)
        return; // the main window unloads the page while its own close runs
    Form_QueryUnload();
}

// Takes the page down in a fixed order: detach from the frame, mark as closing, tell the main
// window, then release control and host. The steps sit in separate SkipOnFailure calls, so that
// trouble in one need not keep the release from being reached.
void frmBrowser::Form_QueryUnload()
{
    MainGlobals& g = mainGlobals();
    const QString step = QStringLiteral("WebForm Unload");
    // Goes first, since losing activation during the close would otherwise call ActiveMe and
    // record this control as the previous active one.
    SkipOnFailure(step, [this] { UnhookBrowserForm(); });
    // From here on layout stops and a second closeEvent returns without unloading again.
    mClosing = true;
    // The page's own unload script does not run.
    SkipOnFailure(step, [this] {
        if (m_webMe)
            m_webMe->ExecScript(QStringLiteral("window.onunload = null; if (document.body) document.body.onunload = null;"));
    });
    // The main window is told only when neither a page close it knows of nor the program's exit is
    // under way.
    SkipOnFailure(step, [this, &g] {
        if (!g.gClosingPage && !g.gIsExiting && g.gMainForm)
            g.gMainForm->UnloadBrowser(tagIndex);
    });
    // The mark covers a single close and is used up here, so that the next page closed on its own
    // is reported again.
    g.gClosingPage = false;
    // Slot 0 means no page, which isActivePage never accepts.
    if (g.gPageCount < 1)
        g.gActivePage = 0;
    // Must happen while m_webMe still names the control, so that the shared pointer does not go on
    // naming a released one.
    if (pagehostGlobals().gPrevActiveWeb == m_webMe.data())
        pagehostGlobals().gPrevActiveWeb = nullptr;
    SkipOnFailure(step, [this] {
        // pvReleaseWBControl cuts only the host's connections; the page's own are cut here first,
        // so that stopping the control raises no page handlers.
        if (m_webMe)
            m_webMe->disconnect(this);
        if (m_vCWebMe)
            m_vCWebMe->pvReleaseWBControl();
    });
    // The control lives until the event loop deletes it, so the QPointer would not become null by
    // itself yet.
    m_webMe = nullptr;
    // The unique_ptr gives up ownership at once, so vCWebMe() returns null from here while the
    // host object itself is deleted later.
    if (m_vCWebMe) {
        // The host may be inside one of its own events.
        m_vCWebMe.release()->deleteLater();
    }
}

// Without the test for 0, a page without a slot would count as active whenever gActivePage is 0.
bool frmBrowser::isActivePage() const { return tagIndex != 0 && mainGlobals().gActivePage == tagIndex; }

void frmBrowser::logFailure(const QString& label, const QString& description)
{
    appGlobals().gErrorLog.AddLog(label + QLatin1Char('\t') + description, true);
}
