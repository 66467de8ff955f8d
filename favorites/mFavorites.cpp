#include "favorites/mFavorites.h"
#include "platform/failurereason.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "app/mSystemUtil.h"
#include "app/mStringUtil.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/ShellSettings.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "uikit/cButton.h"
#include "platform/cmnctrl_views.h"
#include "platform/hook.h"
#include "platform/pathcase.h"
#include "platform/shell.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cODMenus.h"
#include "uikit/mMenuItemAccess.h"

#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QScreen>

namespace {

FavoriteTables* g_tables = nullptr;

const QString kFavGroup = QStringLiteral("fav");
const QString kImages = QStringLiteral("def");

QString withSlash(QString path)
{
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path;
}

void registerItem(HMENU menu, int position, int icon, int selIcon, const QString& group, const QString& host)
{
    cODMenus* od = uikitGlobals().gODMenus.get();
    if (od)
        od->RstMenu(menu, position, QString(), icon, selIcon, -1, 1, group, kImages, host);
}

int screenHeight()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->geometry().height() : 768;
}

// The folder's menu in columns, from its first item on.
void BreakFavoriteMenu(HMENU menu)
{
    for (int pos : MenuBreakPositions(screenHeight(), GetMenuItemHeight(), GetMenuItemCount(menu)))
        SetMenuItemTypeBits(menu, UINT(pos), true, 0, MFT_MENUBARBREAK);
}

void SeekSubFolders(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent)
{
    FavoriteTables& t = favoriteTables();
    const QString folder = withSlash(newFold);
    const QStringList names = ListFavoriteEntries(folder, false, appGlobals().gFavShowHiddenFile == 1);
    t.mSubFolderCount = int(names.size());
    for (int i = 1; i <= names.size(); ++i) {
        const QString& name = names.at(i - 1);
        const HMENU sub = CreatePopupMenu();
        SetMenuData(sub, kFavFolderMark);
        qintptr node = 0;
        if (t.tree)
            node = t.tree->AddItem(name, notRoot ? hParent : 0, CmnTreeView::TVI_LAST, kFavIconFolder,
                                   kFavIconFolder, 1, t.gFavFolderCount + 1);
        AppendMenuW(hMainMnu, MF_POPUP | MF_STRING, sub, FavMenuCaption(name));
        registerItem(hMainMnu, extPos + i - 1, kFavIconFolder, kFavIconFolderOpen, kFavGroup, QString());
        if (t.gFavFolderCount + 1 > t.gFavFolderCapacity) {
            t.gFavFolderCapacity += 10;
            t.gFavFolders.resize(t.gFavFolderCapacity + 1);
        }
        ++t.gFavFolderCount;
        FavFolderEntry& e = t.gFavFolders[t.gFavFolderCount];
        e = FavFolderEntry{name, sub, folder + name, false, node};
    }
}

// The separator and the two commands that end every folder's menu.
void AppendFolderCommands(HMENU hMainMnu)
{
    const int from = GetMenuItemCount(hMainMnu);
    AppendMenuW(hMainMnu, MF_SEPARATOR, 0, QString());
    AppendMenuW(hMainMnu, MF_STRING, kFavOpenFolderLinksId, QStringLiteral("打开本层链接"));
    AppendMenuW(hMainMnu, MF_STRING, kFavShowFolderLinksId, QStringLiteral("分离本层链接"));
    for (int k = 0; k < 3; ++k)
        registerItem(hMainMnu, from + k, -1, -1, QString(), QString());
}

// Whether the root level is on screen now (the tree, or the Favourites
// menu itself), so that a refresh must read it at once.
bool RootLevelShown(const FavoriteTables& t)
{
    if (t.tree && t.tree->isVisible())
        return true;
    const QMenu* shown = t.hMnuFavorite ? MenuWidget(t.hMnuFavorite) : nullptr;
    return shown && shown->isVisible();
}

} // namespace

FavoriteTables& favoriteTables()
{
    if (!g_tables)
        g_tables = new FavoriteTables;
    return *g_tables;
}

void resetFavoriteTables()
{
    delete g_tables;
    g_tables = nullptr;
}

// ---- Decisions -------------------------------------------------------------

QString ResolveFavoriteRoot(int32_t& useDefaultPath, const QString& customPath, const QString& appPath)
{
    if (useDefaultPath != 0)
        return shell::SHGetSpecialFolderPath(shell::CSIDL_FAVORITES);
    QString path = customPath;
    if (path.startsWith(QLatin1String("./")) || path.startsWith(QLatin1String(".\\")))
        path = appPath + path.mid(2);
    path = ResolveRelativePath(path, appPath);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || !PathOrFolderExists(path, false)) {
        useDefaultPath = 1;
        return shell::SHGetSpecialFolderPath(shell::CSIDL_FAVORITES);
    }
    return path;
}

