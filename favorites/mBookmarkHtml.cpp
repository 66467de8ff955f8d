/*
 * Carries links between a bookmark file and the favourites folder, where a link is a .url file and
 * a folder a directory, with a tree of BookmarkNode in between. An export walks the directories
 * into such a tree and writes it out once the walk is complete. An import parses the whole file
 * and checks the target directory before it makes anything, then goes down the tree, making a
 * directory before its entries. Both report in a BookmarkResult and, when given a
 * BookmarkProgress, ask it between entries whether to stop. A title that the file name could not
 * hold travels inside the shortcut file.
 */
#include "favorites/mBookmarkHtml.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "favorites/mFavorites.h"
#include "platform/failurereason.h"
#include "platform/plainfile.h"
#include "platform/profile.h"
#include "platform/plainfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>

#include <algorithm>
#include <functional>
#include <unistd.h>

namespace {

// The starting folder has depth 0, so a folder at depth 64 is still read and one at depth 65 is
// not.
constexpr int kMaxHtmlDepth = 64;
constexpr qint64 kMaxFileBytes = plainfile::kListFileLimit;

const QString kShortcutSection = QStringLiteral("InternetShortcut");
const QString kUrlKey = QStringLiteral("URL");
// The whole title of a link whose file name could not hold it.
const QString kTitleKey = QStringLiteral("Title");

// A value of a shortcut file's section, empty when there is none.
QString shortcutValue(const QString& path, const QString& key)
{
    // n is taken as the number of characters filled in, so the string is built from that count and
    // needs no terminator.
    QList<QChar> buffer(16384);
    const quint32 n = profile::GetPrivateProfileStringW(kShortcutSection, key, QString(), buffer.data(),
                                                        quint32(buffer.size()), path);
    return QString(buffer.constData(), n);
}

// The title a link's file stands for: the one it keeps when its name is
// that title's file name (with a " (n)" an import added), else the name.
// *number is that n (1 for the plain name).
QString linkTitle(const QString& path, const QString& baseName, int* number)
{
    *number = 1;
    const QString kept = shortcutValue(path, kTitleKey);
    if (kept.isEmpty())
        return baseName;
    // The kept title counts while the file still has the name that title gives. Once the file has
    // been renamed the two differ and the new file name wins.
    const QString name = FavoriteFileName(kept);
    if (baseName == name)
        return kept;
    // The kept title "a/b" gives the name "ab"; for a file "ab (2).url" the match yields "ab" and
    // 2, so the title is "a/b" with number 2. Three digits are enough because freeName stops at
    // 999.
    static const QRegularExpression numbered(QStringLiteral("^(.*) \\((\\d{1,3})\\)$"));
    const QRegularExpressionMatch m = numbered.match(baseName);
    if (!m.hasMatch() || m.captured(1) != name)
        return baseName;
    *number = m.captured(2).toInt();
    return kept;
}

// Links whose titles make the same file name in the order of their numbers
// (the menus list "a (2)" before "a"), each group keeping the places it
// has: an import of the export numbers them the same way again.
void orderNumbered(QList<BookmarkNode>& links, const QList<int>& numbers)
{
    // Grouped by file name, not by title: "a/b" and "ab" compete for the same name in an import
    // and so share one numbering.
    QHash<QString, QList<int>> byTitle;
    for (int i = 0; i < links.size(); ++i)
        byTitle[FavoriteFileName(links.at(i).Title)].append(i);
    for (const QList<int>& places : std::as_const(byTitle)) {
        if (places.size() < 2)
            continue;
        // places is ascending; order holds the same positions sorted by number. With "a (2)" at 3
        // and "a" at 4 the numbers are 2 and 1, order becomes 4, 3, and the link from 4 moves to
        // place 3.
        QList<int> order = places;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return numbers.at(a) < numbers.at(b); });
        // Copied out first, since writing straight into links would overwrite entries still to be
        // moved. The groups share no position, so the order in which the hash yields them does not
        // matter.
        QList<BookmarkNode> moved;
        for (int i : order)
            moved.append(links.at(i));
        for (int k = 0; k < places.size(); ++k)
            links[places.at(k)] = moved.at(k);
    }
}

// The folders and links under a node, at every depth.
void countEntries(const BookmarkNode& node, int& folders, int& links)
{
    for (const BookmarkNode& c : node.Children) {
        if (c.Folder) {
            ++folders;
            countEntries(c, folders, links);
        } else {
            ++links;
        }
    }
}

