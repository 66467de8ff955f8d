/*
 * Turns a proxy entry's exception text into rules and tests a request's host and port against
 * them. ParseBypass splits the text and has readRule lower-case each piece and separate its port;
 * GoesDirect brings the host to the same form, then tries the rules in order until one matches.
 * Both sides must be normalised first, since globMatch compares characters exactly. No state is
 * kept between calls.
 */
#include "platform/proxybypass.h"

#include <QHostAddress>

namespace proxybypass {

bool IsLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive))
        return true;
    return QHostAddress(host).isLoopback();
}

namespace {

// The whole of `text` against `pattern`, "*" any run of characters (both
// lower-case already). Backtracks over the last "*" only, which is enough
// for a whole-text match and keeps the work linear in practice.
bool globMatch(QStringView pattern, QStringView text)
{
    // `star` is the last "*" seen and `mark` the text position its run currently ends at. With
    // "*.corp" and "a.b.corp", the "." after "a" matches but "b" fails against "c", so the run
    // grows to "a.b" and ".corp" then fits.
    qsizetype p = 0, t = 0, star = -1, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            star = p++;
            mark = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    // A "*" left at the end matches an empty run, so "intra*" accepts "intra".
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool isLocal(const QString& host)
{
    if (IsLoopbackHost(host))
        return true;
    // The address test is needed because an IPv6 address such as "fe80::1" has no dot either and
    // would pass for a plain name.
    return QHostAddress(host).isNull() && !host.contains(QLatin1Char('.'));
}

bool allDigits(QStringView text)
{
    // Five digits at most keep toInt from overflowing; a value above 65535 passes here but equals
    // no quint16 port, so its rule never matches.
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

Rule readRule(QString piece)
{
    Rule rule;
    if (piece.compare(QLatin1String("<local>"), Qt::CaseInsensitive) == 0) {
        rule.local = true;
        return rule;
    }
    piece = piece.toLower();
    if (piece.startsWith(QLatin1Char('['))) {
        // "[::1]:8080" gives pattern "::1" and port 8080.
        const qsizetype close = piece.indexOf(QLatin1Char(']'));
        if (close > 0) {
            const QStringView rest = QStringView(piece).sliced(close + 1);
            if (rest.startsWith(QLatin1Char(':')) && allDigits(rest.sliced(1)))
                rule.port = rest.sliced(1).toInt();
            rule.pattern = piece.mid(1, close - 1);
            return rule;
        }
    }
    // One colon followed by digits is a port; several colons are an IPv6
    // address written without brackets.
    const qsizetype colon = piece.indexOf(QLatin1Char(':'));
    if (colon > 0 && piece.indexOf(QLatin1Char(':'), colon + 1) < 0 && allDigits(QStringView(piece).sliced(colon + 1))) {
        rule.port = QStringView(piece).sliced(colon + 1).toInt();
        piece.truncate(colon);
    }
    rule.pattern = piece;
    return rule;
}

} // namespace

QList<Rule> ParseBypass(const QString& text)
{
    QList<Rule> rules;
    QString spaced = text;
    spaced.replace(QLatin1Char(';'), QLatin1Char(' '));
    for (const QString& piece : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString trimmed = piece.trimmed();
        if (!trimmed.isEmpty())
            rules.append(readRule(trimmed));
    }
    return rules;
}

bool GoesDirect(const QList<Rule>& rules, const QString& host, quint16 port)
{
    QString name = host.toLower();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    while (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    // An empty name has no dot, so isLocal would accept it, and "*" would match it too.
    if (name.isEmpty())
        return false;
    for (const Rule& rule : rules) {
        if (rule.local) {
            if (isLocal(name))
                return true;
            continue;
        }
        if (rule.port != 0 && rule.port != port)
            continue;
        if (!rule.pattern.isEmpty() && globMatch(rule.pattern, name))
            return true;
    }
    return false;
}

} // namespace proxybypass
