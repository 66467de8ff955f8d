// The owner-drawn menu manager: keeps the owner-drawn items of each menu
// and the image lists they take their icons from, and answers the measure
// and draw requests of those items.
#pragma once
#include "platform/menu.h"
#include <QImage>
#include <QString>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

class CCSMenu;
class ClsSMenu;
class cImageList;

class cODMenus {
public:
    cODMenus();
    ~cODMenus();

    void IniImageList(const QImage& vBmp, int cX, int cY, const QString& vKey);
    std::shared_ptr<cImageList> GetImgLstObj(const QString& vKey) const;
    std::shared_ptr<cImageList> GetImgLstObj2(const QString& vKey, bool vCreateDef);
    bool RemoveImgLstObj(const QString& vKey);

    // Both answer only for registered items and tell whether one answered,
    // so that the owner window can mark the menu message as handled and
    // leave other owner-drawn items to the menu's standard look.
    bool On_WM_MEASUREITEM(MEASUREITEMSTRUCT* lParam);
    bool On_WM_DRAWITEM(DRAWITEMSTRUCT* lParam);

    // Registers one item as owner-drawn (MenuID is a position when
    // ByPosition is non-zero); null when the item does not exist.
    std::shared_ptr<ClsSMenu> RstMenu(HMENU MenuUpID, int MenuID, const QString& Key, int IcoIndex, int IcoSelIndex,
                                      int IcoDisIndex, int ByPosition, const QString& Tag, const QString& vILstKey,
                                      const QString& menuUrl);
    // Tells the manager that `count` more items of the menu are about to be
    // registered (a large folder's links), so that it takes room for them
    // at once.
    void ExpectItems(HMENU menu, int count);
    void RemoveMulODMenu(const QString& vTag, bool restore);
    void RemoveCol(HMENU vHmnu);

    // The collection of a menu handle, null when none; how many there are.
    CCSMenu* Collection(HMENU menu) const;
    int CollectionCount() const { return int(m_menus.size()); }
    // The item that answers requests for (menu, command id), null when none.
    std::shared_ptr<ClsSMenu> FindItem(HMENU menu, UINT itemID);

private:
    struct Held {
        std::unique_ptr<CCSMenu> items;
        quint64 removalsSeen = 0; // MenuRemovalCount of the menu when last swept
    };
    // The menu's entry, made when it has none.
    Held& heldFor(HMENU menu);
    void forgetGone(HMENU keep, Held& held);

    std::unordered_map<HMENU, Held> m_menus;
    quint64 m_destroyedSeen = 0; // DestroyedMenuCount when last swept
    std::map<QString, std::shared_ptr<cImageList>> m_lists;
    std::shared_ptr<cImageList> m_lastList;
};