QString FavMenuCaption(const QString& name)
{
    return LeftBytesGbk(name, 1, 40, QStringLiteral("..."));
}

QStringList ListFavoriteEntries(const QString& folder, bool files, bool showHidden)
{
    QString path = folder;
    qint32 count = 0;
    QStringList names;
    FindFilesRecursive(path, files ? QStringLiteral("*.url") : QStringLiteral("*"), count, names, files, showHidden);
    names.removeFirst(); // element 0 holds nothing
    if (names.size() > 1)
        SortStringsNoCase(names, 0, int(names.size()) - 1, true);
    return names;
}

QVector<int> MenuBreakPositions(int screenHeight, int itemHeight, int itemCount)
{
    QVector<int> out;
    if (itemHeight <= 0)
        return out;
    const int rows = (screenHeight - 50) / itemHeight;
    if (rows < 2)
        return out;
    for (int pos = rows - 1; pos < itemCount; pos += rows)
        out.append(pos);
    return out;
}

FavCommand FavCommandFor(int id, int linkCount)
{
    if (id > kFavLinkIdBase && id <= kFavLinkIdBase + linkCount)
        return {FavCommandKind::OpenLink, id - kFavLinkIdBase};
    switch (id) {
    case kFavOrganizeId: return {FavCommandKind::Organize, 0};
    case kFavOpenFolderLinksId: return {FavCommandKind::OpenFolderLinks, 0};
    case kFavShowFolderLinksId: return {FavCommandKind::ShowFolderLinks, 0};
    default: return {};
    }
}

FavOpenWay FavOpenDecision(bool newWindow, int pageCount, const QString& currentUrl)
{
    if (newWindow || pageCount < 1)
        return FavOpenWay::NewAtEnd;
    if (currentUrl != QLatin1String("about:blank"))
        return FavOpenWay::NewAfterCurrent;
    return FavOpenWay::NavigateCurrent;
}

// ---- The tables --------------------------------------------------------------

void RefreshFavoriteTables(int level)
{
    FavoriteTables& t = favoriteTables();
    AppGlobals& a = appGlobals();
    t.gFavLinkCapacity = 500;
    t.gFavFolderCapacity = 100;
    if (level == 1)
        t.gFavoritePath = ResolveFavoriteRoot(a.gFavUseDefaultPath, a.gFavCustomPath, a.gAppPath);
    if (t.tree)
        t.tree->Clear();
    if (cODMenus* od = uikitGlobals().gODMenus.get())
        od->RemoveMulODMenu(kFavGroup, false);
    const HMENU root = t.hMnuFavorite;
    for (int pos = GetMenuItemCount(root) - 1; pos >= kFavKeptItems; --pos)
        DeleteMenu(root, UINT(pos), MF_BYPOSITION);
    t.gFavFolders = QVector<FavFolderEntry>(t.gFavFolderCapacity + 1);
    t.gFavLinks = QVector<FavLinkEntry>(t.gFavLinkCapacity + 1);
    t.gFavFolderCount = 0;
    t.gFavLinkCount = 0;
    t.gFavFolders[0] = FavFolderEntry{QStringLiteral("收藏"), root, t.gFavoritePath, false, 0};
    SetMenuData(root, kFavMenuMark);
    // The root level is read when the Favourites menu first opens or the
    // tree is shown, as every folder is: a start never waits for a large
    // folder, and no menu holds what nobody opened.
    if (RootLevelShown(t))
        EnumerateFavFolder(0);
}

void SeekFavoriteFolder(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent)
{
    SeekSubFolders(newFold, hMainMnu, extPos, notRoot, hParent);
    SeekFile(newFold, hMainMnu, extPos, notRoot, hParent);
}

