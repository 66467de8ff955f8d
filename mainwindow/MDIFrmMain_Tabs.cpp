// The tab area of the main window: the tab strip in its frame, the new-tab
// and the close button beside it and the base line, what every mouse action
// on them does to pages, and the commands of the tab menu. The decisions
// themselves are the plain functions of mTabDecisions.
#include "mainwindow/MDIFrmMain.h"
#include "platform/addresstext.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mStringUtil.h"
#include "mainstate/MainGlobals.h"
#include "uikit/UikitGlobals.h"
#include "mainwindow/mTabDecisions.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/webctl_WebBrowserControl.h"
#include "uikit/cButtonBar.h"
#include "uikit/cImgEx.h"
#include "uikit/cPopMenu.h"
#include "uikit/mMenuResource.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QMouseEvent>

namespace {


// Looks up one value in the section Visual of tarnwick.ini. It opens the file at each call, so a
// change made in the file counts at the next reading. The last argument, 1, is the default for a
// missing key, which means switched on for the callers here.
int readVisual(const QString& key)
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ini.ReadInt(QStringLiteral("Visual"), key, 1);
}

// Passes the events of the tab area's own widgets to the main window.
class TabAreaFilter : public QObject {
public:
    // The filter hangs on its parent, so the function it holds may capture the main window as long
    // as that window is the parent, as it is at both places that make one.
    TabAreaFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> f) : QObject(parent), m_f(std::move(f)) {}
    // The function's result decides the event's fate: true keeps it from the watched widget, false
    // lets it through.
    bool eventFilter(QObject* watched, QEvent* event) override { return m_f(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> m_f;
};

// A picture of a program resource as a bitmap handle; a missing or broken
// picture throws as LoadResourcePicture does.
gdi::HBITMAP ResourceBitmap(int id, const QString& type)
{
    // The bitmap is shared, so it lives as long as someone holds the handle. Format_RGB32 has no
    // transparency, so any alpha in the picture is lost here.
    auto bmp = std::make_shared<gdi::Bitmap>();
    bmp->image = LoadResourcePicture(id, type).convertToFormat(QImage::Format_RGB32);
    return bmp;
}

// One button on a one-button bar beside the tabs: its picture cells cut from
// a resource picture copied into a 40 x 20 surface.
cButtonRef MakeSideButton(cButtonBar* bar, int resource, int cellW, int cellH, int overCell, const QString& tip)
{
    // The bar is initialised before its sizes are set, the same order as InitTabBar uses for the
    // tab strip.
    bar->IniMe();
    bar->setButtonWidth(24);
    bar->setButtonHeight(25);
    long pos = 0;
    cButtonRef b = bar->Add(QString(), 0, 0, QString(), pos);
    // Without a button there is nothing to dress up, and the caller gets the null reference back.
    if (!b)
        return b;
    b->setRightBorder(false);
    b->settiptext(tip);
    // A missing picture leaves the button without one.
    SkipOnFailure(QStringLiteral("TabAddBar picture"), [&] {
        auto screen = gdi::CreateWindowDC(nullptr);
        cImgEx img;
        // The surface holds two cells of 20 x 20 side by side. The new-tab button uses both, cell
        // 0 normally and cell 1 under the mouse. The close button passes a cell of 16 x 14 and
        // overCell 0, so its two pictures are the same.
        img.Create(40, 20, screen.get(), QColor(0, 0, 0));
        img.CopyByBmp(ResourceBitmap(resource, QStringLiteral("CUSTOM")));
        b->setImageOver(img.ExtractImg2(cellW, cellH, overCell));
        b->setImageNormal(img.ExtractImg2(cellW, cellH, 0));
    });
    return b;
}

} // namespace

