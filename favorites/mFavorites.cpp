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
#include <QCoreApplication>
#include <QDir>
#include <QDeadlineTimer>
#include <QScreen>
#include <QThreadPool>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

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

// The subfolders of one folder level (listed as ListFavoriteEntries lists
// them) into the tables, the menu and the tree.
void AddSubFolders(const QString& folder, const QStringList& names, HMENU hMainMnu, int extPos, bool notRoot,
                   qintptr hParent)
{
    FavoriteTables& t = favoriteTables();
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

void SeekSubFolders(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent)
{
    const QString folder = withSlash(newFold);
    AddSubFolders(folder, ListFavoriteEntries(folder, false, appGlobals().gFavShowHiddenFile == 1), hMainMnu, extPos,
                  notRoot, hParent);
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

// What one folder level holds, listed as the menus list it.
struct FolderListing {
    QStringList folders;
    QStringList links;
    QString onDisk; // the folder as the file system spells it, with "/"
};

FolderListing ListFolder(const QString& folder, bool showHidden)
{
    FolderListing l;
    l.folders = ListFavoriteEntries(folder, false, showHidden);
    l.links = ListFavoriteEntries(folder, true, showHidden);
    // The names are listed as the file system spells them in the folder as
    // it spells it: the folder's spelling is looked up once, not once for
    // every link read (what reading each link by its path would do).
    l.onDisk = withSlash(pathcase::ResolvePathCase(folder));
    return l;
}

// A listing made on a thread of the pool, for the window's thread to wait
// for or to be told of.
struct ListingJob {
    std::mutex lock;
    std::condition_variable doneChanged;
    bool done = false;
    FolderListing result;

    bool waitFor(int ms)
    {
        std::unique_lock<std::mutex> held(lock);
        return doneChanged.wait_for(held, std::chrono::milliseconds(ms), [this] { return done; });
    }
    void wait()
    {
        std::unique_lock<std::mutex> held(lock);
        doneChanged.wait(held, [this] { return done; });
    }
};

// A folder's links being read into the tables, its menu and the tree.
struct FavLinkReading {
    int folder = -1; // the folder entry read, -1 for a reading of its own
    QString path;    // with a trailing "/"
    QString onDisk;
    HMENU menu = 0;
    int extPos = 0;
    int subFolders = 0;
    bool notRoot = false;
    qintptr treeParent = 0;
    QStringList names;
    int next = 0;                     // the next name to read
    std::shared_ptr<ListingJob> job; // while the folder is being listed
};

// Starts reading the links named; the menu takes the form of its whole
// length before they come (a window of them when they are very many).
void StartLinks(FavLinkReading& r, const QStringList& names, const QString& onDisk)
{
    r.names = names;
    r.onDisk = onDisk;
    r.next = 0;
    ExpectMenuItems(r.menu, GetMenuItemCount(r.menu) + int(names.size()) + 3);
    // The tables and the owner-drawn items take room for every link now.
    FavoriteTables& t = favoriteTables();
    t.gFavLinks.reserve(t.gFavLinkCount + names.size() + 1);
    if (cODMenus* od = uikitGlobals().gODMenus.get())
        od->ExpectItems(r.menu, int(names.size()) + 3);
}

// Reads the next links of the reading: all of them without a deadline, else
// until the deadline has passed (one at least). Whether any is left.
bool ReadLinks(FavLinkReading& r, const QDeadlineTimer* deadline)
{
    FavoriteTables& t = favoriteTables();
    while (r.next < r.names.size()) {
        const QString& name = r.names.at(r.next);
        if (t.gFavLinkCount + 1 > t.gFavLinkCapacity) {
            t.gFavLinkCapacity += 50;
            t.gFavLinks.resize(t.gFavLinkCapacity + 1);
        }
        ++t.gFavLinkCount;
        FavLinkEntry& e = t.gFavLinks[t.gFavLinkCount];
        e.Title = name.left(name.size() - 4);
        e.FilePath = r.path + name;
        e.FolderId = r.menu;
        e.Url = shell::ReadInternetShortcut(r.onDisk + name).trimmed();
        const QString host = GetUrlHost(e.Url, false);
        // After the folders (appended: inserting in front of later items
        // would move every one of them).
        const int pos = r.extPos + r.subFolders + r.next;
        InsertMenuW(r.menu, UINT(pos), MF_BYPOSITION | MF_STRING, quintptr(kFavLinkIdBase + t.gFavLinkCount),
                    FavMenuCaption(e.Title));
        registerItem(r.menu, pos, kFavIconLink, -1, kFavGroup, host);
        if (t.tree)
            t.tree->AddItem(e.Title, r.notRoot ? r.treeParent : 0, CmnTreeView::TVI_LAST, kFavIconLink, kFavIconLink,
                            0, t.gFavLinkCount);
        ++r.next;
        if (deadline && deadline->hasExpired())
            return r.next < r.names.size();
    }
    return false;
}

// The end of a folder's menu once its links are in: the folder's commands,
// "(空)" for an empty folder, the columns.
void EndLinks(const FavLinkReading& r)
{
    AppendFolderCommands(r.menu);
    if (r.notRoot && GetMenuItemCount(r.menu) <= 3) {
        InsertMenuW(r.menu, 0, MF_BYPOSITION | MF_STRING, 0, QStringLiteral("(空)"));
        for (UINT pos = 0; pos <= 3; ++pos)
            EnableMenuItem(r.menu, pos, MF_BYPOSITION | MF_GRAYED);
    }
    if (appGlobals().gFavSinglLineMenu == 0)
        BreakFavoriteMenu(r.menu);
}

// The folders whose menus are being filled: listed on a thread of the pool,
// then read a slice at a time from the event loop; dropped with the tables
// (a listing that arrives for tables that went is not taken).
QList<FavLinkReading>& readings()
{
    static QList<FavLinkReading> list;
    return list;
}
quint64 g_tablesGeneration = 0;
bool g_sliceScheduled = false;

// How long one slice of the reading may hold the window's thread, and how
// long an opening menu waits for its folder's listing (a folder of usual
// size opens filled; a larger one opens and fills).
constexpr int kReadSliceMs = 12;
constexpr int kListingWaitMs = 40;

void ReadSlice();

void ScheduleReading()
{
    if (g_sliceScheduled)
        return;
    for (const FavLinkReading& r : readings())
        if (!r.job) {
            g_sliceScheduled = true;
            QTimer::singleShot(0, &ReadSlice);
            return;
        }
}

// One slice: the oldest listed reading goes on until the slice is used up.
void ReadSlice()
{
    g_sliceScheduled = false;
    QList<FavLinkReading>& list = readings();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].job)
            continue;
        const QDeadlineTimer deadline(kReadSliceMs);
        if (!ReadLinks(list[i], &deadline))
            EndLinks(list.takeAt(i));
        break;
    }
    ScheduleReading();
}

