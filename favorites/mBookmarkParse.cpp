/*
 * Turns the bytes of a bookmark file into a tree of BookmarkNode and such a tree back into bytes,
 * and fits titles and addresses to shortcut files. Reading goes in steps: the bytes become text,
 * tokenize reduces the text to list starts, list ends, headings and links, and fill builds the
 * tree from these by recursion over one shared position. Missing closing tags and unknown markup
 * are tolerated. Writing escapes the characters that reading decodes. Nothing is kept between
 * calls.
 */
#include "favorites/mBookmarkParse.h"

#include "platform/codepage.h"

#include <QFile>
#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

// Bounds the recursion of fill, whatever nesting a file claims.
constexpr int kMaxParseDepth = 64;

enum class Tok { Dl, EndDl, Folder, Link };
// text is the title of a Folder or Link and href is set for a Link only; both are already decoded.
struct Token {
    Tok kind;
    QString text;
    QString href;
};

// Replaces entities in a single pass: "&amp;lt;" becomes "&lt;" and not "<", because the scan
// continues after the entity. What is not recognised stays as written, so an address with
// "?a=1&b=2" survives.
QString decodeEntities(const QString& in)
{
    if (!in.contains(QLatin1Char('&')))
        return in;
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != QLatin1Char('&')) {
            out += in.at(i);
            continue;
        }
        // An entity is short: only the next few characters are looked at.
        const qsizetype near = QStringView(in).sliced(i, std::min<qsizetype>(12, in.size() - i)).indexOf(QLatin1Char(';'));
        // The longest plain character reference, "&#x10FFFF;", has its semicolon at offset 9,
        // within the limit of 10 tested next.
        const qsizetype semi = near < 0 ? -1 : i + near;
        if (semi < 0 || semi - i > 10) {
            out += in.at(i);
            continue;
        }
        const QString name = in.mid(i + 1, semi - i - 1);
        QString rep;
        if (name == QLatin1String("amp"))
            rep = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            rep = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            rep = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            rep = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            rep = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            rep = QStringLiteral(" ");
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
            // Zero, values beyond the last Unicode code point and the surrogate range are no
            // characters; such a reference stays as text.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = char32_t(code);
                rep = QString::fromUcs4(&c, 1);
            }
        }
        // Still null when no case matched. Only the "&" is copied, and the scan goes on with the
        // character after it.
        if (rep.isNull()) {
            out += in.at(i);
            continue;
        }
        out += rep;
        i = semi;
    }
    return out;
}

// The ampersand must go first, or the "&lt;" made from "<" would become "&amp;lt;". The quote
// matters because writeNode puts addresses between double quotes.
QString escapeHtml(const QString& in)
{
    QString out = in;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// Whether the tag that opens at `lt` ends the text of a heading or a link:
// its own closing tag, or the start of another entry or list when the
// closing tag is missing.
bool endsText(const QString& html, qsizetype lt, QLatin1String closing)
{
    const QStringView rest = QStringView(html).sliced(lt);
    if (rest.startsWith(closing, Qt::CaseInsensitive))
        return true;
    for (QLatin1String other : {QLatin1String("<dt"), QLatin1String("<dl"), QLatin1String("</dl"),
                                QLatin1String("<h3"), QLatin1String("<a ")})
        if (rest.startsWith(other, Qt::CaseInsensitive))
            return true;
    return false;
}

// The text from `from` up to the closing tag, with tags inside dropped;
// *next is where the closing tag (or what ends the text) begins.
QString textUpTo(const QString& html, qsizetype from, QLatin1String closing, qsizetype* next)
{
    QString text;
    bool inTag = false;
    qsizetype i = from;
    for (; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == QLatin1Char('<')) {
            if (endsText(html, i, closing))
                break;
            // Other tags are dropped but their content stays: "a <b>c</b>" gives "a c".
            inTag = true;
        } else if (c == QLatin1Char('>')) {
            inTag = false;
        } else if (!inTag) {
            text += c;
        }
    }
    *next = i;
    // Decoded after the tags are gone, so that a written "&lt;" is not mistaken for the start of
    // one.
    return decodeEntities(text).simplified();
}