// Builds the empty area: the base line at the back and the frame for the strip. It has to run
// before InitTabBar and CreateTabStripButtons, which put their bars into m_fraHoldOpt and
// m_pctTabs. Heights and places are provisional: InitTabBar sets the height again once the skin is
// known, and pctTabs_Resize sets the places by gTabDownBar.
QWidget* MDIFrmMain::CreateTabArea(QWidget* parent)
{
    m_pctTabs = new QWidget(parent);
    m_pctTabs->setObjectName(QStringLiteral("pctTabs"));
    m_pctTabs->setMinimumHeight(tabs::TabBandMinHeight(m_TabButtonHeight));
    m_ImageBase = new QLabel(m_pctTabs);
    m_ImageBase->setObjectName(QStringLiteral("ImageBase"));
    m_ImageBase->setScaledContents(true);
    // Without its picture the base line stays empty.
    SkipOnFailure(QStringLiteral("CreateTabArea"), [&] {
        m_ImageBase->setPixmap(QPixmap::fromImage(LoadResourcePicture(515, QStringLiteral("bmp"))));
    });
    // The base line is part of the empty area for the mouse.
    m_ImageBase->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The strip's frame and the side buttons are siblings of this label and must stay above it.
    m_ImageBase->lower();
    m_fraHoldOpt = new QWidget(m_pctTabs);
    m_fraHoldOpt->setObjectName(QStringLiteral("fraHoldOpt"));
    m_fraHoldOpt->move(0, tabs::TabAreaPlacesFor(false).stripTop);
    // One filter serves both widgets; TabAreaEvent tells them apart by the watched object where it
    // matters.
    auto* filter = new TabAreaFilter(this, [this](QObject* w, QEvent* e) { return TabAreaEvent(w, e); });
    m_pctTabs->installEventFilter(filter);
    m_fraHoldOpt->installEventFilter(filter);
    return m_pctTabs;
}

// Returns true for the mouse events it handles, which ends them here, and false for the rest. A
// double click arrives as press, release, double click, release, so pctTabs_MouseUp runs twice
// around it; with the left button it does nothing either time.
bool MDIFrmMain::TabAreaEvent(QObject* watched, QEvent* e)
{
    // The frame around the strip counts as the empty tab area.
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        // Taken here, so that the release comes here too (and no band of
        // the rebar starts moving).
        return true;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton)
            pctTabs_DblClick();
        return true;
    case QEvent::MouseButtonRelease:
        // The bars' handlers number the buttons 1 for left and 2 for right. Here every button but
        // the right one counts as 1.
        pctTabs_MouseUp(static_cast<QMouseEvent*>(e)->button() == Qt::RightButton ? 2 : 1);
        return true;
    case QEvent::Resize:
        // The strip's frame shares this filter but is resized by the code that sizes the tabs, so
        // a resize of that frame must not start the arranging of the whole area.
        if (watched == m_pctTabs)
            pctTabs_Resize();
        return false;
    default:
        return false;
    }
}

// Reads tabs/tabs.ini below the program's folder and leaves the tab height in m_TabButtonHeight as
// a side effect. The result, 1 or 0, says whether a skin is asked for, not whether its pictures
// can be loaded; LoadTabSkinPictures finds that out. gAppPath must end in a slash, as the name is
// simply appended.
long MDIFrmMain::LoadTabSkin()
{
    cINIFile ini;
    ini.IniFile = appGlobals().gAppPath + QStringLiteral("tabs/tabs.ini");
    const QString s = QStringLiteral("skin");
    const int enabled = ini.ReadInt(s, QStringLiteral("enabled"), 0);
    // The height in the file is read just for an enabled skin; otherwise 0 goes to TabSkinFromIni,
    // which settles the height to use.
    const int height = enabled == 1 ? ini.ReadInt(s, QStringLiteral("height"), tabs::kPlainTabHeight) : 0;
    const tabs::TabSkinSetting skin = tabs::TabSkinFromIni(enabled, height);
    m_TabButtonHeight = skin.height;
    return skin.on ? 1 : 0;
}

