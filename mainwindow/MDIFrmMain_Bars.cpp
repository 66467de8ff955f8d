// The main window's bars: the theme, the menu image lists, the menu bar and
// the toolbars, the favourites tree, the main rebar with its six bands and
// the bottom rebar; which bands show; the band layout across runs.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cINIFile.h"
#include "app/mSettingIO.h"
#include "app/mStringUtil.h"
#include "mainwindow/MainBars.h"
#include "mainstate/MainGlobals.h"
#include "mainwindow/mBarTables.h"
#include "mainwindow/mRebarLayout.h"
#include "mainwindow/mTabDecisions.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_rebar.h"
#include "platform/cmnctrl_toolbar.h"
#include "platform/cmnctrl_views.h"
#include "platform/comctl.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"
#include "uikit/cTheme.h"
#include "uikit/frmCmsToolbar.h"
#include "uikit/mControlLib.h"
#include "uikit/mMainMenu.h"
#include "uikit/mMenuResource.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QGuiApplication>
#include <QScreen>

namespace {


// A bar that could not be made: the step that needs it fails.
template <typename T> T* need(T* object)
{
    // Throwing instead of returning null lets a caller use the pointer in the same expression.
    // Inside a SkipOnFailure step the rest of that step is dropped and the next one goes on;
    // outside a step, as with the menu bar in CreateBars, the error reaches the caller.
    if (!object) throw AppError(AppError::ObjectVariableNotSet, QStringLiteral("对象变量或 With 块变量未设置"));
    return object;
}

// Returns null when the control library cannot make the object; the creating methods therefore
// wrap the call in need(). The control has no window yet: Create must follow before buttons are
// added.
CmnToolbar* newToolbar(const char* name)
{
    CmnToolbar* bar = CreateControlLibObjectAs<CmnToolbar>(QString::fromLatin1(CmnClsid::Toolbar));
    if (bar) bar->setObjectName(QString::fromLatin1(name));
    return bar;
}

// Like newToolbar, may return null and leaves the window to a later Create call.
CmnRebar* newRebar(const char* name)
{
    CmnRebar* bar = CreateControlLibObjectAs<CmnRebar>(QString::fromLatin1(CmnClsid::Rebar));
    if (bar) bar->setObjectName(QString::fromLatin1(name));
    return bar;
}

// A picture resource of the bars. A missing or damaged picture leaves the
// bar without images (its buttons show their captions) rather than without
// buttons; the log says which picture is missing.
QImage barPicture(int id, const char* type)
{
    // Catches AppError alone; another kind of exception still ends the calling step. The empty
    // image then goes to the same SetBitmap or image list call as a real one.
    try {
        // With the screen's pixels where a sharper strip is shipped.
        return LoadResourcePicture(id, QString::fromLatin1(type), qApp->devicePixelRatio());
    } catch (const AppError& e) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("CreateBars: ") + e.Description, true);
        return {};
    }
}

// The strip with its magenta pixels made transparent.
QImage maskedStrip(const QImage& strip)
{
    // The conversion guarantees 32 bits a pixel, which the cast of each scan line to QRgb below
    // depends on. It also gives pictures without an alpha channel full opacity, so their mask
    // pixels pass the test for alpha 255.
    QImage out = strip.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        // The colour is compared without its alpha byte. A pixel that matches and is fully opaque
        // becomes 0, transparent black; a half-transparent one of the same colour is left as it
        // is.
        for (int x = 0; x < out.width(); ++x)
            if ((line[x] & 0xFFFFFFu) == BarImages::Mask && qAlpha(line[x]) == 255) line[x] = 0;
    }
    return out;
}

// Takes any range of BarButton, so both the fixed tables and the list SearchToolbarButtons builds
// can be passed. Buttons are added in the range's order.
template <typename Range> void addButtons(CmnToolbar* bar, const Range& buttons)
{
    for (const BarButton& b : buttons) bar->AddButton(b.id, b.Text(), b.image, b.style);
}

