// The favourites as the main window has them: the Favourites menu and its
// folder submenus, the side-panel tree, the frequently visited list
// ("最近访问"), the right-click on a favourites menu item and the commands
// that import, export and organise the favourites.
//
// The favourites' own work (reading the folder into the tables, the scored
// list, the tree's events, the folder commands, the bookmark files) lives
// with the favourites in favorites/; the main window owns the menus and the
// tree they fill, so these operations of the window call down into it.
#include "mainwindow/MDIFrmMain.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/mSettingIO.h"
#include "favorites/cMoreFavorites.h"
#include "favorites/cTvwFavorite.h"
#include "favorites/frmFavImportExport.h"
#include "favorites/mFavMenu.h"
#include "favorites/mFavorites.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_views.h"
#include "platform/shelldlg.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/cShowFilePropertyWindow.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <functional>

namespace {

// Shows a favourites context menu nested in the open menu, its item 102 the
// default; a choice closes the open menus. The chosen id, 0 for none.
int popContextMenu(cPopMenu* menu, QWidget* owner)
{
    if (!menu)
        return 0;
    menu->SetDefault(102, true);
    const int chosen = menu->Popup2(owner, true, 0, 0, int(TPM_RETURNCMD | TPM_RECURSE));
    if (chosen != 0)
        PostCancelMode(owner);
    return chosen;
}

// Runs `work` once no menu is open any more (nothing when owner is gone by
// then). A command of a context menu over the favourites menus that changes
// the favourites waits so: the menus it rebuilds are still on the screen
// until the cancel mode has closed them.
void afterMenusClose(QWidget* owner, std::function<void()> work, int delayMs = 0)
{
    QTimer::singleShot(delayMs, owner, [owner, work] {
        if (QApplication::activePopupWidget() || CurrentMenuOwner())
            afterMenusClose(owner, work, 20);
        else
            work();
    });
}
} // namespace

void MDIFrmMain::RefreshFavorite(int level)
{
    if (!TvwFav()) {
        SkipOnFailure(QStringLiteral("RefreshFavorite"), [&] {
            CreateFavoriteTree();
        });
    }
    FavoriteTables& t = favoriteTables();
    t.tree = TvwFav();
    t.hMnuFavorite = hMnuFavorite;
    RefreshFavoriteTables(level);
}

void MDIFrmMain::SubCls_Favrite_COMMAND(int id, HMENU menu)
{
    const FavCommand c = FavCommandFor(id, favoriteTables().gFavLinkCount);
    switch (c.kind) {
    case FavCommandKind::OpenLink: {
        mainGlobals().gAddressEditing = false;
        const FavLinkEntry link = favoriteTables().gFavLinks[c.link];
        const QString url = FavoriteAddressOrTell(link, this);
        if (url.isEmpty())
            break;
        favConet(url, FavShiftHeld());
        ClickFavorite(link.Title, url);
        break;
    }
    case FavCommandKind::Organize: OrganizeFavorites(); break;
    case FavCommandKind::OpenFolderLinks: OpenFolderLinks(menu); break;
    case FavCommandKind::ShowFolderLinks: ShowFolderLinksPanel(menu); break;
    case FavCommandKind::None: break;
    }
}

void MDIFrmMain::favConet(const QString& newUrl, bool newWindow)
{
    OpenFavorite(newUrl, FavOpenDecision(newWindow, mainGlobals().gPageCount, CurrentPageUrl()));
}

void MDIFrmMain::ExpandNode(qintptr hItem, bool nExpanded)
{
    if (m_cTvwFavorite)
        m_cTvwFavorite->ExpandNode(hItem, nExpanded);
}

int MDIFrmMain::FavoriteLinkCount() const { return favoriteTables().gFavLinkCount; }

QString MDIFrmMain::FavoriteLinkUrl(int index) const
{
    const FavoriteTables& t = favoriteTables();
    return index >= 1 && index <= t.gFavLinkCount ? t.gFavLinks[index].Url : QString();
}

// ---- The right-click on a favourites menu item -------------------------------