// Sets up the strip from the skin settings and can run again. Needs CreateTabArea first. The order
// matters: the settings give a height, loading the pictures confirms or rejects the skin, and the
// final height then goes to the strip, its frame and the bands around it.
void MDIFrmMain::InitTabBar()
{
    bool useSkin = LoadTabSkin() == 1;
    // The strip is made and connected once. Connecting again on a second run would deliver each
    // mouse event twice, and a mark set by a press would be taken off at once.
    if (!m_TabBar) {
        m_TabBar = new cButtonBar(m_fraHoldOpt);
        m_TabBar->setObjectName(QStringLiteral("TabBar"));
        m_TabBar->move(0, 0);
        connect(m_TabBar, &cButtonBar::MouseDown, this, &MDIFrmMain::TabBar_MouseDown);
        connect(m_TabBar, &cButtonBar::MouseMove, this, &MDIFrmMain::TabBar_MouseMove);
        connect(m_TabBar, &cButtonBar::MouseUp, this, &MDIFrmMain::TabBar_MouseUp);
        connect(m_TabBar, &cButtonBar::DblClick, this, &MDIFrmMain::TabBar_DblClick);
        connect(m_TabBar, &cButtonBar::DragDrop, this, &MDIFrmMain::TabBar_DragDrop);
    }
    const QImage& cursor = appGlobals().gTabDragIcon;
    if (!cursor.isNull())
        m_TabBar->setDragIcon(QCursor(QPixmap::fromImage(cursor), 0, 0));
    m_TabBar->IniMe();
    m_TabBar->setButtonWidth(m_TabButtonWidth);
    m_TabBar->setButtonHeight(m_TabButtonHeight);
    if (useSkin)
        useSkin = LoadTabSkinPictures(QStringLiteral("InitTabBar"));
    // The height read from the settings belongs to the skin. Plain tabs go back to their own
    // height, whether the skin was off or its pictures failed.
    if (!useSkin)
        m_TabButtonHeight = tabs::kPlainTabHeight;
    m_TabBar->setUseSkin(useSkin);
    // Set a second time because the fallback above may have changed the height since the first
    // call.
    m_TabBar->setButtonHeight(m_TabButtonHeight);
    m_fraHoldOpt->resize(m_fraHoldOpt->width(), m_TabButtonHeight);
    const int bandHeight = tabs::TabBandMinHeight(m_TabButtonHeight);
    m_pctTabs->setMinimumHeight(bandHeight);
    // The bands that hold the tab area are at least as high as the tab area,
    // and wide enough for a tab: no other band of the row squeezes it away.
    if (m_rebar)
        m_rebar->SetBandChildSize(kTabBandId, tabs::kTabAreaLeastWidth, bandHeight, 0, 0, 0, false);
    if (m_cTabs2)
        m_cTabs2->SetBandChildSize(kBottomTabBandId, m_TabButtonWidth, bandHeight, 0, 0, 0, true);
    // Called at each run, as it does nothing until the bottom rebar and its holder exist, and
    // nothing more once they are connected.
    ConnectTabHolder();
}

// Loads the skin for the tabs' present place into m_TabBar, which must exist. The label opens the
// log line and names the caller. On false the bar may still hold part of a skin, so the caller has
// to turn the skin off.
bool MDIFrmMain::LoadTabSkinPictures(const QString& label)
{
    const bool down = appGlobals().gTabDownBar != 0;
    const QString downFolder = appGlobals().gAppPath + QStringLiteral("tabs/tabsDown/");
    // A folder that does not exist gives an empty list as well, so a missing tabsDown folder and
    // one without files are the same to TabSkinFolder.
    const bool downHasFiles = !QDir(downFolder).entryList(QDir::Files).isEmpty();
    const QString folder = tabs::TabSkinFolder(appGlobals().gAppPath, down, downHasFiles);
    try {
        m_TabBar->LoadSkin(folder);
    } catch (const AppError& e) {
        appGlobals().gErrorLog.AddLog(label + QLatin1Char('\t') + e.Description + QLatin1Char(' ') +
                                          QString::number(e.Number),
                                      true);
        return false;
    }
    // A skin with a picture missing would fail every new tab: the plain tabs
    // stand in for it.
    if (!(m_TabBar->NormalSkin().complete() && m_TabBar->ActiveSkin().complete())) {
        appGlobals().gErrorLog.AddLog(label + QStringLiteral("\tincomplete tab skin in ") + folder, true);
        return false;
    }
    return true;
}

// Gives the strip the pictures for its place after gTabDownBar has changed. A strip that is
// already plain stays plain, even if the new place has a complete skin.
void MDIFrmMain::ReloadTabSkin()
{
    if (!m_TabBar || !m_TabBar->UseSkin())
        return;
    if (LoadTabSkinPictures(QStringLiteral("ReloadTabSkin"))) {
        m_TabBar->RefreshSkin();
        return;
    }
    // The pictures of this place are not all there: plain tabs from now on.
    m_TabBar->setUseSkin(false);
    // The tabs carry a skin switch of their own, so those already open have to be turned over one
    // by one along with the bar.
    for (const cButtonRef& b : m_TabBar->Buttons())
        b->setUseSkin(false);
    m_TabButtonHeight = tabs::kPlainTabHeight;
    ApplyTabButtonSize();
}

