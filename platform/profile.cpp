// INI files as lists of lines: each line keeps the bytes it was read with,
// so a write re-encodes only the lines it changes and leaves the rest of the
// file byte for byte as it was.
#include "platform/profile.h"
#include "platform/lockwait.h"
#include "platform/numbertext.h"

#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/SaveResult.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QRandomGenerator>
#include <QStringDecoder>

#include <QSet>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <memory>
#include <linux/magic.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/stat.h>
#include <time.h>
#include <type_traits>
#include <unistd.h>
#include <variant>

namespace profile {
namespace {

// ---- Text rules -------------------------------------------------------------

QStringView trimBlanks(QStringView s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && numbertext::IsBlank(s[b]))
        ++b;
    while (e > b && numbertext::IsBlank(s[e - 1]))
        --e;
    return s.sliced(b, e - b);
}

// Strings reach the system as C strings: everything from a NUL on is gone.
QString cutAtNul(const QString& s)
{
    const qsizetype nul = s.indexOf(QChar(0));
    return nul < 0 ? s : s.left(nul);
}

// A name as the files hold it: up to its first NUL, blanks around it
// removed (the text itself when there is nothing to remove, as for nearly
// every name a read asks for).
QString nameOf(const QString& s)
{
    const QString c = cutAtNul(s);
    const QStringView t = trimBlanks(c);
    return t.size() == c.size() ? c : t.toString();
}

QString unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar q = value.front();
        if ((q == u'"' || q == u'\'') && value.back() == q)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// ---- Encoding ---------------------------------------------------------------

enum class Encoding { Ansi, Utf8, Utf8Bom };

const QByteArray kBom("\xEF\xBB\xBF");

bool isAscii(QByteArrayView bytes)
{
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Decides how the file is encoded. Without a mark, code page 936 wins
// whenever the bytes are valid in it: a GBK file whose bytes happen to be
// valid UTF-8 as well is still a GBK file.
Encoding encodingOf(const QByteArray& bytes)
{
    if (bytes.startsWith(kBom))
        return Encoding::Utf8Bom;
    if (isAscii(bytes) || codepage::isValidAnsi(bytes))
        return Encoding::Ansi;
    // The decoder decodes when its result is taken.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? Encoding::Ansi : Encoding::Utf8;
}

QString decodeLine(Encoding encoding, const char* bytes, qsizetype length)
{
    return encoding == Encoding::Ansi ? codepage::fromAnsi(bytes, length)
                                      : QString::fromUtf8(bytes, length);
}

// ---- Names compared without regard to case -------------------------------------

struct Name {
    QString s;
};

char16_t asciiLower(char16_t u)
{
    return u >= 'A' && u <= 'Z' ? char16_t(u + 32) : u;
}

// ASCII names (nearly all) compare without the case-folding tables.
bool operator==(const Name& a, const Name& b)
{
    const qsizetype n = a.s.size();
    if (n != b.s.size())
        return a.s.compare(b.s, Qt::CaseInsensitive) == 0;
    const char16_t* x = reinterpret_cast<const char16_t*>(a.s.constData());
    const char16_t* y = reinterpret_cast<const char16_t*>(b.s.constData());
    for (qsizetype i = 0; i < n; ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i] >= 0x80 || y[i] >= 0x80)
            return a.s.compare(b.s, Qt::CaseInsensitive) == 0;
        if (asciiLower(x[i]) != asciiLower(y[i]))
            return false;
    }
    return true;
}

// Hashes the case-folded text, without building it for ASCII names.
size_t qHash(const Name& name, size_t seed)
{
    size_t h = 1469598103934665603ull ^ seed;
    const auto mix = [&h](char16_t u) { h = (h ^ u) * 1099511628211ull; };
    for (QChar c : name.s) {
        if (c.unicode() >= 0x80) {
            h = 1469598103934665603ull ^ seed;
            for (QChar f : name.s.toCaseFolded())
                mix(f.unicode());
            return h;
        }
        mix(asciiLower(c.unicode()));
    }
    return h;
}

// ---- The file as lines --------------------------------------------------------

enum class Eol : quint8 { None, CrLf, Lf, Cr };

QByteArrayView eolBytes(Eol eol)
{
    switch (eol) {
    case Eol::CrLf: return "\r\n";
    case Eol::Lf: return "\n";
    case Eol::Cr: return "\r";
    case Eol::None: break;
    }
    return {};
}

struct Line {
    enum Kind : quint8 { Other, Section, Key };
    // What `text` holds: nothing (the name lies in the line's ASCII bytes),
    // the name of an unchanged line that is not ASCII, or the whole text of
    // a line this change wrote.
    enum Held : quint8 { NoText, NameText, WholeText };
    qsizetype start = 0;  // bytes of a line read from the file: Doc::source
    qsizetype length = 0;
    QString text;
    // The section or key name (blanks removed): where it lies in the line's
    // bytes (NoText) or in `text` (WholeText).
    qint32 nameAt = 0;
    qint32 nameLength = 0;
    Eol eol = Eol::None;  // None only for a last line without a line end
    bool changed = false; // then `text` is WholeText
    Kind kind = Other;
    bool hasEquals = false;
    Held held = NoText;
    // A key's value is read from the line's text when asked for (Doc::valueOf),
    // and the name of a line of ASCII from its bytes: a large file keeps no
    // second copy of its lines.
};
} // namespace
} // namespace profile
Q_DECLARE_TYPEINFO(profile::Line, Q_RELOCATABLE_TYPE);
namespace profile {
namespace {

// The value of a key line's text: what follows its first "=", blanks
// removed; the text ends at its first NUL.
QString valueIn(QStringView text)
{
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text = text.first(nul);
    const QStringView t = trimBlanks(text);
    const qsizetype eq = t.indexOf(u'=');
    return eq < 0 ? QString() : trimBlanks(t.sliced(eq + 1)).toString();
}

// What a line is and where its name lies, from its text or from its bytes
// when they are ASCII (the same rules on either).
struct Classified {
    Line::Kind kind = Line::Other;
    bool hasEquals = false;
    qsizetype nameAt = 0;
    qsizetype nameLength = 0;
};

template <class Unit>
Classified classifyUnits(const Unit* units, qsizetype length)
{
    const auto blank = [](Unit u) {
        const auto c = static_cast<std::make_unsigned_t<Unit>>(u);
        return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
    };
    Classified out;
    // A line's text ends at its first NUL, as it does for the system's
    // functions (a NUL-padded file, a NUL inside a header).
    qsizetype e = 0;
    while (e < length && units[e] != Unit(0))
        ++e;
    qsizetype b = 0;
    while (b < e && blank(units[b]))
        ++b;
    while (e > b && blank(units[e - 1]))
        --e;
    if (b == e || units[b] == Unit(';'))
        return out;
    const auto trimmed = [&](qsizetype from, qsizetype to) {
        while (from < to && blank(units[from]))
            ++from;
        while (to > from && blank(units[to - 1]))
            --to;
        out.nameAt = from;
        out.nameLength = to - from;
    };
    if (units[b] == Unit('[')) {
        // The name ends at the last "]", so names may hold brackets; a line
        // with no "]" is no header and keeps the lines below in the section
        // above.
        qsizetype close = e - 1;
        while (close > b && units[close] != Unit(']'))
            --close;
        if (close > b) {
            out.kind = Line::Section;
            trimmed(b + 1, close);
        }
        return out;
    }
    out.kind = Line::Key;
    qsizetype eq = b;
    while (eq < e && units[eq] != Unit('='))
        ++eq;
    out.hasEquals = eq < e;
    trimmed(b, eq);
    return out;
}

void take(Line& line, const Classified& c)
{
    line.kind = c.kind;
    line.hasEquals = c.hasEquals;
    line.nameAt = qint32(c.nameAt);
    line.nameLength = qint32(c.nameLength);
}

// A line of this change: its text is kept, its name found in it.
void classifyWritten(Line& line)
{
    line.held = Line::WholeText;
    take(line, classifyUnits(reinterpret_cast<const char16_t*>(line.text.constData()), line.text.size()));
}

// A line as read from the file: its name is found in its bytes when they are
// ASCII (and no longer than a name can be placed), else in its decoded text,
// of which only the name is kept.
void classifyRead(Line& line, const char* bytes, bool ascii, QString decoded)
{
    line.text.clear();
    if (ascii && line.length <= std::numeric_limits<qint32>::max()) {
        line.held = Line::NoText;
        take(line, classifyUnits(bytes, line.length));
        return;
    }
    if (ascii)
        decoded = QString::fromLatin1(bytes, line.length);
    const Classified c = classifyUnits(reinterpret_cast<const char16_t*>(decoded.constData()), decoded.size());
    line.held = Line::NameText;
    line.kind = c.kind;
    line.hasEquals = c.hasEquals;
    if (c.kind != Line::Other)
        line.text = decoded.sliced(c.nameAt, c.nameLength);
    line.nameAt = 0;
    line.nameLength = qint32(line.text.size());
}

// The name of a line whose bytes are in `source`.
QString nameIn(const QByteArray& source, const Line& line)
{
    switch (line.held) {
    case Line::NoText:
        return QString::fromLatin1(source.constData() + line.start + line.nameAt, line.nameLength);
    case Line::NameText:
        return line.text;
    case Line::WholeText:
        break;
    }
    return line.text.sliced(line.nameAt, line.nameLength);
}

struct SectionInfo {
    QString name;                // as first spelled in the file
    QList<qsizetype> headers;    // header lines, in file order
    QList<qsizetype> keyLines;   // key lines of all its blocks, in file order
    // key name -> first line with it: made when a key of the section is
    // first looked for (under keyIndexMutex), so that a large section that
    // nobody reads by key costs no index.
    mutable std::shared_ptr<const QHash<Name, qsizetype>> keys;
};

QMutex keyIndexMutex;

struct Doc {
    Encoding encoding = Encoding::Ansi;
    bool validAnsi = false;      // read as code page 936 and valid in it throughout
    QByteArray source;           // the file as read
    Eol newline = Eol::CrLf;     // for new lines: the file's first line end
    QList<Line> lines;
    QList<SectionInfo> sections; // in order of first appearance
    QHash<Name, qsizetype> sectionIndex;

