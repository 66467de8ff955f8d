/*
 * Carries out commands on one folder, working from the shared favourites tables. Opening and
 * showing both gather link indexes by menu handle first, then use the entries behind them. Only
 * links already read into the tables are found, so the folder has to be enumerated beforehand.
 */
#include "favorites/mFavMenu.h"

#include "app/AppGlobals.h"
#include "favorites/frmFloatSubFav.h"
#include "favorites/mFavorites.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "platform/AppError.h"
#include "pagehost/ShellSettings.h"
#include "platform/shell.h"

#include <QCursor>
#include <QMessageBox>

void CollectFolderLinks(HMENU hMenu, QVector<int>& coll)
{
    const FavoriteTables& t = favoriteTables();
    // Entries start at 1, and the array is kept larger than its content, so gFavLinkCount marks
    // the end.
    for (int i = 1; i <= t.gFavLinkCount && i < t.gFavLinks.size(); ++i)
        if (t.gFavLinks[i].FolderId == hMenu)
            coll.append(i);
}

void OpenFolderLinks(HMENU hMenu)
{
    QVector<int> links;
    CollectFolderLinks(hMenu, links);
    QList<FavLinkEntry> entries;
    // Entries are copied, so renumbering the table while pages open cannot change which links are
    // meant.
    for (int i : links)
        entries.append(favoriteTables().gFavLinks[i]);
    OpenFavoriteLinks(entries);
}

frmFloatSubFav* ShowFolderLinksPanel(HMENU hMenu)
{
    const FavoriteTables& t = favoriteTables();
    QString name;
    // A menu that belongs to no folder gives -1, and the panel's title stays empty.
    const int folder = FavFolderOfMenu(hMenu);
    if (folder >= 0)
        name = t.gFavFolders[folder].Name;
    auto* owner = dynamic_cast<QWidget*>(mainGlobals().gMainForm);
    auto* panel = new frmFloatSubFav(owner);
    panel->setWindowTitle(name);
    QVector<int> links;
    CollectFolderLinks(hMenu, links);
    for (int i : links)
        panel->AddButton(t.gFavLinks[i].Title, t.gFavLinks[i].Url, t.gFavLinks[i].FilePath);
    panel->Resize();
    panel->SetPos(QCursor::pos());
    panel->show();
    return panel;
}

void DeleteFavoriteFolder(const QString& name, const QString& path, IMainForm* mdi)
{
    QWidget* owner = mdi ? mdi->hWnd() : nullptr;
    const QString question = QStringLiteral("您确定要删除 ") + name + QStringLiteral(" 文件夹,以及其下的所有收藏吗?");
    if (QMessageBox::question(owner, shellSettings().gAppTitle, question, QMessageBox::Yes | QMessageBox::No)
        != QMessageBox::Yes)
        return;
    try {
        shell::DeleteFolder(path);
    } catch (const AppError& e) {
        appGlobals().gErrorLog.AddLog(QStringLiteral("DeleteFavoriteFolder\t") + path + QLatin1Char('\t') + e.Description,
                                      true);
        QMessageBox::warning(owner, shellSettings().gAppTitle, QStringLiteral("无法删除文件夹 ") + path
                                                                 + QStringLiteral("：") + e.Description);
    }
    // Reached after a failed deletion as well, so the menus are read again from what is left on
    // disk; answering No returns earlier.
    if (mdi)
        mdi->RefreshFavorite(1);
}
