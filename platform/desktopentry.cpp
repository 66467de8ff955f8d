/*
 * Converts strings to and from the escaped form of desktop entry values, and quotes single
 * arguments for an Exec line. Quoting and value escaping are separate layers: quoteExecArgument
 * does not call escapeValue.
 */
#include "platform/desktopentry.h"

namespace desktopentry {

QString escapeValue(const QString& value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default: out += c;
        }
    }
    return out;
}

QString unescapeValue(const QString& value)
{
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        // A lone backslash at the very end is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == value.size()) {
            out += c;
            continue;
        }
        // Taking both characters at once keeps an escaped backslash from starting another escape:
        // \\n becomes \n, not a line break. An unknown pair loses only its backslash.
        const QChar n = value.at(++i);
        switch (n.unicode()) {
        case 's': out += QLatin1Char(' '); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 't': out += QLatin1Char('\t'); break;
        case 'r': out += QLatin1Char('\r'); break;
        default: out += n;
        }
    }
    return out;
}

QString quoteExecArgument(const QString& arg)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool quote = arg.isEmpty();
    for (const QChar c : arg)
        quote = quote || reserved.contains(c);
    QString out;
    if (!quote) {
        out = arg;
    } else {
        out = QLatin1String("\"");
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\'))
                out += QLatin1Char('\\');
            out += c;
        }
        out += QLatin1Char('"');
    }
    // Doubling comes last and applies with or without quotes, since "%" alone does not call for
    // quoting: 50% $x becomes "50%% \$x".
    return out.replace(QLatin1Char('%'), QLatin1String("%%"));
}

} // namespace desktopentry
