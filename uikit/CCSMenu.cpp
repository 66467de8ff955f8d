/*
 * Holds a menu's items in one vector, in the order added, and finds them by position, key or
 * command id. Position and key are looked up in the vector itself, ids through an index that
 * WithId brings up to date when asked. Appending leaves m_version alone, so the index just reads
 * on from m_indexed; a removal shifts positions and must raise m_version, or WithId would go on
 * returning removed items.
 */
#include "uikit/CCSMenu.h"
#include "platform/AppError.h"
#include "uikit/ClsSMenu.h"

#include <algorithm>

std::shared_ptr<ClsSMenu> CCSMenu::Add(const QString& sKey)
{
    if (!sKey.isEmpty() && item(sKey))
        throw AppError(457, QStringLiteral("此键已经与该集合中的一个元素相关联"));
    // The command id must be set before the next WithId call, which files the item under the id it
    // has then.
    auto obj = std::make_shared<ClsSMenu>();
    obj->setKey(sKey);
    // Appended: the look-up index takes it at its next use, without being
    // made anew (a folder of 100,000 links is looked up between its slices).
    m_items.push_back(Entry{sKey, obj});
    return obj;
}

void CCSMenu::Reserve(size_t more)
{
    m_items.reserve(m_items.size() + more);
    m_byId.reserve(m_byId.size() + more);
}

std::shared_ptr<ClsSMenu> CCSMenu::item(int index) const
{
    if (index < 1 || index > count())
        return nullptr;
    return m_items[size_t(index - 1)].object;
}

std::shared_ptr<ClsSMenu> CCSMenu::item(const QString& key) const
{
    // Items without a key are stored with an empty one, so an empty key must not match them.
    if (key.isEmpty())
        return nullptr;
    for (const Entry& e : m_items)
        if (e.key.compare(key, Qt::CaseInsensitive) == 0)
            return e.object;
    return nullptr;
}

void CCSMenu::Remove(int index)
{
    if (index >= 1 && index <= count()) {
        m_items.erase(m_items.begin() + (index - 1));
        ++m_version;
    }
}

void CCSMenu::Remove(const QString& key)
{
    auto it = std::find_if(m_items.begin(), m_items.end(),
                           [&](const Entry& e) { return !key.isEmpty() && e.key.compare(key, Qt::CaseInsensitive) == 0; });
    if (it != m_items.end()) {
        m_items.erase(it);
        ++m_version;
    }
}

void CCSMenu::Remove(const ClsSMenu* object)
{
    auto it = std::find_if(m_items.begin(), m_items.end(), [&](const Entry& e) { return e.object.get() == object; });
    if (it != m_items.end()) {
        m_items.erase(it);
        ++m_version;
    }
}

// After five indexed items and two appended, the loop visits just the last two. The returned
// reference points into the index, so don't hold it across changes to the collection.
const std::vector<std::shared_ptr<ClsSMenu>>& CCSMenu::WithId(UINT id) const
{
    if (m_indexVersion != m_version) {
        m_byId.clear();
        m_indexed = 0;
        m_indexVersion = m_version;
    }
    for (; m_indexed < m_items.size(); ++m_indexed)
        m_byId[m_items[m_indexed].object->m_MenuItemID].push_back(m_items[m_indexed].object);
    static const std::vector<std::shared_ptr<ClsSMenu>> none;
    const auto found = m_byId.find(id);
    return found == m_byId.end() ? none : found->second;
}
