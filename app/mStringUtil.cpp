#include "app/mStringUtil.h"
#include "app/AppGlobals.h"
#include "platform/AppError.h"
#include "platform/addresstext.h"
#include "platform/codepage.h"
#include "platform/pathcase.h"
#include "platform/plainfile.h"
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QObject>
#include <QVector>
#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

namespace {

enum : int {
    ResourceNotFound = 326,
    InvalidPicture = 481,
};

// The code page 936 code of one UTF-16 unit: a single-byte character gives
// its byte, a double-byte one lead * 256 + trail; a unit GBK cannot hold
// gives the code of "?". Each unit is converted once per run (the sort asks
// for every character of every name); any thread may ask.
quint16 gbkCode(QChar c)
{
    static std::atomic<quint32> known[0x10000];
    std::atomic<quint32>& slot = known[c.unicode()];
    const quint32 cached = slot.load(std::memory_order_relaxed);
    if (cached != 0)
        return quint16(cached);
    const QByteArray b = codepage::toAnsi(QString(c));
    quint16 code = '?';
    if (b.size() == 1)
        code = quint8(b.at(0));
    else if (b.size() == 2)
        code = quint16(quint8(b.at(0)) << 8 | quint8(b.at(1)));
    slot.store(0x10000u | code, std::memory_order_relaxed);
    return code;
}

// The codes of the characters of `text`, one per UTF-16 unit.
QVector<quint16> gbkCodes(const QString& text)
{
    QVector<quint16> codes;
    codes.reserve(text.size());
    for (const QChar c : text)
        codes.append(gbkCode(c));
    return codes;
}

bool codesLess(const QVector<quint16>& a, const QVector<quint16>& b)
{
    for (qsizetype i = 0; i < b.size(); ++i) {
        if (i >= a.size())
            return true;
        if (a.at(i) != b.at(i))
            return a.at(i) < b.at(i);
    }
    return false;
}

} // namespace

bool MatchStarPattern(const QString& pattern, const QString& text)
{
    // The pieces between the stars are taken in place (no copies): the URL
    // filter runs this for every pattern on every new window.
    const QStringView pat(pattern);
    const QStringView txt(text);
    qsizetype position = 0;  // where the next piece may begin in the text
    qsizetype start = 0;     // where the current piece begins in the pattern
    for (bool first = true;; first = false) {
        const qsizetype star = pat.indexOf(QLatin1Char('*'), start);
        const bool last = star < 0;
        const QStringView piece = last ? pat.sliced(start) : pat.sliced(start, star - start);
        if (!piece.isEmpty()) {
            if (last && !first) {
                // The last piece must end the text, after what matched before.
                if (txt.size() - piece.size() < position
                    || !txt.endsWith(piece, Qt::CaseInsensitive))
                    return false;
            } else {
                const qsizetype found = txt.indexOf(piece, position, Qt::CaseInsensitive);
                if (found < 0 || (first && found != 0))
                    return false;
                position = found + piece.size();
            }
        }
        if (last)
            return true;
        start = star + 1;
    }
}

QString GetFileExtension(const QString& path)
{
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString GetParentPath(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash);
}

QString ResolveRelativePath(const QString& path, const QString& base)
{
    if (path.isEmpty() || !path.startsWith(QLatin1Char('.')))
        return path;
    QString folder = base.isEmpty() ? appGlobals().gAppPath : base;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QString relative = path;
    relative.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QString resolved = QDir::cleanPath(folder + relative);
    // ".." above the root stays at the root.
    while (resolved == QLatin1String("/..") || resolved.startsWith(QLatin1String("/../")))
        resolved.remove(0, 3);
    if (resolved.isEmpty())
        resolved = QStringLiteral("/");
    if (relative.endsWith(QLatin1Char('/')) && !resolved.endsWith(QLatin1Char('/')))
        resolved += QLatin1Char('/');
    return resolved;
}

bool StringLess(const QString& a, const QString& b)
{
    return codesLess(gbkCodes(a), gbkCodes(b));
}