// The decoded value after the first "name=", in any letter case, or an empty string. A quoted
// value without its closing quote runs to the end of the tag, an unquoted one to the next blank.
QString attribute(const QString& tag, const QString& name)
{
    const qsizetype at = tag.indexOf(name + QLatin1Char('='), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    qsizetype i = at + name.size() + 1;
    if (i >= tag.size())
        return QString();
    const QChar quote = tag.at(i);
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        const qsizetype end = tag.indexOf(quote, i + 1);
        return decodeEntities(tag.mid(i + 1, end < 0 ? -1 : end - i - 1));
    }
    qsizetype end = i;
    while (end < tag.size() && !tag.at(end).isSpace())
        ++end;
    return decodeEntities(tag.mid(i, end - i));
}

// Other tags make no token, so the <p> after a <DL>, or a <DD> between a heading and its list,
// does not disturb fill. A "<" that no ">" follows ends the scan.
QList<Token> tokenize(const QString& html, bool* sawList)
{
    QList<Token> out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt);
        if (gt < 0)
            break;
        const QString tag = html.mid(lt + 1, gt - lt - 1);
        qsizetype nameEnd = 0;
        while (nameEnd < tag.size() && !tag.at(nameEnd).isSpace())
            ++nameEnd;
        const QString name = tag.left(nameEnd).toLower();
        pos = gt + 1;
        if (name == QLatin1String("dl")) {
            out.append({Tok::Dl, {}, {}});
            *sawList = true;
        } else if (name == QLatin1String("/dl")) {
            out.append({Tok::EndDl, {}, {}});
        } else if (name == QLatin1String("h3")) {
            qsizetype next = pos;
            out.append({Tok::Folder, textUpTo(html, pos, QLatin1String("</h3"), &next), {}});
            // next stands at the tag that ended the text, which is therefore read in the next
            // round: in "<H3>News<DL>" without a </H3> the list start is not lost.
            pos = next;
        } else if (name == QLatin1String("a")) {
            qsizetype next = pos;
            const QString text = textUpTo(html, pos, QLatin1String("</a"), &next);
            out.append({Tok::Link, text, attribute(tag, QStringLiteral("href")).trimmed()});
            pos = next;
        }
    }
    return out;
}

// Fills `node` from the tokens after its <DL> up to the matching </DL>.
void fill(BookmarkNode& node, const QList<Token>& tokens, qsizetype& i, int depth)
{
    // Counts open lists that have no folder of their own, so that their ends are not taken for the
    // end of this one. A heading dropped at depth 64 leaves its list behind: the list start raises
    // this to 1, its end lowers it to 0, and the next end returns.
    int flattened = 0;
    while (i < tokens.size()) {
        // The position is shared with the recursive calls, which leave it just after the list end
        // they used up. When the tokens run out, the lists still open simply end.
        const Token& t = tokens.at(i++);
        switch (t.kind) {
        case Tok::EndDl:
            if (flattened == 0)
                return;
            --flattened;
            break;
        case Tok::Link: {
            BookmarkNode link;
            link.Title = t.text;
            link.Url = t.href;
            node.Children.append(link);
            break;
        }
        case Tok::Folder: {
            // Too deep: the heading goes, its entries stay at this level.
            if (depth >= kMaxParseDepth)
                break;
            BookmarkNode folder;
            folder.Folder = true;
            folder.Title = t.text;
            // A heading that no list follows becomes an empty folder, and the token after it is
            // handled at this level.
            if (i < tokens.size() && tokens.at(i).kind == Tok::Dl) {
                ++i;
                fill(folder, tokens, i, depth + 1);
            }
            node.Children.append(folder);
            break;
        }
        case Tok::Dl:
            // A list without a heading, or one too deep: its entries stay here.
            ++flattened;
            break;
        }
    }
}

// Strict UTF-8 is tried first, because text in an older multi-byte code page seldom happens to be
// valid UTF-8. The error can be asked for only after decoding.
QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return codepage::fromAnsi(bytes);
}

// Whether a text reads back the same from a code page 936 file line.
void writeNode(QByteArray& out, const BookmarkNode& node, int depth)
{
    // At depth 1 the list is indented by 4 blanks and its entries by 8. An empty folder gets its
    // pair of list tags too.
    const QByteArray indent(4 * depth, ' ');
    out += indent + "<DL><p>\n";
    for (const BookmarkNode& c : node.Children) {
        if (c.Folder) {
            out += indent + "    <DT><H3>" + escapeHtml(c.Title).toUtf8() + "</H3>\n";
            writeNode(out, c, depth + 1);
        } else {
            out += indent + "    <DT><A HREF=\"" + escapeHtml(c.Url).toUtf8() + "\">" + escapeHtml(c.Title).toUtf8()
                + "</A>\n";
        }
    }
    out += indent + "</DL><p>\n";
}