// Makes the new-tab and close buttons once and then arranges the area. IsAddVi in section Visual
// hides the new-tab button when it is anything but 1; the close button has no such switch here.
void MDIFrmMain::CreateTabStripButtons()
{
    const int isAddVi = readVisual(QStringLiteral("IsAddVi"));
    if (!m_TabAddBar) {
        m_TabAddBar = new cButtonBar(m_pctTabs);
        m_TabAddBar->setObjectName(QStringLiteral("Pct_add"));
        connect(m_TabAddBar, &cButtonBar::MouseDown, this,
                [this](int Button, int, int, int, cButton*) { Pct_add_MouseDown(Button); });
        MakeSideButton(m_TabAddBar, 503, 20, 20, 1,
                       QStringLiteral("左键单击：新建标签\r\n右键单击：打开剪贴板中链接"));
    }
    if (isAddVi != 1)
        m_TabAddBar->hide();
    if (!m_TabCloseBar) {
        m_TabCloseBar = new cButtonBar(m_pctTabs);
        m_TabCloseBar->setObjectName(QStringLiteral("Pct_close"));
        m_TabCloseBar->move(m_TabCloseBar->x(), 0);
        connect(m_TabCloseBar, &cButtonBar::MouseDown, this,
                [this](int Button, int, int, int, cButton*) { Pct_close_MouseDown(Button); });
        MakeSideButton(m_TabCloseBar, 504, 16, 14, 0,
                       QStringLiteral("左键单击：关闭当前标签\r\n右键单击：关闭所有标签"));
    }
    // Both bars are siblings of the strip's frame and must lie above it, or a long row of tabs
    // would cover them.
    m_TabAddBar->raise();
    m_TabCloseBar->raise();
    ArrangeTabStrip();
}

// Brings the strip and its frame to the current tab width and height; m_TabBar must exist.
void MDIFrmMain::ApplyTabButtonSize()
{
    MainGlobals& g = mainGlobals();
    m_TabBar->setButtonWidth(m_TabButtonWidth);
    m_TabBar->setButtonHeight(m_TabButtonHeight);
    // The current value goes in along with the setting and the tab width, so the decision can
    // depend on what is shown now. The setting is read from the file each time.
    g.gIsTabCloseVisible =
        tabs::TabCloseVisibility(readVisual(QStringLiteral("IsTabCloseVi")), m_TabButtonWidth, g.gIsTabCloseVisible);
    // The frame takes its width from the bar, so this comes after the bar has its new button
    // sizes.
    m_fraHoldOpt->resize(m_TabBar->width(), m_TabButtonHeight);
}

// The caller supplies the left edges. The top of the new-tab button depends on whether the tabs
// are at the top or the bottom; the close button stays at 0.
void MDIFrmMain::PlaceTabSideButtons(int addLeft, int closeLeft)
{
    const tabs::TabAreaPlaces places = tabs::TabAreaPlacesFor(appGlobals().gTabDownBar != 0);
    if (m_TabAddBar)
        m_TabAddBar->move(addLeft, places.addTop);
    if (m_TabCloseBar)
        m_TabCloseBar->move(closeLeft, 0);
}

// Turns the bare pointer of a mouse event into a reference that keeps the tab alive. It compares
// addresses without reading through the pointer, and gives null for a tab that is no longer in the
// strip.
cButtonRef MDIFrmMain::TabRef(const cButton* tab) const
{
    if (!tab || !m_TabBar)
        return nullptr;
    for (const cButtonRef& b : m_TabBar->Buttons())
        if (b.get() == tab)
            return b;
    return nullptr;
}

cPopMenu& MDIFrmMain::TabMenu()
{
    // The load makes it with the other pop-ups of resource 400; a window
    // whose menus could not be made gets an empty menu.
    if (!mTabMenu) {
        try {
            CreatePopMenus();
        } catch (const AppError& e) {
            appGlobals().gErrorLog.AddLog(QStringLiteral("TabMenu\t") + e.Description, true);
        }
    }
    if (!mTabMenu) {
        // The empty menu is kept in mTabMenu, so later calls return it and do not try to build the
        // menus again.
        mTabMenu = std::make_unique<cPopMenu>();
        mTabMenu->setParent(this);
    }
    return *mTabMenu;
}

// ---- the strip's events ------------------------------------------------------