    QString nameOf(const Line& line) const { return nameIn(source, line); }

    void reindex()
    {
        sections.clear();
        sectionIndex.clear();
        qsizetype current = -1;
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const Line& line = lines[i];
            if (line.kind == Line::Section) {
                const QString name = nameOf(line);
                auto it = sectionIndex.constFind(Name{name});
                if (it == sectionIndex.constEnd()) {
                    sections.append(SectionInfo{name, {}, {}, {}});
                    it = sectionIndex.insert(Name{name}, sections.size() - 1);
                }
                current = it.value();
                sections[current].headers.append(i);
            } else if (line.kind == Line::Key && current >= 0) {
                sections[current].keyLines.append(i);
            }
        }
    }

    const SectionInfo* find(const QString& name) const
    {
        const auto it = sectionIndex.constFind(Name{name});
        return it == sectionIndex.constEnd() ? nullptr : &sections[it.value()];
    }

    // The first line of the section with the key; -1 when there is none.
    qsizetype keyLine(const SectionInfo& s, const QString& key) const
    {
        QMutexLocker lock(&keyIndexMutex);
        if (!s.keys) {
            auto keys = std::make_shared<QHash<Name, qsizetype>>();
            keys->reserve(s.keyLines.size());
            for (qsizetype i : s.keyLines) {
                Name name{nameOf(lines[i])};
                if (!name.s.isEmpty() && !keys->contains(name))
                    keys->insert(std::move(name), i); // the first occurrence wins
            }
            s.keys = std::move(keys);
        }
        return s.keys->value(Name{key}, -1);
    }

    // One past the last line of the block that starts at `header`.
    qsizetype blockEnd(qsizetype header) const
    {
        qsizetype i = header + 1;
        while (i < lines.size() && lines[i].kind != Line::Section)
            ++i;
        return i;
    }

    QString textOf(const Line& line) const
    {
        return line.changed ? line.text
                            : decodeLine(encoding, source.constData() + line.start, line.length);
    }

