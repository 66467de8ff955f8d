/*
 * Works out addresses from typed, copied or handed-over text, with no state kept between calls.
 * For a typed text, ModeForShift turns the held keys into a mode and AddressForMode turns mode and
 * text into an address; its search modes run through SearchAddressForKey, FillSearchTemplate and
 * URLEncode. SearchWithEngines takes the same way for the default engine but has a fallback.
 * Several functions return an empty text for "nothing to offer", which callers must tell from an
 * address.
 */
#include "mainwindow/mAddressBox.h"

#include "platform/addresstext.h"
#include "platform/codepage.h"

#include <QUrl>

int ModeForShift(const AddbarKeys& keys, int shiftBits)
{
    // Bits above the three modifiers are dropped, so 9 counts as 1. The cases are sums of the
    // bits: 5 is Shift (1) plus Alt (4).
    switch (shiftBits & 7) {
    case 0: return keys.Enter;
    case 1: return keys.Shift;
    case 2: return keys.Ctrl;
    case 3: return keys.CtrlShift;
    case 4: return keys.Alt;
    case 5: return keys.AltShift;
    case 6: return 0;
    default: return -1;
    }
}

// Only the letters A to Z in either case pass unchanged: "a 1" becomes "a%20%31".
QString URLEncode(const QString& strURL)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(strURL.size() * 3);
    auto putByte = [&out](unsigned char b) {
        out += QLatin1Char('%');
        out += QLatin1Char(kHex[b >> 4]);
        out += QLatin1Char(kHex[b & 15]);
    };
    for (qsizetype i = 0; i < strURL.size(); ++i) {
        const QChar c = strURL.at(i);
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z')) {
            out += c;
            continue;
        }
        if (u < 0x80) {
            putByte(static_cast<unsigned char>(u));
            continue;
        }
        // A surrogate pair is one character of the text.
        QString one(c);
        // Taking the low half here also moves the index past it, so the pair is converted once and
        // not as two broken halves.
        if (c.isHighSurrogate() && i + 1 < strURL.size() && strURL.at(i + 1).isLowSurrogate())
            one += strURL.at(++i);
        const QByteArray bytes = codepage::toAnsi(one);
        if (bytes.isEmpty()) {
            putByte('?');
            continue;
        }
        for (char b : bytes)
            putByte(static_cast<unsigned char>(b));
    }
    return out;
}

bool HasDoubleByte(const QString& text)
{
    // Compares bytes with UTF-16 units: "ab中" takes 4 bytes for 3 units, so it is true.
    return codepage::ansiLength(text) > text.size();
}

QString FillSearchTemplate(const QString& urlTemplate, const QString& text)
{
    QString out = urlTemplate;
    // The encoded text holds no brace ("{" becomes "%7B"), so a search for "{keyword}" itself puts
    // no new placeholder into the address.
    out.replace(QStringLiteral("{keyword}"), URLEncode(text));
    return out;
}

QString SearchAddressForKey(const QList<EngineRef>& engines, const QString& key, const QString& text)
{
    QString result;
    // Only the engine's name is lowered, so key must come in lower case. The loop runs on after a
    // match, which lets the last one win.
    for (const EngineRef& e : engines)
        if (e.Name.toLower() == key)
            result = FillSearchTemplate(e.Url, text);
    return result;
}

QString AddressForMode(int mode, const QString& text, const QList<EngineRef>& engines)
{
    const bool noDot = !text.contains(QLatin1Char('.'));
    const bool single = !HasDoubleByte(text);
    switch (mode) {
    case 1: return SearchAddressForKey(engines, QStringLiteral("baidu"), text);
    case 2: return SearchAddressForKey(engines, QStringLiteral("google"), text);
    case 3:
        // A colon also rules the completion out: "localhost:8080" has no dot but stays as typed.
        if (noDot && single && !text.contains(QLatin1Char(':')))
            return QStringLiteral("www.") + text + QStringLiteral(".com");
        return QString();
    case 4:
    case 5:
    case 6: {
        if (!noDot || !single)
            return QString();
        static const char* const kSuffix[] = {".com.cn", ".cn", ".net"};
        return QStringLiteral("www.") + text + QLatin1String(kSuffix[mode - 4]);
    }
    default: return QString();
    }
}

QString DefaultEngineKey(int gDefaultSearchEgn)
{
    switch (gDefaultSearchEgn) {
    case 1: return QStringLiteral("baidu");
    case 2: return QStringLiteral("google");
    default: return QStringLiteral("ljsea");
    }
}