void MDIFrmMain::TabBar_MouseDown(int Button, int Shift, int X, int Y, cButton* tab)
{
    // Kept beyond the release: the move, the release, the double click and the drop all compare
    // with it or use it. A press beside the tabs sets it to null. As it is a reference, a closed
    // tab's address cannot pass to a new tab while it is held here.
    m_PressedTab = TabRef(tab);
    m_tabPressTime.start();
    m_PressX = X;
    m_PressY = Y;
    // The body uses tab unchecked, so PressTogglesMark must answer no when its last argument is
    // false. gSelectedTabCount has to follow each change of a mark made outside SelectButton.
    if (tabs::PressTogglesMark(Button, Shift, tab != nullptr)) {
        tab->setSelected(!tab->Selected());
        mainGlobals().gSelectedTabCount += tab->Selected() ? 1 : -1;
    }
}

void MDIFrmMain::TabBar_MouseMove(int Button, int Shift, int X, int Y, cButton* tab)
{
    Q_UNUSED(Shift);
    const bool pressed = m_PressedTab != nullptr;
    const bool overPressed = pressed && tab == m_PressedTab.get();
    // The distances are measured from the point of the press, not from the last move, so a slow
    // drag adds up as well as a quick one.
    switch (tabs::DecideTabMove(Button, pressed, overPressed, tab != nullptr, X - m_PressX, Y - m_PressY)) {
    case tabs::MoveAction::BeginDrag:
        m_TabBar->DragBegin();
        break;
    case tabs::MoveAction::MarkRange:
        // Assigned, not added: the count comes back from SelectButton for the whole range between
        // the pressed tab and the one under the mouse. Both tabs must exist when MarkRange is
        // chosen.
        mainGlobals().gSelectedTabCount = int(m_TabBar->SelectButton(tab->index, m_PressedTab->index));
        break;
    case tabs::MoveAction::None:
        break;
    }
}

// Acts on the release, and just when it falls on the tab that was pressed. The slot and the
// reference are taken first, because switching and closing pages can change the strip while this
// runs.
void MDIFrmMain::TabBar_MouseUp(int Button, int Shift, int X, int Y, cButton* tab)
{
    MainGlobals& g = mainGlobals();
    const bool onPressed = tab && tab == m_PressedTab.get();
    // The clicked tab's page: the tab may move or go while this runs.
    const cButtonRef clicked = onPressed ? m_PressedTab : nullptr;
    // TagL holds the slot of the tab's page in gPages. It is 0 when the release was not on the
    // pressed tab.
    const int slot = clicked ? int(clicked->TagL) : 0;
    const tabs::ReleaseAction action = tabs::DecideTabRelease(
        Button, Shift, onPressed, clicked && clicked->Checked(), clicked && clicked->InMeClose(X, Y));
    switch (action) {
    case tabs::ReleaseAction::None:
        return;
    case tabs::ReleaseAction::CloseClicked:
        UnloadBrowser(slot);
        return;
    case tabs::ReleaseAction::Switch:
    case tabs::ReleaseAction::SwitchAndClose: {
        SwitchTabs(slot, 0);
        // Switching to a tab drops the marks on all tabs, so the count goes back to 0 with them.
        for (const cButtonRef& b : m_TabBar->Buttons())
            b->setSelected(false);
        g.gSelectedTabCount = 0;
        // The page's activation completes before its address is looked at.
        QCoreApplication::processEvents();
        if (action == tabs::ReleaseAction::SwitchAndClose) {
            // A middle click closes the tab that was clicked.
            if (g.gPages[size_t(slot)] && g.gPages[size_t(slot)]->TabBtn == clicked)
                UnloadBrowser(slot);
            return;
        }
        // Read from gActivePage again, not from slot, as the events just handled may have made
        // another page current. On a blank page the address box gets the keyboard, ready for
        // typing.
        frmBrowser* current = pageForm(g.gActivePage);
        if (current && current->webMe() && current->webMe()->LocationURL().trimmed() == QStringLiteral("about:blank"))
            m_cmbAdd->setFocus();
        return;
    }
    case tabs::ReleaseAction::ShowMenu: {
        clicked->setButtonState(cButton::StateNormal);
        cPopMenu& menu = TabMenu();
        menu.EnableItem(tabs::kSendToBack, tabs::TabMenuItemEnabled(tabs::kSendToBack, slot, g.gActivePage), true);
        // With TPM_RETURNCMD the choice comes back as an id. The menu can stand open for long, so
        // DoTabMenuCommand gets the slot and looks the page up anew.
        const int id = menu.Popup2(this, true, 0, 0, TPM_RETURNCMD);
        DoTabMenuCommand(id, slot);
        return;
    }
    }
}