    QString valueOf(const Line& line) const
    {
        return line.kind == Line::Key && line.hasEquals ? valueIn(textOf(line)) : QString();
    }
};

Doc parse(const QByteArray& bytes)
{
    Doc doc;
    doc.source = bytes;
    doc.lines.reserve(bytes.count('\n') + 1);
    const bool bom = bytes.startsWith(kBom);
    // The lines are split on the bytes: no byte of a code page 936 or UTF-8
    // character is CR or LF, so the lines are the same in the bytes and in
    // the text, and each line decodes by itself as it would within the
    // whole. Lines of ASCII alone (nearly all of a settings file) are read in
    // their bytes; the others are decoded one by one, which tells the
    // file's encoding as a decoding of the whole file would.
    struct Decoded {
        qsizetype line;
        QString text;
    };
    QList<Decoded> others;
    bool validAnsi = true;
    qsizetype pos = bom ? kBom.size() : 0;
    bool newlineSeen = false;
    const char* data = bytes.constData();
    const qsizetype size = bytes.size();
    while (pos < size) {
        qsizetype end = pos;
        unsigned char high = 0;
        while (end < size && data[end] != '\n' && data[end] != '\r')
            high |= static_cast<unsigned char>(data[end++]);
        Line line;
        line.start = pos;
        line.length = end - pos;
        qsizetype eolLength = 0;
        if (end < size) {
            const bool crlf = data[end] == '\r' && end + 1 < size && data[end + 1] == '\n';
            line.eol = crlf ? Eol::CrLf : data[end] == '\n' ? Eol::Lf : Eol::Cr;
            eolLength = crlf ? 2 : 1;
            if (!newlineSeen) {
                doc.newline = line.eol;
                newlineSeen = true;
            }
        }
        const bool ascii = high < 0x80;
        if (ascii) {
            classifyRead(line, data + pos, true, QString());
        } else if (bom) {
            classifyRead(line, data + pos, false, QString::fromUtf8(data + pos, end - pos));
        } else {
            bool valid = false;
            others.append({doc.lines.size(), codepage::fromAnsi(QByteArray::fromRawData(data + pos, end - pos), &valid)});
            validAnsi = validAnsi && valid;
        }
        doc.lines.append(std::move(line));
        pos = end + eolLength;
    }
    if (bom) {
        doc.encoding = Encoding::Utf8Bom;
    } else {
        // Without a mark, code page 936 wins whenever the bytes are valid in
        // it: a GBK file whose bytes happen to be valid UTF-8 as well is
        // still a GBK file. A file valid in neither is read as code page 936,
        // damaged.
        doc.encoding = Encoding::Ansi;
        doc.validAnsi = validAnsi;
        if (!validAnsi) {
            bool utf8 = true;
            for (const Decoded& d : others) {
                const Line& line = doc.lines[d.line];
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                const QString text = decoder.decode(QByteArrayView(data + line.start, line.length));
                utf8 = utf8 && !decoder.hasError();
                if (!utf8)
                    break;
            }
            if (utf8)
                doc.encoding = Encoding::Utf8;
        }
        for (Decoded& d : others) {
            Line& line = doc.lines[d.line];
            classifyRead(line, data + line.start, false,
                         doc.encoding == Encoding::Utf8 ? QString::fromUtf8(data + line.start, line.length) : d.text);
        }
    }
    doc.reindex();
    return doc;
}

// The file's bytes with the changed lines in UTF-8 or in code page 936.
// Lines nobody changed keep their bytes whatever the decoding.
QByteArray joinLines(const Doc& doc, bool utf8)
{
    QByteArray out;
    out.reserve(doc.source.size() + 256);
    // Unchanged lines that follow each other in the file, line ends
    // included, are copied as one run of bytes.
    qsizetype runStart = 0, runEnd = -1;
    const auto flush = [&] {
        if (runEnd > runStart)
            out.append(doc.source.constData() + runStart, runEnd - runStart);
        runEnd = -1;
    };
    for (const Line& line : doc.lines) {
        const QByteArrayView eol = eolBytes(line.eol);
        const qsizetype end = line.start + line.length;
        if (!line.changed && QByteArrayView(doc.source).sliced(end).startsWith(eol)) {
            if (runEnd != line.start) {
                flush();
                runStart = line.start;
            }
            runEnd = end + eol.size();
            continue;
        }
        flush();
        if (!line.changed)
            out.append(doc.source.constData() + line.start, line.length);
        else if (utf8)
            out += line.text.toUtf8();
        else
            out += codepage::toAnsi(line.text);
        out += eol;
    }
    flush();
    return out;
}

Line newLine(const Doc& doc, const QString& text);

// The comment a file read as code page 936 takes when the bytes a write
// leaves would no longer say so by themselves: code page 936 text that is
// no UTF-8, so the file can never be taken for UTF-8 while it is there.
const QString kAnsiMark = QStringLiteral("; 编码: GBK");

// The first line this change wrote whose text code page 936 cannot hold;
// null when there is none.
const Line* lineBeyondAnsi(const Doc& doc)
{
    for (const Line& line : doc.lines)
        if (line.changed && !codepage::holds(line.text))
            return &line;
    return nullptr;
}

// Whether every line the change left holds only code page 936 (no damaged
// bytes, which read as U+FFFD and would be lost in another encoding).
bool untouchedLinesAreAnsi(const Doc& doc)
{
    if (doc.validAnsi)
        return true;
    for (const Line& line : doc.lines)
        if (!line.changed && !isAscii(QByteArrayView(doc.source).sliced(line.start, line.length))
            && !codepage::isValidAnsi(QByteArray::fromRawData(doc.source.constData() + line.start, line.length)))
            return false;
    return true;
}

// A file read as code page 936 becomes UTF-8 text: every line is written
// anew from the text it reads as, so every key reads as it did. The mark
// that said the file is code page 936 goes with it.
void convertToUtf8(Doc& doc)
{
    if (!doc.lines.isEmpty() && !doc.lines.first().changed && doc.textOf(doc.lines.first()) == kAnsiMark)
        doc.lines.removeFirst();
    for (Line& line : doc.lines) {
        if (line.changed)
            continue;
        line.text = doc.textOf(line);
        line.changed = true;
        classifyWritten(line);
    }
    doc.encoding = Encoding::Utf8Bom;
    doc.validAnsi = false;
    doc.reindex();
}

// The file's bytes, which read in the encoding the file was read in, so that
// every line the change did not touch reads exactly as it did: the changed
// lines are written in that encoding, and a file whose bytes would say
// otherwise takes a mark (added to `doc`). A file read as UTF-8 takes the
// byte order mark. A file read as code page 936 has no such mark; it takes
// the comment above as its first line, where no change removes it. Either
// happens only when a change leaves no line that tells the encoding (a
// damaged file whose damage goes, a UTF-8 file whose last non-code-page-936
// line goes) or brings bytes that look like a byte order mark to the start.
// A file read as code page 936 into which the change writes text that code
// page cannot hold becomes UTF-8 with the byte order mark, the whole file
// re-encoded (`doc` with it); when other lines hold bytes that are no code
// page 936 (which the conversion would lose) nothing is made and `why` says
// so. `readAs`, when given, is set to the encoding a read of the bytes will
// find.
std::optional<QByteArray> serialize(Doc& doc, Encoding* readAs = nullptr, QString* why = nullptr)
{
    if (doc.encoding == Encoding::Ansi) {
        if (const Line* beyond = lineBeyondAnsi(doc)) {
            if (!untouchedLinesAreAnsi(doc)) {
                if (why)
                    *why = QStringLiteral("“%1”中有 GBK 编码无法保存的字符，而文件中有无法识别的字节，"
                                          "改存为 UTF-8 会丢失它们；没有写入")
                               .arg(trimBlanks(beyond->text).toString().left(80));
                return std::nullopt;
            }
            convertToUtf8(doc);
        }
    }
    QByteArray out;
    Encoding found = doc.encoding;
    switch (doc.encoding) {
    case Encoding::Utf8Bom:
        out = kBom + joinLines(doc, true);
        break;
    case Encoding::Utf8:
        out = joinLines(doc, true);
        if (encodingOf(out) != Encoding::Utf8) {
            out.prepend(kBom);
            found = Encoding::Utf8Bom;
        }
        break;
    case Encoding::Ansi:
        out = joinLines(doc, false);
        // The changed lines are code page 936: a file that was so throughout
        // still is, and only a leading mark could make it read otherwise.
        if ((!doc.validAnsi || out.startsWith(kBom)) && encodingOf(out) != Encoding::Ansi) {
            doc.lines.prepend(newLine(doc, kAnsiMark));
            doc.reindex();
            out = joinLines(doc, false);
        }
        break;
    }
    if (readAs)
        *readAs = found;
    return out;
}

// The file as a read of `bytes` parses it, where `doc` (changed, not yet
// written) serialized to those bytes that read as `readAs`: the lines
// nobody changed keep their bytes and, read in the same way, their meaning,
// so only the changed lines are read again. None when that cannot be told
// without parsing the whole file (another decoding, lines that do not line
// up).
std::optional<Doc> afterWrite(Doc doc, const QByteArray& bytes, Encoding readAs)
{
    const bool sameDecoding = (doc.encoding == Encoding::Ansi) == (readAs == Encoding::Ansi);
    if (!sameDecoding)
        return std::nullopt;
    qsizetype pos = readAs == Encoding::Utf8Bom ? kBom.size() : 0;
    bool newlineSeen = false, renamed = false;
    doc.newline = Eol::CrLf;
    for (Line& line : doc.lines) {
        line.start = pos;
        if (line.changed) {
            qsizetype end = pos;
            while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r')
                ++end;
            line.length = end - pos;
            const Line::Kind kind = line.kind;
            const QString name = doc.nameOf(line);
            const char* lineBytes = bytes.constData() + pos;
            const bool ascii = isAscii(QByteArrayView(lineBytes, line.length));
            line.changed = false;
            classifyRead(line, lineBytes, ascii, ascii ? QString() : decodeLine(readAs, lineBytes, line.length));
            renamed = renamed || line.kind != kind || (line.kind != Line::Other && nameIn(bytes, line) != name);
        }
        const QByteArrayView eol = eolBytes(line.eol);
        const qsizetype end = line.start + line.length;
        if (end > bytes.size() || QByteArrayView(bytes).sliced(end).first(std::min(eol.size(), bytes.size() - end)) != eol)
            return std::nullopt;
        if (line.eol == Eol::None && &line != &doc.lines.last())
            return std::nullopt; // joined to the next line when read
        pos = line.start + line.length + eol.size();
        if (!newlineSeen && line.eol != Eol::None) {
            doc.newline = line.eol;
            newlineSeen = true;
        }
    }
    if (pos != bytes.size())
        return std::nullopt;
    // A CR line end right before a line that starts with LF reads as CRLF.
    for (qsizetype i = 0; i + 1 < doc.lines.size(); ++i)
        if (doc.lines[i].eol == Eol::Cr && doc.lines[i + 1].length == 0 && doc.lines[i + 1].eol == Eol::Lf)
            return std::nullopt;
    doc.source = bytes;
    doc.encoding = readAs;
    if (renamed)
        doc.reindex();
    return doc;
}

// ---- Files ----------------------------------------------------------------------

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};
    timespec ctime{};
    mode_t mode = 0;
    uid_t uid = 0;
    gid_t gid = 0;

    static Stamp of(const struct stat& st)
    {
        return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim,
                     st.st_mode, st.st_uid, st.st_gid};
    }
    bool sameContent(const Stamp& o) const
    {
        return dev == o.dev && ino == o.ino && size == o.size
            && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec
            && ctime.tv_sec == o.ctime.tv_sec && ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

enum class ReadResult { Ok, Missing, Failed };

struct FileBytes {
    ReadResult result = ReadResult::Failed;
    QByteArray bytes;
    Stamp stamp;
    int error = 0; // errno of a failed read
};

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

private:
    int m_fd;
};