// The two image lists of a skinned toolbar: normal and disabled images.
void setSkinImages(CmnToolbar* bar, const cODToolbar& skin)
{
    // Both lists are cut with the same cell size, because a button uses one image index for its
    // normal and its disabled look.
    bar->SetImageList(Tb::ImgNormal, skin.HImgNormal(), skin.ButtonWidth(), skin.ButtonHeight());
    bar->SetImageList(Tb::ImgDisabled, skin.HImgGray(), skin.ButtonWidth(), skin.ButtonHeight());
}

// A theme may have no toolbar object or have it switched off. Both cases give false, and the
// caller falls back to its own picture strip.
bool skinInUse(const std::shared_ptr<cODToolbar>& skin) { return skin && skin->UseTheme; }

// A pop-up menu kept in a toolbar's Tags.
std::shared_ptr<cPopMenu> newPopMenu()
{
    // Shared ownership lets the toolbar's Tags keep the menu alive after the creating method has
    // returned.
    auto menu = std::make_shared<cPopMenu>();
    menu->Create(0);
    return menu;
}

// Reads the saved places of a toolbar's buttons, keeps the list under
// "desarr" and arranges the buttons by it.
template <typename Table> void applySavedPositions(CmnToolbar* bar, const Table& table, const char* barName)
{
    // The buttons must already be on the bar, since ArrangeButtons works on the bar itself. The
    // list is built from the table's defaults together with the saved values, and the "desarr" key
    // must match the one the toolbarSavePositions callback reads, or the places are not saved.
    QList<int32_t> saved;
    LoadToolbarButtons(QString::fromLatin1(barName), saved);
    const cButtonPosList list = MakeButtonPositions(QList<BarButton>(table.begin(), table.end()), saved);
    bar->Tags().Add(QStringLiteral("desarr"), list);
    ArrangeButtons(*bar, list);
}

int screenWidth()
{
    // Without a primary screen a width of 1024 stands in, so that the band widths worked out from
    // it never start from zero.
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->size().width() : 1024;
}

} // namespace

// Has to run before CreateBars, which chooses between skin images and the built-in strips by the
// OD_ pointers set here. Missing keys give the theme "vIvori" switched on.
void MDIFrmMain::CreateTheme()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    const QString name = ini.ReadKey(QStringLiteral("Visual"), QStringLiteral("gUseThemeName"), QStringLiteral("vIvori"));
    const int use = ini.ReadInt(QStringLiteral("Visual"), QStringLiteral("gUseTheme"), 1);
    gTheme = std::make_shared<cTheme>();
    // Exactly 1 switches the theme on; a stored 0 or 2 both switch it off. The flag is set ahead
    // of Init, and the toolbar pointers are taken after it, so they are the ones Init leaves in
    // the theme.
    gTheme->UseTheme = use == 1;
    gTheme->Init(name);
    OD_MainTbr = gTheme->OD_MainTbr;
    OD_WinTbr = gTheme->OD_WinTbr;
    OD_SearchTbr = gTheme->OD_SearchTbr;
}

// An existing gODMenus is kept, so a second call loads the two strips again without dropping the
// object others may hold a pointer to. The texts "def" and "plugin" are the keys the lists are
// stored under.
void MDIFrmMain::IniImageLists()
{
    UikitGlobals& u = uikitGlobals();
    if (!u.gODMenus) u.gODMenus = std::make_unique<cODMenus>();
    u.gODMenus->IniImageList(LoadMenuIconStrip(BarImages::MenuDef), 16, 16, QStringLiteral("def"));
    u.gODMenus->IniImageList(LoadMenuIconStrip(BarImages::MenuPlugin), 16, 16, QStringLiteral("plugin"));
}