// Adds the content of one directory to node, subfolders first, then links. seen holds the
// canonical paths from the start down to this directory, not all those visited: a directory may
// turn up twice side by side, but is not read again inside itself.
void readTree(BookmarkNode& node, const QString& folder, bool showHidden, int depth, QSet<QString>& seen,
              BookmarkProgress* progress)
{
    // Symbolic links are resolved here, which is what makes a loop recognisable; the path is empty
    // when the directory does not exist. In each of the three cases node stays without children.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical) || depth > kMaxHtmlDepth)
        return;
    seen.insert(canonical);
    if (progress)
        progress->SetFolder(folder);
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : ListFavoriteEntries(base, false, showHidden)) {
        if (progress && progress->Cancelled())
            return;
        BookmarkNode sub;
        sub.Folder = true;
        sub.Title = name;
        readTree(sub, base + name, showHidden, depth + 1, seen, progress);
        // Appended after it is filled, because the list takes a copy of the node.
        node.Children.append(sub);
    }
    QList<BookmarkNode> links;
    QList<int> numbers;
    for (const QString& name : ListFavoriteEntries(base, true, showHidden)) {
        if (progress && progress->Cancelled())
            return;
        BookmarkNode link;
        int number = 1;
        // The last four characters are the ".url" ending. numbers grows in step with links, which
        // orderNumbered relies on.
        link.Title = linkTitle(base + name, name.left(name.size() - 4), &number);
        link.Url = ReadUrlShortcut(base + name).trimmed();
        links.append(link);
        numbers.append(number);
        if (progress)
            progress->Step();
    }
    // The links are sorted in a list of their own because numbers is indexed from 0, while
    // node.Children already begins with the subfolders.
    orderNumbered(links, numbers);
    node.Children.append(links);
    // Taken off again on the way up, so that another link to this directory from a neighbouring
    // folder is still read.
    seen.remove(canonical);
}

// Writes a new shortcut file (never over one), keeping the whole title
// when it is given; one write, all or nothing.
bool writeShortcut(const QString& path, const QString& url, const QString& title, QString* why)
{
    // The content is built in memory, the second key on top of the first, so a value that cannot
    // be stored is noticed before a file is opened.
    std::optional<QByteArray> bytes = profile::WithKeyValue(QByteArray(), kShortcutSection, kUrlKey, url);
    if (bytes && !title.isEmpty())
        bytes = profile::WithKeyValue(*bytes, kShortcutSection, kTitleKey, title);
    if (!bytes) {
        *why = QStringLiteral("地址无法写入快捷方式文件");
        return false;
    }
    // QSaveFile writes a temporary file and renames it on commit; returning early drops it. The
    // rename would replace an existing file, so path must be one that freeName found unused.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !plainfile::KeepPrivate(file.handle())
        || file.write(*bytes) != bytes->size() || !file.commit()) {
        *why = QStringLiteral("无法写入文件 %1：%2").arg(path, file.errorString());
        return false;
    }
    return true;
}

// What one import carries through its recursion. r refers to the caller's result, so counts and
// skipped links are there even after a stop. In the methods, folder is the directory on disk and
// where the path of titles in the bookmark file; they differ once a name had to be changed.
struct ImportRun {
    BookmarkResult& r;
    BookmarkProgress* progress;
    int nameBytes;
    bool stopped()
    {
        // The stop is recorded in the result, so the loops of the outer levels end as well.
        if (progress && progress->Cancelled())
            r.Cancelled = true;
        return r.Cancelled;
    }
    void skip(const QString& where, const BookmarkNode& link, const QString& reason)
    {
        r.NotImported.append(BookmarkSkip{where, link.Title, link.Url, reason});
    }
    // Every link under a folder that could not be made.
    void skipAll(const QString& where, const BookmarkNode& node, const QString& reason)
    {
        for (const BookmarkNode& c : node.Children) {
            if (c.Folder)
                skipAll(where + QLatin1Char('/') + c.Title, c, reason);
            else
                skip(where, c, reason);
        }
    }
    void into(const BookmarkNode& node, const QString& folder, const QString& where);
    void folderOf(const BookmarkNode& c, const QString& folder, const QString& where);
    void linkOf(const BookmarkNode& c, const QString& folder, const QString& where);
};

// A name that is free, or (for a folder) a folder already there; " (2)",
// " (3)" ... after the first. `same` tells whether a taken name already
// holds this entry (a folder to use, or a link with the same address).
// Empty when every name up to 999 is taken.
QString freeName(const QString& folder, const QString& base, const QString& ending,
                 const std::function<bool(const QString&)>& same, bool* found)
{
    *found = false;
    // With "a.url" taken by another address, k = 2 tries "a (2).url". The number goes before the
    // ending.
    for (int k = 1; k < 1000; ++k) {
        const QString name = k == 1 ? base : base + QStringLiteral(" (%1)").arg(k);
        const QString path = folder + QLatin1Char('/') + name + ending;
        const QFileInfo info(path);
        // exists() follows symbolic links and is false for a dangling one, so isSymLink() is asked
        // too and such a name counts as taken.
        if (!info.exists() && !info.isSymLink())
            return name;
        if (same(path)) {
            *found = true;
            return name;
        }
    }
    return QString();
}

