/*
 * Each read goes through lookup, which finds the file's parsed form in a cache shared by all
 * callers and has parse rebuild it when the file's status no longer vouches for it. ReadKey and
 * ReadInt differ only in what they make of the text found. A key present with an empty value
 * counts as found, so it yields an empty string or 0 and not the default.
 */
#include "uikit/mTabIni.h"
#include "platform/codepage.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <optional>

namespace mTabIni {

namespace {

constexpr qint64 kSettleMs = 2000;

struct ParsedFile {
    qint64 size = -1;
    QDateTime modified;
    QDateTime readAt;
    // lower-case section name -> lower-case key -> value (first one wins)
    QHash<QString, QHash<QString, QString>> sections;
};

QString unquote(QString value)
{
    value = value.trimmed();
    // The size test keeps a lone quote, which both starts and ends the value, from counting as a
    // pair.
    if (value.size() >= 2 && ((value.startsWith('"') && value.endsWith('"')) ||
                              (value.startsWith('\'') && value.endsWith('\''))))
        value = value.mid(1, value.size() - 2);
    return value;
}

ParsedFile parse(const QByteArray& bytes)
{
    ParsedFile parsed;
    const QString text = codepage::fromAnsi(bytes);
    QString section;
    bool inSection = false;
    for (QString line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            const int close = line.indexOf(']');
            // "[ Skin ]" gives "skin"; without a closing bracket the rest of the line is the name.
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed().toLower();
            inSection = true;
            // Creates the section if new; a repeated header adds to the earlier one's keys.
            parsed.sections[section];
            continue;
        }
        if (!inSection)
            continue;
        // Splitting at the first "=" leaves later ones in the value: "a=b=c" gives key "a", value
        // "b=c".
        const int eq = line.indexOf('=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        auto& keys = parsed.sections[section];
        if (!keys.contains(key))
            keys.insert(key, unquote(line.mid(eq + 1)));
    }
    return parsed;
}

std::optional<QString> lookup(const QString& file, const QString& section, const QString& key)
{
    static QHash<QString, ParsedFile> cache;
    const QFileInfo info(file);
    if (!info.isFile()) {
        cache.remove(file);
        return std::nullopt;
    }
    auto it = cache.find(file);
    // A file changed shortly before it was read may change again within the
    // resolution of its time stamp without showing it: such a read is not
    // trusted, and the file is read again until its change lies well before
    // the last read.
    const bool settled = it != cache.end() && it->modified.msecsTo(it->readAt) > kSettleMs;
    if (!settled || it->size != info.size() || it->modified != info.lastModified()) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        ParsedFile parsed = parse(f.readAll());
        parsed.size = info.size();
        parsed.modified = info.lastModified();
        parsed.readAt = QDateTime::currentDateTimeUtc();
        // The insertion may rehash the table, so the iterator is taken anew.
        it = cache.insert(file, parsed);
    }
    const auto sec = it->sections.constFind(section.toLower());
    if (sec == it->sections.constEnd())
        return std::nullopt;
    const auto value = sec->constFind(key.toLower());
    if (value == sec->constEnd())
        return std::nullopt;
    return *value;
}

} // namespace

QString ReadKey(const QString& file, const QString& section, const QString& key,
                const QString& defaultVal)
{
    return lookup(file, section, key).value_or(defaultVal);
}

int ReadInt(const QString& file, const QString& section, const QString& key, int nDefault)
{
    const auto value = lookup(file, section, key);
    if (!value)
        return nDefault;
    // Blanks inside the quotes survive unquote, so they are trimmed here.
    const QString v = value->trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < v.size() && (v[i] == '-' || v[i] == '+'))
        negative = v[i++] == '-';
    qint64 n = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would be wrong.
    // "12px" stops at "p" and gives 12.
    while (i < v.size() && v[i].isDigit() && v[i].unicode() < 128) {
        n = n * 10 + (v[i].unicode() - '0');
        // Stopping here keeps a long digit run from overflowing the 64-bit sum.
        if (n > 0x7FFFFFFF)
            break;
        ++i;
    }
    return int(negative ? -n : n);
}

} // namespace mTabIni