// BuildMainMenu comes first because the menu bar's buttons are read from the menu it makes. The
// menu bar is built outside any skipped step: if it cannot be made, the method ends with the error
// and the other bars are not built.
void MDIFrmMain::CreateBars()
{
    BuildMainMenu();
    const HMENU mainMenu = uikitGlobals().gMainMenu;
    mcTbrMainMenu = need(newToolbar("mcTbrMainMenu"));
    mcTbrMainMenu->Create(m_pctReBar, false, false, 0, 15, BarStyle::MenuBar, 0);
    // Each top-level menu becomes a split button without an image whose id is 100 plus its
    // position, so File at position 0 gets 100 and Window at position 5 gets 105.
    for (int pos = 0; pos < GetMenuItemCount(mainMenu); ++pos)
        mcTbrMainMenu->AddButton(100 + pos, GetMenuItemText(mainMenu, pos, true), Tb::I_IMAGENONE, BarStyle::Split);

    // From here on a failing step is skipped. The holders of the side
    // panel's toolbar and tree stand hidden until the side panel shows them.
    SkipOnFailure(QStringLiteral("CreateBars"), [this] {
        // Made once and kept on a later call. The band holder is a child of the favourites holder,
        // so it is hidden and destroyed together with it. CreateSidebarToolbar and
        // CreateFavoriteTree need these two widgets as parents.
        if (!m_pctHoldFavorite) {
            m_pctHoldFavorite = new QWidget(this);
            m_pctHoldFavorite->setObjectName(QStringLiteral("pctHoldFavorite"));
            m_pctHoldFavorite->hide();
            m_pctSideBandHold = new QWidget(m_pctHoldFavorite);
            m_pctSideBandHold->setObjectName(QStringLiteral("pctSideBandHold"));
        }
    });
    // The defaults stand outside the step that reads the settings, so a failed read still leaves
    // the search toolbar with all three set to 1.
    int mulSea = 1, light = 1, find = 1;
    SkipOnFailure(QStringLiteral("CreateBars"), [&] {
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        const QString v = QStringLiteral("Visual");
        mulSea = ini.ReadInt(v, QStringLiteral("IsMulSeaVi"), 1);
        light = ini.ReadInt(v, QStringLiteral("IsLightVi"), 1);
        find = ini.ReadInt(v, QStringLiteral("IsFindVi"), 1);
    });
    // The skin decides the button size and both image lists; without one the bar uses 16 by 16
    // cells from its own strip, with the mask colour made transparent.
    SkipOnFailure(QStringLiteral("CreateBars"), [&] {
        mcTbrSearch = need(newToolbar("mcTbrSearch"));
        if (skinInUse(OD_SearchTbr)) {
            mcTbrSearch->Create(m_pctReBar, false, true, OD_SearchTbr->ButtonWidth(), OD_SearchTbr->ButtonHeight(),
                                BarStyle::Toolbar, BarStyle::ToolbarEx);
            setSkinImages(mcTbrSearch, *OD_SearchTbr);
        } else {
            mcTbrSearch->Create(m_pctReBar, false, true, 16, 16, BarStyle::Toolbar, BarStyle::ToolbarEx);
            mcTbrSearch->SetBitmap(barPicture(BarImages::Search, "gif"), BarImages::Mask);
        }
        addButtons(mcTbrSearch, SearchToolbarButtons(mulSea, light, find));
        // In Qt a widget is hidden when it gets a new parent, so show() must follow. CreateRebar
        // later looks at this parent to tell whether the box has left the holder.
        m_cmbSearch->setParent(mcTbrSearch);
        m_cmbSearch->show();
        SetSearchbarButtons();
    });
    SkipOnFailure(QStringLiteral("CreateBars"), [this] {
        // If the toolbar cannot be made, the step ends before the address box is moved, and the
        // box stays in the holder where CreateRebar finds it.
        m_cTbrAddress = need(newToolbar("m_cTbrAddress"));
        m_cTbrAddress->Create(m_pctReBar, false, true, 16, 16, BarStyle::Toolbar, BarStyle::ToolbarEx);
        m_cTbrAddress->SetBitmap(barPicture(BarImages::Address, "gif"), BarImages::Mask);
        addButtons(m_cTbrAddress, kAddressToolbarButtons);
        m_cmbAdd->setParent(m_cTbrAddress);
        m_cmbAdd->show();
    });
    // Each toolbar is a step of its own, so one that fails does not stop the others. The event
    // connections come after them, when the toolbars that could be made exist.
    SkipOnFailure(QStringLiteral("CreateMainToolbar"), [this] { CreateMainToolbar(); });
    SkipOnFailure(QStringLiteral("CreateSidebarToolbar"), [this] { CreateSidebarToolbar(); });
    SkipOnFailure(QStringLiteral("CreateSmallToolbar"), [this] { CreateSmallToolbar(); });
    SkipOnFailure(QStringLiteral("connectBarEvents"), [this] { connectBarEvents(); });
    // The button places are saved with the settings, from the lists the
    // customising dialog edits.
    SkipOnFailure(QStringLiteral("CreateBars"), [this] {
        // The callback stays in the settings services and may be called after a toolbar is gone.
        // QPointer turns null by itself when its object is destroyed, where a plain pointer would
        // dangle.
        QPointer<CmnToolbar> mainBar = m_tbrMain, smallBar = m_tbrSmall;
        settingsServices().toolbarSavePositions = [mainBar, smallBar](const QString& name) -> std::optional<QStringList> {
            CmnToolbar* bar = name == QLatin1String("main") ? mainBar.data()
                              : name == QLatin1String("small") ? smallBar.data()
                                                               : nullptr;
            // No value is returned for an unknown name, a destroyed toolbar or one whose creation
            // stopped before applySavedPositions. That is different from an empty list, which
            // would stand for a toolbar without buttons.
            if (!bar || !bar->Tags().Exists(QStringLiteral("desarr"))) return std::nullopt;
            return ButtonSaveForms(bar->Tags().ItemAs<cButtonPosList>(QStringLiteral("desarr")));
        };
    });
}

