// The host object every plug-in receives in Connect: it registers what a
// plug-in offers and answers what the plug-in may ask of the browser. It has
// no state of its own; it works on the program-wide objects.
#pragma once
#include "input/plugin/TWPluginLib.h"

class cOutPortInfo final : public tw::ITWInfo {
public:
    cOutPortInfo() = default;
    virtual ~cOutPortInfo() = default;

    void* QueryInterface(const char* iid) override;
    // The object belongs to the program: references are counted for the
    // plug-ins' sake and never free it.
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override { return m_refs > 0 ? --m_refs : 0; }

    tw::TWResult GetMainWindowObj(tw::TWWindow* window) override;
    tw::TWResult GetActiveWindow(tw::TWWindow* window) override;
    tw::TWResult GetForegroundWebObj(tw::ITWUnknown** web) override;
    tw::TWResult ShowPopupWindow(void* form, tw::TWBool* shown) override;
    tw::TWResult NewWebWindow(const char* url) override;
    tw::TWResult CreateTCmnCtrl(int32_t kind, void** control) override;
    tw::TWResult SendMessage(int32_t msg, int32_t wParam, int32_t lParam, int32_t* result) override;
    tw::TWResult AddPlugin(tw::ITWUnknown* object, int32_t kind, int32_t* result) override;
    tw::TWResult RemovePlugin(tw::ITWUnknown* object, int32_t kind, int32_t* result) override;

private:
    uint32_t m_refs = 0;
};
