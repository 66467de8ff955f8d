#include "favorites/mBookmarkHtml.h"

#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "favorites/mFavorites.h"
#include "platform/codepage.h"
#include "platform/shell.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace {

constexpr int kMaxDepth = 64;
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

enum class Tok { Dl, EndDl, Folder, Link };
struct Token {
    Tok kind;
    QString text;
    QString href;
};

QString decodeEntities(const QString& in)
{
    if (!in.contains(QLatin1Char('&')))
        return in;
    QString out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in.at(i) != QLatin1Char('&')) {
            out += in.at(i);
            continue;
        }
        const qsizetype semi = in.indexOf(QLatin1Char(';'), i);
        if (semi < 0 || semi - i > 10) {
            out += in.at(i);
            continue;
        }
        const QString name = in.mid(i + 1, semi - i - 1);
        QString rep;
        if (name == QLatin1String("amp"))
            rep = QStringLiteral("&");
        else if (name == QLatin1String("lt"))
            rep = QStringLiteral("<");
        else if (name == QLatin1String("gt"))
            rep = QStringLiteral(">");
        else if (name == QLatin1String("quot"))
            rep = QStringLiteral("\"");
        else if (name == QLatin1String("apos"))
            rep = QStringLiteral("'");
        else if (name == QLatin1String("nbsp"))
            rep = QStringLiteral(" ");
        else if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint code = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive) ? name.mid(2).toUInt(&ok, 16)
                                                                                        : name.mid(1).toUInt(&ok, 10);
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t c = char32_t(code);
                rep = QString::fromUcs4(&c, 1);
            }
        }
        if (rep.isNull()) {
            out += in.at(i);
            continue;
        }
        out += rep;
        i = semi;
    }
    return out;
}

QString escapeHtml(const QString& in)
{
    QString out = in;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return out;
}

// The text from `from` up to the closing tag, with tags inside dropped.
QString textUpTo(const QString& html, qsizetype from, const QString& closing, qsizetype* next)
{
    qsizetype end = html.indexOf(closing, from, Qt::CaseInsensitive);
    if (end < 0)
        end = html.size();
    QString raw = html.mid(from, end - from);
    *next = end;
    QString text;
    bool inTag = false;
    for (QChar c : raw) {
        if (c == QLatin1Char('<'))
            inTag = true;
        else if (c == QLatin1Char('>'))
            inTag = false;
        else if (!inTag)
            text += c;
    }
    return decodeEntities(text.simplified());
}

QString attribute(const QString& tag, const QString& name)
{
    const qsizetype at = tag.indexOf(name + QLatin1Char('='), 0, Qt::CaseInsensitive);
    if (at < 0)
        return QString();
    qsizetype i = at + name.size() + 1;
    if (i >= tag.size())
        return QString();
    const QChar quote = tag.at(i);
    if (quote == QLatin1Char('"') || quote == QLatin1Char('\'')) {
        const qsizetype end = tag.indexOf(quote, i + 1);
        return decodeEntities(tag.mid(i + 1, end < 0 ? -1 : end - i - 1));
    }
    qsizetype end = i;
    while (end < tag.size() && !tag.at(end).isSpace())
        ++end;
    return decodeEntities(tag.mid(i, end - i));
}

QList<Token> tokenize(const QString& html, bool* sawList)
{
    QList<Token> out;
    qsizetype pos = 0;
    while (true) {
        const qsizetype lt = html.indexOf(QLatin1Char('<'), pos);
        if (lt < 0)
            break;
        const qsizetype gt = html.indexOf(QLatin1Char('>'), lt);
        if (gt < 0)
            break;
        const QString tag = html.mid(lt + 1, gt - lt - 1);
        const QString name = tag.section(QRegularExpression(QStringLiteral("\\s")), 0, 0).toLower();
        pos = gt + 1;
        if (name == QLatin1String("dl")) {
            out.append({Tok::Dl, {}, {}});
            *sawList = true;
        } else if (name == QLatin1String("/dl")) {
            out.append({Tok::EndDl, {}, {}});
        } else if (name == QLatin1String("h3")) {
            qsizetype next = pos;
            out.append({Tok::Folder, textUpTo(html, pos, QStringLiteral("</h3"), &next), {}});
            pos = next;
        } else if (name == QLatin1String("a")) {
            qsizetype next = pos;
            const QString text = textUpTo(html, pos, QStringLiteral("</a"), &next);
            out.append({Tok::Link, text, attribute(tag, QStringLiteral("href")).trimmed()});
            pos = next;
        }
    }
    return out;
}

