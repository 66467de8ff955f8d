// Code page 936 through glibc iconv. Conversion descriptors are opened once
// per thread and reset before each use; pure ASCII, the common case in the
// settings files, never reaches iconv.
#include "platform/codepage.h"

#include <QStringDecoder>
#include <QStringList>
#include <QSysInfo>

#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace codepage {
namespace {

constexpr const char* kUtf16 =
    QSysInfo::ByteOrder == QSysInfo::LittleEndian ? "UTF-16LE" : "UTF-16BE";

// glibc knows the code page as "CP936"; other C libraries may only have
// "GBK", which differs from it only in the euro sign at 0x80.
iconv_t openConverter(bool toAnsiSide)
{
    for (const char* name : {"CP936", "GBK"}) {
        iconv_t cd = toAnsiSide ? iconv_open(name, kUtf16) : iconv_open(kUtf16, name);
        if (cd != reinterpret_cast<iconv_t>(-1))
            return cd;
    }
    return reinterpret_cast<iconv_t>(-1);
}

struct Converters {
    iconv_t toAnsi = openConverter(true);
    iconv_t fromAnsi = openConverter(false);
    Converters() = default;
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;
    ~Converters()
    {
        if (toAnsi != reinterpret_cast<iconv_t>(-1))
            iconv_close(toAnsi);
        if (fromAnsi != reinterpret_cast<iconv_t>(-1))
            iconv_close(fromAnsi);
    }
};

Converters& converters()
{
    thread_local Converters c;
    return c;
}

bool isAscii(const char* bytes, qsizetype length)
{
    for (qsizetype i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

bool isAscii(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

// Decodes code page 936. With `strict` the first invalid sequence stops the
// work and the result is a null string; otherwise each invalid byte becomes
// U+FFFD and decoding goes on with the byte after it.
QString decode(const char* bytes, qsizetype length, bool strict, bool* valid)
{
    if (valid)
        *valid = true;
    if (isAscii(bytes, length))
        return QString::fromLatin1(bytes, length);

    iconv_t cd = converters().fromAnsi;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // No converter at all: keep ASCII, mark everything else unreadable.
        QString out;
        out.reserve(length);
        for (qsizetype i = 0; i < length; ++i) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            out.append(b < 0x80 ? QChar(b) : QChar(QChar::ReplacementCharacter));
        }
        if (valid)
            *valid = false;
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // Every GBK character is one UTF-16 unit and at least one byte long.
    QString out(length, Qt::Uninitialized);
    char* outStart = reinterpret_cast<char*>(out.data());
    char* outPtr = outStart;
    size_t outLeft = size_t(length) * 2;
    char* inPtr = const_cast<char*>(bytes);
    size_t inLeft = size_t(length);

    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            // Cannot happen with the size above; grow all the same.
            const qsizetype used = outPtr - outStart;
            out.resize(out.size() + inLeft + 16);
            outStart = reinterpret_cast<char*>(out.data());
            outPtr = outStart + used;
            outLeft = size_t(out.size()) * 2 - size_t(used);
            continue;
        }
        // EILSEQ (invalid sequence) or EINVAL (sequence cut off at the end).
        if (valid)
            *valid = false;
        if (strict)
            return QString();
        if (outLeft < 2) {
            const qsizetype used = outPtr - outStart;
            out.resize(out.size() + inLeft + 16);
            outStart = reinterpret_cast<char*>(out.data());
            outPtr = outStart + used;
            outLeft = size_t(out.size()) * 2 - size_t(used);
        }
        const char16_t replacement = QChar::ReplacementCharacter;
        memcpy(outPtr, &replacement, 2);
        outPtr += 2;
        outLeft -= 2;
        ++inPtr;
        --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((outPtr - outStart) / 2);
    return out;
}

} // namespace

QByteArray toAnsi(const QString& text)
{
    if (isAscii(text))
        return text.toLatin1();

    iconv_t cd = converters().toAnsi;
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        QByteArray out;
        out.reserve(text.size());
        for (QChar c : text)
            out.append(c.unicode() < 0x80 ? char(c.unicode()) : '?');
        return out;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);

