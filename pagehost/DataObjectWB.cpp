/*
 * Answers questions about one drag by probing the attached data object for clipboard formats and
 * passing the bytes to the dragdrop helpers. Without an object, the queries that need one give an
 * empty result or 0. A picture's address takes the longest path: the HTML text is fetched, its
 * fragment and source address are taken from it, and the fragment must pass the picture test
 * before its src is extracted.
 */
#include "pagehost/DataObjectWB.h"

#include "pagehost/mDragDecisions.h"
#include "platform/codepage.h"

using namespace dataobject;

namespace {
int urlFormat() { return RegisterClipboardFormat(kUrlFormatName); }
int htmlFormat() { return RegisterClipboardFormat(kHtmlFormatName); }
} // namespace

QString DataObjectWB::GetText() const
{
    if (!m_data)
        return QString();
    // CF_TEXT is read only when the address format yields no data; either result is decoded as
    // ANSI text.
    std::optional<QByteArray> memory = m_data->GetData(urlFormat());
    if (!memory)
        memory = m_data->GetData(CF_TEXT);
    return memory ? ReadAnsiText(*memory) : QString();
}

QStringList DataObjectWB::Files() const
{
    QStringList files;
    if (!m_data)
        return files;
    for (const QString& path : m_data->DropFiles())
        files.append(dragdrop::ToHalfWidth(path));
    return files;
}

QString DataObjectWB::GetCFHtml() const
{
    if (!m_data)
        return QString();
    const std::optional<QByteArray> memory = m_data->GetData(htmlFormat());
    if (!memory)
        return QString();
    // Decoding stops at the first NUL, so "abc\0xy" gives "abc"; data without one is used whole.
    const qsizetype nul = memory->indexOf('\0');
    return dragdrop::Utf8ToString(nul < 0 ? *memory : memory->left(nul));
}

QString DataObjectWB::GetFragment(const QString& vHtml) const { return dragdrop::GetFragment(vHtml); }

int DataObjectWB::IsImageDrop(const QString& vImghtml) const
{
    if (!m_data || !m_data->QueryGetData(CF_DIB))
        return 0;
    return dragdrop::ImgTagPosition(vImghtml);
}

QString DataObjectWB::GetHtmlDragDropType() const
{
    if (!m_data)
        return QString();
    // Tested first because a dragged picture may offer an address as well; HTML without a bitmap
    // falls through to the later tests.
    if (m_data->QueryGetData(htmlFormat()) && m_data->QueryGetData(CF_DIB))
        return QStringLiteral("img");
    if (m_data->QueryGetData(urlFormat()))
        return QStringLiteral("url");
    if (m_data->QueryGetData(CF_TEXT))
        return QStringLiteral("text");
    return QString();
}

QString DataObjectWB::GetImageUrl() const
{
    const QString html = GetCFHtml();
    const QString fragment = GetFragment(html);
    const QString base = dragdrop::GetSourceUrl(html);
    return IsImageDrop(fragment) > 0 ? dragdrop::ExtractImageSrc(base, fragment) : QString();
}
