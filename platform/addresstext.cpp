#include "platform/addresstext.h"
#include "platform/codepage.h"

#include <QChar>

namespace addresstext {

QString ExactAddress(const QUrl& url) { return url.toString(QUrl::FullyEncoded); }

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

// The byte of the escape at `i`, or -1 when no escape stands there.
int escapeAt(QStringView text, qsizetype i)
{
    if (i < 0 || i + 2 >= text.size() || text.at(i) != u'%')
        return -1;
    const int hi = hexValue(text.at(i + 1));
    const int lo = hexValue(text.at(i + 2));
    return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
}

// Characters that, shown as themselves, could be taken for something else:
// blanks, controls and invisible marks, and look-alikes of the delimiters
// and of the padlock.
bool keptEscaped(char32_t c)
{
    if (c < 0xA0)
        return true; // C1 controls (ASCII never reaches here)
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        break;
    }
    switch (c) {
    case 0x115F: case 0x1160: case 0x3164: case 0xFFA0: // Hangul fillers
    case 0x2800:                                        // blank braille pattern
    case 0x0338: case 0x2044: case 0x2215: case 0x2571: case 0x29F8: case 0xFF0F: // slashes
    case 0x2024: case 0xFE52: case 0xFF0E:              // full stops
    case 0xFE5F: case 0xFF03: case 0xFE56: case 0xFF1F: // number sign, question mark
    case 0xFE60: case 0xFF06: case 0xFE66: case 0xFF1D: // ampersand, equals sign
    case 0xFFFC: case 0xFFFD:                            // replacement marks
    case 0x1F50F: case 0x1F510: case 0x1F512: case 0x1F513: // padlocks
        return true;
    default:
        return false;
    }
}

// One of path, query or fragment, in its exact (escaped) form.
QString componentForDisplay(QStringView exact)
{
    QByteArray bytes;
    bytes.reserve(exact.size());
    for (qsizetype i = 0; i < exact.size();) {
        const int b = escapeAt(exact, i);
        if (b >= 0) {
            bytes.append(char(b));
            i += 3;
        } else {
            const qsizetype n = exact.at(i).isHighSurrogate() && i + 1 < exact.size() ? 2 : 1;
            bytes.append(exact.mid(i, n).toUtf8());
            i += n;
        }
    }
    if (!codepage::isValidUtf8(bytes))
        return exact.toString();

    QString out;
    out.reserve(exact.size());
    for (qsizetype i = 0; i < exact.size();) {
        const int lead = escapeAt(exact, i);
        if (lead < 0x80) {
            // A plain character, or an escape of an ASCII one: as it is.
            const qsizetype n = lead >= 0 ? 3 : 1;
            out += exact.mid(i, n);
            i += n;
            continue;
        }
        const int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        QByteArray sequence(1, char(lead));
        qsizetype end = i + 3;
        while (sequence.size() < length) {
            const int next = escapeAt(exact, end);
            if (next < 0x80)
                break;
            sequence.append(char(next));
            end += 3;
        }
        const QList<uint> code = QString::fromUtf8(sequence).toUcs4();
        if (sequence.size() == length && code.size() == 1 && !keptEscaped(code.first()))
            out += QString::fromUtf8(sequence);
        else
            out += exact.mid(i, end - i);
        i = end;
    }
    return out;
}

