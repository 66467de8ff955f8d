// The main window's status bar and the frame around the pages: the status
// bar in its holder at the bottom with the page texts and the progress box,
// its switch in View > Toolbars, the rebar following its holder, the caption
// button on the title bar, and the repaint of the bars after a change of
// the system colours.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "mainwindow/MainBars.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mPanelLayout.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_statusbar.h"
#include "platform/webctl_Download.h"
#include "platform/x11.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cButtonBar.h"
#include "uikit/cPopMenu.h"
#include "uikit/mControlLib.h"

#include <QAbstractButton>
#include <QToolButton>
#include <QApplication>
#include <QBoxLayout>
#include <QEvent>
#include <functional>
#include <QFontInfo>
#include <QFontMetrics>
#include <algorithm>

namespace {

// The hide button's text size: the caption's (the application font's),
// as far as the button's height lets it (never below 6 pixels).
int TitleButtonTextPixels(const QFont& captionFont, int buttonHeight)
{
    return std::max(6, std::min(QFontInfo(captionFont).pixelSize(), buttonHeight - 2));
}

} // namespace

namespace {

// View > Toolbars item of the status bar.
constexpr UINT kStatusBarMenuItem = 19;


} // namespace

QWidget* MDIFrmMain::frameClient()
{
    if (m_pctFrame)
        return m_pctFrame;
    // The frame is built around the pages' area, which the load makes
    // first; before that there is nothing to build it around.
    if (!m_mdi)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("The frame has no page area yet"));
    // Picture boxes aligned to the frame's edges, the pages filling what is
    // left: the pages (and, left of them, the side panel) in a row on top,
    // the bottom bars under them, the status bar's holder at the bottom
    // across the whole width.
    QWidget* pages = takeCentralWidget();
    m_pctFrame = new QWidget(this);
    m_pctFrame->setObjectName(QStringLiteral("pctFrame"));
    auto* column = new QVBoxLayout(m_pctFrame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pagesRow = new QHBoxLayout;
    m_pagesRow->setContentsMargins(0, 0, 0, 0);
    m_pagesRow->setSpacing(0);
    // The side panel (pctSideBar with its splitter fraMove, holding
    // pctHoldFavorite) docks in this row in front of the pages
    // (DockSidePanel). Its resize handlers come with the favourites' side
    // panel and keep its width between one and three side-bar toolbar
    // widths (ClampSidebarWidth) and the toolbar's gap button stretched
    // (SidebarGapButtonWidth).
    // The row joins the frame first, so that the pages' area (parentless
    // since takeCentralWidget) is a child again when it is shown, not a
    // window of its own for a moment.
    column->addLayout(m_pagesRow, 1);
    if (pages) {
        m_pagesRow->addWidget(pages, 1);
        pages->show();
    }
    m_bottomBars = new QVBoxLayout;
    m_bottomBars->setContentsMargins(0, 0, 0, 0);
    m_bottomBars->setSpacing(0);
    column->addLayout(m_bottomBars);
    setCentralWidget(m_pctFrame);

    // The main window's moves and sizes, and a change of the system
    // colours, as its subclass procedure passes them on.
    new EventHook(this, [this](QEvent* e) {
        switch (e->type()) {
        case QEvent::Move:
            SubCls_MoveSize();
            break;
        case QEvent::Resize:
            PlaceProgressBox();
            SubCls_MoveSize();
            break;
        case QEvent::Hide:
            // The title button goes with its window. Left standing, the
            // window manager would make it an icon with the minimised window
            // and, once the window is mapped anew, no longer count it as the
            // window's own: it would stay under the window's title bar.
            if (m_fraTitleButton)
                m_fraTitleButton->hide();
            break;
        case QEvent::Show:
        case QEvent::WindowStateChange:
        case QEvent::WindowActivate:
            // It comes back once the window's own map has gone to the
            // window manager, which then stacks it over its owner, and
            // stands where the frame is once the window manager framed the
            // window anew (the window itself need not move for that).
            QTimer::singleShot(0, this, [this] {
                SkipOnFailure(QStringLiteral("SubCls_MoveSize"), [this] { SubCls_MoveSize(); });
                SkipOnFailure(QStringLiteral("ApplyTitleButtonVisibility"), [this] { ApplyTitleButtonVisibility(); });
            });
            break;
        case QEvent::ApplicationPaletteChange:
        case QEvent::ThemeChange:
            UpdateButtonColor();
            break;
        default:
            break;
        }
    });
    if (m_pctReBar)
        new EventHook(m_pctReBar, [this](QEvent* e) {
            if (e->type() == QEvent::Resize)
                pctReBar_Resize();
        });
    return m_pctFrame;
}

