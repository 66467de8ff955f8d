/*
 * Turns the raw material of a drag or drop into decisions: a direction, an address, or the text to
 * open. For a dragged picture the bytes pass through Utf8ToString, GetFragment and GetSourceUrl
 * cut the pieces out of that text, and ExtractImageSrc can make the picture's address absolute
 * through MakeAbsoluteUrl and GetUrlRoot. For a drop, DroppedAddresses prefers files and falls
 * back on DroppedText. The functions keep no state between calls, and the text helpers report a
 * missing piece with an empty string.
 */
#include "pagehost/mDragDecisions.h"

#include "pagehost/DataObjectWB.h"
#include "platform/codepage.h"
#include "platform/dataobject.h"

#include <QStringDecoder>
#include <cstdlib>

namespace dragdrop {

int GetDragDirection(int startX, int startY, int endX, int endY)
{
    // Screen y grows downwards, so the vertical difference is turned round to make upward movement
    // positive. From (10,50) to (30,30) both dx and up are 20, and the first test makes that
    // diagonal a drag to the right.
    const int dx = endX - startX;
    const int up = startY - endY;
    if (dx > 0 && std::abs(up) <= dx)
        return 0;
    if (up > 0 && std::abs(dx) <= up)
        return 1;
    if (dx < 0 && std::abs(up) <= std::abs(dx))
        return 2;
    if (up < 0 && std::abs(dx) <= std::abs(up))
        return 3;
    // Reached only when both differences are 0, since any other pair satisfies one of the four
    // tests.
    return -1;
}

QString Utf8ToString(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QString();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    // Text that is no UTF-8 gives nothing, so no fragment or source address
    // is read from it.
    return decoder.hasError() ? QString() : text;
}

QString GetFragment(const QString& html)
{
    static const QString start = QStringLiteral("<!--StartFragment-->");
    static const QString end = QStringLiteral("<!--EndFragment-->");
    const qsizetype s = html.indexOf(start, 0, Qt::CaseInsensitive);
    if (s < 0)
        return QString();
    // The search starts at the start marker, so an end marker standing before it is ignored.
    const qsizetype e = html.indexOf(end, s, Qt::CaseInsensitive);
    if (e < 0)
        return QString();
    const qsizetype from = s + start.size();
    return e > from ? html.mid(from, e - from) : QString();
}

QString GetSourceUrl(const QString& html)
{
    static const QString key = QStringLiteral("SourceURL:");
    const qsizetype s = html.indexOf(key, 0, Qt::CaseInsensitive);
    if (s < 0)
        return QString();
    const qsizetype from = s + key.size();
    const qsizetype e = html.indexOf(QStringLiteral("\r\n"), from);
    if (e < 0)
        return QString();
    return html.mid(from, e - from);
}

int ImgTagPosition(const QString& fragment)
{
    // indexOf counts from 0 and gives -1 for nothing found; adding 1 turns these into a position
    // from 1 and 0. In "<p><IMG " the tag is at index 3, so the result is 4.
    return int(fragment.indexOf(QStringLiteral("<IMG "), 0, Qt::CaseInsensitive) + 1);
}

QString ExtractImageSrc(const QString& base, const QString& fragment)
{
    const qsizetype img = fragment.indexOf(QStringLiteral("<IMG "), 0, Qt::CaseInsensitive);
    if (img < 0)
        return QString();
    const qsizetype p = fragment.indexOf(QStringLiteral("src="), img + 1, Qt::CaseInsensitive);
    if (p < 0)
        return QString();
    // A fragment cut off inside the tag has no ">"; its end then serves as the limit of the value.
    qsizetype gt = fragment.indexOf(QLatin1Char('>'), p);
    if (gt < 0)
        gt = fragment.size();
    QString src;
    const qsizetype valueAt = p + 4;
    const QChar first = valueAt < fragment.size() ? fragment.at(valueAt) : QChar();
    if (first == QLatin1Char('\'') || first == QLatin1Char('"')) {
        // A quoted value may hold blanks, so it runs to the same kind of quote. If that quote is
        // missing, src stays empty and so does the result.
        const qsizetype end = fragment.indexOf(first, valueAt + 1);
        if (end > 0 && end < gt)
            src = fragment.mid(valueAt + 1, end - valueAt - 1);
    } else {
        // An unquoted value ends at a blank or at the tag's end, whichever comes first. In "<IMG
        // src=a.gif width=5>" the value starts at 9 and the blank is at 14, which gives "a.gif".
        qsizetype end = fragment.indexOf(QLatin1Char(' '), p + 1);
        if (end < 0 || end > gt)
            end = gt;
        src = fragment.mid(valueAt, end - valueAt);
    }
    if (src.isEmpty())
        return QString();
    // The attribute is HTML text, where "&" in an address is written as an entity; it is turned
    // back before the address is used.
    src.replace(QStringLiteral("&amp;"), QStringLiteral("&"), Qt::CaseInsensitive);
    return MakeAbsoluteUrl(base, src);
}

QString GetUrlRoot(const QString& address)
{
    const qsizetype scheme = address.indexOf(QStringLiteral("://"));
    if (scheme < 0)
        return QString();
    // Searching from behind "://" keeps its own two slashes from being taken for the start of the
    // path.
    const qsizetype slash = address.indexOf(QLatin1Char('/'), scheme + 3);
    return slash < 0 ? address : address.left(slash);
}

// Absolute addresses are handed back, an address beginning with "/" goes behind the base's root,
// and others are joined to the base's folder after "../" steps are taken off it.
QString MakeAbsoluteUrl(const QString& base, const QString& address)
{
    if (address.contains(QStringLiteral("://")) || address.contains(QStringLiteral(":\\")))
        return address;
    if (address.startsWith(QLatin1Char('/')))
        return GetUrlRoot(base) + address;
    QString b = base;
    QString a = address;
    b.replace(QLatin1Char('\\'), QLatin1Char('/'));
    a.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!b.endsWith(QLatin1Char('/')) && b.contains(QLatin1Char('/')))
        b = b.left(b.lastIndexOf(QLatin1Char('/')) + 1);
    static const QString up = QStringLiteral("../");
    if (!a.contains(up)) {
        a.remove(QStringLiteral("./"));
        return b + a;
    }
    // Each "../" moves the cut one folder up from the end of the base.
    qsizetype cut = b.size();
    // Never above the host: "../" past the root stays at the root.
    const qsizetype root = GetUrlRoot(b).size() + 1;
    for (qsizetype at = a.indexOf(up); at >= 0; at = a.indexOf(up, at + up.size())) {
        // The base ends in "/": the folder above starts after the "/"
        // before the one at the cut.
        const qsizetype previous = cut >= 2 ? b.lastIndexOf(QLatin1Char('/'), cut - 2) : -1;
        if (previous < 0 || previous + 1 < root)
            break;
        cut = previous + 1;
    }
    QString rest = a.mid(a.lastIndexOf(up) + up.size());
    rest.remove(QStringLiteral("./"));
    return b.left(cut) + rest;
}

