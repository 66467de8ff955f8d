// Import and export of the browsers' bookmark file, and the organise
// dialog's operations, over temporary folders: nothing is ever overwritten.
#include "app/AppGlobals.h"
#include "favorites/frmFavImportExport.h"
#include "favorites/mBookmarkHtml.h"
#include "platform/shell.h"
#include "platform/shelldlg.h"
#include "support/QStringPrinter.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QByteArray kBookmarks = R"HTML(<!DOCTYPE NETSCAPE-Bookmark-file-1>
<!-- This is an automatically generated file. -->
<META HTTP-EQUIV="Content-Type" CONTENT="text/html; charset=UTF-8">
<TITLE>Bookmarks</TITLE>
<H1>Bookmarks</H1>
<DL><p>
    <DT><H3 ADD_DATE="1">工具 &amp; 参考</H3>
    <DL><p>
        <DT><A HREF="http://127.0.0.1:8000/a?x=1&amp;y=2" ADD_DATE="2">Page &lt;A&gt;</A>
        <DT><H3>Inner/Deep</H3>
        <DL><p>
            <DT><A HREF='http://127.0.0.1:8000/deep'>深处</A>
        </DL><p>
    </DL><p>
    <DT><A HREF="http://127.0.0.1:8000/top">Top</A>
    <DT><A HREF="javascript:alert(1)">Script</A>
    <DT><A HREF="">Empty</A>
</DL><p>
)HTML";

QString urlOf(const QString& path) { return shell::ReadInternetShortcut(path); }

// name -> address (folders end in "/"), relative to root.
QMap<QString, QString> listing(const QString& root)
{
    QMap<QString, QString> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        out[rel] = QFileInfo(p).isDir() ? QStringLiteral("/") : urlOf(p);
    }
    return out;
}

} // namespace

TEST(BookmarkFiles, ParsesNestedFoldersEntitiesAndLinks)
{
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(kBookmarks);
    ASSERT_TRUE(tree);
    ASSERT_EQ(tree->Children.size(), 4);
    const BookmarkNode& tools = tree->Children[0];
    EXPECT_TRUE(tools.Folder);
    EXPECT_EQ(tools.Title, QStringLiteral("工具 & 参考"));
    ASSERT_EQ(tools.Children.size(), 2);
    EXPECT_EQ(tools.Children[0].Url, QStringLiteral("http://127.0.0.1:8000/a?x=1&y=2"));
    EXPECT_EQ(tools.Children[0].Title, QStringLiteral("Page <A>"));
    EXPECT_EQ(tools.Children[1].Children[0].Title, QStringLiteral("深处"));
    EXPECT_EQ(tree->Children[1].Title, QStringLiteral("Top"));
}

TEST(BookmarkFiles, WhatIsNotABookmarkFileIsRefused)
{
    for (const QByteArray& bytes : {QByteArray("just some text"), QByteArray("\x89PNG\r\n\x1a\n\0\0binary", 16),
                                    QByteArray("<html><body><p>no list</p></body></html>"), QByteArray()})
        EXPECT_FALSE(ParseBookmarkHtml(bytes)) << bytes.toStdString();
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root);
    writeFile(dir.filePath(QStringLiteral("x.html")), "not html at all");
    const BookmarkResult r = ImportBookmarkFile(dir.filePath(QStringLiteral("x.html")), root);
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(r.Error.isEmpty());
    EXPECT_TRUE(QDir(root).isEmpty());
    EXPECT_FALSE(ImportBookmarkFile(dir.filePath(QStringLiteral("missing.html")), root).Ok);
}

TEST(BookmarkFiles, DeepAndOddNestingDoesNotRunAway)
{
    QByteArray deep = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL>";
    for (int i = 0; i < 5000; ++i)
        deep += "<DT><H3>f</H3><DL>";
    deep += "<DT><A HREF=\"http://127.0.0.1/x\">x</A>";
    for (int i = 0; i < 5000; ++i)
        deep += "</DL>";
    deep += "</DL></DL></DL>";
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(deep);
    ASSERT_TRUE(tree);
    int depth = 0;
    const BookmarkNode* n = &*tree;
    while (!n->Children.isEmpty() && n->Children[0].Folder) {
        n = &n->Children[0];
        ++depth;
    }
    EXPECT_EQ(depth, 64);
    ASSERT_EQ(n->Children.size(), 1);
    EXPECT_EQ(n->Children[0].Url, QStringLiteral("http://127.0.0.1/x"));
}

