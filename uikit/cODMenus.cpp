/*
 * Keeps the owner-drawn items of each menu by menu handle, and the image lists they draw with by a
 * key whose case is ignored. RstMenu registers an item and gives it its image list; the measure
 * and draw messages are then answered by the item found from menu and ID, and false means the
 * message was not handled here. Menus can be emptied or destroyed without notice to this class, so
 * registering clears out what is gone and lookup passes over items no longer in their menu.
 */
#include "uikit/cODMenus.h"
#include "platform/menuChanges.h"
#include "uikit/CCSMenu.h"
#include "uikit/ClsSMenu.h"
#include "uikit/cImageList.h"

#include <algorithm>

cODMenus::cODMenus() = default;
cODMenus::~cODMenus() = default;

void cODMenus::IniImageList(const QImage& vBmp, int cX, int cY, const QString& vKey)
{
    // An existing list object is refilled, not replaced, so items that already share it get the
    // new pictures. A new one is made without a handle, since loading creates it. Magenta is the
    // transparent colour.
    std::shared_ptr<cImageList> list = GetImgLstObj(vKey);
    if (!list)
        list = GetImgLstObj2(vKey, false);
    m_lastList = list;
    list->LoadImageList_Object(vBmp, cX, cY, 0xFF00FF);
}

std::shared_ptr<cImageList> cODMenus::GetImgLstObj(const QString& vKey) const
{
    auto it = m_lists.find(vKey.toLower());
    return it == m_lists.end() ? nullptr : it->second;
}

std::shared_ptr<cImageList> cODMenus::GetImgLstObj2(const QString& vKey, bool vCreateDef)
{
    if (auto list = GetImgLstObj(vKey))
        return list;
    auto list = std::make_shared<cImageList>();
    if (vCreateDef)
        list->Create(16, 16);
    m_lists[vKey.toLower()] = list;
    return list;
}

// This drops only the map's hold on the list; items that share it keep it alive.
bool cODMenus::RemoveImgLstObj(const QString& vKey) { return m_lists.erase(vKey.toLower()) > 0; }

CCSMenu* cODMenus::Collection(HMENU menu) const
{
    const auto found = m_menus.find(menu);
    return found == m_menus.end() ? nullptr : found->second.items.get();
}

// Items whose menu item was deleted (a menu emptied and filled again) and
// collections of destroyed menus are forgotten, so that rebuilt menus do
// not pile up objects and a stale object never answers for a new item.
// Each is looked for only when the menus say that something went since the
// last look, so that filling a menu costs the same for every item.
void cODMenus::forgetGone(HMENU keep, Held& held)
{
    if (DestroyedMenuCount() != m_destroyedSeen) {
        m_destroyedSeen = DestroyedMenuCount();
        // The entry for keep is passed over whatever IsMenu says, because held refers into it and
        // is used below.
        for (auto it = m_menus.begin(); it != m_menus.end();)
            it = it->first != keep && !IsMenu(it->first) ? m_menus.erase(it) : std::next(it);
    }
    const quint64 removals = MenuRemovalCount(keep);
    if (removals != held.removalsSeen) {
        held.removalsSeen = removals;
        held.items->RemoveIf([](const ClsSMenu& item) { return !item.stillInMenu(); });
    }
}

cODMenus::Held& cODMenus::heldFor(HMENU menu)
{
    Held& held = m_menus[menu];
    if (!held.items) {
        held.items = std::make_unique<CCSMenu>();
        held.items->hMenu = menu;
        // Starting at the present count keeps removals from before the first item from causing a
        // needless sweep.
        held.removalsSeen = MenuRemovalCount(menu);
    }
    return held;
}

std::shared_ptr<ClsSMenu> cODMenus::FindItem(HMENU menu, UINT itemID)
{
    CCSMenu* col = Collection(menu);
    if (!col)
        return nullptr;
    // Several items can carry one ID, for example a stale one that stays until the next RstMenu
    // for this menu; the first still in the menu answers.
    for (const std::shared_ptr<ClsSMenu>& item : col->WithId(itemID))
        if (item->stillInMenu())
            return item;
    return nullptr;
}

bool cODMenus::On_WM_MEASUREITEM(MEASUREITEMSTRUCT* lParam)
{
    if (!lParam || lParam->CtlType != ODT_MENU)
        return false;
    // A measure message has no field for the menu handle, so itemData must carry it or the item is
    // not found. A draw message brings the menu in hwndItem.
    auto item = FindItem(HMENU(lParam->itemData), lParam->itemID);
    if (item)
        item->SetSize(lParam);
    return item != nullptr;
}

bool cODMenus::On_WM_DRAWITEM(DRAWITEMSTRUCT* lParam)
{
    if (!lParam || lParam->CtlType != ODT_MENU)
        return false;
    auto item = FindItem(lParam->hwndItem, lParam->itemID);
    if (item)
        item->MeDraw(lParam);
    return item != nullptr;
}

std::shared_ptr<ClsSMenu> cODMenus::RstMenu(HMENU MenuUpID, int MenuID, const QString& Key, int IcoIndex,
                                            int IcoSelIndex, int IcoDisIndex, int ByPosition, const QString& Tag,
                                            const QString& vILstKey, const QString& menuUrl)
{
    Held& held = heldFor(MenuUpID);
    // Clearing runs before Add, so the new item is not tested by stillInMenu() before IniMe has
    // tied it to the menu.
    forgetGone(MenuUpID, held);
    CCSMenu* col = held.items.get();
    std::shared_ptr<ClsSMenu> item = col->Add(Key);
    if (!item->IniMe(MenuUpID, MenuID, IcoIndex, IcoSelIndex, IcoDisIndex, ByPosition, menuUrl)) {
        // An item that could not be set up is taken out again, so that no lookup meets it.
        col->Remove(item.get());
        return nullptr;
    }
    item->setTag(Tag);
    // An unknown key gets an empty 16 by 16 list. A later IniImageList with that key fills the
    // same object, so menus may be built before their pictures are loaded.
    item->IconList = GetImgLstObj2(vILstKey, true);
    return item;
}

void cODMenus::ExpectItems(HMENU menu, int count)
{
    if (count > 0)
        heldFor(menu).items->Reserve(size_t(count));
}

void cODMenus::RemoveMulODMenu(const QString& vTag, bool restore)
{
    for (auto& [menu, held] : m_menus) {
        // Items are restored while the collection still holds them, as RemoveIf then drops them.
        // The menu's own entry stays, even when empty.
        if (restore)
            for (const auto& e : *held.items)
                if (e.object->Tag() == vTag)
                    e.object->restore();
        held.items->RemoveIf([&](const ClsSMenu& item) { return item.Tag() == vTag; });
    }
}

// Forgets the menu's items without calling restore() on them.
void cODMenus::RemoveCol(HMENU vHmnu) { m_menus.erase(vHmnu); }