void SortStringsNoCase(QStringList& items, int first, int last, bool ascending)
{
    if (first < 0 || last >= items.size() || first >= last)
        return;
    // The sort keys, computed once per item; they travel with their items.
    struct Keyed {
        QVector<quint16> key;
        QString item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(size_t(last - first + 1));
    for (int k = first; k <= last; ++k)
        keyed.push_back(Keyed{gbkCodes(items.at(k).toLower()), items.at(k)});
    if (ascending) {
        // The exchange sort moves an item only past strictly greater ones:
        // a stable sort gives the same order.
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const Keyed& a, const Keyed& b) { return codesLess(a.key, b.key); });
    } else {
        // Descending, the exchange sort also swaps equal neighbours, which
        // leaves equal names in an order no stable sort gives; the exchanges
        // are kept (nothing large is sorted this way).
        for (size_t i = keyed.size() - 1; i-- > 0;)
            for (size_t j = 0; j <= i; ++j)
                if (!codesLess(keyed[j + 1].key, keyed[j].key))
                    std::swap(keyed[j], keyed[j + 1]);
    }
    for (int k = first; k <= last; ++k)
        items[k] = std::move(keyed[size_t(k - first)].item);
}

QString GetWindowClassName(const QObject* window)
{
    if (!window)
        return {};
    return QString::fromLatin1(window->metaObject()->className()).left(255);
}

QString LeftBytesGbk(const QString& text, int start, int maxBytes, const QString& suffix)
{
    Q_UNUSED(start);
    if (codepage::ansiLength(text) <= qsizetype(maxBytes) + codepage::ansiLength(suffix))
        return text;
    // Take whole characters while their bytes fit: a character cut in half
    // is dropped, and characters GBK cannot hold stay as they are (each
    // counts as the one byte of its "?").
    QString out;
    qsizetype used = 0;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype len = text.at(i).isHighSurrogate() && i + 1 < text.size()
                && text.at(i + 1).isLowSurrogate()
            ? 2
            : 1;
        const QString ch = text.mid(i, len);
        const qsizetype bytes = codepage::ansiLength(ch);
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        out += ch;
        i += len;
    }
    out.remove(QChar(0));
    return out + suffix;
}

QImage PictureFromBytes(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(InvalidPicture, QStringLiteral("无效的图片"));
    return image;
}

QImage PictureForRatio(const QString& file, const QImage& plain, qreal ratio)
{
    if (ratio <= 1 || plain.isNull())
        return plain;
    const QFileInfo info(file);
    const QString suffix = info.suffix();
    const QString twiceFile = info.path() + u'/' + info.completeBaseName() + QStringLiteral("@2x") +
                              (suffix.isEmpty() ? QString() : u'.' + suffix);
    if (!QFileInfo(twiceFile).isFile())
        return plain;
    QImage twice = plainfile::ReadImage(twiceFile);
    if (twice.size() != plain.size() * 2)
        return plain;
    twice = twice.convertToFormat(plain.format());
    twice.setDevicePixelRatio(2);
    return twice;
}

QImage LoadResourcePicture(int id, const QString& typeName, qreal ratio)
{
    const QString folder = pathcase::ResolvePathCase(appGlobals().gAppPath
                                                     + QStringLiteral("res/")
                                                     + typeName.toLower());
    const QString name = QString::number(id);
    QString file;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.completeBaseName() == name) {
            file = entry.filePath();
            break;
        }
    }
    // Anything but a plain file under the name is a resource not found.
    const plainfile::FileRead read = file.isEmpty() ? plainfile::FileRead() : plainfile::ReadAll(file);
    if (read.result != plainfile::ReadResult::Ok) {
        throw AppError(ResourceNotFound,
                       QStringLiteral("找不到标识符为 '%1' 的资源").arg(id));
    }
    return PictureForRatio(file, PictureFromBytes(read.bytes), ratio);
}

QString TrimBlanks(const QString& text)
{
    qsizetype begin = 0, end = text.size();
    while (begin < end && text.at(begin) == u' ')
        ++begin;
    while (end > begin && text.at(end - 1) == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QStringList AddressMatchForms(const QString& address)
{
    QStringList forms{address};
    const QString shown = addresstext::ForDisplay(address);
    if (shown.compare(address, Qt::CaseInsensitive) != 0)
        forms.append(shown);
    return forms;
}

bool MatchAddressPattern(const QString& pattern, const QStringList& forms)
{
    return std::any_of(forms.cbegin(), forms.cend(),
                       [&](const QString& form) { return MatchStarPattern(pattern, form); });
}
