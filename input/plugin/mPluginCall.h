// Calls into plug-in code: a plug-in is somebody else's library, so a call
// that fails (a failure code or a C++ exception) is logged with the caller's
// label and reported as a failure, never thrown into the browser.
#pragma once
#include "input/plugin/TWPluginLib.h"

#include <QString>
#include <exception>
#include <functional>
#include <vector>

// Runs call into the plug-in object `object` (or into the plug-in being
// loaded); true when it answered a success code. A failure leaves one line
// "<label>: <why>" in Error.Log. A call that holds the GUI thread too long
// is recorded against its plug-in (input/plugin/mPluginGuard.h).
bool PluginCall(const char* label, const void* object, const std::function<tw::TWResult()>& call);

// The UTF-8 text a plug-in returned, "" for null.
QString PluginText(const char* text);

// The identity of a plug-in object (what QueryInterface(IID_ITWUnknown)
// answers), for telling whether two references are the same object.
tw::TWRef<tw::ITWUnknown> PluginIdentity(tw::ITWUnknown* object);

// An ordered list of registered plug-in objects, positions counted from 1,
// found again by identity.
template <typename T> class PluginCollection {
public:
    int Count() const { return int(m_items.size()); }
    // The object at 1..Count, null elsewhere.
    T* At(int position) const
    {
        return position >= 1 && position <= Count() ? m_items[size_t(position - 1)].object.get() : nullptr;
    }
    // The position of the registered object that is the same object as
    // `object`, 0 when none.
    int IndexOf(tw::ITWUnknown* object) const
    {
        const tw::TWRef<tw::ITWUnknown> id = PluginIdentity(object);
        if (!id) return 0;
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].identity.get() == id.get()) return int(i) + 1;
        return 0;
    }
    // The position of exactly this interface pointer, 0 when none (compares
    // pointers only: a pointer kept in a menu item may name an object that is
    // gone).
    int PositionOfPointer(const void* pointer) const
    {
        for (size_t i = 0; i < m_items.size(); ++i)
            if (m_items[i].object.get() == pointer) return int(i) + 1;
        return 0;
    }
    void Append(tw::TWRef<T> object)
    {
        Item item;
        item.identity = PluginIdentity(object.get());
        item.object = std::move(object);
        m_items.push_back(std::move(item));
    }
    void RemoveAt(int position)
    {
        if (position >= 1 && position <= Count()) m_items.erase(m_items.begin() + (position - 1));
    }

private:
    struct Item {
        tw::TWRef<T> object;
        tw::TWRef<tw::ITWUnknown> identity;
    };
    std::vector<Item> m_items;
};
