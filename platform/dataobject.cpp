/*
 * Turns what a Qt drag carries into clipboard bytes, and clipboard bytes back into text. The
 * constructor copies the drag's content once, and later queries work from that copy. The addresses
 * in m_urls serve two formats: local ones are the dropped files, and the first valid other one is
 * the web address. GetData starts by asking QueryGetData, so whether a format is offered is
 * decided in one place. Numbers of registered formats are handed out on first use in this process,
 * so get them from RegisterClipboardFormat each time and don't store them between runs.
 */
#include "platform/dataobject.h"

#include "platform/codepage.h"

#include <QHash>
#include <QImageReader>
#include <QMimeData>

namespace dataobject {

int RegisterClipboardFormat(const QString& name)
{
    static QHash<QString, int> formats;
    if (name.isEmpty())
        return 0;
    const QString key = name.toLower();
    auto it = formats.find(key);
    // The size is read before the insertion, so the first name gets 0xC000 and the next 0xC001.
    // Entries are never removed, which keeps a number from being given out twice.
    if (it == formats.end())
        it = formats.insert(key, 0xC000 + int(formats.size()));
    return it.value();
}

QByteArray MakeHtmlFormat(const QString& fragment, const QString& sourceUrl)
{
    // Offsets are written with ten digits, so the header's length is known
    // before they are.
    const QByteArray head =
        "Version:0.9\r\nStartHTML:%1\r\nEndHTML:%2\r\nStartFragment:%3\r\nEndFragment:%4\r\nSourceURL:";
    const QByteArray source = sourceUrl.toUtf8();
    const QByteArray before = "<html><body>\r\n<!--StartFragment-->";
    const QByteArray body = fragment.toUtf8();
    const QByteArray after = "<!--EndFragment-->\r\n</body></html>";
    auto number = [](qsizetype n) { return QByteArray::number(qlonglong(n)).rightJustified(10, '0'); };
    // Each of the four two-character placeholders grows to ten digits, and the last 2 is the line
    // break after the address. With an empty address the header has 117 bytes, so the fragment
    // starts at 151; an eight-byte fragment ends at 159 and the whole at 193. All sizes are of
    // UTF-8 bytes, not characters.
    const qsizetype headerLength = head.size() - 4 * 2 + 4 * 10 + source.size() + 2;
    const qsizetype startFragment = headerLength + before.size();
    const qsizetype endFragment = startFragment + body.size();
    QByteArray header = head;
    header.replace("%1", number(headerLength));
    header.replace("%2", number(endFragment + after.size()));
    header.replace("%3", number(startFragment));
    header.replace("%4", number(endFragment));
    // The address is joined on only after the offsets are filled in: a "%20" in it would otherwise
    // be taken for the placeholder "%2".
    return header + source + "\r\n" + before + body + after;
}

QString ReadAnsiText(const QByteArray& memory)
{
    const qsizetype nul = memory.indexOf('\0');
    return codepage::fromAnsi(nul < 0 ? memory : memory.left(nul));
}

QString ReadUnicodeText(const QByteArray& memory)
{
    const auto* units = reinterpret_cast<const char16_t*>(memory.constData());
    // Rounds down, so an odd last byte is ignored; the count also ends the search when there is no
    // NUL.
    const qsizetype count = memory.size() / qsizetype(sizeof(char16_t));
    qsizetype length = 0;
    while (length < count && units[length] != 0)
        ++length;
    return QString(reinterpret_cast<const QChar*>(units), length);
}

DataObject::DataObject(const QMimeData* mime, const QString& sourceUrl, bool fromThisProgram)
    : m_sourceUrl(sourceUrl), m_fromThisProgram(fromThisProgram)
{
    if (!mime)
        return;
    // Only text of its own: Qt also offers a list of addresses as text.
    m_hasText = mime->hasFormat(QStringLiteral("text/plain"));
    m_text = m_hasText ? mime->text() : QString();
    m_hasHtml = mime->hasHtml();
    m_html = mime->html();
    m_urls = mime->urls();
    m_hasPicture = mime->hasImage();
    if (!m_hasPicture) {
        // A source may name an image type without hasImage() being true, so the format names are
        // searched as well.
        for (const QString& format : mime->formats()) {
            if (format.startsWith(QLatin1String("image/"))) {
                m_hasPicture = true;
                break;
            }
        }
    }
    // The engine hands a dragged picture over as a file of its own: a
    // dropped file that holds a picture offers the picture too.
    if (!m_hasPicture) {
        // DropFiles reads m_urls, which must be filled by now. Only the first file is examined.
        const QStringList files = DropFiles();
        if (!files.isEmpty() && !QImageReader::imageFormat(files.first()).isEmpty())
            m_hasPicture = true;
    }
}

QString DataObject::webAddress() const
{
    for (const QUrl& url : m_urls) {
        if (url.isValid() && !url.isLocalFile())
            return url.toString();
    }
    return QString();
}

QStringList DataObject::DropFiles() const
{
    QStringList files;
    for (const QUrl& url : m_urls) {
        if (url.isLocalFile())
            files.append(url.toLocalFile());
    }
    return files;
}

bool DataObject::QueryGetData(int format) const
{
    // A drag with an address but no text of its own still offers text; GetData then delivers the
    // address as that text.
    if (format == CF_TEXT || format == CF_UNICODETEXT)
        return m_hasText || !webAddress().isEmpty();
    if (format == CF_HDROP)
        return !DropFiles().isEmpty();
    if (format == CF_DIB)
        return m_hasPicture;
    if (format == RegisterClipboardFormat(kUrlFormatName))
        return !webAddress().isEmpty();
    if (format == RegisterClipboardFormat(kHtmlFormatName))
        return m_hasHtml;
    return false;
}

std::optional<QByteArray> DataObject::GetData(int format) const
{
    if (!QueryGetData(format))
        return std::nullopt;
    if (format == CF_TEXT)
        return codepage::toAnsi(m_hasText ? m_text : webAddress()) + '\0';
    if (format == CF_UNICODETEXT) {
        // The NUL is part of the string, so size() counts it: "ab" gives six bytes.
        const QString text = (m_hasText ? m_text : webAddress()) + QChar(0);
        return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * qsizetype(sizeof(char16_t)));
    }
    if (format == RegisterClipboardFormat(kUrlFormatName))
        return codepage::toAnsi(webAddress()) + '\0';
    if (format == RegisterClipboardFormat(kHtmlFormatName))
        return MakeHtmlFormat(m_html, m_sourceUrl) + '\0';
    // Reached for CF_HDROP and CF_DIB even when they are offered.
    return std::nullopt;
}

int EffectsFromActions(int possibleActions, const DataObject& data)
{
    int effects = DROPEFFECT_NONE;
    if (possibleActions & Qt::CopyAction)
        effects |= DROPEFFECT_COPY;
    if (possibleActions & Qt::MoveAction)
        effects |= DROPEFFECT_MOVE;
    // The engine allows linking for every drag out of a page: for those the
    // link effect stays only when the data names an address, as a link's does.
    const bool linkable = !data.FromThisProgram() || data.QueryGetData(RegisterClipboardFormat(kUrlFormatName));
    // Selected text dragged from this program with copy and link allowed gives 1 (copy alone); a
    // dragged web link gives 5.
    if ((possibleActions & Qt::LinkAction) && linkable)
        effects |= DROPEFFECT_LINK;
    return effects;
}

} // namespace dataobject