// Takes the finished listing of reading i: its subfolders go into the
// tables, the menu and the tree, and its links start.
void TakeListing(FavLinkReading& r)
{
    const std::shared_ptr<ListingJob> job = std::move(r.job);
    job->wait();
    AddSubFolders(r.path, job->result.folders, r.menu, r.extPos, r.notRoot, r.treeParent);
    r.subFolders = int(job->result.folders.size());
    StartLinks(r, job->result.links, job->result.onDisk);
}

// A listing has arrived for the folder entry. While its menu opens (the
// listing came within the wait) a first slice of its links goes in at once,
// so that a folder of usual size opens filled; a listing that comes later,
// to a menu open already, is taken in its own turn of the event loop and its
// links follow slice by slice, each in a turn of its own.
void ListingArrived(quint64 generation, int folder, bool opening)
{
    if (generation != g_tablesGeneration)
        return;
    QList<FavLinkReading>& list = readings();
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].folder != folder || !list[i].job)
            continue;
        TakeListing(list[i]);
        if (!opening)
            break;
        const QDeadlineTimer first(kReadSliceMs);
        if (!ReadLinks(list[i], &first))
            EndLinks(list.takeAt(i));
        break;
    }
    ScheduleReading();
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
    readings().clear();
    ++g_tablesGeneration;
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
    // Listing a folder's favourites is the moment to clear it of what
    // killed saves of them left.
    if (files)
        shell::RemoveStaleShortcutTemporaries(pathcase::ResolvePathCase(folder));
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
    // Readings under way were for the menus that go now.
    readings().clear();
    ++g_tablesGeneration;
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
    FavLinkReading r;
    r.path = withSlash(newFold);
    r.menu = hMainMnu;
    r.extPos = extPos;
    r.subFolders = favoriteTables().mSubFolderCount;
    r.notRoot = notRoot;
    r.treeParent = hParent;
    StartLinks(r, ListFavoriteEntries(r.path, true, appGlobals().gFavShowHiddenFile == 1),
               withSlash(pathcase::ResolvePathCase(r.path)));
    ReadLinks(r, nullptr);
    EndLinks(r);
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
    // A folder whose menu is being filled is read to its end now: the
    // caller needs all of its links.
    QList<FavLinkReading>& list = readings();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].folder == index) {
            FavLinkReading r = list.takeAt(i);
            if (r.job)
                TakeListing(r);
            ReadLinks(r, nullptr);
            EndLinks(r);
            return true;
        }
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