    // A GBK character takes at most two bytes, and a UTF-16 unit is at
    // least half a character, so two bytes per unit always suffice.
    QByteArray out(text.size() * 2, Qt::Uninitialized);
    char* outStart = out.data();
    char* outPtr = outStart;
    size_t outLeft = size_t(out.size());
    const QChar* units = text.constData();
    char* inStart = reinterpret_cast<char*>(const_cast<QChar*>(units));
    char* inPtr = inStart;
    size_t inLeft = size_t(text.size()) * 2;

    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = outPtr - outStart;
            out.resize(out.size() + qsizetype(inLeft) + 16);
            outStart = out.data();
            outPtr = outStart + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // A character GBK cannot hold (EILSEQ), a lone surrogate (EILSEQ)
        // or a high surrogate at the very end (EINVAL): one "?" for it.
        const qsizetype at = (inPtr - inStart) / 2;
        qsizetype skip = 1;
        if (units[at].isHighSurrogate() && at + 1 < text.size()
            && units[at + 1].isLowSurrogate())
            skip = 2;
        if (outLeft < 1) {
            const qsizetype used = outPtr - outStart;
            out.resize(out.size() + qsizetype(inLeft) + 16);
            outStart = out.data();
            outPtr = outStart + used;
            outLeft = size_t(out.size() - used);
        }
        *outPtr++ = '?';
        --outLeft;
        inPtr += skip * 2;
        inLeft -= size_t(skip) * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(outPtr - outStart);
    return out;
}

QString fromAnsi(const QByteArray& bytes)
{
    return decode(bytes.constData(), bytes.size(), false, nullptr);
}

QString fromAnsi(const QByteArray& bytes, bool* valid)
{
    return decode(bytes.constData(), bytes.size(), false, valid);
}

QString fromAnsi(const char* bytes, qsizetype length)
{
    if (!bytes || length <= 0)
        return QString();
    return decode(bytes, length, false, nullptr);
}

qsizetype ansiLength(const QString& text)
{
    return isAscii(text) ? text.size() : toAnsi(text).size();
}

QByteArray toAnsiFitting(const QString& text, qsizetype maxBytes)
{
    QByteArray bytes = toAnsi(text);
    if (maxBytes <= 0)
        return QByteArray();
    // Bytes 0x81 to 0xFE lead a double-byte character in code page 936;
    // every other byte (0x80 is the euro sign) stands alone.
    qsizetype end = 0;
    while (end < bytes.size()) {
        const quint8 b = quint8(bytes.at(end));
        const qsizetype step = (b >= 0x81 && b <= 0xFE) ? 2 : 1;
        if (end + step > maxBytes)
            break;
        end += step;
    }
    bytes.truncate(end);
    return bytes;
}

bool isValidAnsi(const QByteArray& bytes)
{
    bool valid = true;
    decode(bytes.constData(), bytes.size(), true, &valid);
    return valid;
}

bool holds(const QString& text)
{
    return isAscii(text) || fromAnsi(toAnsi(text)) == text;
}

bool isValidUtf8(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    Q_UNUSED(text);
    return !utf8.hasError();
}

QString charsetOfContentType(const QString& contentType)
{
    const QStringList parts = contentType.split(u';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QString param = parts.at(i).trimmed();
        const qsizetype eq = param.indexOf(u'=');
        if (eq < 0 || param.left(eq).trimmed().compare(QLatin1String("charset"), Qt::CaseInsensitive) != 0)
            continue;
        QString value = param.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith(u'"') && value.endsWith(u'"'))
            value = value.mid(1, value.size() - 2).trimmed();
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

QString undeclaredPageEncoding(const QString& contentType, const QByteArray& body)
{
    if (!charsetOfContentType(contentType).isEmpty())
        return QString();
    if (body.startsWith("\xEF\xBB\xBF") || body.startsWith("\xFE\xFF") || body.startsWith("\xFF\xFE"))
        return QString();
    return isValidUtf8(body) ? QStringLiteral("UTF-8") : QStringLiteral("GBK");
}

} // namespace codepage