void SeekFile(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent)
{
    FavoriteTables& t = favoriteTables();
    const QString folder = withSlash(newFold);
    const QStringList names = ListFavoriteEntries(folder, true, appGlobals().gFavShowHiddenFile == 1);
    // The names are listed as the file system spells them in the folder as
    // it spells it: the folder's spelling is looked up once, not once for
    // every link read (what reading each link by its path would do).
    const QString onDisk = withSlash(pathcase::ResolvePathCase(folder));
    for (int i = 1; i <= names.size(); ++i) {
        const QString& name = names.at(i - 1);
        if (t.gFavLinkCount + 1 > t.gFavLinkCapacity) {
            t.gFavLinkCapacity += 50;
            t.gFavLinks.resize(t.gFavLinkCapacity + 1);
        }
        ++t.gFavLinkCount;
        FavLinkEntry& e = t.gFavLinks[t.gFavLinkCount];
        e.Title = name.left(name.size() - 4);
        e.FilePath = folder + name;
        e.FolderId = hMainMnu;
        e.Url = shell::ReadInternetShortcut(onDisk + name).trimmed();
        const QString host = GetUrlHost(e.Url, false);
        // After the folders (appended: inserting in front of later items
        // would move every one of them).
        const int pos = extPos + t.mSubFolderCount + i - 1;
        InsertMenuW(hMainMnu, UINT(pos), MF_BYPOSITION | MF_STRING, quintptr(kFavLinkIdBase + t.gFavLinkCount),
                    FavMenuCaption(e.Title));
        registerItem(hMainMnu, pos, kFavIconLink, -1, kFavGroup, host);
        if (t.tree)
            t.tree->AddItem(e.Title, notRoot ? hParent : 0, CmnTreeView::TVI_LAST, kFavIconLink, kFavIconLink, 0,
                            t.gFavLinkCount);
    }
    AppendFolderCommands(hMainMnu);
    if (notRoot && GetMenuItemCount(hMainMnu) <= 3) {
        InsertMenuW(hMainMnu, 0, MF_BYPOSITION | MF_STRING, 0, QStringLiteral("(空)"));
        for (UINT pos = 0; pos <= 3; ++pos)
            EnableMenuItem(hMainMnu, pos, MF_BYPOSITION | MF_GRAYED);
    }
    if (appGlobals().gFavSinglLineMenu == 0)
        BreakFavoriteMenu(hMainMnu);
}

int FavFolderOfMenu(HMENU menu)
{
    const FavoriteTables& t = favoriteTables();
    if (menu == 0)
        return -1;
    for (int i = 0; i <= t.gFavFolderCount && i < t.gFavFolders.size(); ++i)
        if (t.gFavFolders[i].MenuHandle == menu)
            return i;
    return -1;
}

int FavFolderOfTreeNode(qintptr node)
{
    const FavoriteTables& t = favoriteTables();
    if (node == 0)
        return -1;
    for (int i = 1; i <= t.gFavFolderCount && i < t.gFavFolders.size(); ++i)
        if (t.gFavFolders[i].TreeNode == node)
            return i;
    return -1;
}

bool EnumerateFavFolder(int index)
{
    FavoriteTables& t = favoriteTables();
    if (index < 0 || index > t.gFavFolderCount || index >= t.gFavFolders.size())
        return false;
    if (t.gFavFolders[index].Enumerated)
        return true;
    // A copy: the reading grows the table under the reference.
    const FavFolderEntry e = t.gFavFolders[index];
    t.gFavFolders[index].Enumerated = true;
    if (index == 0)
        SeekFavoriteFolder(t.gFavoritePath, e.MenuHandle, kFavKeptItems, false, 0);
    else
        SeekFavoriteFolder(e.Path, e.MenuHandle, 0, true, e.TreeNode);
    return true;
}

// ---- Opening ------------------------------------------------------------------

bool OpenFavorite(const QString& url, FavOpenWay way)
{
    MainGlobals& g = mainGlobals();
    if (!g.gMainForm)
        return false;
    const std::shared_ptr<cLBrowser> current =
        g.gActivePage >= 1 && g.gActivePage <= kMaxPages ? g.gPages[size_t(g.gActivePage)] : nullptr;
    if (way == FavOpenWay::NavigateCurrent && current && current->webForm) {
        current->webForm->Navigate(url, false, QString());
        return true;
    }
    int tab = -1;
    if (way == FavOpenWay::NewAfterCurrent && current && current->TabBtn)
        tab = int(current->TabBtn->index) + 1;
    bool back = false;
    return g.gMainForm->NewWebbrowser(url, nullptr, back, false, tab, false) > 0;
}

QString CurrentPageUrl()
{
    const MainGlobals& g = mainGlobals();
    if (g.gActivePage < 1 || g.gActivePage > kMaxPages)
        return QString();
    const std::shared_ptr<cLBrowser>& slot = g.gPages[size_t(g.gActivePage)];
    // A page just opened counts with the address it is loading.
    return slot && slot->webForm ? slot->webForm->PageAddress() : QString();
}

bool FavShiftHeld() { return hook::IsKeyDown(hook::VK_SHIFT); }

bool DeleteFavoriteLink(const FavLinkEntry& link, QWidget* owner)
{
    QString why;
    if (ShellFileOperation(link.FilePath, QString(), 3, &why))
        return true;
    QMessageBox::warning(owner, shellSettings().gAppTitle,
                         QStringLiteral("无法删除收藏“") + link.Title + QStringLiteral("”，它仍在收藏夹中。\n\n") + failure::UserReason(why));
    return false;
}