// The file read as the program folder's files are (never waiting on what
// is not a plain file, which is refused and told). A file larger than
// maxBytes is not read (EFBIG); one larger than a settings file ever is
// (when maxBytes is negative) is moved aside, told, and then missing.
FileBytes readWhole(const QString& path, qint64 maxBytes = -1)
{
    plainfile::FileRead read =
        maxBytes < 0 ? plainfile::ReadAll(path, plainfile::kSettingsFileLimit, plainfile::OnRefusal::SetAsideLarge)
                     : plainfile::ReadAll(path, maxBytes);
    FileBytes out;
    out.error = read.error;
    if (!read.setAsideAs.isEmpty()) {
        out.result = ReadResult::Missing;
        return out;
    }
    if (read.result != plainfile::ReadResult::Ok) {
        out.result = read.result == plainfile::ReadResult::Missing ? ReadResult::Missing : ReadResult::Failed;
        // A failed write names what stands in the file's place.
        if (read.result == plainfile::ReadResult::NotPlain)
            out.error = QFileInfo(path).isDir() ? EISDIR : EINVAL;
        return out;
    }
    out.stamp = Stamp::of(read.info);
    out.bytes = std::move(read.bytes);
    out.result = ReadResult::Ok;
    return out;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}

// What a save leaves: the file it put in place, held open, and its stamp
// once it had its name.
struct Written {
    std::shared_ptr<const Fd> file;
    Stamp stamp;
};

// Writes a new file beside `path`, syncs it and renames it over `path`;
// `renamed` is called right after the rename, with what the file under its
// name is, before the folder is synced. On failure *error holds the errno
// of the step that failed.
bool replaceFile(const QString& path, const QByteArray& bytes, const Stamp* old, Written* written, int* error,
                 const std::function<void(const Written&)>& renamed)
{
    const QFileInfo info(path);
    const QString dir = info.absolutePath();
    const QString name = info.fileName();
    QByteArray temp;
    Fd fd;
    for (int attempt = 0; attempt < 100 && fd.get() < 0; ++attempt) {
        temp = QFile::encodeName(
            QStringLiteral("%1/.%2.%3.tmp")
                .arg(dir, name, QString::number(QRandomGenerator::global()->generate(), 36)));
        fd.reset(::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, plainfile::kUserFileMode));
        if (fd.get() < 0 && errno != EEXIST) {
            *error = errno;
            return false;
        }
    }
    if (fd.get() < 0) {
        *error = EEXIST;
        return false;
    }
    // A new file is the user's alone; one that takes the place of an old
    // one keeps its owner and what the owner may do, and is the user's
    // alone too when it is the user's own.
    bool modeSet = plainfile::SetMode(fd.get(), old ? plainfile::ReplacementMode(old->mode, old->uid)
                                                    : plainfile::kUserFileMode);
    if (old && ::fchown(fd.get(), old->uid, old->gid) != 0) {
        // Only the owner's own processes write here; nothing to repair.
    }
    modeSet = modeSet && plainfile::KeepPrivate(fd.get());
    if (!modeSet) {
        *error = errno;
        ::unlink(temp.constData());
        return false;
    }
    struct stat made;
    bool ok = writeAll(fd.get(), bytes);
    ok = ok && ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &made) == 0;
    if (!ok)
        *error = errno;
    if (::close(fd.release()) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (ok && ::rename(temp.constData(), QFile::encodeName(path).constData()) != 0) {
        *error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return false;
    }
    // The file under its name (the rename changed its change time), if it is
    // still the one written.
    auto held = std::make_shared<Fd>(::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat now;
    if (held->get() >= 0 && ::fstat(held->get(), &now) == 0 && now.st_ino == made.st_ino && now.st_dev == made.st_dev) {
        written->file = std::move(held);
        written->stamp = Stamp::of(now);
    }
    renamed(*written);
    Fd dirFd(::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirFd.get() >= 0)
        ::fsync(dirFd.get());
    return true;
}

// ---- Parsed files kept in memory ------------------------------------------------------

// The kernel's reports of changes (inotify) spare a read the look at the
// file while nothing has touched it. A kept file is watched twice: its
// folder, which reports a file made, renamed over or removed under its
// name, and the file itself, which reports a write or a change of its
// attributes (a new link included) through any of its names. A change is
// queued before the call that made it returns, so a read that finds the
// queue empty knows the file is as it was checked last, even right after
// another process's save. Every read asks the queue (one system call); no
// signal stands in for that question, so nothing another part of the
// process does with its signals can make a read trust a stale file. Where
// the kernel cannot report every change (a network file system, a name
// that is a symbolic link, a process made by fork that shares the queue
// with its parent, no watch to be had) every read checks the file's stamp
// instead.
class Watcher {
public:
    // The queue of this process; -1 when there is none.
    int fd()
    {
        if (!m_tried) {
            m_tried = true;
            m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
            if (m_fd >= 0)
                ::pthread_atfork(nullptr, nullptr, [] { forkedChild(); });
        }
        return m_fd;
    }

    // Called after fork in the child: its queue is its parent's, and what
    // one reads the other misses, so the child watches nothing.
    static void forkedChild();

    // Adds a watch; -1 when there is none.
    int add(const QByteArray& path, uint32_t mask)
    {
        const int q = fd();
        return q < 0 ? -1 : ::inotify_add_watch(q, path.constData(), mask);
    }

    // Whether changes wait in the queue. A queue that cannot be asked is
    // given up (with every entry's quiet) by the caller.
    enum class Pending { None, Some, Broken };
    Pending pending()
    {
        if (m_fd < 0)
            return Pending::None;
        int bytes = 0;
        if (::ioctl(m_fd, FIONREAD, &bytes) != 0)
            return Pending::Broken;
        return bytes > 0 ? Pending::Some : Pending::None;
    }

    // Hands every queued report to `report` (watch, mask, name or empty).
    template <class F>
    void drain(F&& report)
    {
        alignas(inotify_event) char buf[16384];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return;
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                report(event->wd, event->mask,
                       event->len ? QByteArrayView(event->name, qstrnlen(event->name, event->len))
                                  : QByteArrayView());
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

    // Whether reports come: false before the first watch, once given up
    // and in a child made by fork.
    bool active() const { return m_fd >= 0; }

    void remove(int watch)
    {
        if (m_fd >= 0 && watch >= 0)
            ::inotify_rm_watch(m_fd, watch);
    }

    void giveUp()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        m_tried = true;
    }

private:
    int m_fd = -1;
    bool m_tried = false;
};

constexpr uint32_t kFolderChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_CREATE | IN_DELETE
    | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t kFileChanges = IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF;
// Reports that the bytes may have changed while the file's stamp stayed.
constexpr uint32_t kWritten = IN_MODIFY | IN_CLOSE_WRITE;

// File systems whose changes all pass through this machine's kernel, so
// that its reports are complete.
bool reportsEveryChange(const QByteArray& folder)
{
    struct statfs fs;
    if (::statfs(folder.constData(), &fs) != 0)
        return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC: // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case F2FS_SUPER_MAGIC:
        return true;
    default:
        return false;
    }
}

// Where a kept file is: its path as the system takes it, and its folder held
// open with the file's name in it, so that the check of a read looks up
// one name instead of walking the whole path. A folder that is gone sends
// the check to the whole path. The folder is watched from the moment it is
// opened (folderWatch -1: not watched, or no longer).
struct Location {
    QByteArray native;
    Fd folder;
    QByteArray name;
    int folderWatch = -1;
    // The watched folder was moved or removed: the path may lead elsewhere
    // now, so the location is looked up again.
    bool folderGone = false;

