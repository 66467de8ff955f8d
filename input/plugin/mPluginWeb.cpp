/*
 * Wraps a page control in a reference-counted object through which plug-ins read its address and
 * title and navigate it. PluginWebObject looks the control up in a table and creates the wrapper
 * on the first request; the control's destroyed signal drops the entry. A plug-in still holding a
 * reference keeps the wrapper alive after that, but its page calls then return TW_E_FAIL.
 */
#include "input/plugin/mPluginWeb.h"

#include "platform/webctl_WebBrowserControl.h"

#include <QHash>
#include <QPointer>
#include <cstring>

namespace {

class PluginWebBrowser final : public tw::ITWWebBrowser {
public:
    explicit PluginWebBrowser(webctl::WebBrowserControl* control) : m_control(control) {}

    void* QueryInterface(const char* iid) override
    {
        if (!iid) return nullptr;
        if (std::strcmp(iid, tw::IID_ITWUnknown) == 0 || std::strcmp(iid, tw::IID_ITWWebBrowser) == 0) {
            AddRef();
            return static_cast<tw::ITWWebBrowser*>(this);
        }
        return nullptr;
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override
    {
        // Copied first, because m_refs is gone once the object has deleted itself.
        const uint32_t left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

    tw::TWResult LocationURL(const char** url) override
    {
        if (!url || !m_control) return tw::TW_E_FAIL;
        m_text = m_control->LocationURL().toUtf8();
        *url = m_text.constData();
        return tw::TW_OK;
    }
    tw::TWResult LocationName(const char** title) override
    {
        if (!title || !m_control) return tw::TW_E_FAIL;
        m_text = m_control->LocationName().toUtf8();
        *title = m_text.constData();
        return tw::TW_OK;
    }
    tw::TWResult Navigate(const char* url) override
    {
        if (!url || !m_control) return tw::TW_E_FAIL;
        m_control->Navigate2(QString::fromUtf8(url));
        return tw::TW_OK;
    }

private:
    ~PluginWebBrowser() = default;
    QPointer<webctl::WebBrowserControl> m_control;
    // Backs the pointers from both LocationURL and LocationName, so a returned string lasts only
    // until the next successful call of either.
    QByteArray m_text;
    uint32_t m_refs = 0;
};

// One object per live control; the table holds a reference until the
// control is destroyed.
QHash<webctl::WebBrowserControl*, PluginWebBrowser*>& pluginWebObjects()
{
    static QHash<webctl::WebBrowserControl*, PluginWebBrowser*> table;
    return table;
}

} // namespace

tw::TWRef<tw::ITWUnknown> PluginWebObject(webctl::WebBrowserControl* control)
{
    if (!control) return {};
    auto& table = pluginWebObjects();
    PluginWebBrowser* object = table.value(control);
    if (!object) {
        object = new PluginWebBrowser(control);
        object->AddRef();
        table.insert(control, object);
        // Removing the entry keeps a later control at the same address from getting this wrapper.
        // With one plug-in reference left, the count goes from 2 to 1.
        QObject::connect(control, &QObject::destroyed, [control] {
            if (PluginWebBrowser* gone = pluginWebObjects().take(control)) gone->Release();
        });
    }
    return tw::TWRef<tw::ITWUnknown>::Share(static_cast<tw::ITWWebBrowser*>(object));
}