// Creates the window, then the images, the buttons, the menus and last the saved order. The order
// counts: buttons refer to images by index, and the saved places can be applied only to buttons
// that are there.
void MDIFrmMain::CreateMainToolbar()
{
    m_tbrMain = need(newToolbar("m_cTbrMain"));
    if (skinInUse(OD_MainTbr)) {
        m_tbrMain->Create(m_pctReBar, false, false, OD_MainTbr->ButtonWidth(), OD_MainTbr->ButtonHeight(),
                          BarStyle::Toolbar, BarStyle::ToolbarEx);
        setSkinImages(m_tbrMain, *OD_MainTbr);
    } else {
        m_tbrMain->Create(m_pctReBar, false, true, 24, 24, BarStyle::Toolbar, BarStyle::ToolbarEx);
        m_tbrMain->SetBitmap(barPicture(BarImages::Main, "CUSTOM"), BarImages::Mask);
        // The strip for disabled buttons is cut into the same 24 by 24 cells and masked with the
        // same colour as the normal one, so that one image index fits both.
        HIMAGELIST gray = ImageList_Create(24, 24, 32, 0, 1);
        ImageList_AddMasked(gray, barPicture(BarImages::MainDisabled, "CUSTOM"), BarImages::Mask);
        m_tbrMain->SetImageList(Tb::ImgDisabled, gray);
        ImageList_Destroy(gray);
    }
    // EnableOptionButton works through this object and does nothing while it is null, which is the
    // case until this line has run.
    m_tbrMainButtons = std::make_unique<ToolbarButtons>(m_tbrMain);
    addButtons(m_tbrMain, kMainToolbarButtons);
    // The two menus start empty; they are put in the Tags under these names for the code that
    // fills and shows them.
    m_tbrMain->Tags().Add(QStringLiteral("back"), newPopMenu());
    m_tbrMain->Tags().Add(QStringLiteral("forward"), newPopMenu());
    applySavedPositions(m_tbrMain, kMainToolbarButtons, "main");
}