TEST(BookmarkFiles, ImportMakesFoldersAndLinksAndNeverOverwrites)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root);
    const QString file = dir.filePath(QStringLiteral("b.html"));
    writeFile(file, kBookmarks);
    // Something already there under the name "Top", with another address.
    shell::WriteInternetShortcut(root + QStringLiteral("/Top.url"), QStringLiteral("http://127.0.0.1:9/mine"));
    BookmarkResult r = ImportBookmarkFile(file, root);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    EXPECT_EQ(r.Folders, 2);
    EXPECT_EQ(r.Links, 3);
    EXPECT_EQ(r.Skipped, 2); // the script and the empty address
    const QMap<QString, QString> want{
        {QStringLiteral("工具 & 参考"), QStringLiteral("/")},
        {QStringLiteral("工具 & 参考/Page <A>.url"), QStringLiteral("http://127.0.0.1:8000/a?x=1&y=2")},
        {QStringLiteral("工具 & 参考/InnerDeep"), QStringLiteral("/")},
        {QStringLiteral("工具 & 参考/InnerDeep/深处.url"), QStringLiteral("http://127.0.0.1:8000/deep")},
        {QStringLiteral("Top.url"), QStringLiteral("http://127.0.0.1:9/mine")},
        {QStringLiteral("Top (2).url"), QStringLiteral("http://127.0.0.1:8000/top")},
    };
    EXPECT_EQ(listing(root), want);
    // Again: everything is there already; nothing new, nothing changed.
    r = ImportBookmarkFile(file, root);
    EXPECT_EQ(r.Links, 0);
    EXPECT_EQ(r.Folders, 0);
    EXPECT_EQ(r.Skipped, 3 + 2); // Top finds its copy at "Top (2)"
    EXPECT_EQ(listing(root), want);
}

TEST(BookmarkFiles, ExportThenImportGivesTheSameTree)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root + QStringLiteral("/新闻/本地"));
    QDir().mkpath(root + QStringLiteral("/empty"));
    shell::WriteInternetShortcut(root + QStringLiteral("/新闻/a.url"), QStringLiteral("http://127.0.0.1/a?b=\"c\"&d"));
    shell::WriteInternetShortcut(root + QStringLiteral("/新闻/本地/b.url"), QStringLiteral("http://127.0.0.1/b"));
    shell::WriteInternetShortcut(root + QStringLiteral("/top.url"), QStringLiteral("https://127.0.0.1/t"));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/新闻/loop")));
    const QString file = dir.filePath(QStringLiteral("out.html"));
    const BookmarkResult out = ExportBookmarkFile(root, file, false);
    ASSERT_TRUE(out.Ok) << out.Error.toStdString();
    EXPECT_EQ(out.Links, 3);
    EXPECT_EQ(out.Folders, 4); // 新闻, 本地, loop (left empty), empty
    const QString copy = dir.filePath(QStringLiteral("copy"));
    QDir().mkpath(copy);
    const BookmarkResult in = ImportBookmarkFile(file, copy);
    ASSERT_TRUE(in.Ok) << in.Error.toStdString();
    QMap<QString, QString> before = listing(root);
    before.remove(QStringLiteral("新闻/loop"));
    for (auto it = before.begin(); it != before.end();)
        it = it.key().startsWith(QStringLiteral("新闻/loop/")) ? before.erase(it) : std::next(it);
    QMap<QString, QString> after = listing(copy);
    after.remove(QStringLiteral("新闻/loop"));
    EXPECT_EQ(after, before);
    EXPECT_FALSE(ExportBookmarkFile(dir.filePath(QStringLiteral("none")), file, false).Ok);
}