void MDIFrmMain::OnFavoriteMenuRButtonUp(int position, HMENU menu)
{
    UikitGlobals& u = uikitGlobals();
    const FavoriteTables& t = favoriteTables();
    const UINT id = GetMenuItemID(menu, position);
    const int index = int(id) - kFavLinkIdBase;
    if (id != 0xFFFFFFFFu && index >= 1 && index <= t.gFavLinkCount) {
        const FavLinkEntry link = t.gFavLinks[index];
        const int chosen = popContextMenu(u.gFavLinkMenu.get(), this);
        switch (chosen) {
        case 101:
        case 102: {
            const QString url = FavoriteAddressOrTell(link, this);
            if (url.isEmpty())
                break;
            favConet(url, chosen == 101);
            ClickFavorite(link.Title, url);
            break;
        }
        case 104:
            afterMenusClose(this, [this, link] {
                if (DeleteFavoriteLink(link, this))
                    RefreshFavorite(1);
            });
            break;
        case 105: cShowFilePropertyWindow().ShowProps(link.FilePath, 0, nullptr); break;
        case 107: ShowFolderLinksPanel(menu); break;
        case 108: OpenFolderLinks(menu); break;
        default: break;
        }
        return;
    }
    if (id != 0xFFFFFFFFu)
        return;
    const HMENU sub = GetSubMenu(menu, position);
    const int folder = sub ? FavFolderOfMenu(sub) : -1;
    if (folder < 1)
        return;
    const FavFolderEntry entry = t.gFavFolders[folder];
    const int chosen = popContextMenu(u.gFavFolderMenu.get(), this);
    switch (chosen) {
    case 101: cShowFilePropertyWindow().ShowProps(entry.Path, 1, nullptr); break;
    case 102:
        setShowFavorite(84);
        ExpandNode(entry.TreeNode, true);
        break;
    case 103:
        EnumerateFavFolder(folder);
        OpenFolderLinks(sub);
        break;
    case 405: DeleteFavoriteFolder(entry.Name, entry.Path, this); break;
    default: break;
    }
}

// ---- Frequently visited favourites -----------------------------------------------

void MDIFrmMain::ClickFavorite(const QString& title, const QString& url)
{
    m_moreFav->ClickFavorite(title, url);
    RefreshMoreFavMenu();
}

void MDIFrmMain::RefreshMoreFavMenu()
{
    if (cPopMenu* menu = uikitGlobals().gRecentVisitMenu.get())
        m_moreFav->RefreshMenu(*menu);
}

void MDIFrmMain::DelMoreFavorite(int index)
{
    if (m_moreFav->DelMoreFavorite(index))
        RefreshMoreFavMenu();
}

void MDIFrmMain::ClearMoreFavorite()
{
    if (QMessageBox::question(this, shellSettings().gAppTitle, QStringLiteral("确定清空?"),
                              QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    m_moreFav->Clear();
    RefreshMoreFavMenu();
}

void MDIFrmMain::OpenMoreFavorite(int id)
{
    const int n = id - kMoreFavIdBase;
    if (n < 1 || n > m_moreFav->Count() || m_moreFav->Record(n).Score < 0)
        return;
    const MoreFavEntry entry = m_moreFav->Record(n);
    const QString current = CurrentPageUrl();
    const bool here = mainGlobals().gPageCount >= 1 && current == QStringLiteral("about:blank");
    OpenFavorite(entry.Url, here ? FavOpenWay::NavigateCurrent : FavOpenWay::NewAtEnd);
    ClickFavorite(entry.Title, entry.Url);
}

void MDIFrmMain::LoadMoreFavorite()
{
    if (!m_moreFav->Load(ConfigDatPath())) {
        m_moreFavLoadFailed = true;
        appGlobals().gErrorLog.AddLog(
            QStringLiteral("LoadMoreFavorite\tthe stream \"morefav\" of Config.dat could not be read whole; it is kept as it is"),
            true);
    }
    RefreshMoreFavMenu();
}

SaveResult MDIFrmMain::SaveMoreFavorite()
{
    // A list that could not be read in this run is not saved over.
    if (m_moreFavLoadFailed)
        return SaveResult::Failed(ListNotReadText(QStringLiteral("常用收藏列表"), ConfigDatPath()));
    QString why;
    if (!m_moreFav->Save(ConfigDatPath(), &why))
        return SaveResult::Failed(why.isEmpty() ? QStringLiteral("%1 (stream morefav): cannot be opened").arg(ConfigDatPath())
                                                : why);
    return SaveResult::Ok();
}

// ---- Import, export and organise -------------------------------------------------

void MDIFrmMain::ImportFavorites()
{
    frmFavImportExport dlg(true, favoriteTables().gFavoritePath, this);
    dlg.exec();
    RefreshFavorite(0);
}

void MDIFrmMain::ExportFavorites()
{
    frmFavImportExport dlg(false, favoriteTables().gFavoritePath, this);
    dlg.exec();
}

void MDIFrmMain::OrganizeFavorites()
{
    SkipOnFailure(QStringLiteral("OrganizeFavorites"), [&] {
        shelldlg::DoOrganizeFavDlg(this, favoriteTables().gFavoritePath, [](const QString& failure) {
            appGlobals().gErrorLog.AddLog(QStringLiteral("OrganizeFavorites\t") + failure, true);
        });
    });
    RefreshFavorite(0);
}