void MDIFrmMain::CreateSmallToolbar()
{
    const AppGlobals& a = appGlobals();
    m_tbrSmall = need(newToolbar("m_cTbrSmall"));
    m_tbrSmall->Create(m_pctReBar, false, true, 13, 13, BarStyle::Toolbar, BarStyle::ToolbarEx);
    m_tbrSmall->SetBitmap(barPicture(BarImages::Small, "gif"), BarImages::Mask);
    m_tbrSmallButtons = std::make_unique<ToolbarButtons>(m_tbrSmall);
    for (const BarButton& b : kSmallToolbarButtons) {
        m_tbrSmall->AddButton(b.id, b.Text(), b.image, b.style);
        // These two buttons show a setting, so their check state is set as soon as they are added.
        // Exactly 1 counts as on here, while the bar switches in ApplyBarVisibility take any value
        // but 0.
        if (b.id == 107) m_tbrSmall->CheckButton(107, a.gLockPresentWeb == 1);
        if (b.id == 108) m_tbrSmall->CheckButton(108, a.gIsLockNew == 1);
    }
    // The ids are counted per menu: 101 is the first item of this menu and of the "close" menu
    // too. A chosen id therefore has a meaning only together with the menu it came from.
    auto max = newPopMenu();
    max->Add(QStringLiteral("还原所有(&R)"), MF_STRING, 101);
    max->Add(QStringLiteral("最大化所有(&X)"), MF_STRING, 102);
    m_tbrSmall->Tags().Add(QStringLiteral("max"), max);
    auto close = newPopMenu();
    close->Add(QStringLiteral("反向"), MF_STRING, 101);
    close->Add(QStringLiteral("类似"), MF_STRING, 102);
    close->Add(QStringLiteral("所有"), MF_STRING, 103);
    close->Add(QString(), MF_SEPARATOR, 0);
    close->Add(QStringLiteral("当前"), MF_STRING, 104, true);
    m_tbrSmall->Tags().Add(QStringLiteral("close"), close);
    applySavedPositions(m_tbrSmall, kSmallToolbarButtons, "small");
}

// The parent is the holder made in the first skipped step of CreateBars; if that step failed,
// need() ends this one as well.
void MDIFrmMain::CreateSidebarToolbar()
{
    m_cTbrSidebar = need(newToolbar("m_cTbrSidebar"));
    m_cTbrSidebar->Create(need(m_pctHoldFavorite), true, true, 20, 20, BarStyle::Toolbar, BarStyle::ToolbarEx);
    m_cTbrSidebar->SetBitmap(barPicture(BarImages::Sidebar, "gif"), BarImages::Mask);
    for (const BarButton& b : kSidebarToolbarButtons) {
        m_cTbrSidebar->AddButton(b.id, b.Text(), b.image, b.style);
        // The state is written as a whole, so the enabled bit has to be named beside the checked
        // one, or the button would come up disabled.
        if (b.id == 104) m_cTbrSidebar->SetButtonState(104, Tb::TBSTATE_CHECKED | Tb::TBSTATE_ENABLED);
    }
    m_cTbrSidebar->AutoSize();
    // Its natural width: the toolbar stands hidden until the panel shows.
    gSidebarToolbarWidth = m_cTbrSidebar->GetIdealSize().width() * 15;
}

// Needs the band holder from CreateBars. The size of 100 by 100 is just a start, used until the
// tree is laid out.
void MDIFrmMain::CreateFavoriteTree()
{
    m_cTvwFav = need(CreateControlLibObjectAs<CmnTreeView>(QString::fromLatin1(CmnClsid::TreeView)));
    m_cTvwFav->setObjectName(QStringLiteral("m_cTvwFav"));
    m_cTvwFav->Create(need(m_pctSideBandHold), 0xE27, 0, 0, 100, 100);
    // This SetImageList call takes no mask colour, unlike SetBitmap on the toolbars, so the
    // strip's magenta is made transparent beforehand.
    m_cTvwFav->SetImageList(maskedStrip(barPicture(BarImages::MenuDef, "gif")), 16, 16);
}

