// The owner-drawn items of one menu handle, in the order added, keyed by
// item key when one was given.
#pragma once
#include "platform/menu.h"
#include <QString>
#include <memory>
#include <vector>

class ClsSMenu;

class CCSMenu {
public:
    HMENU hMenu = 0;

    // A new item, added under sKey when sKey is not empty. Throws AppError
    // when the key is taken already.
    std::shared_ptr<ClsSMenu> Add(const QString& sKey);
    // By 1-based position; null when out of range.
    std::shared_ptr<ClsSMenu> item(int index) const;
    // By key; null when there is none.
    std::shared_ptr<ClsSMenu> item(const QString& key) const;
    int count() const { return int(m_items.size()); }
    void Remove(int index);
    void Remove(const QString& key);
    void Remove(const ClsSMenu* object);
    void Clear() { m_items.clear(); }

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    struct Entry {
        QString key;
        std::shared_ptr<ClsSMenu> object;
    };

private:
    std::vector<Entry> m_items;
};
