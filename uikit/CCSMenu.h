// The owner-drawn items of one menu handle, in the order added, keyed by
// item key when one was given.
#pragma once
#include "platform/menu.h"
#include <QString>
#include <algorithm>
#include <memory>
#include <unordered_map>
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
    // Room for `more` items still to be added (and their look-up), taken
    // at once rather than by growing as they come.
    void Reserve(size_t more);
    void Remove(int index);
    void Remove(const QString& key);
    void Remove(const ClsSMenu* object);
    // Removes every item the predicate holds for, in one pass.
    template <class Pred>
    void RemoveIf(Pred pred)
    {
        const auto from = std::remove_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return pred(*e.object); });
        if (from != m_items.end()) {
            m_items.erase(from, m_items.end());
            ++m_version;
        }
    }
    void Clear()
    {
        m_items.clear();
        ++m_version;
    }
    // The items taken over with that command id, in the order added (a
    // look-up index, rebuilt after the items changed).
    const std::vector<std::shared_ptr<ClsSMenu>>& WithId(UINT id) const;

    auto begin() const { return m_items.begin(); }
    auto end() const { return m_items.end(); }

    struct Entry {
        QString key;
        std::shared_ptr<ClsSMenu> object;
    };

private:
    std::vector<Entry> m_items;
    quint64 m_version = 0; // counts changes of m_items other than appending
    mutable quint64 m_indexVersion = ~quint64(0);
    mutable size_t m_indexed = 0; // the items (from the first) in m_byId
    mutable std::unordered_map<UINT, std::vector<std::shared_ptr<ClsSMenu>>> m_byId;
};