// Runs after CreateBars, whose toolbars become the bands. A toolbar that is missing costs its own
// band, and the steps after it still run; a missing rebar ends the method with an error.
void MDIFrmMain::CreateRebar()
{
    m_rebar = need(newRebar("m_cRebar"));
    m_rebar->Create(m_pctReBar, 0, 0, m_pctReBar->width(), m_pctReBar->height(), RebarStyle::Rebar);
    // The holder follows the rebar's height (and the rebar the holder's
    // width, see pctReBar_Resize).
    connect(m_rebar, &CmnRebar::HeightChange, this, [this](int cY) { SkipOnFailure(QStringLiteral("m_cRebar_HeightChange"), [&] { m_cRebar_HeightChange(cY); }); });
    connect(m_rebar, &CmnRebar::ChevronPushed, this, [this](int id, int index, int l, int t, int r, int b) {
        SkipOnFailure(QStringLiteral("m_cRebar_ChevronPushed"), [&] { m_cRebar_ChevronPushed(id, index, l, t, r, b); });
    });
    connect(m_rebar, &CmnRebar::NotifyMessage, this, [this](const CmnNotify& n) { m_cRebar_NotifyMessage(n); });

    const int sw = screenWidth();
    SkipOnFailure(QStringLiteral("CreateRebar"), [&] {
        // The menu bar shares its row with the small toolbar, so its default width is worked out
        // from the screen width and the small toolbar's measured width. This step therefore needs
        // both toolbars.
        const BandWidths w = DefaultBandWidths(sw, MeasureToolbar(need(m_tbrSmall)));
        const QSize ideal = need(mcTbrMainMenu)->GetIdealSize();
        m_rebar->InsertBand(BandId::MenuBar, mcTbrMainMenu->hWnd(), RebarStyle::Chevron, w.menuBar, ideal.width(), QString());
        m_rebar->SetBandChildSize(BandId::MenuBar, 50, ideal.height());
    });
    SkipOnFailure(QStringLiteral("CreateRebar"), [&] {
        need(m_tbrSmall);
        // Without the Break style the band continues the menu bar's row. The screen width given
        // here is provisional; ResizeTbr below replaces it with the measured width.
        m_rebar->InsertBand(BandId::Small, m_tbrSmall->hWnd(), RebarStyle::Chevron, sw, m_tbrSmall->GetIdealSize().width(),
                             QString());
    });
    // Break starts a new row. The main, address and tab bands carry it, while the search band does
    // not and so stands beside the address band. Changing the order of these calls changes the
    // default rows.
    SkipOnFailure(QStringLiteral("InsertBand"), [&] { m_rebar->InsertBand(BandId::Main, need(m_tbrMain)->hWnd(), RebarStyle::Break, 0, 0, QString()); });
    SkipOnFailure(QStringLiteral("CreateRebar"), [&] {
        m_rebar->InsertBand(BandId::Address, need(m_cTbrAddress)->hWnd(), RebarStyle::Break,
                             DefaultBandWidths(sw, 0).address, 0, QStringLiteral("地址"));
    });
    SkipOnFailure(QStringLiteral("CreateRebar"), [&] {
        // The band's ideal: every search button beside a box of its least
        // width; a narrower band shows its chevron for the buttons it cuts.
        const CmnRect r = need(mcTbrSearch)->GetButtonRect(101);
        // Button 101 holds the place of the search box, so its present width is taken out and the
        // least width put in. With a toolbar of 300 whose button 101 is 120 wide, the ideal is 180
        // plus kSearchPlaceholderLeast.
        const int ideal = mcTbrSearch->GetIdealSize().width() - (r.Right - r.Left) + kSearchPlaceholderLeast;
        m_rebar->InsertBand(BandId::Search, mcTbrSearch->hWnd(), RebarStyle::Gripper | RebarStyle::Chevron,
                             DefaultBandWidths(sw, 0).search, ideal, QStringLiteral("搜索"));
    });
    SkipOnFailure(QStringLiteral("InsertBand"), [&] { m_rebar->InsertBand(kTabBandId, need(m_pctTabs), RebarStyle::Break, 0, 0, QString()); });
    SkipOnFailure(QStringLiteral("SetBandChildSize"), [&] { m_rebar->SetBandChildSize(BandId::Main, 30, need(m_tbrMain)->GetIdealSize().height()); });
    SkipOnFailure(QStringLiteral("SetBandChildSize"), [&] { m_rebar->SetBandChildSize(BandId::Address, 0, need(m_cTbrAddress)->GetIdealSize().height()); });
    SkipOnFailure(QStringLiteral("CreateRebar"), [&] {
        m_rebar->SetBandChildSize(BandId::Search, kSearchPlaceholderLeast, need(mcTbrSearch)->GetIdealSize().height());
    });
    // The holder's own arrangement of the boxes and the tab strip is over
    // once they stand in the bands. Without their toolbars (a program folder
    // that lacks the menus) the boxes keep their place, below the rebar.
    SkipOnFailure(QStringLiteral("CreateRebar"), [this] {
        // Both boxes must have left the holder before its layout goes, otherwise the layout would
        // keep moving widgets the rebar now places. If one box stayed behind, the layout is kept
        // and the rebar is put at its top.
        QLayout* layout = m_pctReBar->layout();
        if (m_cmbAdd->parentWidget() != m_pctReBar && m_cmbSearch->parentWidget() != m_pctReBar)
            delete layout;
        else if (auto* box = qobject_cast<QBoxLayout*>(layout))
            box->insertWidget(0, m_rebar);
    });
    // Comes after the small band is inserted, because it looks the band up by its id.
    SkipOnFailure(QStringLiteral("ResizeTbr"), [this] { ResizeTbr(); });
    SkipOnFailure(QStringLiteral("CreateRebar"), [this] {
        if (!m_pctHoldTabBottom) {
            // Below the pages; shown only while the tab area stands there.
            m_pctHoldTabBottom = new QWidget(this);
            m_pctHoldTabBottom->setObjectName(QStringLiteral("pctHoldTabBottom"));
            m_pctHoldTabBottom->hide();
            AddBottomBar(m_pctHoldTabBottom);
        }
        m_cTabs2 = need(newRebar("m_cTabs2"));
        m_cTabs2->Create(m_pctHoldTabBottom, 0, 0, m_pctHoldTabBottom->width(), m_pctHoldTabBottom->height(),
                         RebarStyle::Rebar);
        // The band starts without a child window.
        m_cTabs2->InsertBand(BandId::BottomTabs, nullptr, RebarStyle::Gripper, 0, 0, QString());
    });
    // The saved layout is read once the bands and their default sizes are in place, so that it
    // overrides them and not the other way round.
    SkipOnFailure(QStringLiteral("LoadBandLayout"), [this] { LoadBandLayout(); });
    // Called directly once, so that the holder fits the final height even if loading the layout
    // raised no HeightChange.
    SkipOnFailure(QStringLiteral("m_cRebar_HeightChange"), [this] { m_cRebar_HeightChange(m_rebar->height()); });
}

