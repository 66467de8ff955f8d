// The profile functions over arbitrary file bytes, then one arbitrary write.
// Contracts: every section listed can be read and is listed once; every key
// of a section's lines reads back as that line's value; a written name is
// listed under itself and its value reads back (blanks around it and one
// pair of quotes removed), whatever its characters (emoji and Hangul, which
// code page 936 cannot hold, included: never "?"); a write changes no other
// key, whatever the file's bytes and encoding; a deleted key or section is
// gone. A write of valid names fails only for text no encoding holds (a
// lone surrogate), or for text code page 936 cannot hold in a file read as
// code page 936 with bytes that are valid in neither encoding; a failed
// write changes nothing.
#include "FuzzSupport.h"
#include "platform/codepage.h"
#include "platform/profile.h"

#include <QFile>
#include <QHash>
#include <QStringList>
#include <vector>

namespace {

QStringList List(const std::vector<QChar>& buffer, quint32 n)
{
    if (n == 0)
        return {};
    QString text(buffer.data(), n);
    FUZZ_CHECK(text.endsWith(QChar(0)), "a list does not end with NUL");
    text.chop(1);
    return text.split(QChar(0), Qt::KeepEmptyParts);
}

QString Trim(const QString& s)
{
    qsizetype b = 0, e = s.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f' || c == u'\r' || c == u'\n'; };
    while (b < e && blank(s[b]))
        ++b;
    while (e > b && blank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

QString Unquote(const QString& v)
{
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

QString Read(const QString& section, const QString& key, const QString& file)
{
    std::vector<QChar> buffer(1 << 16);
    const quint32 n = profile::GetPrivateProfileStringW(section, key, QStringLiteral("\x01none"),
                                                        buffer.data(), quint32(buffer.size()), file);
    return QString(buffer.data(), n);
}

using Values = QHash<QString, QHash<QString, QString>>; // lower-cased names

Values ReadAll(const QString& file, qsizetype fileSize)
{
    Values all;
    std::vector<QChar> buffer(size_t(fileSize) * 2 + 16);
    const QStringList names = List(buffer, profile::GetPrivateProfileSectionNamesW(
                                               buffer.data(), quint32(buffer.size()), file));
    for (const QString& name : names) {
        FUZZ_CHECK(!name.isEmpty() && !name.contains(QChar(0)), "a listed section name is empty");
        FUZZ_CHECK(!all.contains(name.toLower()), "a section is listed twice");
        QHash<QString, QString>& keys = all[name.toLower()];
        std::vector<QChar> lines(size_t(fileSize) * 2 + 16);
        const QStringList entries = List(lines, profile::GetPrivateProfileSectionW(
                                                    name, lines.data(), quint32(lines.size()), file));
        // A caller that reads the file itself parses its bytes as the reads do.
        QFile bytes(file);
        FUZZ_CHECK(bytes.open(QIODevice::ReadOnly)
                       && profile::SectionLinesIn(bytes.readAll(), name) == profile::ReadSectionLines(name, file),
                   "a section's lines read from the file's bytes differ from the file's");
        for (const QString& entry : entries) {
            if (entry.isEmpty())
                continue;
            const qsizetype eq = entry.indexOf(u'=');
            const QString key = eq < 0 ? entry : entry.left(eq);
            if (key.isEmpty() || keys.contains(key.toLower()))
                continue; // the first line of a key counts
            const QString value = eq < 0 ? QString() : Unquote(entry.mid(eq + 1));
            keys.insert(key.toLower(), value);
            FUZZ_CHECK(Read(name, key, file) == value, "a key does not read as its section line says");
        }
    }
    return all;
}

// A short text of letters an INI line can hold, with characters code page
// 936 holds and some it cannot (Hangul, an emoji), and rarely a lone
// surrogate, which no encoding holds.
QString Text(fuzz::Input& in, int max, bool allowBlanks)
{
    static const QStringList alphabet = {
        QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("0"), QStringLiteral("_"),
        QStringLiteral("?"), QStringLiteral("中"), QStringLiteral("设"), QStringLiteral("€"),
        QStringLiteral("한"), QStringLiteral("글"), QStringLiteral("😀"), QStringLiteral("😁"),
        QString(QChar(0xD83D)), QStringLiteral(" ")};
    const int n = in.Byte() % (max + 1);
    QString out;
    for (int i = 0; i < n; ++i)
        out += alphabet.at(in.Byte() % (allowBlanks ? alphabet.size() : alphabet.size() - 1));
    return out;
}

bool Ansi(const QString& text) { return codepage::holds(text); }

} // namespace

using IniKeyValuesForFuzz = QList<std::pair<QString, QString>>;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const int length = (in.Byte() << 8) | in.Byte();
    QByteArray bytes;
    for (int i = 0; i < length && !in.empty(); ++i)
        bytes.append(char(in.Byte()));
    const QString file = fuzz::Folder() + QStringLiteral("fuzz.ini");
    fuzz::WriteFile(file, bytes);

    const Values before = ReadAll(file, bytes.size());

    // One write: a key, a key deleted, a section deleted or a section
    // replaced by a list of keys at once.
    const int op = in.Byte() % 5;
    QString section = Text(in, 8, false);
    if (in.Bool() && !before.isEmpty())
        section = before.keys().at(in.Byte() % before.size());
    const QString key = Text(in, 8, false);
    const QString value = Text(in, 16, true);
    QStringList written{section};
    bool ok = false;
    QStringList listed;
    if (op == 4) {
        IniKeyValuesForFuzz keys;
        const int n = in.Byte() % 4;
        for (int i = 0; i < n; ++i) {
            keys.append({QStringLiteral("k%1").arg(i), Text(in, 16, true)});
            listed << keys.last().second;
        }
        ok = profile::WriteProfileEdits({{profile::ProfileEdit::ReplaceSection, section, {}, {}, keys}}, file).ok;
    } else if (op <= 1)
        ok = profile::WritePrivateProfileStringW(section, key, value, file);
    else if (op == 2)
        ok = profile::WritePrivateProfileStringW(section, key, std::nullopt, file);
    else
        ok = profile::WritePrivateProfileStringW(section, std::nullopt, std::nullopt, file);
    const QString s = Trim(section), k = Trim(key);
    if (op <= 2)
        written << key;
    if (op <= 1)
        written << value;
    if (op == 4)
        written << listed;
    bool unstorable = false, beyondAnsi = false;
    for (const QString& text : written) {
        unstorable = unstorable || !text.isValidUtf16();
        beyondAnsi = beyondAnsi || !Ansi(text);
    }
    if (!ok) {
        const bool damaged = !bytes.startsWith("\xEF\xBB\xBF") && !codepage::isValidAnsi(bytes)
            && !codepage::isValidUtf8(bytes);
        FUZZ_CHECK(s.isEmpty() || (op != 3 && op != 4 && k.isEmpty()) || unstorable || (beyondAnsi && damaged),
                   "a write of valid names failed");
        FUZZ_CHECK(!profile::LastWriteFailure().isEmpty(), "a failed write gives no reason");
        FUZZ_CHECK(fuzz::ReadFile(file) == bytes, "a failed write changed the file");
        return 0;
    }
    FUZZ_CHECK(!unstorable, "text no encoding holds was written");
    const QByteArray after = fuzz::ReadFile(file);
    const Values now = ReadAll(file, after.size());
    if (op <= 1) {
        FUZZ_CHECK(Read(s, k, file) == Unquote(Trim(value)), "a written value does not read back");
        FUZZ_CHECK(now.value(s.toLower()).contains(k.toLower()), "a written name is not listed under itself");
    }
    else if (op == 2)
        FUZZ_CHECK(Read(s, k, file) == QStringLiteral("\x01none"), "a deleted key still reads");
    else if (op == 3)
        FUZZ_CHECK(!now.contains(s.toLower()), "a deleted section is still listed");
    else {
        FUZZ_CHECK(now.value(s.toLower()).size() == listed.size(), "a replaced section holds other keys");
        for (int i = 0; i < listed.size(); ++i)
            FUZZ_CHECK(Read(s, QStringLiteral("k%1").arg(i), file) == Unquote(Trim(listed[i])),
                       "a key of a replaced section does not read back");
    }
    // Nothing else changed, whatever the file's bytes: every other key reads
    // as before, and no key or section appears but the one written.
    Values expected = before, seen = now;
    const bool wholeSection = op >= 3;
    for (Values* v : {&expected, &seen}) {
        if (wholeSection)
            v->remove(s.toLower());
        else if (v->contains(s.toLower()))
            (*v)[s.toLower()].remove(k.toLower());
    }
    if (op <= 1 && !before.contains(s.toLower()))
        expected.insert(s.toLower(), {});
    FUZZ_CHECK(seen == expected, "a write changed another key");
    return 0;
}