// Finds or makes the directory, then imports the entries into it. An existing directory is merged
// into and not counted in Folders; a plain file of that name makes freeName go on to " (2)".
void ImportRun::folderOf(const BookmarkNode& c, const QString& folder, const QString& where)
{
    const QString inside = where.isEmpty() ? c.Title : where + QLatin1Char('/') + c.Title;
    bool there = false;
    const QString name = freeName(folder, FavoriteFileName(c.Title, nameBytes), QString(),
                                  [](const QString& path) { return QFileInfo(path).isDir(); }, &there);
    const QString path = folder + QLatin1Char('/') + name;
    if (name.isEmpty()) {
        skipAll(inside, c, QStringLiteral("文件夹名已被占用"));
        return;
    }
    if (!there) {
        // mkdir makes one level only, which is enough because the parent exists before its entries
        // are visited.
        if (!QDir().mkdir(path)) {
            skipAll(inside, c, QStringLiteral("无法建立文件夹 %1").arg(path));
            return;
        }
        ++r.Folders;
        if (name != c.Title)
            ++r.Renamed;
    }
    if (progress) {
        progress->SetFolder(inside);
        progress->Step();
    }
    into(c, path, inside);
}

void ImportRun::linkOf(const BookmarkNode& c, const QString& folder, const QString& where)
{
    // Counted before the early returns, so a skipped link moves the progress too.
    if (progress)
        progress->Step();
    if (c.Url.isEmpty()) {
        skip(where, c, QStringLiteral("没有地址"));
        return;
    }
    // Encoded before the search, because the files hold the encoded form. Compared with the raw
    // address, a link that needed encoding would not be recognised and a repeated import would add
    // it again as " (2)".
    const QString url = ShortcutAddress(c.Url);
    bool there = false;
    // A link without a title is named after its address.
    const QString name = freeName(
        folder, FavoriteFileName(c.Title.isEmpty() ? c.Url : c.Title, nameBytes), QStringLiteral(".url"),
        [&](const QString& path) { return QFileInfo(path).isFile() && ReadUrlShortcut(path).trimmed() == url; },
        &there);
    if (name.isEmpty()) {
        skip(where, c, QStringLiteral("同名的链接太多（已到 999 个）"));
        return;
    }
    if (there) {
        skip(where, c, QStringLiteral("收藏夹中已有这个链接（同名同地址）"));
        return;
    }
    // The whole title stays in the file when its name could not hold it.
    const bool renamed = name != c.Title;
    // The title is kept only when a shortcut file can hold it unchanged; ShortcutAddress returning
    // its input is the test for that. Otherwise the file name has to serve as the title.
    const QString keep = renamed && !c.Title.isEmpty() && ShortcutAddress(c.Title) == c.Title ? c.Title : QString();
    QString why;
    if (!writeShortcut(folder + QLatin1Char('/') + name + QStringLiteral(".url"), url, keep, &why)) {
        skip(where, c, why);
        return;
    }
    ++r.Links;
    if (renamed)
        ++r.Renamed;
}

// Entries are taken in the order of the bookmark file, which decides the numbers: of two new links
// "a" with different addresses the first becomes "a.url" and the second "a (2).url".
void ImportRun::into(const BookmarkNode& node, const QString& folder, const QString& where)
{
    for (const BookmarkNode& c : node.Children) {
        if (stopped())
            return;
        if (c.Folder)
            folderOf(c, folder, where);
        else
            linkOf(c, folder, where);
    }
}

} // namespace

BookmarkNode ReadFavoriteTree(const QString& folder, bool showHidden, BookmarkProgress* progress)
{
    BookmarkNode root;
    root.Folder = true;
    QSet<QString> seen;
    readTree(root, folder, showHidden, 0, seen, progress);
    return root;
}