// The width in use is the right edge of the last button. GetButtonRect takes an id, as with 101 in
// CreateRebar, so the last index is turned into an id first: for ten buttons, index 9.
int MDIFrmMain::MeasureToolbar(CmnToolbar* toolbar) const
{
    need(toolbar);
    const int n = toolbar->ButtonCount();
    return toolbar->GetButtonRect(toolbar->FindButton(n - 1, false)).Right;
}

void MDIFrmMain::ResizeTbr()
{
    need(m_rebar);
    // MeasureToolbar throws on a null toolbar, which is what protects the use of m_tbrSmall on the
    // next line.
    const int w = MeasureToolbar(m_tbrSmall);
    const int h = m_tbrSmall->GetIdealSize().height();
    m_rebar->SetBandChildSize(BandId::Small, 20, h);
    // Widths are set by index, and the index of a band changes when the user drags bands about, so
    // it is looked up from the id each time.
    m_rebar->SetBandWidth(m_rebar->IdToIndex(BandId::Small), w);
}

// Brings check marks and bands in line with the stored settings without changing a setting, so it
// can be called repeatedly. It throws if the rebar has not been made.
void MDIFrmMain::ApplyBarVisibility()
{
    const AppGlobals& a = appGlobals();
    need(m_rebar);
    cPopMenu* menu = uikitGlobals().gToolbarsMenu.get();
    // The menu may not exist yet; the bands still follow the settings then.
    const auto check = [menu](int item, int16_t value) {
        if (menu) menu->CheckItem(UINT(item), value != 0, true);
    };
    check(21, a.gLockToolBar);
    m_rebar->Locked(a.gLockToolBar != 0);
    check(14, a.gShowMainToolbar);
    m_rebar->ShowBand(BandId::Main, a.gShowMainToolbar != 0);
    check(16, a.gShowSearchbar);
    m_rebar->ShowBand(BandId::Search, a.gShowSearchbar != 0);
    ApplyStatusBarVisibility();
    check(15, a.gShowAddressbar);
    m_rebar->ShowBand(BandId::Address, a.gShowAddressbar != 0);
    check(18, a.gShowSmallToolbar);
    m_rebar->ShowBand(BandId::Small, a.gShowSmallToolbar != 0);
    check(17, a.gShowTabsbar);
    if (a.gTabDownBar != 0) {
        // The tab area goes below the pages; its band here stays hidden.
        PutTabsAtBottom();
        check(506, a.gTabDownBar);
    } else {
        m_rebar->ShowBand(kTabBandId, a.gShowTabsbar != 0);
    }
}

