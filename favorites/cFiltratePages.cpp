/*
 * Appends blocked-page entries and announces them on request; the one shared list sits in a
 * function-local holder, built at first use and again after a reset.
 */
#include "favorites/cFiltratePages.h"

void cFiltratePages::Add(const QString& ParentUrl, const QString& Url, int PopType, bool CanEvent)
{
    m_entries.append(FiltratePageEntry{ParentUrl, Url, PopType});
    if (CanEvent)
        emit eAdd(m_entries.last());
}

namespace {
std::unique_ptr<cFiltratePages>& holder()
{
    static std::unique_ptr<cFiltratePages> list;
    return list;
}
} // namespace

cFiltratePages& gFiltratePages()
{
    if (!holder())
        holder() = std::make_unique<cFiltratePages>();
    return *holder();
}

void resetFiltratePages() { holder().reset(); }