BookmarkResult ImportBookmarkFile(const QString& file, const QString& root, BookmarkProgress* progress)
{
    BookmarkResult r;
    const QFileInfo info(file);
    // The user's file: never waited on, refused by its size before reading.
    const plainfile::FileRead read = plainfile::ReadAll(file, kMaxFileBytes, plainfile::OnRefusal::Quiet);
    if (read.result == plainfile::ReadResult::TooLarge) {
        r.Error = QStringLiteral("文件太大，不是收藏夹文件：") + file;
        return r;
    }
    if (read.result != plainfile::ReadResult::Ok) {
        r.Error = QStringLiteral("无法读取文件 ") + file;
        return r;
    }
    if (progress)
        progress->SetFolder(QStringLiteral("正在读取 ") + info.fileName());
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(read.bytes);
    if (!tree) {
        r.Error = QStringLiteral("这不是收藏夹文件（Netscape 书签 HTML 格式）：") + file;
        return r;
    }
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        r.Error = QStringLiteral("收藏夹文件夹不存在：") + root;
        return r;
    }
    // What the file system takes in one name, room for " (999)" and ".url" kept.
    const long nameMax = ::pathconf(QFile::encodeName(root).constData(), _PC_NAME_MAX);
    // The 10 bytes are 6 for " (999)" and 4 for ".url", so a limit of 255 leaves 245. pathconf
    // gives -1 when it cannot tell; then, as for a limit of 20 or less, the default is used.
    const int nameBytes = nameMax > 20 ? int(std::min<long>(nameMax, 255)) - 10 : kFavoriteNameBytes;
    if (progress) {
        int folders = 0, links = 0;
        countEntries(*tree, folders, links);
        progress->SetTotal(folders + links);
    }
    ImportRun run{r, progress, nameBytes};
    run.into(*tree, root, QString());
    if (r.Cancelled) {
        // What was not reached is not listed one by one: the user stopped it.
        r.Error = QStringLiteral("导入已取消。");
        return r;
    }
    r.Ok = true;
    // Links already present or without an address do not make the import a failure. The test goes
    // by the reason texts linkOf gives, so a change of wording there must be repeated here.
    for (const BookmarkSkip& s : r.NotImported)
        if (!s.Reason.startsWith(QStringLiteral("收藏夹中已有")) && s.Reason != QStringLiteral("没有地址"))
            r.Ok = false;
    if (!r.Ok)
        r.Error = QStringLiteral("有些链接无法写入。");
    return r;
}

BookmarkResult ExportBookmarkFile(const QString& root, const QString& file, bool showHidden, BookmarkProgress* progress)
{
    BookmarkResult r;
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        r.Error = QStringLiteral("收藏夹文件夹不存在：") + root;
        return r;
    }
    const BookmarkNode tree = ReadFavoriteTree(root, showHidden, progress);
    // A stopped walk returns a partial tree, so this check has to come before the output is
    // opened.
    if (progress && progress->Cancelled()) {
        r.Cancelled = true;
        r.Error = QStringLiteral("导出已取消，文件没有写入。");
        return r;
    }
    countEntries(tree, r.Folders, r.Links);
    // The old file is replaced only by a successful commit; a failed open or write leaves it in
    // place.
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(BookmarkHtml(tree)) < 0 || !out.commit()) {
        r.Error = QStringLiteral("无法写入文件 ") + file + QStringLiteral("：") + out.errorString();
        return r;
    }
    r.Ok = true;
    return r;
}

// An import shows its counts even after an error, since what it made stays on disk. An export
// shows them only on success.
QString BookmarkResultText(bool import, const BookmarkResult& r)
{
    QStringList lines;
    if (!r.Error.isEmpty())
        lines << failure::UserReason(r.Error);
    if (!import) {
        if (r.Ok)
            lines << QStringLiteral("导出了 %1 个文件夹、%2 个链接。").arg(r.Folders).arg(r.Links);
        return lines.join(QLatin1Char('\n'));
    }
    lines << QStringLiteral("导入了 %1 个文件夹、%2 个链接。").arg(r.Folders).arg(r.Links);
    if (r.Cancelled)
        lines << QStringLiteral("取消前写入的都已保留，其余没有导入。");
    if (r.Renamed > 0)
        lines << QStringLiteral("%1 项的文件名与标题不同（去掉了文件名不能有的字符、截短或加了编号）。").arg(r.Renamed);
    if (!r.NotImported.isEmpty())
        lines << QStringLiteral("%1 个链接没有导入，见下面的列表。").arg(r.NotImported.size());
    return lines.join(QLatin1Char('\n'));
}

QString BookmarkSkipList(const BookmarkResult& r)
{
    QStringList lines;
    // An empty Where is the top level of the bookmark file, shown as "/".
    for (const BookmarkSkip& s : r.NotImported)
        lines << QStringList{s.Where.isEmpty() ? QStringLiteral("/") : s.Where, s.Title, s.Url,
                             failure::UserReason(s.Reason)}
                     .join(QLatin1Char('\t'));
    return lines.join(QLatin1Char('\n'));
}