// Returns false, with nothing changed, in full-screen mode, so callers know to leave the band
// alone. The bitwise flip needs a setting of 0 or -1: ~0 is -1 and ~-1 is 0, but ~1 is -2, which
// still counts as on.
bool MDIFrmMain::flipBarSwitch(int16_t& setting, int menuItem)
{
    if (mainGlobals().gFullScreen) return false;
    setting = int16_t(~setting);
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get()) menu->CheckItem(UINT(menuItem), setting != 0, true);
    return true;
}

void MDIFrmMain::toggleBand(int16_t& setting, int menuItem, int bandId)
{
    // The setting and its check mark change before the rebar is asked for, so the choice is kept
    // even when need() throws.
    if (flipBarSwitch(setting, menuItem)) need(m_rebar)->ShowBand(bandId, setting != 0, true);
}

void MDIFrmMain::ToggleMainToolbar() { toggleBand(appGlobals().gShowMainToolbar, 14, BandId::Main); }
void MDIFrmMain::ToggleAddressBar() { toggleBand(appGlobals().gShowAddressbar, 15, BandId::Address); }
void MDIFrmMain::ToggleSearchBar() { toggleBand(appGlobals().gShowSearchbar, 16, BandId::Search); }
void MDIFrmMain::ToggleSmallToolbar() { toggleBand(appGlobals().gShowSmallToolbar, 18, BandId::Small); }

void MDIFrmMain::ToggleTabBar()
{
    AppGlobals& a = appGlobals();
    if (a.gTabDownBar == 0) {
        toggleBand(a.gShowTabsbar, 17, kTabBandId);
        return;
    }
    // Below the pages the holder is shown or hidden instead of the band.
    if (flipBarSwitch(a.gShowTabsbar, 17) && m_pctHoldTabBottom) m_pctHoldTabBottom->setVisible(a.gShowTabsbar != 0);
}

// Works in full-screen mode too, since it does not go through flipBarSwitch. The final call
// applies the other bar settings again after the lock has changed.
void MDIFrmMain::ToggleLockToolbar()
{
    AppGlobals& a = appGlobals();
    a.gLockToolBar = int16_t(~a.gLockToolBar);
    if (cPopMenu* menu = uikitGlobals().gToolbarsMenu.get()) menu->CheckItem(21, a.gLockToolBar != 0, true);
    need(m_rebar)->Locked(a.gLockToolBar != 0);
    ApplyBarVisibility();
}

void MDIFrmMain::ShowToolbarCustomizer()
{
    frmCmsToolbar dialog(this);
    dialog.IniMe(m_tbrMain, m_tbrSmall);
    // Set before exec(), which returns only when the dialog closes. The small toolbar's band can
    // so be fitted to its buttons while the dialog is still open.
    dialog.ResizeTbr = [this] { SkipOnFailure(QStringLiteral("ResizeTbr"), [this] { ResizeTbr(); }); };
    dialog.exec();
}

qint32 MDIFrmMain::SaveBandLayout()
{
    // A layout the start could not read stays as stored.
    if (appGlobals().gSettingsFileUnread) {
        KeepStoredSettings(QStringLiteral("SaveBandLayout"), false);
        return 0;
    }
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    // The leading :: picks the free function; the plain name would find this method. The tab bar's
    // own switch is passed along with the rebar.
    return ::SaveBandLayout(*need(m_rebar), ini, appGlobals().gShowTabsbar != 0);
}

// The free function gets the least width of the tab area as well, and its result is passed on
// unchanged.
qint32 MDIFrmMain::LoadBandLayout()
{
    cINIFile ini;
    ini.IniFile = TarnwickIniPath();
    return ::LoadBandLayout(*need(m_rebar), ini, tabs::kTabAreaLeastWidth);
}
