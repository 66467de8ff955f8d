/*
 * Keeps the plug-ins' pop-up menu in step with the collection of registered commands. A command at
 * position p has the menu id 200 + p, which OnClick turns back into the position. Adding and
 * removing must therefore change menu and collection together, and pictures are set afterwards
 * from the final positions.
 */
#include "input/plugin/cPlugins_Menu.h"

#include "input/plugin/PluginGlobals.h"
#include "input/plugin/mPluginCaption.h"
#include "mainstate/MainGlobals.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cImageList.h"
#include "uikit/cODMenus.h"
#include "uikit/cPopMenu.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

namespace {
const QString kTag = QStringLiteral("plugin");
const QString kList = QStringLiteral("plugin2");
constexpr int kFirstId = 201;

cPopMenu* popup() { return pluginGlobals().gPluginMenuPopup.get(); }

// The plug-in's picture as an icon; null when it has none.
QIcon iconOf(tw::ITWMenuPlugin* object)
{
    const tw::TWIcon* icon = nullptr;
    // Pictures without pixels or with a side outside 1 to 256 count as none.
    if (!PluginCall("Plugin Icon", object, [&] { return object->Icon(&icon); }) || !icon || !icon->argb || icon->width <= 0
        || icon->height <= 0 || icon->width > 256 || icon->height > 256)
        return {};
    const QImage image(reinterpret_cast<const uchar*>(icon->argb), icon->width, icon->height, icon->width * 4,
                       QImage::Format_ARGB32);
    // The QImage merely refers to the plug-in's pixels; the copy makes the icon independent of
    // that memory.
    return QIcon(QPixmap::fromImage(image.copy()));
}
} // namespace

void cPlugins_Menu::AddMenu(tw::TWRef<tw::ITWMenuPlugin> obj)
{
    cPopMenu* menu = popup();
    if (!menu || !obj) return;
    // Fetched before anything changes, since it may throw and must not leave a half-added item.
    const QString caption = PluginCaption(obj.get());
    if (m_items.Count() == 0) menu->ClearItems();
    // With two commands present the new id is 203, matching position 3 after the Append below.
    const int id = kFirstId + m_items.Count();
    menu->Add(caption, MF_STRING, quintptr(id));
    PluginCall("Plugin SetMenuItem", obj.get(), [&] { return obj->SetMenuItem(reinterpret_cast<tw::TWMenu>(menu->hwnd()), id); });
    m_items.Append(obj);
    if (cODMenus* od = uikitGlobals().gODMenus.get()) {
        auto list = od->GetImgLstObj2(kList, true);
        if (list && !list->hwnd()) list->Create(16, 16);
    }
    SetPluginMenuImage(m_items.Count());
}

void cPlugins_Menu::SetPluginMenuImage(int position)
{
    cODMenus* od = uikitGlobals().gODMenus.get();
    cPopMenu* menu = popup();
    tw::ITWMenuPlugin* object = m_items.At(position);
    if (!od || !menu || !object) return;
    int index = -1;
    const QIcon icon = iconOf(object);
    if (!icon.isNull())
        if (auto list = od->GetImgLstObj2(kList, true)) index = list->AddIcon(icon, true);
    // Without a picture of its own the item uses image 0 of the shared list.
    if (index >= 0)
        od->RstMenu(menu->hwnd(), 200 + position, QString(), index, -1, -1, 0, kTag, kList, QString());
    else
        od->RstMenu(menu->hwnd(), 200 + position, QString(), 0, -1, -1, 0, kTag, kTag, QString());
}

void cPlugins_Menu::RemoveMenu(tw::ITWUnknown* obj)
{
    if (mainGlobals().gIsExiting) return;
    cPopMenu* menu = popup();
    if (cODMenus* od = uikitGlobals().gODMenus.get()) {
        // The picture list is dropped whole and started anew; the loop at the end adds the
        // remaining pictures again.
        od->RemoveMulODMenu(kTag, true);
        od->RemoveImgLstObj(kList);
        od->GetImgLstObj2(kList, true);
    }
    const int at = m_items.IndexOf(obj);
    if (at > 0) {
        if (menu) {
            menu->DeleteItem(UINT(200 + at), true);
            // Closes the gap in the ids. Removing position 1 of 3 deletes 201, then 202 becomes
            // 201 and 203 becomes 202; going upwards, the new id is always free. The count must
            // still include the removed command here.
            for (int k = at; k <= m_items.Count() - 1; ++k) menu->SetItemID(UINT(k + 200), UINT(k + 201), false);
        }
        m_items.RemoveAt(at);
    }
    if (m_items.Count() == 0 && menu) {
        menu->ClearItems();
        menu->Add(QStringLiteral("(空)"), MF_STRING | MF_GRAYED | MF_DISABLED, 0);
    }
    for (int p = 1; p <= m_items.Count(); ++p) SetPluginMenuImage(p);
}

void cPlugins_Menu::OnClick(int id)
{
    if (tw::ITWMenuPlugin* object = m_items.At(id - 200)) PluginCall("Plugin OnClick", object, [&] { return object->OnClick(); });
}
