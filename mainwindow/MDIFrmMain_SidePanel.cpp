// The side panel beside the pages: one band at a time (the favourites tree,
// or a plug-in's band), docked at the left edge with a splitter or floating
// in its own window, with its state in section Sidebar of tarnwick.ini. And
// the URL slider, which the main window shows.
//
// The floating window, the slider and the settings arithmetic live with
// the favourites (favorites/); the panel's windows are the main window's.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "favorites/frmFloatFavorite.h"
#include "favorites/frmSlide.h"
#include "favorites/mFavorites.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Sideband.h"
#include "mainwindow/MainBars.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mPanelLayout.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"

#include <QApplication>
#include <QMouseEvent>

namespace {


constexpr int kFavoritesBand = 84;
constexpr int kSplitterWidth = 4;

} // namespace

void MDIFrmMain::CreateSidePanel()
{
    if (m_pctSideBar || !m_pctHoldFavorite)
        return;
    m_pctSideBar = new QWidget(this);
    m_pctSideBar->setObjectName(QStringLiteral("pctSideBar"));
    m_pctSideBar->hide();
    m_fraMove = new QWidget(m_pctSideBar);
    m_fraMove->setObjectName(QStringLiteral("fraMove"));
    m_fraMove->setCursor(Qt::SizeHorCursor);
    m_fraMove->setFixedWidth(kSplitterWidth);
    m_pctHoldFavorite->setParent(m_pctSideBar);
    m_pctHoldFavorite->show();
    DockSidePanel(m_pctSideBar);
    SetSidebarWidth(m_sidebar.gSidebarWidth);

    // Sizes: the docked panel keeps its width limits; the content lays out
    // its toolbar and band area; the band area fits the tree.
    new EventHook(m_pctSideBar, [this](QEvent* e) {
        if (e->type() == QEvent::Resize && gSidebarDocked == 1 && !isMinimized())
            ArrangeSidebar();
    });
    new EventHook(m_pctHoldFavorite, [this](QEvent* e) {
        if (e->type() != QEvent::Resize)
            return;
        const int w = m_pctHoldFavorite->width();
        const int h = m_pctHoldFavorite->height();
        int top = 0;
        if (m_cTbrSidebar) {
            top = m_cTbrSidebar->height();
            m_cTbrSidebar->setGeometry(0, 0, w, top);
        }
        if (m_pctSideBandHold)
            m_pctSideBandHold->setGeometry(0, top, w, qMax(0, h - top));
    });
    if (m_pctSideBandHold)
        new EventHook(m_pctSideBandHold, [this](QEvent* e) {
            if (e->type() != QEvent::Resize)
                return;
            const int w = m_pctSideBandHold->width();
            const int h = m_pctSideBandHold->height();
            if (m_cTvwFav)
                m_cTvwFav->Move(0, 0, w, h);
            if (cPlugins_Sideband* bands = pluginGlobals().gPluginSidebands.get())
                SkipOnFailure(QStringLiteral("Resize"), [&] { bands->Resize(0, 0, w, h); });
        });
    // The splitter: dragging it changes the docked panel's width.
    new EventHook(m_fraMove, [this](QEvent* e) {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
            m_fraMoveDownX = int(static_cast<QMouseEvent*>(e)->globalPosition().x());
            break;
        case QEvent::MouseMove:
            if (m_fraMoveDownX >= 0) {
                const int x = int(static_cast<QMouseEvent*>(e)->globalPosition().x());
                SetSidebarWidth(m_pctSideBar->width() + x - m_fraMoveDownX);
                m_fraMoveDownX = x;
            }
            break;
        case QEvent::MouseButtonRelease: m_fraMoveDownX = -1; break;
        default: break;
        }
    });
}

void MDIFrmMain::SetSidebarWidth(int pixels)
{
    if (!m_pctSideBar)
        return;
    const SidebarSize s = ClampSidebarWidth(pixels * kPanelTwipsPerPixel, 0, gSidebarToolbarWidth);
    const int px = gSidebarToolbarWidth > 0 ? s.widthPixels : qMax(pixels, kSplitterWidth);
    m_pctSideBar->setFixedWidth(px);
    m_sidebar.gSidebarWidth = px;
    ArrangeSidebar();
}

