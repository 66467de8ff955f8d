// The folder commands of the favourites: open every link of one folder
// level, show them in a folder links panel of their own, and delete a
// folder. A folder is named by its menu handle; its links are the link
// entries whose FolderId is that menu, in index (name) order.
#pragma once
#include "platform/menu.h"

#include <QString>
#include <QVector>

class IMainForm;
class frmFloatSubFav;

// The link indexes of the folder, ascending, appended to coll.
void CollectFolderLinks(HMENU hMenu, QVector<int>& coll);
// Opens every link of the folder in a new page at the end of the tab strip,
// up to the first one the page limit refuses.
void OpenFolderLinks(HMENU hMenu);
// Builds a folder links panel for the folder and shows it at the cursor,
// owned by the main window; returns it.
frmFloatSubFav* ShowFolderLinksPanel(HMENU hMenu);
// Asks "您确定要删除 <name> 文件夹,以及其下的所有收藏吗?" and on Yes deletes the
// folder with everything in it, then reads the favourites again. A folder
// that cannot be removed is told and logged.
void DeleteFavoriteFolder(const QString& name, const QString& path, IMainForm* mdi);