    Location(const QString& path, Watcher& watcher)
        : native(QFile::encodeName(path)), name(QFile::encodeName(QFileInfo(path).fileName()))
    {
        const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
        if (reportsEveryChange(dir))
            folderWatch = watcher.add(dir, kFolderChanges);
        folder.reset(::open(dir.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (folder.get() < 0)
            folderWatch = -1;
    }
    bool stat(struct stat* st) const
    {
        if (folder.get() >= 0 && ::fstatat(folder.get(), name.constData(), st, 0) == 0)
            return true;
        return ::stat(native.constData(), st) == 0;
    }
    // The file's own watch, added again at every check (the name may lead
    // to another file by now); -1 when the file cannot be watched, among
    // others when its name is a symbolic link, whose target changes in a
    // folder not watched.
    int watchFile(Watcher& watcher) const
    {
        if (folderWatch < 0)
            return -1;
        struct stat st;
        if (::fstatat(folder.get(), name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            return -1;
        return watcher.add(native, kFileChanges | IN_DONT_FOLLOW);
    }
};

struct CacheEntry {
    Stamp stamp;
    timespec readAt{};   // the coarse clock just before the file was read
    QByteArray bytes;    // what `doc` was parsed from
    std::shared_ptr<const Doc> doc;
    std::shared_ptr<Location> where;
    std::shared_ptr<const Fd> held; // the file, when this process wrote it
    int fileWatch = -1;
    // Watched, and no change reported since the entry was checked against
    // the file: reads use it as it is.
    bool quiet = false;
    // A write to the file was reported since: its bytes are compared, as
    // a rewrite in place may keep the file's stamp.
    bool written = false;

    // Whether the entry still stands for the file whose stamp is `now`: the
    // same device, inode, size and times to the nanosecond, and then:
    // - a file this process wrote is held open here, so its inode cannot
    //   come back as another file's: another writer's save (a new file
    //   renamed over it) brings a new inode, a rewrite in place new times;
    // - a file read from disk only once its last change lies before the
    //   clock tick in which it was read. File times come from that coarse
    //   clock, so every later change carries a later time; a change within
    //   the same tick might not, and until the tick has passed the file is
    //   read again and compared byte for byte. File systems that keep times
    //   to the millisecond or coarser (FAT, exFAT, some network ones) get
    //   two seconds instead of a tick.
    bool trusted(const Stamp& now) const
    {
        if (!stamp.sameContent(now) || written)
            return false;
        if (held)
            return true;
        constexpr long kMillisecond = 1000000;
        const bool fineTimes = stamp.mtime.tv_nsec % kMillisecond != 0 && stamp.ctime.tv_nsec % kMillisecond != 0;
        const time_t margin = fineTimes ? 0 : 2;
        const auto before = [&](const timespec& t) {
            return t.tv_sec + margin < readAt.tv_sec || (t.tv_sec + margin == readAt.tv_sec && t.tv_nsec < readAt.tv_nsec);
        };
        return before(stamp.ctime) && before(stamp.mtime);
    }
};

struct Cache {
    QMutex mutex;
    QHash<QString, CacheEntry> entries;
    Watcher watcher;
    // Reports taken from the queue so far, of any file: a read that looked
    // at a file with the lock let go keeps its entry quiet only when none
    // came meanwhile.
    quint64 reports = 0;

    // Takes the queued reports and ends the quiet of the entries they
    // concern. Under the mutex.
    void takeReports()
    {
        switch (watcher.pending()) {
        case Watcher::Pending::None:
            return;
        case Watcher::Pending::Broken:
            watcher.giveUp();
            for (CacheEntry& e : entries)
                e.quiet = false;
            ++reports;
            return;
        case Watcher::Pending::Some:
            break;
        }
        watcher.drain([this](int watch, uint32_t mask, QByteArrayView name) {
            ++reports;
            const bool all = mask & IN_Q_OVERFLOW;
            for (CacheEntry& e : entries) {
                Location& where = *e.where;
                const bool folder = watch == where.folderWatch && (name.isEmpty() || name == where.name);
                if (!all && !folder && watch != e.fileWatch)
                    continue;
                e.quiet = false;
                if (mask & kWritten)
                    e.written = true;
                // The folder itself went away or elsewhere: its watch no
                // longer tells about the name.
                if (watch == where.folderWatch && (mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))) {
                    where.folderWatch = -1;
                    where.folderGone = true;
                }
                if (watch == e.fileWatch && (mask & IN_IGNORED))
                    e.fileWatch = -1;
            }
        });
    }

    // The file's watch for `entry`, before a look at the file; the watch
    // the entry had goes when nothing else uses it.
    void watchFile(CacheEntry& entry)
    {
        const int watch = entry.where->watchFile(watcher);
        if (watch != entry.fileWatch && entry.fileWatch >= 0) {
            bool shared = false;
            for (const CacheEntry& e : std::as_const(entries))
                shared = shared || (&e != &entry && e.fileWatch == entry.fileWatch);
            if (!shared)
                watcher.remove(entry.fileWatch);
        }
        entry.fileWatch = watch;
    }
};

Cache& cache()
{
    static Cache c;
    return c;
}

void Watcher::forkedChild()
{
    // Only this thread runs in the child; the mutex is not taken.
    cache().watcher.giveUp();
}

constexpr qsizetype kCacheLimit = 64;

QString absolutePath(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.startsWith(u'/'))
        return fileName;
    return QFileInfo(fileName).absoluteFilePath();
}

void forget(const QString& path)
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.entries.remove(path);
}

// Keeps `entry` for `path`, quiet when it is watched and no report came
// since `reportsBefore` (the count before its file was looked at).
void remember(const QString& path, CacheEntry entry, std::optional<quint64> reportsBefore)
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.takeReports();
    if (c.entries.size() >= kCacheLimit && !c.entries.contains(path))
        c.entries.erase(c.entries.begin());
    entry.quiet = c.watcher.active() && reportsBefore && *reportsBefore == c.reports && entry.fileWatch >= 0
        && entry.where->folderWatch >= 0;
    c.entries.insert(path, std::move(entry));
}

// The parsed file for reading; null when the file is missing or unreadable
// (reads then give their defaults). A kept entry that no report touched is
// used as it is; any other is checked by the file's stamp, and a file
// whose stamp cannot be trusted is read again, but parsed again only when
// its bytes changed.
std::shared_ptr<const Doc> docForRead(const QString& fileName)
{
    const QString path = absolutePath(fileName);
    if (path.isEmpty())
        return nullptr;
    std::shared_ptr<const Doc> known;
    QByteArray knownBytes;
    std::shared_ptr<Location> where;
    int fileWatch = -1;
    quint64 reportsBefore = 0;
    {
        Cache& c = cache();
        QMutexLocker lock(&c.mutex);
        c.takeReports();
        auto it = c.entries.find(path);
        if (it != c.entries.end() && it->where->folderGone) {
            c.entries.erase(it);
            it = c.entries.end();
        }
        if (it != c.entries.end()) {
            CacheEntry& e = it.value();
            if (e.quiet && c.watcher.active())
                return e.doc;
            c.watchFile(e);
            struct stat st;
            if (e.where->stat(&st)) {
                if (e.trusted(Stamp::of(st))) {
                    e.quiet = c.watcher.active() && e.fileWatch >= 0 && e.where->folderWatch >= 0;
                    return e.doc;
                }
                known = e.doc;
                knownBytes = e.bytes;
            }
            where = e.where;
            fileWatch = e.fileWatch;
        } else {
            // Nothing kept: a missing file (or no file at all) costs one look.
            struct stat st;
            if (::stat(QFile::encodeName(path).constData(), &st) != 0)
                return nullptr;
            // A FIFO, a device or a folder holds no settings: told, once.
            if (!S_ISREG(st.st_mode)) {
                plainfile::Refused(path);
                return nullptr;
            }
            where = std::make_shared<Location>(path, c.watcher);
            fileWatch = where->watchFile(c.watcher);
        }
        reportsBefore = c.reports;
    }
    timespec readAt{};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &readAt);
    FileBytes file = readWhole(QFile::decodeName(where->native));
    if (file.result != ReadResult::Ok) {
        forget(path);
        return nullptr;
    }
    std::shared_ptr<const Doc> doc = known && file.bytes == knownBytes ? known
                                                                       : std::make_shared<Doc>(parse(file.bytes));
    CacheEntry entry{file.stamp, readAt, file.bytes, doc, where, nullptr};
    entry.fileWatch = fileWatch;
    remember(path, std::move(entry), reportsBefore);
    return doc;
}

