#include "uikit/cODMenus.h"
#include "uikit/CCSMenu.h"
#include "uikit/ClsSMenu.h"
#include "uikit/cImageList.h"

#include <algorithm>

cODMenus::cODMenus() = default;
cODMenus::~cODMenus() = default;

void cODMenus::IniImageList(const QImage& vBmp, int cX, int cY, const QString& vKey)
{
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

bool cODMenus::RemoveImgLstObj(const QString& vKey) { return m_lists.erase(vKey.toLower()) > 0; }

CCSMenu* cODMenus::Collection(HMENU menu) const
{
    for (const auto& c : m_menus)
        if (c->hMenu == menu)
            return c.get();
    return nullptr;
}

// Items whose menu item was deleted (a menu emptied and filled again) and
// collections of destroyed menus are forgotten, so that rebuilt menus do
// not pile up objects and a stale object never answers for a new item.
void cODMenus::forgetGone(CCSMenu* keep)
{
    m_menus.erase(std::remove_if(m_menus.begin(), m_menus.end(),
                                 [&](const std::unique_ptr<CCSMenu>& c) {
                                     return c.get() != keep && !IsMenu(c->hMenu);
                                 }),
                  m_menus.end());
    if (keep) {
        std::vector<const ClsSMenu*> stale;
        for (const auto& e : *keep)
            if (!e.object->stillInMenu())
                stale.push_back(e.object.get());
        for (const ClsSMenu* s : stale)
            keep->Remove(s);
    }
}

std::shared_ptr<ClsSMenu> cODMenus::FindItem(HMENU menu, UINT itemID)
{
    CCSMenu* col = Collection(menu);
    if (!col)
        return nullptr;
    for (const auto& e : *col)
        if (e.object->m_MenuItemID == itemID && e.object->stillInMenu())
            return e.object;
    return nullptr;
}

bool cODMenus::On_WM_MEASUREITEM(MEASUREITEMSTRUCT* lParam)
{
    if (!lParam || lParam->CtlType != ODT_MENU)
        return false;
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
    CCSMenu* col = Collection(MenuUpID);
    if (!col) {
        m_menus.push_back(std::make_unique<CCSMenu>());
        col = m_menus.back().get();
        col->hMenu = MenuUpID;
    }
    forgetGone(col);
    std::shared_ptr<ClsSMenu> item = col->Add(Key);
    if (!item->IniMe(MenuUpID, MenuID, IcoIndex, IcoSelIndex, IcoDisIndex, ByPosition, menuUrl)) {
        col->Remove(item.get());
        return nullptr;
    }
    item->setTag(Tag);
    item->IconList = GetImgLstObj2(vILstKey, true);
    return item;
}

void cODMenus::RemoveMulODMenu(const QString& vTag, bool restore)
{
    for (const auto& col : m_menus) {
        std::vector<std::shared_ptr<ClsSMenu>> hit;
        for (const auto& e : *col)
            if (e.object->Tag() == vTag)
                hit.push_back(e.object);
        for (const auto& obj : hit) {
            if (restore)
                obj->restore();
            col->Remove(obj.get());
        }
    }
}

void cODMenus::RemoveCol(HMENU vHmnu)
{
    m_menus.erase(std::remove_if(m_menus.begin(), m_menus.end(),
                                 [&](const std::unique_ptr<CCSMenu>& c) { return c->hMenu == vHmnu; }),
                  m_menus.end());
}
