/*
 * Answers the calls that a plug-in makes on its host. Requests for windows, pages and controls
 * read the global main form and page table and reply through an out pointer, where null together
 * with TW_OK means that there is nothing to give. AddPlugin and RemovePlugin first check that the
 * object has the interface its kind claims, then pass it to the matching registry in
 * pluginGlobals(), with registryStep turning a failure there into a result code.
 */
#include "input/plugin/cOutPortInfo.h"

#include "app/mSkipStep.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugins_Command.h"
#include "input/plugin/cPlugins_Menu.h"
#include "input/plugin/cPlugins_Sideband.h"
#include "input/plugin/cPlugins_Toolband.h"
#include "input/plugin/mPluginWeb.h"
#include "mainstate/IMainForm.h"
#include "mainstate/MainGlobals.h"
#include "pagehost/cLBrowser.h"
#include "pagehost/frmBrowser.h"
#include "platform/AppError.h"
#include "platform/cmnctrl.h"
#include "uikit/mControlLib.h"

#include <QWidget>
#include <cstring>

namespace {

// Finds the form of the active page. Page numbers start at 1, so 0 means no page; an empty slot
// gives null as well, and callers must expect that.
frmBrowser* outPortActivePage()
{
    const MainGlobals& g = mainGlobals();
    if (g.gPageCount < 1 || g.gActivePage < 1 || g.gActivePage > kMaxPages) return nullptr;
    const cLBrowser* slot = g.gPages[size_t(g.gActivePage)].get();
    return slot ? slot->webForm.data() : nullptr;
}

// Runs a registry step; a failure of the registry is logged and goes back
// to the plug-in.
tw::TWResult registryStep(const std::function<void()>& step)
{
    return SkipOnFailure(QStringLiteral("Plugin registry"), step) ? tw::TW_OK : tw::TW_E_FAIL;
}

} // namespace

void* cOutPortInfo::QueryInterface(const char* iid)
{
    if (!iid) return nullptr;
    // Both ids lead to the same ITWInfo pointer. The cast fixes which base the untyped pointer
    // refers to, and AddRef comes first because the caller receives a counted reference.
    if (std::strcmp(iid, tw::IID_ITWUnknown) == 0 || std::strcmp(iid, tw::IID_ITWInfo) == 0) {
        AddRef();
        return static_cast<tw::ITWInfo*>(this);
    }
    return nullptr;
}