TEST(OrganizeFavorites, OperationsStayInsideAndNeverOverwrite)
{
    TempHome home; // the trash lives in the temporary home
    const QString trash = home.path() + QStringLiteral("/.local/share/Trash");
    const QString root = home.path() + QStringLiteral("/Favorites");
    QDir().mkpath(root + QStringLiteral("/A"));
    shell::WriteInternetShortcut(root + QStringLiteral("/x.url"), QStringLiteral("http://127.0.0.1/x"));
    shell::WriteInternetShortcut(root + QStringLiteral("/A/x.url"), QStringLiteral("http://127.0.0.1/other"));
    using namespace shelldlg;
    EXPECT_TRUE(OrganizeNewFolder(root, QStringLiteral("B")).isEmpty());
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("B")).isEmpty());
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("../out")).isEmpty());
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("..")).isEmpty());
    // Rename keeps the ending of a shortcut and refuses a taken name.
    EXPECT_TRUE(OrganizeRename(root + QStringLiteral("/x.url"), QStringLiteral("y")).isEmpty());
    EXPECT_EQ(urlOf(root + QStringLiteral("/y.url")), QStringLiteral("http://127.0.0.1/x"));
    shell::WriteInternetShortcut(root + QStringLiteral("/z.url"), QStringLiteral("http://127.0.0.1/z"));
    EXPECT_FALSE(OrganizeRename(root + QStringLiteral("/z.url"), QStringLiteral("y")).isEmpty());
    EXPECT_EQ(urlOf(root + QStringLiteral("/y.url")), QStringLiteral("http://127.0.0.1/x"));
    // Move: into a folder of the favourites, never onto a file, never out.
    EXPECT_TRUE(OrganizeMove(root + QStringLiteral("/y.url"), root + QStringLiteral("/B"), root).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/B/y.url")));
    QDir().mkpath(home.path() + QStringLiteral("/elsewhere"));
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/z.url"), home.path() + QStringLiteral("/elsewhere"), root).isEmpty());
    shell::WriteInternetShortcut(root + QStringLiteral("/B/x.url"), QStringLiteral("http://127.0.0.1/bx"));
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/B/x.url"), root + QStringLiteral("/A"), root).isEmpty());
    EXPECT_EQ(urlOf(root + QStringLiteral("/A/x.url")), QStringLiteral("http://127.0.0.1/other"));
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/A"), root + QStringLiteral("/A"), root).isEmpty());
    // Delete goes to the trash.
    EXPECT_TRUE(OrganizeDelete(root + QStringLiteral("/B")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/B")));
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/B/y.url")));
    EXPECT_FALSE(OrganizeDelete(root + QStringLiteral("/B")).isEmpty());
}

TEST(OrganizeFavorites, FavouritesAreShownWithoutTheirEnding)
{
    struct Case {
        QString file;
        bool folder;
        QString shown;
    } const cases[] = {
        {QStringLiteral("新闻.url"), false, QStringLiteral("新闻")},
        {QStringLiteral("Mixed.URL"), false, QStringLiteral("Mixed")},
        {QStringLiteral("a.b.url"), false, QStringLiteral("a.b")},
        {QStringLiteral(".url"), false, QStringLiteral(".url")},
        {QStringLiteral("notes.txt"), false, QStringLiteral("notes.txt")},
        {QStringLiteral("旧的.url"), true, QStringLiteral("旧的.url")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shelldlg::OrganizeDisplayName(c.file, c.folder), c.shown) << qPrintable(c.file);
}

TEST(BookmarkFiles, FileNamesFromTitles)
{
    struct Case {
        QString title, name;
    } cases[] = {
        {QStringLiteral("a/b\\c"), QStringLiteral("abc")}, {QStringLiteral("  .hidden. "), QStringLiteral("hidden")},
        {QStringLiteral(".."), QStringLiteral("未命名")},  {QString(), QStringLiteral("未命名")},
        {QStringLiteral("tab\there"), QStringLiteral("tabhere")}, {QString(200, QLatin1Char('x')), QString(120, QLatin1Char('x'))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FavoriteFileName(c.title), c.name) << c.title.toStdString();
}

TEST(BookmarkFiles, TheDialogTellsWhatItDidAndLogsAFailure)
{
    QTemporaryDir dir;
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root);
    writeFile(dir.filePath(QStringLiteral("b.html")), kBookmarks);
    frmFavImportExport import(true, root);
    import.FileBox()->setText(dir.filePath(QStringLiteral("b.html")));
    EXPECT_TRUE(import.Run().Ok);
    EXPECT_TRUE(import.ResultLabel()->text().contains(QStringLiteral("导入了 2 个文件夹、3 个链接")))
        << import.ResultLabel()->text().toStdString();
    writeFile(dir.filePath(QStringLiteral("bad.html")), "plain words");
    import.FileBox()->setText(dir.filePath(QStringLiteral("bad.html")));
    EXPECT_FALSE(import.Run().Ok);
    EXPECT_TRUE(import.ResultLabel()->text().contains(QStringLiteral("不是收藏夹文件")));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("Error.Log"))).contains("ImportFavorites"));

    frmFavImportExport exporter(false, root);
    exporter.FileBox()->setText(dir.filePath(QStringLiteral("out.html")));
    EXPECT_TRUE(exporter.Run().Ok);
    EXPECT_TRUE(exporter.ResultLabel()->text().contains(QStringLiteral("导出了 2 个文件夹、3 个链接")));
    EXPECT_TRUE(ParseBookmarkHtml(readFile(dir.filePath(QStringLiteral("out.html")))));
    resetAppGlobals();
}