// A line break would end the value in the middle, since a key and its value share one line.
bool fitsShortcutLine(const QString& text)
{
    return !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))
        && codepage::holds(text);
}

} // namespace

// Without separators the result stays a single path component. Trimming the dots rules out "." and
// ".." and names hidden by a leading dot; a title with nothing left gets the fixed name at the
// end.
QString FavoriteFileName(const QString& title, int maxBytes)
{
    QString out;
    for (QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        out += c;
    }
    // Blanks and dots at either end go together, whatever their order
    // (". x", a dot after an ideographic space): a name made from a name is
    // the same name.
    const auto trim = [](QString& text) {
        const auto outer = [](QChar c) { return c.isSpace() || c == QLatin1Char('.'); };
        qsizetype from = 0, to = text.size();
        while (from < to && outer(text.at(from)))
            ++from;
        while (to > from && outer(text.at(to - 1)))
            --to;
        text = text.mid(from, to - from);
    };
    trim(out);
    // The limit counts encoded bytes, not characters: with UTF-8 names and 245 bytes, 81 Chinese
    // characters of 3 bytes (243) fit and 82 (246) do not.
    if (QFile::encodeName(out).size() > maxBytes) {
        // Whole characters (a user-perceived character is not split) while
        // their bytes fit.
        QTextBoundaryFinder chars(QTextBoundaryFinder::Grapheme, out);
        qsizetype fits = 0;
        // toNextBoundary gives -1 past the end. When even the first character is too long, fits
        // stays 0 and the fixed name is used.
        for (qsizetype at = chars.toNextBoundary(); at > 0; at = chars.toNextBoundary()) {
            if (QFile::encodeName(out.left(at)).size() > maxBytes)
                break;
            fits = at;
        }
        out.truncate(fits);
        // The cut may have left a blank or dot at the end.
        trim(out);
    }
    return out.isEmpty() ? QStringLiteral("未命名") : out;
}

// Encodes just the characters that do not fit, as the bytes of their UTF-8 form: "a", a line feed
// and "b" become "a%0Ab".
QString ShortcutAddress(const QString& url)
{
    if (fitsShortcutLine(url))
        return url;
    QString out;
    for (qsizetype i = 0; i < url.size();) {
        // A surrogate pair is taken as one character, because its halves have no UTF-8 form of
        // their own.
        const qsizetype len = url.at(i).isHighSurrogate() && i + 1 < url.size() && url.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QString ch = url.mid(i, len);
        i += len;
        if (fitsShortcutLine(ch)) {
            out += ch;
            continue;
        }
        for (const char byte : ch.toUtf8())
            out += QStringLiteral("%%1").arg(uint(uchar(byte)), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// No value means the bytes are not a bookmark file; a root without children means a recognised
// file with no entries in its first list.
std::optional<BookmarkNode> ParseBookmarkHtml(const QByteArray& bytes)
{
    const QString html = decodeText(bytes);
    bool sawList = false;
    const QList<Token> tokens = tokenize(html, &sawList);
    const bool declared = html.left(4096).contains(QLatin1String("NETSCAPE-Bookmark-file"), Qt::CaseInsensitive);
    bool sawEntry = false;
    for (const Token& t : tokens)
        if (t.kind == Tok::Link || t.kind == Tok::Folder)
            sawEntry = true;
    // Without the declaration both a list and an entry are needed, so a web page that has links
    // but no <DL> is refused.
    if (!declared && !(sawList && sawEntry))
        return std::nullopt;
    BookmarkNode root;
    root.Folder = true;
    qsizetype i = 0;
    // Everything before the first list, then the first list itself.
    while (i < tokens.size() && tokens.at(i).kind != Tok::Dl)
        ++i;
    if (i < tokens.size())
        ++i;
    // Ends with the first list; anything after its closing tag is not read.
    fill(root, tokens, i, 0);
    return root;
}

QByteArray BookmarkHtml(const BookmarkNode& root)
{
    // The first line carries the mark ParseBookmarkHtml looks for, and the charset must stay in
    // step with the UTF-8 that writeNode produces.
    QByteArray out = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                     "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";
    writeNode(out, root, 0);
    return out;
}

