// The favourites: the Internet shortcut files (*.url) in a tree of folders
// under the favourites folder, read lazily into two program-wide tables (the
// folders and the links) that the Favourites menu, its folder submenus and
// the side-panel tree all share. A folder, the root included, is read the
// first time its menu opens, its tree level is shown or a command needs its
// links, and one reading fills its menu and its tree item together.
//
// The operations are the main window's (it owns the Favourites menu and the
// tree); they live here, with the favourites, and the main window calls
// them.
#pragma once
#include "platform/menu.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class CmnTreeView;
class QWidget;

// One folder of the tables. Entry 0 is the root ("收藏", the Favourites
// menu itself).
struct FavFolderEntry {
    QString Name;
    HMENU MenuHandle = 0; // the folder's submenu; links name their folder by it
    QString Path;         // full path, without a trailing "/"
    bool Enumerated = false;
    qintptr TreeNode = 0; // its tree item, 0 without a tree
};

// One favourite (a .url file).
struct FavLinkEntry {
    QString Url;      // the shortcut's address, trimmed
    QString Title;    // the file name without ".url"
    QString FilePath; // full path of the file
    HMENU FolderId = 0;
};

struct FavoriteTables {
    // The root folder in use, as the last refresh of level 1 resolved it.
    QString gFavoritePath;
    // Entries 0..gFavFolderCapacity; 0 the root, 1..count the folders read.
    QVector<FavFolderEntry> gFavFolders;
    int gFavFolderCount = 0;
    int gFavFolderCapacity = 100;
    // Entries 1..gFavLinkCount (0 is never filled).
    QVector<FavLinkEntry> gFavLinks;
    int gFavLinkCount = 0;
    int gFavLinkCapacity = 500;
    // Subfolders found by the folder reading under way.
    int mSubFolderCount = 0;
    // The Favourites menu of the main menu and the side-panel tree (null
    // while there is none); set by the main window before a refresh.
    HMENU hMnuFavorite = 0;
    CmnTreeView* tree = nullptr;
};

FavoriteTables& favoriteTables();
void resetFavoriteTables();

inline constexpr int kFavLinkIdBase = 10000;
inline constexpr int kFavOpenFolderLinksId = 9998;
inline constexpr int kFavShowFolderLinksId = 9999;
inline constexpr int kFavOrganizeId = 43;
// Items of the Favourites menu kept through every refresh.
inline constexpr int kFavKeptItems = 7;
// Menu marks of the favourites pop-ups.
inline constexpr quintptr kFavMenuMark = 3;
inline constexpr quintptr kFavFolderMark = 2;
// Icons of the menu image list "def".
inline constexpr int kFavIconFolder = 4;
inline constexpr int kFavIconFolderOpen = 5;
inline constexpr int kFavIconLink = 6;

// ---- Decisions -------------------------------------------------------------

// The root folder from the [Favorite] settings: the system favourites folder
// while useDefaultPath is not 0; else customPath ("./" or ".\" in front
// meaning the program folder appPath, other relative forms made canonical
// against it). A custom folder that does not exist falls back to the system
// folder and sets useDefaultPath to 1.
QString ResolveFavoriteRoot(int32_t& useDefaultPath, const QString& customPath, const QString& appPath);

// A name as a menu shows it: whole up to 43 bytes in code page 936, else
// its first 40 bytes and "...".
QString FavMenuCaption(const QString& name);

// The subfolders (files false) or the "*.url" files (files true) of one
// folder level, sorted as the menus list them (case ignored, code page 936
// order). Hidden entries only with showHidden. An unreadable folder lists
// nothing.
QStringList ListFavoriteEntries(const QString& folder, bool files, bool showHidden);

// Positions (0-based, counting every item of the menu) that start a new
// column when a menu of itemCount items is broken for a screen of that
// height: rows = (screenHeight - 50) / itemHeight; the first column holds
// rows - 1 items, every further one rows.
QVector<int> MenuBreakPositions(int screenHeight, int itemHeight, int itemCount);