void MDIFrmMain::AddBottomBar(QWidget* bar)
{
    if (!bar)
        return;
    frameClient();
    m_bottomBars->addWidget(bar);
}

void MDIFrmMain::DockSidePanel(QWidget* pctSideBar)
{
    if (!pctSideBar)
        return;
    frameClient();
    m_pagesRow->insertWidget(0, pctSideBar);
}

void MDIFrmMain::CreateStatusBar()
{
    if (m_cStatusBar)
        return;
    QWidget* frame = frameClient();
    if (!m_pctHoldStatus) {
        m_pctHoldStatus = new QWidget(frame);
        m_pctHoldStatus->setObjectName(QStringLiteral("pctHoldStatus"));
        m_pctHoldStatus->setFixedHeight(RoundHalfEven(double(kStatusHolderTwips) / kPanelTwipsPerPixel));
        frame->layout()->addWidget(m_pctHoldStatus);
    }
    auto* bar = CreateControlLibObjectAs<CmnStatusBar>(QString::fromLatin1(CmnClsid::StatusBar));
    if (!bar)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    m_cStatusBar = bar;
    m_cStatusBar->setObjectName(QStringLiteral("StatusBar"));
    m_cStatusBar->Create(m_pctHoldStatus, true, false);
    m_cStatusBar->SetMinHeight(kStatusMinHeight);
    // The holder is as high as the status bar wants to be, and no lower
    // than its own height, so the bar fills it whatever the font.
    m_pctHoldStatus->setFixedHeight(
        qMax(RoundHalfEven(double(kStatusHolderTwips) / kPanelTwipsPerPixel), m_cStatusBar->height()));
    new EventHook(m_pctHoldStatus, [this](QEvent* e) {
        if (e->type() == QEvent::Resize)
            pctHoldStatus_Resize();
    });
    ArrangeStatusBar();

    // The progress box the pages draw in lies over the right pane.
    if (m_Pct_progress) {
        const bool shown = m_Pct_progress->isVisibleTo(this);
        m_Pct_progress->setParent(m_pctHoldStatus);
        m_Pct_progress->raise();
        m_Pct_progress->setVisible(shown);
    }
    PlaceProgressBox();
    ApplyStatusBarVisibility();

    // The right pane tells while downloads are under way.
    webctl::Downloads* downloads = webctl::Downloads::instance();
    connect(downloads, &webctl::Downloads::RunningChanged, this,
            [this](int count) { ChangeStatusText(webctl::Downloads::RunningText(count), 1); });
    ChangeStatusText(webctl::Downloads::RunningText(downloads->Running()), 1);
}

void MDIFrmMain::ArrangeStatusBar()
{
    if (!m_cStatusBar)
        return;
    const QVector<int> edges = StatusBarPaneEdges(m_cStatusBar->width());
    m_cStatusBar->SetParts(int(edges.size()), edges);
}

void MDIFrmMain::pctHoldStatus_Resize()
{
    if (!m_cStatusBar)
        return;
    m_cStatusBar->Size(0, 0, 0, 0);
    ArrangeStatusBar();
    PlaceProgressBox();
}

void MDIFrmMain::PlaceProgressBox()
{
    if (!m_Pct_progress || !m_pctHoldStatus || m_Pct_progress->parentWidget() != m_pctHoldStatus)
        return;
    const int paneLeft = m_cStatusBar && m_cStatusBar->PartCount() > 1 ? m_cStatusBar->GetPartRect(1).Left : -1;
    m_Pct_progress->setGeometry(ProgressBoxRect(frameGeometry().width(), paneLeft));
}

