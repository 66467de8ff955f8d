/*
 * Works out find steps, encoding choices and go-up addresses from plain values, without touching a
 * page. A search calls BeginFind with the word and then NextMatch with the matches of all frames;
 * the FindState owned by the caller carries the position from one call to the next. GoUpMenuItems
 * splits an address, asks CanGoUp and lets GoUpAddresses climb with GetUpperPath.
 */
#include "pagehost/mPageContent.h"

namespace pagehost {

QString HighlightWord(const QString& text)
{
    QString word = text;
    // Only whole CR LF pairs go; a lone line feed inside the text stays.
    word.remove(QStringLiteral("\r\n"));
    return word.trimmed();
}

void BeginFind(FindState& state, const QString& word)
{
    if (word == state.mFindWord)
        return;
    state.mFindBookmark = -1;
    state.frameSet = false;
    state.mFindFrame.clear();
    state.mFindWord = word;
}

QStringList FramesToSearch(const FindState& state, const QStringList& frames)
{
    if (!state.frameSet)
        return frames;
    const int at = frames.indexOf(state.mFindFrame);
    return at < 0 ? QStringList() : frames.mid(at);
}

bool NextMatch(FindState& state, const QList<FrameMatches>& frames)
{
    QStringList order;
    for (const FrameMatches& f : frames)
        order << f.frame;
    const QStringList todo = FramesToSearch(state, order);
    for (int i = 0; i < todo.size(); ++i) {
        const QList<int>& offsets = frames.at(order.indexOf(todo.at(i))).offsets;
        // The stored offset counts only in the first frame searched; later frames begin at -1, so
        // a match at offset 0 is found there. With matches at 4, 10 and 25 and the bookmark at 10,
        // the next is 25.
        const int after = i == 0 ? state.mFindBookmark : -1;
        for (int offset : offsets) {
            if (offset > after) {
                state.frameSet = true;
                state.mFindFrame = todo.at(i);
                state.mFindBookmark = offset;
                return true;
            }
        }
    }
    // Clearing the word too makes BeginFind see the same word as new. This is also reached when
    // the stored frame has gone, because the list to search is then empty.
    state = FindState();
    return false;
}

const QList<EncodingItem>& EncodingItems()
{
    // Built once and kept for the life of the program, so the reference handed out stays valid.
    static const QList<EncodingItem> items{
        {3609, QStringLiteral("简体中文(GB2312)"), QStringLiteral("GBK")},
        {3610, QStringLiteral("简体中文(GB18030)"), QStringLiteral("gb18030")},
        {3611, QStringLiteral("繁体中文(Big5)"), QStringLiteral("Big5")},
        {3612, QStringLiteral("Unicode (UTF-8)"), QStringLiteral("UTF-8")},
        {3613, QStringLiteral("日语(Shift-JIS)"), QStringLiteral("Shift_JIS")},
        {3614, QStringLiteral("韩语(EUC-KR)"), QStringLiteral("EUC-KR")},
        {3615, QStringLiteral("西欧(Windows)"), QStringLiteral("windows-1252")},
    };
    return items;
}

QString EncodingForCommand(int id)
{
    for (const EncodingItem& item : EncodingItems())
        if (item.id == id)
            return item.codec;
    return {};
}

bool GetUpperPath(const QString& path, QString& parent)
{
    if (path == QLatin1String("/"))
        return false;
    // A closing "/" is skipped, or a folder would be its own parent. In "/a/b/" the search starts
    // at index 3 and finds 2, giving "/a/".
    const int at = path.endsWith(u'/') ? path.lastIndexOf(u'/', path.size() - 2) : path.lastIndexOf(u'/');
    if (at < 0)
        return false;
    parent = path.left(at + 1);
    return true;
}

bool CanGoUp(const QString& pathname, const QString& hostname, const QString& protocol)
{
    if (pathname != QLatin1String("/"))
        return true;
    return !(hostname.startsWith(QLatin1String("www")) && protocol == QLatin1String("http:"));
}

QStringList GoUpAddresses(const QString& protocol, const QString& host, const QString& pathname)
{
    QStringList out;
    const QString prefix = protocol + QStringLiteral("//") + host;
    QString path = pathname;
    QString parent;
    // Each parent is shorter than its path, so the loop ends, at the latest at "/". From "/a/b/c"
    // it lists "/a/b/", "/a/" and "/".
    while (GetUpperPath(path, parent)) {
        out << prefix + parent;
        path = parent;
    }
    const int dot = host.indexOf(u'.');
    if (!host.startsWith(QLatin1String("www")) && dot >= 0)
        out << protocol + QStringLiteral("//www") + host.mid(dot) + QStringLiteral("/");
    return out;
}

std::optional<QStringList> GoUpMenuItems(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString protocol = url.scheme() + u':';
    const QString hostname = url.host(QUrl::FullyEncoded);
    // The port is added only when the address names one; QUrl gives -1 otherwise.
    const QString host = url.port() >= 0 ? hostname + u':' + QString::number(url.port()) : hostname;
    QString path = url.path(QUrl::FullyEncoded);
    // An address without a path means the root; written as "/" it meets the root tests in CanGoUp
    // and GetUpperPath.
    if (path.isEmpty())
        path = QStringLiteral("/");
    if (!CanGoUp(path, hostname, protocol))
        return std::nullopt;
    return GoUpAddresses(protocol, host, path);
}

} // namespace pagehost