void MDIFrmMain::ArrangeSidebar()
{
    if (!m_pctSideBar || !m_fraMove)
        return;
    const int w = m_pctSideBar->width();
    const int h = m_pctSideBar->height();
    const int holder = qMax(0, w - m_fraMove->width());
    SkipOnFailure(QStringLiteral("ArrangeSidebar"), [&] {
        if (m_pctHoldFavorite && m_pctHoldFavorite->parentWidget() == m_pctSideBar)
            m_pctHoldFavorite->setGeometry(0, 0, holder, h);
    });
    SkipOnFailure(QStringLiteral("setGeometry"), [&] { m_fraMove->setGeometry(holder, 0, m_fraMove->width(), h); });
    SkipOnFailure(QStringLiteral("FitSidebarToolbar"), [&] { FitSidebarToolbar(holder, false); });
}

void MDIFrmMain::FitSidebarToolbar(int holderWidth, bool floating)
{
    if (!m_cTbrSidebar)
        return;
    const int gap = floating
        ? (holderWidth * kPanelTwipsPerPixel - gSidebarToolbarWidth) / kPanelTwipsPerPixel + 10
        : SidebarGapButtonWidth(double(holderWidth) * kPanelTwipsPerPixel, 0, gSidebarToolbarWidth);
    m_cTbrSidebar->SetButtonWidth(103, qMax(1, gap));
}

void MDIFrmMain::ShowSideBand(int band)
{
    cPlugins_Sideband* bands = pluginGlobals().gPluginSidebands.get();
    if (bands)
        bands->HideBands();
    cPopMenu* menu = uikitGlobals().gSidebarMenu.get();
    if (menu)
        menu->UnCheckAll();
    if (band == kFavoritesBand) {
        if (m_cTvwFav)
            m_cTvwFav->show();
        if (menu)
            menu->CheckItem(UINT(kFavoritesBand), true, true);
        return;
    }
    // A plug-in's band over the whole band area; the tree gives way to it.
    if (m_cTvwFav)
        m_cTvwFav->hide();
    if (bands && m_pctSideBandHold) {
        bands->ShowBand(band, true);
        bands->Resize(0, 0, m_pctSideBandHold->width(), m_pctSideBandHold->height());
    }
    if (menu)
        menu->CheckItem(UINT(band), true, true);
}

void MDIFrmMain::setShowFavorite(int v)
{
    if (v != 0) {
        mShowFavorite = v > 0 ? v : -v;
        SkipOnFailure(QStringLiteral("ShowSideBand"), [&] { ShowSideBand(mShowFavorite); });
        if (mShowFavorite == kFavoritesBand) {
            SkipOnFailure(QStringLiteral("setShowFavorite"), [] {
                FavoriteTables& t = favoriteTables();
                if (!t.gFavFolders.isEmpty() && !t.gFavFolders[0].Enumerated) {
                    SeekFavoriteFolder(t.gFavoritePath, t.gFavFolders[0].MenuHandle, kFavKeptItems, false, 0);
                    t.gFavFolders[0].Enumerated = true;
                }
            });
            SkipOnFailure(QStringLiteral("setShowFavorite"), [&] {
                if (m_cTvwFav)
                    m_cTvwFav->setFocus();
            });
        }
        SkipOnFailure(QStringLiteral("setShowFavorite"), [&] {
            if (gSidebarDocked == 1) {
                if (m_pctSideBar)
                    m_pctSideBar->show();
                ArrangeSidebar();
            } else if (m_floatFavorite) {
                m_floatFavorite->show();
            }
        });
        return;
    }
    mShowFavorite = 0;
    SkipOnFailure(QStringLiteral("setShowFavorite"), [&] {
        if (gSidebarDocked == 1)
            hidePanelWindow(m_pctSideBar);
        else
            hidePanelWindow(m_floatFavorite);
    });
    SkipOnFailure(QStringLiteral("setShowFavorite"), [] {
        if (cPopMenu* menu = uikitGlobals().gSidebarMenu.get())
            menu->UnCheckAll();
    });
}