bool EnumerateFavFolderForMenu(int index)
{
    FavoriteTables& t = favoriteTables();
    if (index < 0 || index > t.gFavFolderCount || index >= t.gFavFolders.size())
        return false;
    if (t.gFavFolders[index].Enumerated)
        return true;
    const FavFolderEntry e = t.gFavFolders[index];
    t.gFavFolders[index].Enumerated = true;
    FavLinkReading r;
    r.folder = index;
    r.path = withSlash(index == 0 ? t.gFavoritePath : e.Path);
    r.menu = e.MenuHandle;
    r.extPos = index == 0 ? kFavKeptItems : 0;
    r.notRoot = index != 0;
    r.treeParent = index == 0 ? 0 : e.TreeNode;
    // Listing a folder of 100,000 links takes long: it is done on a thread
    // of the pool, which tells the window's thread when it is done.
    auto job = std::make_shared<ListingJob>();
    r.job = job;
    const quint64 generation = g_tablesGeneration;
    const bool showHidden = appGlobals().gFavShowHiddenFile == 1;
    QThreadPool::globalInstance()->start([job, folder = r.path, showHidden, generation, index] {
        FolderListing listed = ListFolder(folder, showHidden);
        {
            const std::lock_guard<std::mutex> held(job->lock);
            job->result = std::move(listed);
            job->done = true;
        }
        job->doneChanged.notify_all();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [generation, index] { ListingArrived(generation, index, false); },
            Qt::QueuedConnection);
    });
    readings().append(r);
    if (job->waitFor(kListingWaitMs))
        ListingArrived(generation, index, true);
    return true;
}

// ---- Opening ------------------------------------------------------------------

namespace {

QWidget* ownerOr(QWidget* owner)
{
    if (owner)
        return owner;
    IMainForm* main = mainGlobals().gMainForm;
    return main ? main->hWnd() : nullptr;
}

void tellUnreadable(const QString& text, QWidget* owner)
{
    QMessageBox box(QMessageBox::Warning, shellSettings().gAppTitle, text, QMessageBox::Ok, ownerOr(owner));
    box.exec();
}

} // namespace

FavoriteTarget FavoriteToOpen(const FavLinkEntry& link)
{
    const QString onDisk = pathcase::ResolvePathCase(link.FilePath);
    const shell::InternetShortcutRead read = shell::ReadInternetShortcutFile(onDisk);
    FavoriteTarget out;
    out.url = read.url.trimmed();
    if (!read.problem.isEmpty() || out.url.isEmpty())
        out.refusal = QStringLiteral("收藏“%1”打不开，没有打开任何页面：\n%2\n\n%3。")
                          .arg(link.Title, QDir::toNativeSeparators(onDisk),
                               read.problem.isEmpty() ? QStringLiteral("文件中没有网址") : read.problem);
    if (!out.refusal.isEmpty())
        out.url.clear();
    return out;
}

QString FavoriteAddressOrTell(const FavLinkEntry& link, QWidget* owner)
{
    const FavoriteTarget target = FavoriteToOpen(link);
    if (!target.refusal.isEmpty())
        tellUnreadable(target.refusal, owner);
    return target.url;
}

QString OpenFavoriteLink(const FavLinkEntry& link, FavOpenWay way, QWidget* owner)
{
    const QString url = FavoriteAddressOrTell(link, owner);
    if (!url.isEmpty())
        OpenFavorite(url, way);
    return url;
}

void OpenFavoriteLinks(const QList<FavLinkEntry>& links, QWidget* owner)
{
    QStringList refused;
    for (const FavLinkEntry& link : links) {
        const FavoriteTarget target = FavoriteToOpen(link);
        if (!target.refusal.isEmpty()) {
            refused << target.refusal;
            continue;
        }
        // At the page limit the first refusal has told the user; the rest of
        // the folder is not offered one message each.
        if (!OpenFavorite(target.url, FavOpenWay::NewAtEnd))
            break;
    }
    if (!refused.isEmpty())
        tellUnreadable(refused.join(QStringLiteral("\n\n")), owner);
}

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