// Fills `node` from the tokens after its <DL> up to the matching </DL>.
void fill(BookmarkNode& node, const QList<Token>& tokens, qsizetype& i, int depth)
{
    int flattened = 0;
    while (i < tokens.size()) {
        const Token& t = tokens.at(i++);
        switch (t.kind) {
        case Tok::EndDl:
            if (flattened == 0)
                return;
            --flattened;
            break;
        case Tok::Link: {
            BookmarkNode link;
            link.Title = t.text.isEmpty() ? t.href : t.text;
            link.Url = t.href;
            node.Children.append(link);
            break;
        }
        case Tok::Folder: {
            // Too deep: the heading goes, its entries stay at this level.
            if (depth >= kMaxDepth)
                break;
            BookmarkNode folder;
            folder.Folder = true;
            folder.Title = t.text;
            if (i < tokens.size() && tokens.at(i).kind == Tok::Dl) {
                ++i;
                fill(folder, tokens, i, depth + 1);
            }
            node.Children.append(folder);
            break;
        }
        case Tok::Dl:
            // A list without a heading, or one too deep: its entries stay here.
            ++flattened;
            break;
        }
    }
}

QString decodeText(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return codepage::fromAnsi(bytes);
}

void readTree(BookmarkNode& node, const QString& folder, bool showHidden, int depth, QSet<QString>& seen)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || seen.contains(canonical) || depth > kMaxDepth)
        return;
    seen.insert(canonical);
    const QString base = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    for (const QString& name : ListFavoriteEntries(base, false, showHidden)) {
        BookmarkNode sub;
        sub.Folder = true;
        sub.Title = name;
        readTree(sub, base + name, showHidden, depth + 1, seen);
        node.Children.append(sub);
    }
    for (const QString& name : ListFavoriteEntries(base, true, showHidden)) {
        BookmarkNode link;
        link.Title = name.left(name.size() - 4);
        link.Url = ReadUrlShortcut(base + name).trimmed();
        node.Children.append(link);
    }
    seen.remove(canonical);
}

void writeNode(QByteArray& out, const BookmarkNode& node, int depth)
{
    const QByteArray indent(4 * depth, ' ');
    out += indent + "<DL><p>\n";
    for (const BookmarkNode& c : node.Children) {
        if (c.Folder) {
            out += indent + "    <DT><H3>" + escapeHtml(c.Title).toUtf8() + "</H3>\n";
            writeNode(out, c, depth + 1);
        } else {
            out += indent + "    <DT><A HREF=\"" + escapeHtml(c.Url).toUtf8() + "\">" + escapeHtml(c.Title).toUtf8()
                + "</A>\n";
        }
    }
    out += indent + "</DL><p>\n";
}

struct Counts {
    int folders = 0, links = 0, skipped = 0, failed = 0;
};

void importInto(const BookmarkNode& node, const QString& folder, Counts& n)
{
    for (const BookmarkNode& c : node.Children) {
        if (c.Folder) {
            const QString path = folder + QLatin1Char('/') + FavoriteFileName(c.Title);
            const QFileInfo info(path);
            if (info.exists() && !info.isDir()) {
                ++n.failed;
                continue;
            }
            if (!info.exists()) {
                if (!QDir().mkdir(path)) {
                    ++n.failed;
                    continue;
                }
                ++n.folders;
            }
            importInto(c, path, n);
            continue;
        }
        if (c.Url.isEmpty() || c.Url.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive)) {
            ++n.skipped;
            continue;
        }
        const QString base = folder + QLatin1Char('/') + FavoriteFileName(c.Title);
        bool done = false;
        for (int k = 1; k < 1000 && !done; ++k) {
            const QString path = k == 1 ? base + QStringLiteral(".url") : base + QStringLiteral(" (%1).url").arg(k);
            const QFileInfo info(path);
            if (info.exists() || info.isSymLink()) {
                if (info.isFile() && ReadUrlShortcut(path).trimmed() == c.Url) {
                    ++n.skipped;
                    done = true;
                }
                continue;
            }
            if (shell::WriteInternetShortcut(path, c.Url))
                ++n.links;
            else
                ++n.failed;
            done = true;
        }
        if (!done)
            ++n.failed;
    }
}

} // namespace