// The parsed file kept for path when it was parsed from exactly these bytes.
// The file's bytes as kept for path, where the reads would use them as they
// are: the kernel reported no change to the file since, or its stamp says
// it is the file kept. Else nothing (result Failed): the save reads the file.
FileBytes keptBytes(const QString& path)
{
    FileBytes out;
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    c.takeReports();
    const auto it = c.entries.constFind(path);
    if (it == c.entries.constEnd() || it->where->folderGone)
        return out;
    struct stat st;
    if (!it->where->stat(&st) || !S_ISREG(st.st_mode))
        return out;
    const Stamp now = Stamp::of(st);
    if (!(it->quiet && c.watcher.active() && it->stamp.sameContent(now)) && !it->trusted(now))
        return out;
    out.stamp = now;
    out.bytes = it->bytes;
    out.result = ReadResult::Ok;
    return out;
}

// The parsed file kept for path when it was parsed from exactly these
// bytes, for a save that may change it: a copy that shares the kept lines
// until it changes them, so that the entry stays for the reads (of other
// threads) while the save goes on. False when there is none.
bool keptDoc(const QString& path, const QByteArray& bytes, Doc* doc)
{
    std::shared_ptr<const Doc> kept;
    {
        Cache& c = cache();
        QMutexLocker lock(&c.mutex);
        const auto it = c.entries.constFind(path);
        if (it == c.entries.constEnd() || it->bytes != bytes)
            return false;
        kept = it->doc;
    }
    *doc = *kept;
    return true;
}

// Removes the temporaries (".<name>.<random>.tmp") that interrupted saves of
// the file left in its folder. Every save holds the lock while its temporary
// exists, so under that lock any one found belongs to a process that died.
// The hidden lock file that earlier versions kept beside the file
// (".<name>.lock"), which no save takes now, goes too. Looked for at the
// first save of each file in this process.
void removeStaleTemporaries(const QString& folder, const QString& fileName)
{
    static QMutex mutex;
    static QSet<QString> looked;
    {
        QMutexLocker lock(&mutex);
        const QString key = folder + u'/' + fileName;
        if (looked.contains(key))
            return;
        looked.insert(key);
    }
    const QByteArray dirPath = QFile::encodeName(folder);
    const QByteArray prefix = '.' + QFile::encodeName(fileName) + '.';
    DIR* dir = ::opendir(dirPath.constData());
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == prefix + "lock") {
            ::unlink((dirPath + '/' + name).constData());
            continue;
        }
        if (!name.startsWith(prefix) || !name.endsWith(".tmp") || name.size() <= prefix.size() + 4)
            continue;
        bool random = true;
        for (char c : name.sliced(prefix.size(), name.size() - prefix.size() - 4))
            random = random && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'));
        if (random)
            ::unlink((dirPath + '/' + name).constData());
    }
    ::closedir(dir);
}

// The failure of a write of `path`: the file and the system's reason.
SaveResult failedWrite(const QString& path, int error)
{
    return SaveResult::Failed(QStringLiteral("%1: %2").arg(path, qt_error_string(error)));
}

// Read, change and replace the file under the exclusive lock. `change`
// returns false when the file needs no change.
SaveResult modifyFile(const QString& fileName, const std::function<bool(Doc&)>& change)
{
    const QString given = absolutePath(fileName);
    if (given.isEmpty())
        return SaveResult::Failed(QStringLiteral("no file named"));
    QString path = given;
    // A symbolic link stays a link: its target is what gets replaced.
    const QFileInfo info(given);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        path = target.isEmpty() ? info.symLinkTarget() : target;
    }
    const QFileInfo target(path);
    if (!QFileInfo(target.absolutePath()).isDir())
        return failedWrite(path, ENOENT);

    // Saves of the file take turns on its lock file, the user's alone.
    const lockwait::SaveTurn turn = lockwait::LockSaves(path);
    if (turn.result != lockwait::SaveLock::Held)
        return SaveResult::Failed(turn.why);
    // The lock is released when lockFd closes, after the rename.
    const Fd lockFd(turn.fd);
    removeStaleTemporaries(target.absolutePath(), target.fileName());

    // A large file is not read again for each save when what is kept is
    // known to be the file, by the rules the reads follow.
    FileBytes current = given == path ? keptBytes(given) : FileBytes();
    if (current.result != ReadResult::Ok)
        current = readWhole(path);
    if (current.result == ReadResult::Failed)
        return failedWrite(path, current.error); // never replace a file whose content we could not see
    Doc doc;
    // The file as this process last read or wrote it needs no parsing.
    if (current.result == ReadResult::Ok && !keptDoc(given, current.bytes, &doc))
        doc = parse(current.bytes);
    if (!change(doc))
        return SaveResult::Ok();
    if (current.result == ReadResult::Ok) {
        const QByteArray encoded = QFile::encodeName(path);
        // A read-only file stays as it is.
        if ((current.stamp.mode & 0222) == 0)
            return failedWrite(path, EACCES);
        if (::access(encoded.constData(), W_OK) != 0)
            return failedWrite(path, errno);
    }
    Encoding readAs = Encoding::Ansi;
    QString why;
    const std::optional<QByteArray> serialized = serialize(doc, &readAs, &why);
    if (!serialized)
        return SaveResult::Failed(QStringLiteral("%1: %2").arg(path, why));
    const QByteArray& bytes = *serialized;
    // A file its readers would refuse (and set aside at the next start) is
    // not written: the file stays as it was.
    if (bytes.size() > plainfile::kSettingsFileLimit)
        return SaveResult::Failed(
            QStringLiteral("%1: %2").arg(path, plainfile::TooLargeToWrite(bytes.size(), plainfile::kSettingsFileLimit)));
    // What is written is what the next reads see, until the file's stamp
    // changes: they need neither read nor parse it again. It is made ready
    // before the file is replaced and kept the moment the file has its new
    // content, so that a read meanwhile (of another thread) finds the old
    // file kept or the new one, and never parses the file anew. As parsed
    // from the bytes written, so that reads give exactly what a fresh read
    // of the file gives (a character the file's code page cannot hold reads
    // as it was written there): the changed lines are read again from those
    // bytes, the others stand as they were, so a large file is not parsed
    // again for one changed key.
    std::optional<Doc> read = afterWrite(std::move(doc), bytes, readAs);
    std::shared_ptr<const Doc> kept = std::make_shared<Doc>(read ? std::move(*read) : parse(bytes));
    Written written;
    int error = 0;
    const bool ok = replaceFile(path, bytes, current.result == ReadResult::Ok ? &current.stamp : nullptr, &written,
                                &error, [&](const Written& now) {
                                    if (path != given)
                                        forget(path);
                                    if (!now.file) {
                                        forget(given);
                                        return;
                                    }
                                    Cache& c = cache();
                                    std::shared_ptr<Location> where;
                                    {
                                        QMutexLocker lock(&c.mutex);
                                        where = std::make_shared<Location>(given, c.watcher);
                                    }
                                    // Not quiet: the first read checks the stamp once (the
                                    // save's own reports come after it anyway).
                                    remember(given, CacheEntry{now.stamp, timespec{}, bytes, kept, std::move(where), now.file},
                                             std::nullopt);
                                });
    if (!ok) {
        forget(path);
        forget(given);
    }
    return ok ? SaveResult::Ok() : failedWrite(path, error);
}

// ---- Changes --------------------------------------------------------------------------

void ensureEndsWithNewline(Doc& doc)
{
    if (!doc.lines.isEmpty() && doc.lines.last().eol == Eol::None)
        doc.lines.last().eol = doc.newline;
}

Line newLine(const Doc& doc, const QString& text)
{
    Line line;
    line.text = text;
    line.eol = doc.newline;
    line.changed = true;
    classifyWritten(line);
    return line;
}

