/*
 * Handles the events of the favourites tree and carries out its context menu commands. Each item's
 * type tells a link (0) from a folder (1), and its data is a 1-based index into the shared
 * favourites tables; two lookup helpers check both before a handler uses them. Clicks and link
 * commands work on copies of the table entries, and folders are read through EnumerateFavFolder
 * before they are opened. IniClass must supply the tree and main window first.
 */
#include "favorites/cTvwFavorite.h"
#include "app/mSkipStep.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "favorites/mFavMenu.h"
#include "favorites/mFavorites.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/AppError.h"
#include "platform/cmnctrl_views.h"
#include "platform/shell.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/cShowFilePropertyWindow.h"

#include <QMessageBox>

namespace {

// The link entry of a tree item, null when the item is not a link of the
// last reading.
const FavLinkEntry* linkOf(const CmnTreeView* tree, qintptr item)
{
    // The type must be checked before the data, since the same number can index a link or a
    // folder.
    if (!tree || !tree->IsItem(item) || tree->GetItemType(item) != 0)
        return nullptr;
    const FavoriteTables& t = favoriteTables();
    const qintptr n = tree->GetItemData(item);
    // Index 0 is never a link, and a number beyond the current count belongs to no entry. The
    // result points into the table, so callers that go on to run commands copy it first.
    return n >= 1 && n <= t.gFavLinkCount && n < t.gFavLinks.size() ? &t.gFavLinks[int(n)] : nullptr;
}

int folderOf(const CmnTreeView* tree, qintptr item)
{
    if (!tree || !tree->IsItem(item) || tree->GetItemType(item) != 1)
        return -1;
    // Folder numbers start at 1, so callers test for a result below 1 and -1 covers every
    // mismatch.
    const FavoriteTables& t = favoriteTables();
    const qintptr n = tree->GetItemData(item);
    return n >= 1 && n <= t.gFavFolderCount ? int(n) : -1;
}

} // namespace

void cTvwFavorite::IniClass(CmnTreeView* nTvw, IMainForm* nMdi)
{
    // Without this, a second call with another tree would leave the old tree's events arriving
    // here, and a second call with the same tree would handle each event twice.
    if (m_cTvwMain)
        disconnect(m_cTvwMain, nullptr, this, nullptr);
    m_cTvwMain = nTvw;
    m_mdi = nMdi;
    m_mdiWindow = nMdi ? nMdi->hWnd() : nullptr;
    if (!nTvw)
        return;
    connect(nTvw, &CmnTreeView::Click, this, &cTvwFavorite::m_cTvwMain_Click);
    connect(nTvw, &CmnTreeView::Expanding, this, &cTvwFavorite::m_cTvwMain_Expanding);
    connect(nTvw, &CmnTreeView::RClick, this, &cTvwFavorite::m_cTvwMain_RClick);
    connect(nTvw, &CmnTreeView::SetTip, this, &cTvwFavorite::m_cTvwMain_SetTip);
}

void cTvwFavorite::ExpandNode(qintptr nNode, bool nExpanded)
{
    CmnTreeView* tree = m_cTvwMain;
    if (!tree || !tree->IsItem(nNode))
        return;
    // The folder is read even when the node is to be collapsed; command 103 relies on this to have
    // the children in place.
    const int folder = folderOf(tree, nNode);
    if (folder >= 1)
        EnumerateFavFolder(folder);
    if (!nExpanded) {
        tree->ExpandItem(nNode, 1);
        return;
    }
    // Runs from the node up to the root, where the parent handle is 0, so that a node inside
    // collapsed folders comes into view.
    for (qintptr item = nNode; item != 0; item = tree->GetRelatedItem(CmnTreeView::TVGN_PARENT, item))
        tree->ExpandItem(item, 2);
}

void cTvwFavorite::m_cTvwMain_Click(qintptr hItem, int x, int y)
{
    const FavLinkEntry* link = linkOf(m_cTvwMain, hItem);
    if (!link)
        return;
    // Copied because opening a page may let the tables be read again, which would leave the
    // pointer dangling.
    const FavLinkEntry chosen = *link;
    // The tree opens a link in a new page at the end of the strip unless the
    // current page is blank; a visit here is not counted.
    FavOpenWay way = FavOpenDecision(FavShiftHeld(), mainGlobals().gPageCount, CurrentPageUrl());
    if (way == FavOpenWay::NewAfterCurrent)
        way = FavOpenWay::NewAtEnd;
    SkipOnFailure(QStringLiteral("m_cTvwMain_Click"), [&] {
        OpenFavoriteLink(chosen, way, m_mdiWindow);
    });
}