tw::TWResult cOutPortInfo::GetMainWindowObj(tw::TWWindow* window)
{
    if (!window) return tw::TW_E_POINTER;
    // IMainForm and QWidget are separate bases, so the dynamic_cast finds the widget part before
    // the type is lost in the untyped pointer. A main form that is not a widget gives null.
    IMainForm* main = mainGlobals().gMainForm;
    *window = main ? static_cast<void*>(dynamic_cast<QWidget*>(main)) : nullptr;
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::GetActiveWindow(tw::TWWindow* window)
{
    if (!window) return tw::TW_E_POINTER;
    *window = static_cast<QWidget*>(outPortActivePage());
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::GetForegroundWebObj(tw::ITWUnknown** web)
{
    if (!web) return tw::TW_E_POINTER;
    *web = nullptr;
    frmBrowser* page = outPortActivePage();
    // Having no active page is a valid answer, so the plug-in must test the pointer and not just
    // the result.
    if (!page) return tw::TW_OK;
    tw::TWRef<tw::ITWUnknown> object = PluginWebObject(page->webMe());
    if (object) {
        // The local reference ends with this method, so the plug-in needs one of its own, which it
        // has to release.
        object->AddRef();
        *web = object.get();
    }
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::ShowPopupWindow(void*, tw::TWBool* shown)
{
    // The form is ignored and the answer is always "not shown".
    if (shown) *shown = tw::TW_FALSE;
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::NewWebWindow(const char* url)
{
    IMainForm* main = mainGlobals().gMainForm;
    // A null address gives TW_E_FAIL here, as a missing main form does, not TW_E_POINTER.
    if (!url || !main) return tw::TW_E_FAIL;
    bool back = false;
    main->NewWebbrowser(QString::fromUtf8(url), nullptr, back, false, -1, false);
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::CreateTCmnCtrl(int32_t kind, void** control)
{
    if (!control) return tw::TW_E_POINTER;
    *control = nullptr;
    const char* clsid = nullptr;
    switch (kind) {
    case tw::TW_CTRL_TOOLBAR: clsid = CmnClsid::Toolbar; break;
    case tw::TW_CTRL_TREEVIEW: clsid = CmnClsid::TreeView; break;
    case tw::TW_CTRL_LISTVIEW: clsid = CmnClsid::ListView; break;
    case tw::TW_CTRL_TABCONTROL: clsid = CmnClsid::TabCtrl; break;
    case tw::TW_CTRL_STATUSBAR: clsid = CmnClsid::StatusBar; break;
    case tw::TW_CTRL_REBAR: clsid = CmnClsid::Rebar; break;
    // An unknown kind leaves the null written above and still reports success.
    default: return tw::TW_OK;
    }
    *control = CreateControlLibObject(QString::fromLatin1(clsid));
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::SendMessage(int32_t, int32_t, int32_t, int32_t* result)
{
    if (result) *result = 0;
    return tw::TW_OK;
}

tw::TWResult cOutPortInfo::AddPlugin(tw::ITWUnknown* object, int32_t kind, int32_t* result)
{
    if (result) *result = 0;
    if (!object) return tw::TW_E_POINTER;
    PluginGlobals& g = pluginGlobals();
    tw::TWRef<tw::ITWUnknown> obj = tw::TWRef<tw::ITWUnknown>::Share(object);
    switch (kind) {
    case tw::TW_KIND_MENU: {
        // An object without the claimed interface is turned away before the registry is touched.
        auto typed = obj.As<tw::ITWMenuPlugin>(tw::IID_ITWMenuPlugin);
        if (!typed) return tw::TW_E_TYPEMISMATCH;
        // AddMenu throws when the caption cannot be had; the plug-in then gets TW_E_FAIL.
        // Capturing by reference is enough because the step has run by the time registryStep
        // returns.
        return registryStep([&] { g.gPluginMenus->AddMenu(typed); });
    }
    case tw::TW_KIND_SIDEBAND: {
        auto typed = obj.As<tw::ITWSideBand>(tw::IID_ITWSideBand);
        if (!typed) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginSidebands->AddBand(typed); });
    }
    case tw::TW_KIND_TOOLBAND: {
        auto typed = obj.As<tw::ITWToolBand>(tw::IID_ITWToolBand);
        if (!typed) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginToolbands->AddBand(typed); });
    }
    case tw::TW_KIND_COMMAND: {
        auto typed = obj.As<tw::ITWCommandPlugin>(tw::IID_ITWCommandPlugin);
        if (!typed) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginCommands->Add(typed); });
    }
    // Unknown kinds are accepted and ignored, both here and in RemovePlugin.
    default: return tw::TW_OK;
    }
}

tw::TWResult cOutPortInfo::RemovePlugin(tw::ITWUnknown* object, int32_t kind, int32_t* result)
{
    if (result) *result = 0;
    if (!object) return tw::TW_E_POINTER;
    PluginGlobals& g = pluginGlobals();
    tw::TWRef<tw::ITWUnknown> obj = tw::TWRef<tw::ITWUnknown>::Share(object);
    switch (kind) {
    case tw::TW_KIND_MENU:
        // The interface is queried just as a check. The registry gets the original object, because
        // it looks its entries up by that pointer; an object that was not registered is no error.
        if (!obj.As<tw::ITWMenuPlugin>(tw::IID_ITWMenuPlugin)) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginMenus->RemoveMenu(object); });
    case tw::TW_KIND_SIDEBAND:
        if (!obj.As<tw::ITWSideBand>(tw::IID_ITWSideBand)) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginSidebands->RemoveBand(object); });
    case tw::TW_KIND_TOOLBAND:
        if (!obj.As<tw::ITWToolBand>(tw::IID_ITWToolBand)) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginToolbands->RemoveBand(object); });
    case tw::TW_KIND_COMMAND:
        if (!obj.As<tw::ITWCommandPlugin>(tw::IID_ITWCommandPlugin)) return tw::TW_E_TYPEMISMATCH;
        return registryStep([&] { g.gPluginCommands->Remove(object); });
    default: return tw::TW_OK;
    }
}