void MDIFrmMain::TabBar_DblClick(int X, int Y)
{
    // The first click made the tab's page current; the double click closes
    // the tab that was double-clicked.
    const cButtonRef tab = m_TabBar->Hittest(X, Y);
    // The time since the last press on the strip, or -1 if there has been none.
    const qint64 since = m_tabPressTime.isValid() ? m_tabPressTime.elapsed() : -1;
    // If the first click closed a tab and its neighbour moved under the mouse, the tab hit here
    // differs from the pressed one. That comparison and the elapsed time go into the decision, so
    // the neighbour can be told from the tab that was meant.
    if (tabs::DoubleClickClosesTab(tab != nullptr, tab && tab == m_PressedTab, since,
                                   QApplication::doubleClickInterval()))
        UnloadBrowser(int(tab->TagL));
}

// Ends the drag begun in TabBar_MouseMove: the pressed tab moves to the index of the tab it is
// dropped on. A drop beside the tabs changes nothing.
void MDIFrmMain::TabBar_DragDrop(int X, int Y)
{
    const cButtonRef target = m_TabBar->Hittest(X, Y);
    if (!target || !m_PressedTab)
        return;
    m_TabBar->MoveButton(m_PressedTab->index, target->index);
}

// ---- the empty tab area and the side buttons ----------------------------------

void MDIFrmMain::pctTabs_DblClick()
{
    const MainGlobals& g = mainGlobals();
    bool back = false;
    // The new page's position is worked out from the current page, unlike the new-tab button,
    // which passes -1.
    NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false,
                  tabs::BlankPagePosition(g.gActivePage, PositionOfSlot(g.gActivePage)), false);
}

void MDIFrmMain::pctTabs_MouseUp(int Button)
{
    if (Button == 2)
        popMenuLockToolBar();
}

void MDIFrmMain::pctTabs_Resize()
{
    // The sizes of a minimised window say nothing about the layout, so the places stay as they
    // were.
    if (windowState() & Qt::WindowMinimized)
        return;
    const tabs::TabAreaPlaces places = tabs::TabAreaPlacesFor(appGlobals().gTabDownBar != 0);
    m_fraHoldOpt->move(0, places.stripTop);
    ArrangeTabStrip();
    if (m_ImageBase)
        m_ImageBase->setGeometry(0, places.baseTop, m_pctTabs->width(), places.baseHeight);
}

void MDIFrmMain::Pct_add_MouseDown(int Button)
{
    if (Button == 1) {
        bool back = false;
        NewWebbrowser(QStringLiteral("about:blank"), nullptr, back, false, -1, false);
    } else if (Button == 2) {
        OpenClipboardUrl();
    }
}

void MDIFrmMain::Pct_close_MouseDown(int Button)
{
    // Slot 0 stands for the current page, as the button's tooltip promises for a left click.
    if (Button == 1)
        ClosePage(0);
    else if (Button == 2)
        CloseAllTabs();
}

// ---- where the tab area stands ------------------------------------------------

int MDIFrmMain::SetBandChild(CmnRebar* rebar, int id, QWidget* child)
{
    CmnBandInfo info;
    info.cbSize = 80;
    // Just the child field is marked as valid, so the band keeps its other properties. A null
    // child empties the band.
    info.fMask = Rb::RBBIM_CHILD;
    info.hwndChild = child;
    // The message addresses a band by its index, which can change when bands are reordered, so it
    // is looked up from the fixed id each time.
    const int index = rebar->IdToIndex(id);
    rebar->SendRebarMessage(Rb::RB_SETBANDINFOA, index, reinterpret_cast<qintptr>(&info));
    return 0;
}

// Ties the bottom rebar and its holder together, once both exist. The width goes from the holder
// to the rebar and the height from the rebar to the holder.
void MDIFrmMain::ConnectTabHolder()
{
    if (m_tabHolderConnected || !m_cTabs2 || !m_pctHoldTabBottom)
        return;
    m_tabHolderConnected = true;
    connect(m_cTabs2, &CmnRebar::HeightChange, this, [this](int cY) { m_cTabs2_HeightChange(cY); });
    m_pctHoldTabBottom->installEventFilter(new TabAreaFilter(this, [this](QObject*, QEvent* e) {
        if (e->type() == QEvent::Resize)
            pctHoldTabBottom_Resize();
        return false;
    }));
    // A height set before the connection raised no call here, so the holder is brought into line
    // once by hand.
    m_cTabs2_HeightChange(m_cTabs2->height());
}