void MDIFrmMain::hidePanelWindow(QWidget* panel)
{
    if (!panel)
        return;
    if (!panel->isVisible()) {
        panel->hide();
        return;
    }
    const bool floating = panel == m_floatFavorite;
    const QWidget* focus = QApplication::focusWidget();
    PanelKeyboard keyboard = PanelKeyboard::Outside;
    if (floating ? panel->isActiveWindow() : focus && panel->isAncestorOf(focus))
        keyboard = PanelKeyboard::InPanel;
    else if (isActiveWindow())
        keyboard = PanelKeyboard::InMainWindow;
    const PanelHideSteps steps = StepsWhenPanelHides(keyboard, floating, mainGlobals().gPageCount > 0);
    // The keyboard leaves the docked panel before the panel goes: a widget
    // hidden with the keyboard inside passes it on along the tab chain, to
    // the first page, which would then come to the front. A page that cannot
    // take it (its window minimised) leaves it with no widget rather.
    if (steps.focusPage && !floating) {
        FocusCurrentPage();
        if (QWidget* still = QApplication::focusWidget(); still && panel->isAncestorOf(still))
            still->clearFocus();
    }
    panel->hide();
    if (steps.focusPage && floating) {
        // The main window gives the page the keyboard as it becomes active.
        mainGlobals().gFocusState = 101;
        if (isActiveWindow())
            FocusCurrentPage();
    }
    if (steps.activateMain)
        activateWindow();
}

void MDIFrmMain::moveSidebarContent(bool floating)
{
    if (!m_pctHoldFavorite)
        return;
    if (floating) {
        if (!m_floatFavorite)
            m_floatFavorite = new frmFloatFavorite(this);
        m_floatFavorite->show();
        hidePanelWindow(m_pctSideBar);
        m_pctHoldFavorite->setParent(m_floatFavorite->Client());
        m_pctHoldFavorite->show();
        gSidebarDocked = 0;
        m_floatFavorite->resizeFramFravorite(this);
    } else {
        hidePanelWindow(m_floatFavorite);
        if (m_pctSideBar) {
            m_pctSideBar->show();
            m_pctHoldFavorite->setParent(m_pctSideBar);
            m_pctHoldFavorite->show();
        }
        gSidebarDocked = 1;
        ArrangeSidebar();
    }
    if (m_cTbrSidebar)
        m_cTbrSidebar->CheckButton(104, !floating);
}

void MDIFrmMain::DockOrFloatSidebar(bool floating)
{
    // Floated for the first time from the toolbar, the window comes up where
    // [Sidebar] keeps it, as after a start in the floating state.
    FloatSidebar(floating);
}

void MDIFrmMain::FloatSidebar(bool nFloat)
{
    if (!nFloat) {
        moveSidebarContent(false);
        return;
    }
    if (!m_floatFavorite)
        m_floatFavorite = new frmFloatFavorite(this);
    m_floatFavorite->InitSize(m_sidebar.gSidebarLeft, m_sidebar.gSidebarTop, m_sidebar.gSidebarW, m_sidebar.gSidebarH);
    moveSidebarContent(true);
}

void MDIFrmMain::LoadSidebarState()
{
    m_sidebar = LoadSidebarSettings(TarnwickIniPath());
    if (m_sidebar.gSidebarState == 1) {
        setShowFavorite(kFavoritesBand);
        SetSidebarWidth(m_sidebar.gSidebarWidth);
    } else if (m_sidebar.gSidebarState == 2) {
        mShowFavorite = -kFavoritesBand;
        FloatSidebar(true);
    }
}

void MDIFrmMain::SaveSidebarState()
{
    m_sidebar.gSidebarState = mShowFavorite == 0 ? 0 : (gSidebarDocked == 1 ? 1 : 2);
    if (m_floatFavorite) {
        m_floatFavorite->GetMeSize(m_sidebar.gSidebarLeft, m_sidebar.gSidebarTop, m_sidebar.gSidebarW, m_sidebar.gSidebarH);
        // The panel's content stays with the main window.
        if (m_pctHoldFavorite && m_pctSideBar && m_pctHoldFavorite->parentWidget() != m_pctSideBar)
            m_pctHoldFavorite->setParent(m_pctSideBar);
        m_floatFavorite->close();
        delete m_floatFavorite;
    }
    // Placements the start could not read stay as stored.
    if (appGlobals().gSettingsFileUnread)
        KeepStoredSettings(QStringLiteral("SaveSidebarSettings"), false);
    else
        LogSaveResult(QStringLiteral("SaveSidebarSettings"), SaveSidebarSettings(TarnwickIniPath(), m_sidebar));
}

frmFloatFavorite* MDIFrmMain::FloatFavorite() const { return m_floatFavorite; }
frmSlide* MDIFrmMain::UrlSlider() const { return m_slide; }

void MDIFrmMain::ShowUrlSlider()
{
    if (!m_slide)
        m_slide = new frmSlide(this);
    m_slide->show();
    m_slide->raise();
}