QString FavoriteFileName(const QString& title)
{
    QString out;
    for (QChar c : title) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 0x20 || c.unicode() == 0x7F)
            continue;
        out += c;
    }
    out = out.trimmed();
    while (out.startsWith(QLatin1Char('.')))
        out.remove(0, 1);
    while (out.endsWith(QLatin1Char('.')) || out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    if (out.size() > 120) {
        out.truncate(120);
        if (out.at(119).isHighSurrogate())
            out.chop(1);
    }
    return out.isEmpty() ? QStringLiteral("未命名") : out;
}

std::optional<BookmarkNode> ParseBookmarkHtml(const QByteArray& bytes)
{
    const QString html = decodeText(bytes);
    bool sawList = false;
    const QList<Token> tokens = tokenize(html, &sawList);
    const bool declared = html.left(4096).contains(QLatin1String("NETSCAPE-Bookmark-file"), Qt::CaseInsensitive);
    bool sawEntry = false;
    for (const Token& t : tokens)
        if (t.kind == Tok::Link || t.kind == Tok::Folder)
            sawEntry = true;
    if (!declared && !(sawList && sawEntry))
        return std::nullopt;
    BookmarkNode root;
    root.Folder = true;
    qsizetype i = 0;
    // Everything before the first list, then the first list itself.
    while (i < tokens.size() && tokens.at(i).kind != Tok::Dl)
        ++i;
    if (i < tokens.size())
        ++i;
    fill(root, tokens, i, 0);
    return root;
}

QByteArray BookmarkHtml(const BookmarkNode& root)
{
    QByteArray out = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                     "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                     "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n";
    writeNode(out, root, 0);
    return out;
}

BookmarkNode ReadFavoriteTree(const QString& folder, bool showHidden)
{
    BookmarkNode root;
    root.Folder = true;
    QSet<QString> seen;
    readTree(root, folder, showHidden, 0, seen);
    return root;
}

BookmarkResult ImportBookmarkFile(const QString& file, const QString& root)
{
    BookmarkResult r;
    QFile f(file);
    const QFileInfo info(file);
    if (!info.isFile() || !f.open(QIODevice::ReadOnly)) {
        r.Error = QStringLiteral("无法读取文件 ") + file;
        return r;
    }
    if (info.size() > kMaxFileBytes) {
        r.Error = QStringLiteral("文件太大，不是收藏夹文件：") + file;
        return r;
    }
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(f.readAll());
    if (!tree) {
        r.Error = QStringLiteral("这不是收藏夹文件（Netscape 书签 HTML 格式）：") + file;
        return r;
    }
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        r.Error = QStringLiteral("收藏夹文件夹不存在：") + root;
        return r;
    }
    Counts n;
    importInto(*tree, root, n);
    r.Folders = n.folders;
    r.Links = n.links;
    r.Skipped = n.skipped;
    r.Ok = n.failed == 0;
    if (n.failed)
        r.Error = QStringLiteral("有 %1 项无法写入。").arg(n.failed);
    return r;
}

BookmarkResult ExportBookmarkFile(const QString& root, const QString& file, bool showHidden)
{
    BookmarkResult r;
    if (root.isEmpty() || !QFileInfo(root).isDir()) {
        r.Error = QStringLiteral("收藏夹文件夹不存在：") + root;
        return r;
    }
    const BookmarkNode tree = ReadFavoriteTree(root, showHidden);
    std::function<void(const BookmarkNode&)> count = [&](const BookmarkNode& n) {
        for (const BookmarkNode& c : n.Children) {
            if (c.Folder) {
                ++r.Folders;
                count(c);
            } else {
                ++r.Links;
            }
        }
    };
    count(tree);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(BookmarkHtml(tree)) < 0 || !out.commit()) {
        r.Error = QStringLiteral("无法写入文件 ") + file;
        return r;
    }
    r.Ok = true;
    return r;
}