QString SearchWithEngines(const QList<EngineRef>& engines, int gDefaultSearchEgn, const QString& text)
{
    const QString found = SearchAddressForKey(engines, DefaultEngineKey(gDefaultSearchEgn), text);
    // Kept apart from the found text, because an engine with an empty template matches and still
    // gives an empty address; the fallback is for no match at all.
    bool matched = false;
    for (const EngineRef& e : engines)
        if (e.Name.toLower() == DefaultEngineKey(gDefaultSearchEgn))
            matched = true;
    if (matched)
        return found;
    return QStringLiteral("http://") + QLatin1String(kFallbackSearchHost) + QStringLiteral("/s?wd=") + URLEncode(text);
}

bool IsSearchText(const QString& address)
{
    return !address.contains(QStringLiteral("www")) && !address.contains(QLatin1Char(':')) && HasDoubleByte(address);
}

QString ParentAddress(const QString& A)
{
    // Positions below are 0-based; the comments give the 1-based rule.
    const qsizetype s = A.indexOf(QStringLiteral("//")); // -1: none
    if (A.isEmpty())
        return QString();
    const qsizetype from = A.endsWith(QLatin1Char('/')) ? A.size() - 2 : A.size() - 1;
    // For "/" alone from is -1, which lastIndexOf would take as the last character and find the
    // slash itself; the test prevents that.
    const qsizetype e = from >= 0 ? A.lastIndexOf(QLatin1Char('/'), from) : -1;
    if (e < 0)
        return QString();
    // 1-based: s1 = s + 1, e1 = e + 1; "e1 <= s1 + 1" is "e <= s + 1".
    if (s >= 0 && e <= s + 1) {
        const qsizetype d = A.indexOf(QLatin1Char('.'), s);
        if (d < 0)
            return QString();
        const QString label = A.mid(s + 2, d - s - 2);
        if (label.toLower() == QStringLiteral("www"))
            return QString();
        return A.left(s + 2) + QStringLiteral("www") + A.mid(d);
    }
    return A.left(e + 1);
}

QString StripEnclosingQuotes(const QString& text)
{
    // At least two characters are needed, so that one quote is not taken for both ends. Only the
    // outer pair goes.
    if (text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"')))
        return text.mid(1, text.size() - 2);
    // A lone quote begins and ends with a quote: it stands for no address.
    if (text == QStringLiteral("\""))
        return QString();
    return text;
}

QString CleanClipboardText(const QString& text)
{
    QString t = text;
    // Leading and trailing spaces, then every space.
    t.remove(QLatin1Char(' '));
    t.remove(QStringLiteral("\n\r"));
    return t;
}

QString AddressFromCommandLine(const QString& text)
{
    const QString address = StripEnclosingQuotes(text);
    if (address.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(address).toString();
    return address;
}

bool KeepTypedAddress(bool editing, int editingPage, int currentPage)
{
    return editing && editingPage == currentPage;
}

bool SelectsWrittenAddress(bool hasKeyboard, const QString& shown, int selectionStart, int selectionLength)
{
    if (!hasKeyboard)
        return false;
    // With "abc" shown, a selection from 0 of length 3 counts as untouched; a bare cursor or a
    // part does not.
    return shown.isEmpty() || (selectionStart == 0 && selectionLength == shown.size());
}

bool KeepsTypingOnFocusOut(Qt::FocusReason reason)
{
    return reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason;
}

TypedAddressKind KindOfTypedAddress(const QString& address)
{
    // Trimmed and compared without case, so " MailTo:x" is still mail. A text with none of these
    // schemes, such as "example.com", is a page.
    const QString a = address.trimmed();
    const auto scheme = [&a](const char* s) { return a.startsWith(QLatin1String(s), Qt::CaseInsensitive); };
    if (scheme("mailto:"))
        return TypedAddressKind::Mail;
    if (scheme("javascript:") || scheme("vbscript:") || scheme("ftp:"))
        return TypedAddressKind::Refused;
    return TypedAddressKind::Page;
}

QString RefusedAddressText(const QString& address)
{
    return QStringLiteral("无法打开此地址：") + address.trimmed();
}

QString CopiedAddress(const QString& copied, const QString& boxText, const QString& pageAddress)
{
    // The last test compares the box with the page's display form, so an edited text is copied as
    // it stands. A copy that already equals the exact address needs no replacing.
    if (pageAddress.isEmpty() || copied != boxText || copied == pageAddress
        || boxText != addresstext::ForDisplay(pageAddress))
        return QString();
    return pageAddress;
}