QString ToHalfWidth(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        // The full-width forms lie at a fixed distance of 0xFEE0 from ASCII: U+FF21 becomes 0x41,
        // "A". The ideographic space is outside that block and needs its own case.
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
    }
    return out;
}

bool TextLooksLikeAddress(const QString& text)
{
    // A double-byte character takes two bytes for one character, so the two lengths agree only
    // when there is none.
    return codepage::ansiLength(text) == text.size() && text.contains(QLatin1Char('.'));
}

bool OpenableAddress(const QString& address)
{
    // Trimmed first, so that blanks before the scheme do not hide it from the prefix tests.
    const QString a = address.trimmed();
    return !a.isEmpty() && !a.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)
        && !a.startsWith(QLatin1String("data:"), Qt::CaseInsensitive);
}

std::optional<QString> DroppedText(const dataobject::DataObject& data)
{
    // CF_TEXT decides whether there is text at all, although the text itself is read from the
    // Unicode format below.
    if (!data.QueryGetData(dataobject::CF_TEXT))
        return std::nullopt;
    // A link's address as the program reads it everywhere; text of its own
    // as it is, whatever the ANSI code page can hold.
    if (data.QueryGetData(dataobject::RegisterClipboardFormat(dataobject::kUrlFormatName)))
        return DataObjectWB(&data).GetText();
    return dataobject::ReadUnicodeText(data.GetData(dataobject::CF_UNICODETEXT).value_or(QByteArray()));
}

QStringList DroppedAddresses(const dataobject::DataObject& data)
{
    QStringList addresses = data.DropFiles();
    if (addresses.isEmpty()) {
        // A text that is present but empty still adds one empty entry, so a list with an entry
        // does not prove there is an address to open.
        if (const std::optional<QString> text = DroppedText(data))
            addresses.append(*text);
    }
    return addresses;
}

} // namespace dragdrop