bool setKey(Doc& doc, const QString& section, const QString& key, const QString& value)
{
    const SectionInfo* s = doc.find(section);
    if (!s) {
        ensureEndsWithNewline(doc);
        doc.lines.append(newLine(doc, QLatin1Char('[') + section + QLatin1Char(']')));
        doc.lines.append(newLine(doc, key + QLatin1Char('=') + value));
        doc.reindex();
        return true;
    }
    const qsizetype found = doc.keyLine(*s, key);
    if (found >= 0) {
        Line& line = doc.lines[found];
        const QString text = doc.nameOf(line) + QLatin1Char('=') + value;
        if (doc.textOf(line) == text)
            return false;
        line.text = text;
        line.changed = true;
        classifyWritten(line);
        // Same name, same place: the index still holds.
        return true;
    }
    // A new key goes after the last key of the section's first block.
    const qsizetype header = s->headers.first();
    qsizetype at = header + 1;
    const qsizetype end = doc.blockEnd(header);
    for (qsizetype i = header + 1; i < end; ++i)
        if (doc.lines[i].kind == Line::Key)
            at = i + 1;
    if (doc.lines[at - 1].eol == Eol::None)
        doc.lines[at - 1].eol = doc.newline;
    doc.lines.insert(at, newLine(doc, key + QLatin1Char('=') + value));
    doc.reindex();
    return true;
}

bool deleteKey(Doc& doc, const QString& section, const QString& key)
{
    const SectionInfo* s = doc.find(section);
    if (!s)
        return false;
    QList<qsizetype> doomed;
    for (qsizetype i : s->keyLines)
        if (doc.nameOf(doc.lines[i]).compare(key, Qt::CaseInsensitive) == 0)
            doomed.append(i);
    if (doomed.isEmpty())
        return false;
    for (auto it = doomed.crbegin(); it != doomed.crend(); ++it)
        doc.lines.removeAt(*it);
    doc.reindex();
    return true;
}

bool deleteSection(Doc& doc, const QString& section)
{
    const SectionInfo* s = doc.find(section);
    if (!s)
        return false;
    const QList<qsizetype> headers = s->headers;
    for (auto it = headers.crbegin(); it != headers.crend(); ++it)
        doc.lines.remove(*it, doc.blockEnd(*it) - *it);
    doc.reindex();
    return true;
}

// The section's key lines become exactly `keys` (name=value, in order),
// in its first block where its first key stood; further blocks of the same
// section go. Comments and blank lines of the first block stay. A missing
// section is added at the end. False when the file already says so.
bool replaceSection(Doc& doc, const QString& section, const QList<std::pair<QString, QString>>& keys)
{
    QStringList texts;
    texts.reserve(keys.size());
    for (const auto& [key, value] : keys)
        texts.append(key + QLatin1Char('=') + value);
    const SectionInfo* s = doc.find(section);
    if (!s) {
        ensureEndsWithNewline(doc);
        doc.lines.append(newLine(doc, QLatin1Char('[') + section + QLatin1Char(']')));
        for (const QString& t : texts)
            doc.lines.append(newLine(doc, t));
        doc.reindex();
        return true;
    }
    if (s->headers.size() == 1 && s->keyLines.size() == texts.size()) {
        bool same = true;
        for (qsizetype i = 0; same && i < texts.size(); ++i)
            same = doc.textOf(doc.lines[s->keyLines[i]]) == texts[i];
        if (same)
            return false;
    }
    const QList<qsizetype> headers = s->headers;
    for (qsizetype h = headers.size() - 1; h >= 1; --h)
        doc.lines.remove(headers[h], doc.blockEnd(headers[h]) - headers[h]);
    const qsizetype header = headers.first();
    qsizetype at = -1;
    for (qsizetype i = doc.blockEnd(header) - 1; i > header; --i) {
        if (doc.lines[i].kind == Line::Key) {
            doc.lines.removeAt(i);
            at = i;
        }
    }
    if (at < 0)
        at = header + 1;
    if (doc.lines[at - 1].eol == Eol::None)
        doc.lines[at - 1].eol = doc.newline;
    for (qsizetype i = 0; i < texts.size(); ++i)
        doc.lines.insert(at + i, newLine(doc, texts[i]));
    doc.reindex();
    return true;
}

// ---- Shared by both forms --------------------------------------------------------------

// The key's value as the file says it (blanks around it removed, quotes
// kept); none when the section or key is missing.
std::optional<QString> valueIn(const Doc& doc, const QString& section, const QString& key)
{
    const QString k = nameOf(key);
    if (k.isEmpty())
        return std::nullopt;
    const SectionInfo* s = doc.find(nameOf(section));
    if (!s)
        return std::nullopt;
    const qsizetype found = doc.keyLine(*s, k);
    if (found < 0)
        return std::nullopt;
    return doc.valueOf(doc.lines[found]);
}

std::optional<QString> findValue(const QString& section, const QString& key,
                                 const QString& fileName)
{
    if (nameOf(key).isEmpty())
        return std::nullopt;
    const auto doc = docForRead(fileName);
    if (!doc)
        return std::nullopt;
    return valueIn(*doc, section, key);
}

QString readString(const QString& section, const QString& key, const QString& defaultValue,
                   const QString& fileName)
{
    if (const auto value = findValue(section, key, fileName))
        return unquote(*value);
    // The default loses its trailing blanks, as the system's function does.
    QString d = cutAtNul(defaultValue);
    qsizetype e = d.size();
    while (e > 0 && numbertext::IsBlank(d[e - 1]))
        --e;
    d.truncate(e);
    return d;
}

qint32 readInt(const QString& section, const QString& key, qint32 defaultValue,
               const QString& fileName)
{
    const auto value = findValue(section, key, fileName);
    if (!value)
        return defaultValue;
    const QString text = unquote(*value);
    return text.isEmpty() ? defaultValue : numbertext::LeadingInt(text);
}

QStringList linesOf(const Doc& doc, const QString& section)
{
    QStringList out;
    const SectionInfo* s = doc.find(nameOf(section));
    if (!s)
        return out;
    for (qsizetype i : s->keyLines) {
        const Line& line = doc.lines[i];
        const QString name = doc.nameOf(line);
        out.append(line.hasEquals ? name + QLatin1Char('=') + doc.valueOf(line) : name);
    }
    return out;
}

QStringList sectionLines(const QString& section, const QString& fileName)
{
    const auto doc = docForRead(fileName);
    return doc ? linesOf(*doc, section) : QStringList();
}

QStringList sectionNames(const QString& fileName)
{
    QStringList out;
    const auto doc = docForRead(fileName);
    if (!doc)
        return out;
    for (const SectionInfo& s : doc->sections)
        if (!s.name.isEmpty())
            out.append(s.name);
    return out;
}

// Text that no encoding of the file can hold: a lone surrogate would be
// written as a replacement character and never read back.
bool storable(const QString& text)
{
    return text.isValidUtf16();
}

// The section and key names as a write uses them; null when they would not
// read back as written.
QString sectionToWrite(const QString& section)
{
    const QString s = nameOf(section);
    return s.isEmpty() || hasLineBreak(s) || !storable(s) ? QString() : s;
}

QString keyToWrite(const QString& key)
{
    const QString k = nameOf(key);
    if (k.isEmpty() || k.contains(u'=') || hasLineBreak(k) || k.front() == u';'
        || k.front() == u'[' || !storable(k))
        return QString();
    return k;
}

// The value as a write stores it; none when it would not read back.
std::optional<QString> valueToWrite(const QString& value)
{
    QString v = cutAtNul(value);
    if (!storable(v))
        return std::nullopt;
    v.replace(u'\r', u' ').replace(u'\n', u' ');
    return v;
}

SaveResult unreadableName(const QString& name)
{
    return SaveResult::Failed(QStringLiteral("the name \"%1\" cannot be stored").arg(name));
}

SaveResult unstorableValue(const QString& value)
{
    return SaveResult::Failed(QStringLiteral("“%1”中有无法保存的字符").arg(value));
}

SaveResult writeString(const QString& section, const std::optional<QString>& key,
                       const std::optional<QString>& value, const QString& fileName)
{
    const QString s = sectionToWrite(section);
    if (s.isNull())
        return unreadableName(section);
    if (!key)
        return modifyFile(fileName, [&](Doc& doc) { return deleteSection(doc, s); });
    const QString k = keyToWrite(*key);
    if (k.isNull())
        return unreadableName(*key);
    if (!value)
        return modifyFile(fileName, [&](Doc& doc) { return deleteKey(doc, s, k); });
    const std::optional<QString> v = valueToWrite(*value);
    if (!v)
        return unstorableValue(*value);
    return modifyFile(fileName, [&](Doc& doc) { return setKey(doc, s, k, *v); });
}