void MDIFrmMain::ChangeStatusText(const QString& nText, int index)
{
    // Texts that arrive before the status bar exists are dropped.
    if (!m_cStatusBar)
        return;
    m_cStatusBar->SetText(index, nText);
}

void MDIFrmMain::ApplyStatusBarVisibility()
{
    const bool shown = appGlobals().gShowStatusbar != 0;
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get())
        menu->CheckItem(kStatusBarMenuItem, shown, true);
    if (m_pctHoldStatus)
        m_pctHoldStatus->setVisible(shown);
}

void MDIFrmMain::ToggleStatusBar()
{
    if (mainGlobals().gFullScreen)
        return;
    AppGlobals& a = appGlobals();
    a.gShowStatusbar = int16_t(~a.gShowStatusbar);
    // Nothing is written to the settings file here; the switch is saved with
    // the other bar switches.
    ApplyStatusBarVisibility();
}

CmnRebar* MDIFrmMain::holderRebar() const
{
    return m_rebar;
}

void MDIFrmMain::pctReBar_Resize()
{
    if (CmnRebar* rebar = holderRebar())
        rebar->SetWidth(m_pctReBar->contentsRect().width(), 0);
}

void MDIFrmMain::SetTitleButton(QWidget* fraTitleButton, QWidget* cmdTray)
{
    m_fraTitleButton = fraTitleButton;
    m_cmdTray = cmdTray;
    if (auto* button = qobject_cast<QAbstractButton*>(cmdTray))
        connect(button, &QAbstractButton::clicked, this,
                [this] { SkipOnFailure(QStringLiteral("cmdTray_Click"), [this] { cmdTray_Click(); }); });
    SubCls_MoveSize();
}

void MDIFrmMain::SubCls_MoveSize()
{
    if (!m_fraTitleButton)
        return;
    // The frame as the window system has it now; one that does not hold the
    // window yet (the window manager is still framing it) is no place to go.
    std::optional<QRect> outer = x11::FrameGeometry(*this);
    if (!outer || !outer->contains(geometry()))
        outer = frameGeometry();
    const std::optional<QRect> r = CaptionButtonPlace(mainGlobals().gFullScreen, *outer, geometry());
    if (!r)
        return;
    QRect place = *r;
    if (auto* button = qobject_cast<QAbstractButton*>(m_cmdTray.data())) {
        // The text as large as the caption's; the button grows to the left,
        // away from the window's own buttons, until it holds it whole.
        QFont font = QApplication::font();
        font.setPixelSize(TitleButtonTextPixels(QApplication::font(), place.height()));
        button->setFont(font);
        const int needed = QFontMetrics(font).horizontalAdvance(button->text()) + 8;
        if (needed > place.width())
            place.setLeft(place.right() + 1 - needed);
    }
    m_fraTitleButton->setGeometry(place);
    if (m_cmdTray)
        m_cmdTray->setGeometry(0, 0, place.width(), place.height());
    if (!m_titleButtonPlaced) {
        m_titleButtonPlaced = true;
        ApplyTitleButtonVisibility();
    }
}

void MDIFrmMain::CreateTitleButton()
{
    if (m_fraTitleButton)
        return;
    // An owned top-level window, so that it can stand on the title bar.
    auto* frame = new QWidget(this, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    frame->setObjectName(QStringLiteral("fraTitleButton"));
    frame->setAttribute(Qt::WA_ShowWithoutActivating);
    auto* button = new QToolButton(frame);
    button->setObjectName(QStringLiteral("cmdTray"));
    button->setText(QStringLiteral("隐藏"));
    button->setToolTip(QStringLiteral("隐藏"));
    button->setAutoRaise(true);
    SetTitleButton(frame, button);
}

void MDIFrmMain::UpdateButtonColor()
{
    if (m_TabBar)
        m_TabBar->Refresh();
    if (CmnRebar* rebar = holderRebar())
        rebar->Refresh();
}