// Fits the base line's picture and the new-tab button to the tabs' place. If the picture cannot be
// loaded the label is cleared, or it would go on showing the line of the other place.
void MDIFrmMain::PlaceBaseLine(bool tabsAtBottom)
{
    if (!SkipOnFailure(QStringLiteral("PlaceBaseLine"), [&] {
            m_ImageBase->setPixmap(
                QPixmap::fromImage(LoadResourcePicture(tabsAtBottom ? 514 : 515, QStringLiteral("bmp"))));
        }))
        m_ImageBase->clear();
    const tabs::TabAreaPlaces places = tabs::TabAreaPlacesFor(tabsAtBottom);
    if (m_TabAddBar)
        m_TabAddBar->move(m_TabAddBar->x(), places.addTop);
    m_ImageBase->setGeometry(0, places.baseTop, m_pctTabs->width(), places.baseHeight);
}

int MDIFrmMain::PutTabsAtBottom()
{
    AppGlobals& a = appGlobals();
    // Set before anything moves, because a resize on the way runs pctTabs_Resize, which reads it.
    // The tests elsewhere ask for non-zero, so -1 means yes.
    a.gTabDownBar = -1;
    if (!m_rebar || !m_cTabs2)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    // The top band is hidden and emptied before the bottom rebar takes the tab area, so the widget
    // belongs to one band at a time.
    m_rebar->ShowBand(kTabBandId, false, true);
    SetBandChild(m_rebar, kTabBandId, nullptr);
    m_pctTabs->hide();
    SetBandChild(m_cTabs2, kBottomTabBandId, m_pctTabs);
    // With the tab bar switched off the area still changes its place, but stays hidden.
    if (a.gShowTabsbar != 0) {
        m_pctTabs->show();
        if (m_pctHoldTabBottom)
            m_pctHoldTabBottom->show();
    }
    PlaceBaseLine(true);
    return 0;
}

int MDIFrmMain::PutTabsOnTop()
{
    AppGlobals& a = appGlobals();
    a.gTabDownBar = 0;
    if (!m_rebar || !m_cTabs2)
        throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("Object variable or With block variable not set"));
    // The way back in the same manner: the bottom band lets go of the tab area before the top band
    // takes it.
    SetBandChild(m_cTabs2, kBottomTabBandId, nullptr);
    SetBandChild(m_rebar, kTabBandId, m_pctTabs);
    m_pctTabs->hide();
    if (m_pctHoldTabBottom)
        m_pctHoldTabBottom->hide();
    // The top band appears again just when the tab bar is switched on; otherwise it stays hidden.
    if (a.gShowTabsbar != 0) {
        m_pctTabs->show();
        m_rebar->ShowBand(kTabBandId, true, true);
    }
    PlaceBaseLine(false);
    return 0;
}

void MDIFrmMain::ToggleTabsAtBottom()
{
    if (appGlobals().gTabDownBar != 0)
        PutTabsOnTop();
    else
        PutTabsAtBottom();
    // Read after the move, so the tick shows the new place. ReloadTabSkin also has to follow the
    // move, as it picks its folder by the same switch.
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get())
        menu->CheckItem(506, appGlobals().gTabDownBar != 0, true);
    // The skin of the tabs' new place.
    ReloadTabSkin();
}

void MDIFrmMain::pctHoldTabBottom_Resize()
{
    SkipOnFailure(QStringLiteral("pctHoldTabBottom_Resize"), [&] {
        if (m_cTabs2 && m_pctHoldTabBottom)
            m_cTabs2->SetWidth(m_pctHoldTabBottom->width());
    });
}

void MDIFrmMain::m_cTabs2_HeightChange(int cY)
{
    SkipOnFailure(QStringLiteral("m_cTabs2_HeightChange"), [&] {
        // The holder is as high as the bottom rebar; its place is the frame's.
        if (m_pctHoldTabBottom)
            m_pctHoldTabBottom->setFixedHeight(cY);
    });
}