void cTvwFavorite::m_cTvwMain_Expanding(qintptr hItem, bool IsExpand)
{
    CmnTreeView* tree = m_cTvwMain;
    const int folder = folderOf(tree, hItem);
    if (folder < 1)
        return;
    // The children have to be read before the branch opens; collapsing only puts the closed icon
    // back.
    if (IsExpand) {
        EnumerateFavFolder(folder);
        tree->SetItemImages(hItem, kFavIconFolderOpen, kFavIconFolderOpen);
    } else {
        tree->SetItemImages(hItem, kFavIconFolder, kFavIconFolder);
    }
}

void cTvwFavorite::m_cTvwMain_RClick(qintptr hItem)
{
    if (hItem != 0)
        ShowItemMenu(hItem);
}

void cTvwFavorite::m_cTvwMain_SetTip(qintptr hItem, QString& vTip)
{
    if (const FavLinkEntry* link = linkOf(m_cTvwMain, hItem))
        vTip = link->Title + QStringLiteral("\r\n") + link->Url;
}

void cTvwFavorite::ShowItemMenu(qintptr hItem)
{
    CmnTreeView* tree = m_cTvwMain;
    if (!tree || !tree->IsItem(hItem))
        return;
    UikitGlobals& u = uikitGlobals();
    const bool isLink = tree->GetItemType(hItem) == 0;
    cPopMenu* menu = isLink ? u.gFavLinkMenu.get() : u.gFavFolderMenu.get();
    if (!menu)
        return;
    menu->SetDefault(102, true);
    const int id = menu->Popup2(m_mdiWindow, true, 0, 0, int(TPM_RETURNCMD));
    // The tree can change while the menu is up, so the item is checked again before its command
    // runs.
    if (id == 0 || !tree->IsItem(hItem))
        return;
    if (isLink)
        DoLinkCommand(hItem, id);
    else
        DoFolderCommand(hItem, id);
}

void cTvwFavorite::DoLinkCommand(qintptr hItem, int id)
{
    const FavLinkEntry* found = linkOf(m_cTvwMain, hItem);
    if (!found)
        return;
    const FavLinkEntry link = *found;
    switch (id) {
    case 101: OpenFavoriteLink(link, FavOpenWay::NewAtEnd, m_mdiWindow); break;
    case 102:
        // With no page open there is nothing to navigate, so the link gets a new page instead.
        OpenFavoriteLink(link, mainGlobals().gPageCount < 1 ? FavOpenWay::NewAtEnd : FavOpenWay::NavigateCurrent,
                         m_mdiWindow);
        break;
    case 104:
        // The favourites are refreshed only after a deletion that succeeded, and only while the
        // main window still exists.
        if (DeleteFavoriteLink(link, m_mdiWindow)) {
            if (IMainForm* main = mdi())
                main->RefreshFavorite(1);
        }
        break;
    case 105: cShowFilePropertyWindow().ShowProps(link.FilePath, 0, m_mdiWindow); break;
    // The folder commands of a link act on the folder that holds it, as in
    // the favourites menus.
    case 108: OpenFolderLinks(link.FolderId); break;
    case 107: ShowFolderLinksPanel(link.FolderId); break;
    default: break;
    }
}

void cTvwFavorite::DoFolderCommand(qintptr hItem, int id)
{
    CmnTreeView* tree = m_cTvwMain;
    const int folder = folderOf(tree, hItem);
    if (folder < 1)
        return;
    // Copied because reading or deleting the folder can change the table it came from.
    const FavFolderEntry entry = favoriteTables().gFavFolders[folder];
    switch (id) {
    case 101: cShowFilePropertyWindow().ShowProps(entry.Path, 1, m_mdiWindow); break;
    case 102: ExpandNode(hItem, true); break;
    case 103: {
        // Passing the present state back reads the folder while leaving the node itself open or
        // closed as it was.
        ExpandNode(hItem, tree->GetItemState(hItem, CmnTreeView::TVIS_EXPANDED) != 0);
        QList<FavLinkEntry> links;
        // Walks the direct children only; linkOf returns null for subfolders, so they are left
        // out. The links are gathered first and opened together afterwards.
        for (qintptr c = tree->GetRelatedItem(CmnTreeView::TVGN_CHILD, hItem); c != 0;
             c = tree->GetRelatedItem(CmnTreeView::TVGN_NEXT, c))
            if (const FavLinkEntry* link = linkOf(tree, c))
                links.append(*link);
        OpenFavoriteLinks(links, m_mdiWindow);
        break;
    }
    case 405: DeleteFavoriteFolder(entry.Name, entry.Path, mdi()); break;
    default: break;
    }
}