// Whether a label of a host could pass for another name: letters of
// scripts that are not written together, or a name in Cyrillic letters that
// all look like Latin ones ("аррӏе").
bool labelCouldSpoof(const QString& label)
{
    static const QString latinLookalikes = QStringLiteral("аысԁеԍһіюјӏорԛѕԝхуъьҽпгѵѡкмтв");
    QList<QChar::Script> scripts;
    bool lookalikesOnly = true;
    for (const char32_t c : label.toUcs4()) {
        const QChar::Script s = QChar::script(c);
        if (s == QChar::Script_Common || s == QChar::Script_Inherited)
            continue;
        if (!scripts.contains(s))
            scripts.append(s);
        if (s != QChar::Script_Cyrillic || !latinLookalikes.contains(QString::fromUcs4(&c, 1)))
            lookalikesOnly = false;
    }
    if (scripts == QList<QChar::Script>{QChar::Script_Cyrillic} && lookalikesOnly)
        return true;
    // Latin may go with the scripts of Chinese, Japanese and Korean text.
    static const QList<QChar::Script> eastAsian = {QChar::Script_Latin, QChar::Script_Han, QChar::Script_Hiragana,
                                                   QChar::Script_Katakana, QChar::Script_Hangul,
                                                   QChar::Script_Bopomofo};
    if (scripts.size() <= 1)
        return false;
    for (const QChar::Script s : scripts)
        if (!eastAsian.contains(s))
            return true;
    return false;
}

// The host as its letters where the top-level domain allows them and
// nothing in it could pass for another name; else as it is in the exact
// address.
QString hostForDisplay(const QUrl& url)
{
    const QString exact = url.host(QUrl::FullyEncoded);
    const QString shown = url.host(QUrl::PrettyDecoded);
    if (shown == exact)
        return exact;
    for (const char32_t c : shown.toUcs4())
        if (c >= 0x80 && keptEscaped(c))
            return exact;
    for (const QString& label : shown.split(u'.'))
        if (labelCouldSpoof(label))
            return exact;
    if (QUrl::toAce(shown) != exact.toLatin1())
        return exact;
    return shown;
}

} // namespace

QString ForDisplay(const QString& address)
{
    const QUrl url(address);
    if (address.isEmpty() || !url.isValid() || url.scheme().isEmpty())
        return address;
    const QString exact = ExactAddress(url);
    // An address with nothing to decode (no escape, no international host)
    // is shown as it was given, its capitals included.
    if (!exact.contains(u'%') && !exact.contains(QLatin1String("xn--"), Qt::CaseInsensitive)
        && exact.compare(address, Qt::CaseInsensitive) == 0)
        return address;

    // Where each part begins: the exact form escapes every "?" of the path
    // and every "#" before the fragment.
    qsizetype pathStart = 0;
    if (!url.scheme().isEmpty())
        pathStart = url.scheme().size() + 1;
    QString prefix = exact.left(pathStart);
    if (QStringView(exact).mid(pathStart).startsWith(u"//")) {
        qsizetype end = pathStart + 2;
        while (end < exact.size() && exact.at(end) != u'/' && exact.at(end) != u'?' && exact.at(end) != u'#')
            ++end;
        QString authority = exact.mid(pathStart, end - pathStart);
        const QString aceHost = url.host(QUrl::FullyEncoded);
        const QString shownHost = hostForDisplay(url);
        if (!aceHost.isEmpty() && shownHost != aceHost) {
            const qsizetype at = authority.lastIndexOf(u'@');
            const qsizetype hostStart = at >= 0 ? at + 1 : 2;
            if (QStringView(authority).mid(hostStart).startsWith(aceHost))
                authority.replace(hostStart, aceHost.size(), shownHost);
        }
        prefix += authority;
        pathStart = end;
    }
    const qsizetype hash = exact.indexOf(u'#', pathStart);
    const qsizetype rest = hash < 0 ? exact.size() : hash;
    const qsizetype question = exact.indexOf(u'?', pathStart);
    const qsizetype pathEnd = question >= 0 && question < rest ? question : rest;

    QString out = prefix + componentForDisplay(QStringView(exact).mid(pathStart, pathEnd - pathStart));
    if (pathEnd < rest)
        out += u'?' + componentForDisplay(QStringView(exact).mid(pathEnd + 1, rest - pathEnd - 1));
    if (hash >= 0)
        out += u'#' + componentForDisplay(QStringView(exact).mid(hash + 1));
    return out;
}

} // namespace addresstext