// ---- Buffers ---------------------------------------------------------------------------

// The longest prefix of at most `max` units that does not end inside a
// character.
qsizetype fitPrefix(const QString& s, qsizetype max)
{
    max = qMin(max, s.size());
    if (max > 0 && max < s.size() && s[max - 1].isHighSurrogate() && s[max].isLowSurrogate())
        --max;
    return qMax<qsizetype>(max, 0);
}

template <class Str, class Unit>
quint32 copyText(const Str& text, Unit* out, quint32 size)
{
    if (!out || size == 0)
        return 0;
    const qsizetype n = fitPrefix(text, qsizetype(size) - 1);
    std::memcpy(static_cast<void*>(out), text.constData(), size_t(n) * sizeof(Unit));
    out[n] = Unit(0);
    return quint32(n);
}

template <class Str, class Unit>
quint32 copyList(const QList<Str>& items, Unit* out, quint32 size)
{
    if (!out || size == 0)
        return 0;
    if (size == 1) {
        out[0] = Unit(0);
        return 0;
    }
    const qsizetype capacity = qsizetype(size);
    qsizetype pos = 0;
    for (const Str& item : items) {
        if (pos + item.size() + 1 <= capacity - 1) {
            std::memcpy(static_cast<void*>(out + pos), item.constData(),
                        size_t(item.size()) * sizeof(Unit));
            pos += item.size();
            out[pos++] = Unit(0);
            continue;
        }
        // Cut: as much as fits, then two NULs at the very end.
        const qsizetype n = pos < capacity - 2 ? fitPrefix(item, capacity - 2 - pos) : 0;
        std::memcpy(static_cast<void*>(out + pos), item.constData(), size_t(n) * sizeof(Unit));
        for (qsizetype i = pos + n; i < capacity; ++i)
            out[i] = Unit(0);
        return quint32(capacity - 2);
    }
    out[pos] = Unit(0);
    if (pos == 0)
        out[1] = Unit(0);
    return quint32(pos);
}

} // namespace

std::optional<QByteArray> WithKeyValue(const QByteArray& fileBytes, const QString& appName,
                                       const QString& keyName, const QString& value)
{
    return WithEdits(fileBytes, {{ProfileEdit::SetKey, appName, keyName, value, {}}});
}

bool FileReadable(const QString& fileName)
{
    if (docForRead(fileName))
        return true;
    const QString path = absolutePath(fileName);
    struct stat st;
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

QStringList ReadKeysOnce(const QString& appName, const QStringList& keyNames, const QString& fileName,
                         qint64 maxBytes)
{
    const QString path = absolutePath(fileName);
    const FileBytes file = path.isEmpty() ? FileBytes() : readWhole(path, maxBytes);
    return file.result == ReadResult::Ok ? ValuesIn(file.bytes, appName, keyNames) : QStringList(keyNames.size(), QString());
}

QStringList SectionLinesIn(const QByteArray& fileBytes, const QString& appName)
{
    return linesOf(parse(fileBytes), appName);
}

QStringList ValuesIn(const QByteArray& fileBytes, const QString& appName, const QStringList& keyNames)
{
    QStringList values;
    values.reserve(keyNames.size());
    const Doc doc = parse(fileBytes);
    for (const QString& key : keyNames) {
        const std::optional<QString> value = valueIn(doc, appName, key);
        values.append(value ? unquote(*value) : QString());
    }
    return values;
}

// ---- Wide forms --------------------------------------------------------------------------

quint32 GetPrivateProfileStringW(const QString& appName, const QString& keyName,
                                 const QString& defaultValue, QChar* returned,
                                 quint32 size, const QString& fileName)
{
    if (!returned || size == 0)
        return 0;
    return copyText(readString(appName, keyName, defaultValue, fileName), returned, size);
}

qint32 GetPrivateProfileIntW(const QString& appName, const QString& keyName,
                             qint32 defaultValue, const QString& fileName)
{
    return readInt(appName, keyName, defaultValue, fileName);
}

quint32 GetPrivateProfileSectionW(const QString& appName, QChar* returned, quint32 size,
                                  const QString& fileName)
{
    if (!returned || size == 0)
        return 0;
    return copyList(sectionLines(appName, fileName), returned, size);
}

QStringList ReadSectionLines(const QString& appName, const QString& fileName)
{
    return sectionLines(appName, fileName);
}

QStringList ReadSectionNames(const QString& fileName) { return sectionNames(fileName); }

quint32 GetPrivateProfileSectionNamesW(QChar* returned, quint32 size, const QString& fileName)
{
    if (!returned || size == 0)
        return 0;
    return copyList(sectionNames(fileName), returned, size);
}

namespace {
thread_local QString t_lastWriteFailure;

SaveResult remembered(SaveResult r)
{
    t_lastWriteFailure = r.ok ? QString() : r.reason;
    return r;
}
} // namespace

bool WritePrivateProfileStringW(const QString& appName, const std::optional<QString>& keyName,
                                const std::optional<QString>& value, const QString& fileName)
{
    return remembered(writeString(appName, keyName, value, fileName)).ok;
}

QString LastWriteFailure() { return t_lastWriteFailure; }

namespace {

// Edits whose names are checked: a refused edit refuses all, before
// anything is read.
struct CheckedEdit {
    const ProfileEdit* edit;
    QString section, key, value;
    QList<std::pair<QString, QString>> keys;
};

// The edits ready to apply, or the failure that refuses them all.
std::variant<QList<CheckedEdit>, SaveResult> checkEdits(const QList<ProfileEdit>& edits)
{
    QList<CheckedEdit> checked;
    checked.reserve(edits.size());
    for (const ProfileEdit& e : edits) {
        CheckedEdit c{&e, sectionToWrite(e.section), {}, {}, {}};
        if (c.section.isNull())
            return unreadableName(e.section);
        if (e.kind == ProfileEdit::SetKey || e.kind == ProfileEdit::DeleteKey) {
            c.key = keyToWrite(e.key);
            if (c.key.isNull())
                return unreadableName(e.key);
            if (e.kind == ProfileEdit::SetKey) {
                const std::optional<QString> v = valueToWrite(e.value);
                if (!v)
                    return unstorableValue(e.value);
                c.value = *v;
            }
        }
        for (const auto& [key, value] : e.keys) {
            const QString k = keyToWrite(key);
            if (k.isNull())
                return unreadableName(key);
            const std::optional<QString> v = valueToWrite(value);
            if (!v)
                return unstorableValue(value);
            c.keys.append({k, *v});
        }
        checked.append(std::move(c));
    }
    return checked;
}

// Applies the edits in order; false when the document needed no change.
bool applyEdits(Doc& doc, const QList<CheckedEdit>& checked)
{
    bool changed = false;
    for (const CheckedEdit& c : checked) {
        switch (c.edit->kind) {
        case ProfileEdit::SetKey:
            changed = setKey(doc, c.section, c.key, c.value) || changed;
            break;
        case ProfileEdit::DeleteKey:
            changed = deleteKey(doc, c.section, c.key) || changed;
            break;
        case ProfileEdit::ReplaceSection:
            changed = replaceSection(doc, c.section, c.keys) || changed;
            break;
        case ProfileEdit::DeleteSection:
            changed = deleteSection(doc, c.section) || changed;
            break;
        }
    }
    return changed;
}

} // namespace

SaveResult WriteProfileEdits(const QList<ProfileEdit>& edits, const QString& fileName)
{
    const auto checked = checkEdits(edits);
    if (const SaveResult* refused = std::get_if<SaveResult>(&checked))
        return remembered(*refused);
    return remembered(modifyFile(fileName, [&](Doc& doc) { return applyEdits(doc, std::get<QList<CheckedEdit>>(checked)); }));
}

std::optional<QByteArray> WithEdits(const QByteArray& fileBytes, const QList<ProfileEdit>& edits)
{
    const auto checked = checkEdits(edits);
    if (std::holds_alternative<SaveResult>(checked))
        return std::nullopt;
    Doc doc = parse(fileBytes);
    if (!applyEdits(doc, std::get<QList<CheckedEdit>>(checked)))
        return fileBytes;
    return serialize(doc);
}

} // namespace profile
