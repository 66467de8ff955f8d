/*
 * Keeps refused windows in order of arrival and serves them by 1-based index, converted to the
 * list's 0-based position. The shared instance is created on demand, and after a reset the next
 * request gets an empty one.
 */
#include "pagehost/cFiltratePages.h"

#include "platform/AppError.h"

#include <QStringList>

void cFiltratePages::Add(const QString& ParentUrl, const QString& Url, int PopType, bool CanEvent)
{
    m_entries.append(BlockedPageEntry{ParentUrl, Url, PopType});
    if (CanEvent)
        emit eAdd(ParentUrl, Url, PopType);
}

void cFiltratePages::item(int index, QString& ParentUrl, QString& Url, int& PopType) const
{
    // Checked before the outputs are written, so a bad index leaves the caller's variables
    // unchanged.
    if (index < 1 || index > count())
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("下标越界"));
    const BlockedPageEntry& e = m_entries.at(index - 1);
    ParentUrl = e.ParentUrl;
    Url = e.Url;
    PopType = e.PopType;
}

QString cFiltratePages::GetUrl(int index) const
{
    return index >= 1 && index <= count() ? m_entries.at(index - 1).Url : QString();
}

void cFiltratePages::Remove(int index)
{
    // With 3 entries, index 0 throws, 3 removes the last and 4 does nothing.
    if (index < 1)
        throw AppError(AppError::SubscriptOutOfRange, QStringLiteral("下标越界"));
    if (index <= count())
        m_entries.removeAt(index - 1);
}

void cFiltratePages::SetAllPage(const QStringList& ParentUrls, const QStringList& Urls, const QList<int>& PopTypes,
                                int n)
{
    m_entries.clear();
    // Element 0 is skipped; value() supplies an empty string or 0 where an array is shorter than
    // n.
    for (int i = 1; i <= n; ++i)
        m_entries.append(BlockedPageEntry{ParentUrls.value(i), Urls.value(i), PopTypes.value(i)});
}

namespace {
std::unique_ptr<cFiltratePages>& listHolder()
{
    static std::unique_ptr<cFiltratePages> list;
    return list;
}
} // namespace

cFiltratePages& gFiltratePages()
{
    if (!listHolder())
        listHolder() = std::make_unique<cFiltratePages>();
    return *listHolder();
}

void resetFiltratePages() { listHolder().reset(); }
