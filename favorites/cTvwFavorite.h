// The favourites tree of the side panel: folders expand (and are read the
// first time they do), links open on a click, a link's tip shows its title
// and address, and each item has a context menu.
#pragma once
#include <QObject>
#include <QPointer>

#include "platform/cmnctrl_views.h"
class IMainForm;

class cTvwFavorite : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Makes sure the folder of tree item nNode is read, then expands it and
    // its parents up to the top level (nExpanded true) or collapses it.
    void ExpandNode(qintptr nNode, bool nExpanded);
    // Keeps the tree (and takes its events from now on) and the main window.
    void IniClass(CmnTreeView* nTvw, IMainForm* nMdi);
    CmnTreeView* TvwMain() const { return m_cTvwMain; }

    void m_cTvwMain_Click(qintptr hItem, int x, int y);
    void m_cTvwMain_Expanding(qintptr hItem, bool IsExpand);
    void m_cTvwMain_RClick(qintptr hItem);
    void m_cTvwMain_SetTip(qintptr hItem, QString& vTip);

    // What a command of an item's context menu does (the menu's ids).
    void DoLinkCommand(qintptr hItem, int id);
    void DoFolderCommand(qintptr hItem, int id);

private:
    void ShowItemMenu(qintptr hItem);
    QPointer<CmnTreeView> m_cTvwMain;
    // The main window while it exists, else null; its window owns the menus
    // and dialogs of the tree.
    IMainForm* mdi() const { return m_mdiWindow ? m_mdi : nullptr; }
    IMainForm* m_mdi = nullptr;
    QPointer<QWidget> m_mdiWindow;
};