// What a command of a favourites menu does.
enum class FavCommandKind { None, OpenLink, Organize, OpenFolderLinks, ShowFolderLinks };
struct FavCommand {
    FavCommandKind kind = FavCommandKind::None;
    int link = 0; // OpenLink: the link index
    bool operator==(const FavCommand&) const = default;
};
FavCommand FavCommandFor(int id, int linkCount);

// Where a favourite opens: a new page at the end of the tab strip (asked
// for, or no page open), a new page right after the current tab (the current
// page shows something), or the current blank page.
enum class FavOpenWay { NewAtEnd, NewAfterCurrent, NavigateCurrent };
FavOpenWay FavOpenDecision(bool newWindow, int pageCount, const QString& currentUrl);

// ---- The tables --------------------------------------------------------------

// Rebuilds the tables, the Favourites menu after its kept items and the
// tree (emptied; the main window makes it when missing). The root level is
// read at once only while the tree or the Favourites menu is on screen,
// else when first needed (EnumerateFavFolder(0)). Level 1 resolves the root
// from the settings first; any other level keeps gFavoritePath.
void RefreshFavoriteTables(int level);

// Reads one folder level into the tables, its menu and the tree: the
// subfolders first (each a new folder entry with an empty submenu), then
// the links after them. extPos: leading items of the menu to keep before
// the favourites; notRoot: tree items go under hParent (else at the top).
void SeekFavoriteFolder(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent);
// The links half of the reading.
void SeekFile(const QString& newFold, HMENU hMainMnu, int extPos, bool notRoot, qintptr hParent);

// The first folder entry (from 0) whose menu is that menu; -1 when none.
int FavFolderOfMenu(HMENU menu);
// The first folder entry (from 1) whose tree item is that item; -1 when none.
int FavFolderOfTreeNode(qintptr node);
// Reads folder entry `index` (0 the root, 1..count the folders) unless it is
// read already, and marks it read; a folder whose menu is being filled a
// slice at a time is read to its end. False for an index outside the table.
bool EnumerateFavFolder(int index);
// The same for the folder's menu that is opening, without holding the window
// up (a folder of 100,000 links): the folder is listed on a thread of the
// pool (a usual one in time for the menu to open filled), then its
// subfolders and its links go in a slice at a time from the event loop
// while the menu is open, its commands last. False for an index outside the
// table.
bool EnumerateFavFolderForMenu(int index);

// ---- Opening ------------------------------------------------------------------

// What opening a favourite finds in its file now: the address, or, when the
// file cannot be read (not a plain file, larger than a shortcut, empty, not
// text, no URL= key), none and the message that tells the user which
// favourite, which file and why. Every road that opens a favourite asks it.
struct FavoriteTarget {
    QString url;
    QString refusal; // empty when url is to be opened
};
FavoriteTarget FavoriteToOpen(const FavLinkEntry& link);

// The address to open for the favourite, read from its file now; when the
// file cannot be read, a message box (captioned with the program's title,
// over `owner`, else the main window) says which and why, and the result is
// empty: nothing is to be opened.
QString FavoriteAddressOrTell(const FavLinkEntry& link, QWidget* owner = nullptr);
// Opens the favourite the way decided (FavoriteAddressOrTell, then
// OpenFavorite). The address opened, empty when the file was refused.
QString OpenFavoriteLink(const FavLinkEntry& link, FavOpenWay way, QWidget* owner = nullptr);
// Opens each favourite in a new page at the end of the tab strip, in order,
// until the page limit; those whose files cannot be read open nothing and
// are told together in one message afterwards.
void OpenFavoriteLinks(const QList<FavLinkEntry>& links, QWidget* owner = nullptr);

// Opens an address the way decided: a new page at the end of the tab strip,
// a new page right after the current tab, or in the current page. False
// when no page took it (the page limit: the user has been told).
bool OpenFavorite(const QString& url, FavOpenWay way);
// The current page's address ("about:blank" for a blank page), empty
// without a page.
QString CurrentPageUrl();
// Whether Shift is held now.
bool FavShiftHeld();

// ---- Deleting -------------------------------------------------------------------

// Moves the favourite's file to the trash. When it cannot go the link stays
// as it was, Error.Log has a line and the user is told why (a message over
// `owner`). Whether it went.
bool DeleteFavoriteLink(const FavLinkEntry& link, QWidget* owner);
