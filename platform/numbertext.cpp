#include "platform/numbertext.h"

namespace numbertext {

namespace {
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
} // namespace

bool IsBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\v' || u == '\f' || u == '\r' || u == '\n';
}

Scan ScanNumber(QStringView text, bool withFraction)
{
    Scan s;
    qsizetype i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        s.negative = text[i] == u'-';
        ++i;
    }
    const qsizetype wholeBegin = i;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    s.whole = text.sliced(wholeBegin, i - wholeBegin);
    if (withFraction && i < text.size() && text[i] == u'.') {
        const qsizetype fracBegin = ++i;
        while (i < text.size() && isDigit(text[i]))
            ++i;
        s.fraction = text.sliced(fracBegin, i - fracBegin);
    }
    // "-abc" and "." have no digit, so end goes back to 0 although i has moved on; "5." ends at 2,
    // past its point.
    s.end = s.HasDigits() ? i : 0;
    return s;
}

qint32 LeadingInt(QStringView text)
{
    const Scan s = ScanNumber(text, false);
    quint32 n = 0;
    // Unsigned arithmetic keeps the wrap defined: 4294967297 gives 1.
    for (QChar c : s.whole)
        n = n * 10u + quint32(c.unicode() - u'0');
    return qint32(s.negative ? 0u - n : n);
}

qint32 LeadingIntOrZero(QStringView text)
{
    const Scan s = ScanNumber(text, false);
    qint64 n = 0;
    for (QChar c : s.whole) {
        n = n * 10 + (c.unicode() - u'0');
        // One past INT32_MAX is let through for the sake of -2147483648; without the sign the last
        // check makes it 0. Leaving early also keeps n from overflowing on a long run of digits.
        if (n > qint64(INT32_MAX) + 1)
            return 0;
    }
    if (s.negative)
        n = -n;
    return n < INT32_MIN || n > INT32_MAX ? 0 : qint32(n);
}

namespace {
double valueOf(const Scan& s)
{
    if (!s.HasDigits())
        return 0;
    QString digits = s.negative ? QStringLiteral("-") : QString();
    // ".5" is handed on as "0.5", and "-.5" as "-0.5".
    digits += s.whole.isEmpty() ? QStringLiteral("0") : s.whole.toString();
    if (!s.fraction.isEmpty())
        digits += QLatin1Char('.') + s.fraction.toString();
    // An overflow reads as an infinity of the number's sign.
    return digits.toDouble();
}
} // namespace

double LeadingDecimal(QStringView text) { return valueOf(ScanNumber(text, true)); }

std::optional<double> WholeDecimal(QStringView text)
{
    const Scan s = ScanNumber(text, true);
    if (!s.HasDigits())
        return std::nullopt;
    for (qsizetype i = s.end; i < text.size(); ++i)
        if (!IsBlank(text[i]))
            return std::nullopt;
    return valueOf(s);
}

qint64 DigitsOnly(QByteArrayView text, qsizetype maxDigits)
{
    // Eighteen nines still fit a qint64, so the sum below cannot overflow.
    if (text.isEmpty() || text.size() > qMin<qsizetype>(maxDigits, 18))
        return -1;
    qint64 number = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return -1;
        number = number * 10 + (c - '0');
    }
    return number;
}

} // namespace numbertext
