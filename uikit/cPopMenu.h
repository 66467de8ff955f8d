// One pop-up menu handle: made new or adopted (a submenu of a loaded menu),
// filled, checked and shown.
#pragma once
#include "platform/menu.h"
#include <QPointer>
#include <QString>
#include <QWidget>

class cPopMenu {
public:
    cPopMenu() = default;
    // Destroys the held menu unless NODestroy is set.
    ~cPopMenu();
    cPopMenu(const cPopMenu&) = delete;
    cPopMenu& operator=(const cPopMenu&) = delete;

    bool NODestroy = false;

    int Popup(bool AutoPos, int x, int y, int nFlag);
    int Popup2(QWidget* nParent, bool AutoPos, int x, int y, int nFlag);
    void Add(const QString& nCaption, UINT nFlag, quintptr id, bool DefaultItem = false);
    void Add2(const QString& nCaption, UINT uItem, bool fByPosition, UINT nFlag, quintptr id);
    HMENU hwnd() const { return m_hMenu; }
    int GetItemCount() const;
    bool SetDefault(UINT id, bool ByCommand);
    void EnableItem(UINT uID, bool nEnable, bool ByCommand);
    void CheckItem(UINT uID, bool nChecked, bool ByCommand);
    void UnCheckAll();
    void CheckRadioItem(UINT uID, bool ByCommand);
    // GetMenuState by command id: 0xFFFFFFFF (-1) when the menu has no such
    // item, 0 without a menu.
    UINT GetItemState(UINT id) const;
    void DeleteItem(UINT uID, bool ByCommand);
    void RemoveItems(int uPos1, int uPos2);
    void ClearItems();
    bool Create(HMENU nHwdPopMenu);
    void Destroy();
    QWidget* Parent() const { return m_parent; }
    void setParent(QWidget* p) { m_parent = p; }
    void SetItemID(UINT newID, UINT oldID, bool bByPosition);
    void SetItemParam(quintptr lParam, UINT id, bool bByPosition);
    quintptr GetItemParam(UINT id, bool bByPosition) const;

private:
    HMENU m_hMenu = 0;
    QPointer<QWidget> m_parent;
};