// ---- the tab menu's commands ------------------------------------------------

void MDIFrmMain::DoTabMenuCommand(int id, int slot)
{
    MainGlobals& g = mainGlobals();
    // The reference keeps the page object alive while a question is open or its tab is being
    // closed. Null for a slot outside 1 to kMaxPages or one without a page, and most commands then
    // do nothing.
    const std::shared_ptr<cLBrowser> page = (slot >= 1 && slot <= kMaxPages) ? g.gPages[size_t(slot)] : nullptr;
    // Worked out at each use and not stored, because closing tabs shifts the positions of those
    // that remain.
    const auto position = [&] { return PositionOfSlot(slot); };
    // An empty range, as to the left of the first tab, closes nothing.
    const auto closeRange = [this](const tabs::PositionRange& r) {
        if (!r.empty())
            unloadBrowsers(r.first, r.last);
    };
    switch (id) {
    case tabs::kSendToBack:
        if (g.gPageCount > 1) {
            // It is the current page that goes to the back, not the one in slot; the menu's
            // enabling of this item takes both into account.
            if (frmBrowser* current = pageForm(g.gActivePage)) {
                QWidget* frame = current->FrameWindow();
                frame->lower();
                // The window now on top becomes the current page.
                const QList<QMdiSubWindow*> stack = m_mdi->subWindowList(QMdiArea::StackingOrder);
                // In stacking order the last window is the topmost. If that is still the lowered
                // one, there is no other to bring forward.
                if (!stack.isEmpty() && stack.last() != frame)
                    m_mdi->setActiveSubWindow(stack.last());
            }
        }
        break;
    case tabs::kToggleMark:
        if (page && page->TabBtn) {
            page->TabBtn->setSelected(!page->TabBtn->Selected());
            g.gSelectedTabCount += page->TabBtn->Selected() ? 1 : -1;
        }
        break;
    case tabs::kAddToFavorites:
        AddPageToFavorites(slot);
        break;
    case tabs::kAddToUrlFilter:
        if (page && page->webForm)
            page->webForm->AddToUrlFilter();
        break;
    case tabs::kCloseLeft:
        if (page)
            closeRange(tabs::TabsLeftOf(position()));
        break;
    case tabs::kCloseRight:
        if (page)
            closeRange(tabs::TabsRightOf(position(), g.gPageCount));
        break;
    case tabs::kCloseSameSite:
        if (page)
            ShowCloseLike(slot);
        break;
    case tabs::kCloseTab:
        ClosePage(slot);
        break;
    case tabs::kCloseOthers:
        if (page && g.gPageCount > 1 &&
            QMessageBox::question(this, QStringLiteral("澜钧浏览器"), tabs::CloseOthersQuestion(g.gPageCount),
                                  QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            // The left side goes first and the right side is then worked out afresh. With five
            // tabs and the clicked one third, two close on the left and it becomes the first of
            // three; the old position and count would miss the two that are left to close.
            closeRange(tabs::TabsLeftOf(position()));
            closeRange(tabs::TabsRightOf(position(), g.gPageCount));
        }
        break;
    case tabs::kSetHomePage:
        if (page && page->webForm) {
            // Taken before the question, so the address that is confirmed is the one stored, even
            // if the page moves on meanwhile. The question shows a display form; the file gets the
            // address itself.
            const QString address = page->webForm->GetWebUrl();
            if (QMessageBox::question(this, QStringLiteral("澜钧浏览器"), tabs::HomePageQuestion(addresstext::ForDisplay(address)),
                                      QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
                cINIFile ini;
                ini.IniFile = TarnwickIniPath();
                ini.WriteKey(QStringLiteral("General"), QStringLiteral("IndexPage"), address);
                // The copy in memory changes with the file, so the new home page counts without a
                // restart.
                appGlobals().gIndexPage = address;
            }
        }
        break;
    case tabs::kCloseAll:
        CloseAllTabs();
        break;
    case tabs::kRefresh:
        if (page && page->webForm)
            page->webForm->RefreshWeb();
        break;
    case tabs::kDuplicate:
        if (g.gPageCount > 0 && page && page->webForm) {
            bool back = false;
            NewWebbrowser(page->webForm->GetWebUrl(), nullptr, back, false, -1, false);
        }
        break;
    // An id without a case, such as that of a menu closed without a choice, changes nothing.
    default:
        break;
    }
}
