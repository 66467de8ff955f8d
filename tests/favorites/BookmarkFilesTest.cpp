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
#include "support/Wait.h"

#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The sample that three tests share. It holds 2 folders and 5 links: entities in titles and
// addresses, an HREF in single quotes, a folder title with a slash, a bookmarklet and a link with
// an empty address. The counts expected below (7 steps, 2 folders, 4 links imported, 1 refused)
// come from it, so a link added here changes them.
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
    // Hidden entries are listed too, so a stray dot file left behind by an import makes the
    // comparison fail instead of passing unseen. Without FollowSymlinks the iterator names a link
    // to a folder but does not walk into it.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        const QString rel = QDir(root).relativeFilePath(p);
        // isDir() follows symbolic links, so a link to a folder is listed as "/" like a real
        // folder.
        out[rel] = QFileInfo(p).isDir() ? QStringLiteral("/") : urlOf(p);
    }
    return out;
}

} // namespace

TEST(BookmarkFiles, ParsesNestedFoldersEntitiesAndLinks)
{
    const std::optional<BookmarkNode> tree = ParseBookmarkHtml(kBookmarks);
    ASSERT_TRUE(tree);
    // The tools folder, Top, Script and Empty. The parser keeps the link without an address;
    // refusing it is left to the import, which can then name it with its reason.
    ASSERT_EQ(tree->Children.size(), 4);
    const BookmarkNode& tools = tree->Children[0];
    EXPECT_TRUE(tools.Folder);
    EXPECT_EQ(tools.Title, QStringLiteral("工具 & 参考"));
    ASSERT_EQ(tools.Children.size(), 2);
    EXPECT_EQ(tools.Children[0].Url, QStringLiteral("http://127.0.0.1:8000/a?x=1&y=2"));
    EXPECT_EQ(tools.Children[0].Title, QStringLiteral("Page <A>"));
    // Children[1] is the folder "Inner/Deep", and its only link is the one whose HREF stands in
    // single quotes.
    EXPECT_EQ(tools.Children[1].Children[0].Title, QStringLiteral("深处"));
    EXPECT_EQ(tree->Children[1].Title, QStringLiteral("Top"));
}

TEST(BookmarkFiles, WhatIsNotABookmarkFileIsRefused)
{
    // The length 16 is given because the bytes contain NULs: a QByteArray made from the literal
    // alone would end at the first one, after 8 bytes. The last case is an empty file.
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
    // A refused file leaves the favourites folder as it was; the check for a bookmark list comes
    // before anything is made there.
    EXPECT_TRUE(QDir(root).isEmpty());
    EXPECT_FALSE(ImportBookmarkFile(dir.filePath(QStringLiteral("missing.html")), root).Ok);
}

TEST(BookmarkFiles, DeepAndOddNestingDoesNotRunAway)
{
    // 5000 folders, each inside the one before, with a single link in the innermost. The end
    // closes two lists more than were opened, so the parser must also bear a surplus of closing
    // tags.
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
    // Goes down by the first child as long as that is a folder, and ends on the deepest folder the
    // parser kept.
    while (!n->Children.isEmpty() && n->Children[0].Folder) {
        n = &n->Children[0];
        ++depth;
    }
    // Nesting stops at 64 levels. What lies deeper is not lost: the link written at level 5000
    // turns up as the only child of the 64th folder, and the folders in between leave no entries
    // beside it.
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
    BookmarkProgress progress;
    BookmarkResult r = ImportBookmarkFile(file, root, &progress);
    EXPECT_TRUE(r.Ok) << r.Error.toStdString();
    // Its steps in all, known once the file is read: 2 folders, 5 links.
    EXPECT_EQ(progress.Total(), 7);
    // The refused link counts as a step as well, so the count reaches the total although only 2
    // folders and 4 links were made: 2 + 4 + 1 = 7.
    EXPECT_EQ(progress.Count(), 7);
    EXPECT_EQ(r.Folders, 2);
    EXPECT_EQ(r.Links, 4);
    // The empty address is named, with its reason; the bookmarklet is kept.
    ASSERT_EQ(r.NotImported.size(), 1);
    EXPECT_EQ(r.NotImported[0].Title, QStringLiteral("Empty"));
    EXPECT_EQ(r.NotImported[0].Reason, QStringLiteral("没有地址"));
    EXPECT_EQ(r.Renamed, 2); // "Inner/Deep" and the second "Top"
    // The whole folder after the import. "Top.url" keeps the address it had before, and the
    // imported Top stands beside it with a number; the slash is dropped from "Inner/Deep" rather
    // than making two levels.
    const QMap<QString, QString> want{
        {QStringLiteral("工具 & 参考"), QStringLiteral("/")},
        {QStringLiteral("工具 & 参考/Page <A>.url"), QStringLiteral("http://127.0.0.1:8000/a?x=1&y=2")},
        {QStringLiteral("工具 & 参考/InnerDeep"), QStringLiteral("/")},
        {QStringLiteral("工具 & 参考/InnerDeep/深处.url"), QStringLiteral("http://127.0.0.1:8000/deep")},
        {QStringLiteral("Top.url"), QStringLiteral("http://127.0.0.1:9/mine")},
        {QStringLiteral("Top (2).url"), QStringLiteral("http://127.0.0.1:8000/top")},
        {QStringLiteral("Script.url"), QStringLiteral("javascript:alert(1)")},
    };
    EXPECT_EQ(listing(root), want);
    // Again: everything is there already; nothing new, nothing changed.
    r = ImportBookmarkFile(file, root);
    // A link counts as present only when its address matches too. For Top the search passes
    // "Top.url", which has another address, and stops at "Top (2).url"; without that each import
    // would add one more numbered copy.
    EXPECT_EQ(r.Links, 0);
    // Folders that exist are used again and not counted, so Folders tells only what this import
    // made.
    EXPECT_EQ(r.Folders, 0);
    EXPECT_EQ(r.NotImported.size(), 4 + 1); // Top finds its copy at "Top (2)"
    EXPECT_EQ(listing(root), want);
}

TEST(BookmarkFiles, ExportThenImportGivesTheSameTree)
{
    QTemporaryDir dir;
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root + QStringLiteral("/新闻/本地"));
    QDir().mkpath(root + QStringLiteral("/empty"));
    // The quotes and the ampersand would end or change the HREF if the export wrote them
    // unescaped, so this address tests the escaping in both directions.
    shell::WriteInternetShortcut(root + QStringLiteral("/新闻/a.url"), QStringLiteral("http://127.0.0.1/a?b=\"c\"&d"));
    shell::WriteInternetShortcut(root + QStringLiteral("/新闻/本地/b.url"), QStringLiteral("http://127.0.0.1/b"));
    shell::WriteInternetShortcut(root + QStringLiteral("/top.url"), QStringLiteral("https://127.0.0.1/t"));
    // A link back to the root, inside the tree: an export that followed it would go round without
    // end. It is expected to come out as an empty folder, which is why 4 folders are counted.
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
    // The loop is a symbolic link in the source but a plain folder in the copy, so it is taken out
    // of both listings before they are compared.
    before.remove(QStringLiteral("新闻/loop"));
    // The loop header has no step of its own, since erase() already returns the entry after the
    // removed one. Advancing again would skip an entry, or run past the end.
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
    // The same file name as in the root but another address, so that a later overwrite could be
    // told by the address.
    shell::WriteInternetShortcut(root + QStringLiteral("/A/x.url"), QStringLiteral("http://127.0.0.1/other"));
    using namespace shelldlg;
    // These operations return a text that is empty when they succeeded and not empty when they
    // refused, so isEmpty() stands for success throughout this test.
    EXPECT_TRUE(OrganizeNewFolder(root, QStringLiteral("B")).isEmpty());
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("B")).isEmpty());
    // A name must stay one level inside its parent: a path that climbs out and the bare parent
    // name are both refused.
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("../out")).isEmpty());
    EXPECT_FALSE(OrganizeNewFolder(root, QStringLiteral("..")).isEmpty());
    // Rename keeps the ending of a shortcut and refuses a taken name.
    EXPECT_TRUE(OrganizeRename(root + QStringLiteral("/x.url"), QStringLiteral("y")).isEmpty());
    // The new name was given as "y" alone, and the file is now "y.url": the ending is added by the
    // rename, not asked of the user.
    EXPECT_EQ(urlOf(root + QStringLiteral("/y.url")), QStringLiteral("http://127.0.0.1/x"));
    shell::WriteInternetShortcut(root + QStringLiteral("/z.url"), QStringLiteral("http://127.0.0.1/z"));
    EXPECT_FALSE(OrganizeRename(root + QStringLiteral("/z.url"), QStringLiteral("y")).isEmpty());
    EXPECT_EQ(urlOf(root + QStringLiteral("/y.url")), QStringLiteral("http://127.0.0.1/x"));
    // Move: into a folder of the favourites, never onto a file, never out.
    EXPECT_TRUE(OrganizeMove(root + QStringLiteral("/y.url"), root + QStringLiteral("/B"), root).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(root + QStringLiteral("/B/y.url")));
    QDir().mkpath(home.path() + QStringLiteral("/elsewhere"));
    // The target folder is made first, so the refusal comes from its lying outside the root given
    // as third argument, and not from its being absent.
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/z.url"), home.path() + QStringLiteral("/elsewhere"), root).isEmpty());
    shell::WriteInternetShortcut(root + QStringLiteral("/B/x.url"), QStringLiteral("http://127.0.0.1/bx"));
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/B/x.url"), root + QStringLiteral("/A"), root).isEmpty());
    EXPECT_EQ(urlOf(root + QStringLiteral("/A/x.url")), QStringLiteral("http://127.0.0.1/other"));
    // A folder cannot be moved into itself.
    EXPECT_FALSE(OrganizeMove(root + QStringLiteral("/A"), root + QStringLiteral("/A"), root).isEmpty());
    // Delete goes to the trash.
    EXPECT_TRUE(OrganizeDelete(root + QStringLiteral("/B")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/B")));
    // The folder goes to the trash as one piece, with the shortcut that was moved into it earlier
    // still inside.
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/files/B/y.url")));
    EXPECT_FALSE(OrganizeDelete(root + QStringLiteral("/B")).isEmpty());
}

TEST(OrganizeFavorites, FavouritesAreShownWithoutTheirEnding)
{
    // The ending is cut whatever its case, and only once at the end ("a.b.url" shows as "a.b"). It
    // stays where nothing would be left before it, on files of another kind, and on folders, whose
    // names may end in ".url" by chance.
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
    // The limit counts bytes, not characters. 中 takes 3 bytes, so 81 of them make 243 and an 82nd
    // would make 246. The emoji takes 4: after 241 letters it just fits in 245, after 242 it is
    // dropped whole. In the case ending in " .y" the cut removes the y at byte 246, and the blank
    // and dot now at the end are trimmed after that, leaving 243.
    struct Case {
        QString title, name;
    } cases[] = {
        {QStringLiteral("a/b\\c"), QStringLiteral("abc")}, {QStringLiteral("  .hidden. "), QStringLiteral("hidden")},
        {QStringLiteral(".."), QStringLiteral("未命名")},  {QString(), QStringLiteral("未命名")},
        {QStringLiteral("tab\there"), QStringLiteral("tabhere")}, {QString(200, QLatin1Char('x')), QString(200, QLatin1Char('x'))},
        // Cut to 245 bytes of UTF-8 at a character boundary.
        {QString(300, QLatin1Char('x')), QString(245, QLatin1Char('x'))},
        {QString(100, QChar(0x4E2D)), QString(81, QChar(0x4E2D))},
        {QString(244, QLatin1Char('x')) + QStringLiteral("中"), QString(244, QLatin1Char('x'))},
        {QString(241, QLatin1Char('x')) + QStringLiteral("\U0001F600"), QString(241, QLatin1Char('x')) + QStringLiteral("\U0001F600")},
        {QString(242, QLatin1Char('x')) + QStringLiteral("\U0001F600"), QString(242, QLatin1Char('x'))},
        // A letter with its combining mark is kept or dropped whole.
        {QString(243, QLatin1Char('x')) + QStringLiteral("e\u0301"), QString(243, QLatin1Char('x'))},
        {QString(243, QLatin1Char('x')) + QStringLiteral(" .y"), QString(243, QLatin1Char('x'))},
        // Blanks and dots at the ends in any order: a name makes itself again.
        {QStringLiteral(". x"), QStringLiteral("x")}, {QStringLiteral("x . "), QStringLiteral("x")},
        {QStringLiteral(" . .x. . "), QStringLiteral("x")}, {QStringLiteral(".\u3000x\u3000."), QStringLiteral("x")},
        {QStringLiteral("\u00A0.a.b.\u00A0"), QStringLiteral("a.b")}, {QStringLiteral(". . ."), QStringLiteral("未命名")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FavoriteFileName(c.title), c.name) << c.title.toStdString();
        // A name that has been made once must come out unchanged when made again. Trimming only
        // before the cut, or only one kind of character at the ends, would break this.
        EXPECT_EQ(FavoriteFileName(c.name), c.name) << c.name.toStdString();
    }
}

TEST(BookmarkFiles, AddressesAShortcutFileCanHold)
{
    // Only what the file cannot hold as it is gets percent-encoded. A raw line break would end the
    // URL line of the shortcut, so it becomes %0A; the emoji becomes its four UTF-8 bytes, F0 9F
    // 98 80. Chinese text and the rest of a bookmarklet stay readable.
    struct Case {
        QString url, stored;
    } cases[] = {
        {QStringLiteral("http://127.0.0.1/a?b=c"), QStringLiteral("http://127.0.0.1/a?b=c")},
        {QStringLiteral("javascript:alert(1)"), QStringLiteral("javascript:alert(1)")},
        {QStringLiteral("javascript:a();\nb()"), QStringLiteral("javascript:a();%0Ab()")},
        {QStringLiteral("http://127.0.0.1/中文"), QStringLiteral("http://127.0.0.1/中文")},
        {QStringLiteral("http://127.0.0.1/\U0001F600"), QStringLiteral("http://127.0.0.1/%F0%9F%98%80")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShortcutAddress(c.url), c.stored) << c.url.toStdString();
}

// The export proposes a file that is not there: a user who only presses
// 导出 replaces nothing.
TEST(BookmarkFiles, ExportProposesAFileThatDoesNotExist)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        QStringList there;
        QString proposed;
    };
    // The plain name comes first and then the lowest free number. The last case shows that a
    // numbered file alone does not push the proposal on: "bookmarks.html" is still free.
    const Case cases[] = {
        {{}, QStringLiteral("bookmarks.html")},
        {{QStringLiteral("bookmarks.html")}, QStringLiteral("bookmarks (1).html")},
        {{QStringLiteral("bookmarks.html"), QStringLiteral("bookmarks (1).html")}, QStringLiteral("bookmarks (2).html")},
        {{QStringLiteral("bookmarks (1).html")}, QStringLiteral("bookmarks.html")},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so that files from the case before do not change the
        // proposal.
        QTemporaryDir home;
        for (const QString& name : c.there)
            writeFile(home.filePath(name), "x");
        EXPECT_EQ(DefaultBookmarkExportFile(home.path()), home.filePath(c.proposed)) << c.there.join(u',').toStdString();
    }
    // The dialog's box holds it, in the user's home.
    TempHome home;
    // The file must exist before the dialog is made, because the text of its box is read straight
    // after construction.
    writeFile(home.path() + QStringLiteral("/bookmarks.html"), "mine");
    frmFavImportExport exporter(false, dir.path());
    EXPECT_EQ(exporter.FileBox()->text(), home.path() + QStringLiteral("/bookmarks (1).html"));
}

TEST(BookmarkFiles, TheDialogTellsWhatItDidAndLogsAFailure)
{
    QTemporaryDir dir;
    resetAppGlobals();
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    // The log goes into the temporary folder, so the entry looked for below can only come from
    // this test. The globals are shared by the whole process and are therefore reset at the start
    // and at the end.
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    const QString root = dir.filePath(QStringLiteral("fav"));
    QDir().mkpath(root);
    writeFile(dir.filePath(QStringLiteral("b.html")), kBookmarks);
    frmFavImportExport import(true, root);
    import.FileBox()->setText(dir.filePath(QStringLiteral("b.html")));
    // Run() returns once the import is over, so the result label can be read directly after it.
    EXPECT_TRUE(import.Run().Ok);
    EXPECT_TRUE(import.ResultLabel()->text().contains(QStringLiteral("导入了 2 个文件夹、4 个链接")))
        << import.ResultLabel()->text().toStdString();
    writeFile(dir.filePath(QStringLiteral("bad.html")), "plain words");
    import.FileBox()->setText(dir.filePath(QStringLiteral("bad.html")));
    // The same dialog is used again: the text of the failure must take the place of the earlier
    // success.
    EXPECT_FALSE(import.Run().Ok);
    EXPECT_TRUE(import.ResultLabel()->text().contains(QStringLiteral("不是收藏夹文件")));
    EXPECT_TRUE(readFile(dir.filePath(QStringLiteral("Error.Log"))).contains("ImportFavorites"));

    frmFavImportExport exporter(false, root);
    exporter.FileBox()->setText(dir.filePath(QStringLiteral("out.html")));
    EXPECT_TRUE(exporter.Run().Ok);
    // The same numbers as the import gave, since the refused file in between added nothing to the
    // folder.
    EXPECT_TRUE(exporter.ResultLabel()->text().contains(QStringLiteral("导出了 2 个文件夹、4 个链接")));
    EXPECT_TRUE(ParseBookmarkHtml(readFile(dir.filePath(QStringLiteral("out.html")))));
    resetAppGlobals();
}

namespace {

// name -> the bytes of each file ("/" for a folder), relative to root.
QMap<QString, QByteArray> contents(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        // Whole bytes rather than the address alone, so that a difference in anything else a
        // shortcut stores, such as its title, also shows.
        out[QDir(root).relativeFilePath(p)] = QFileInfo(p).isDir() ? QByteArray("/") : readFile(p);
    }
    return out;
}

// Every link of a tree as "folder/…\ttitle\taddress".
QStringList linksOf(const BookmarkNode& node, const QString& where = QString())
{
    // Walks depth first and keeps the order of the tree. The link 深处 of the sample gives "/工具 &
    // 参考/Inner/Deep", its title and its address, parted by tabs. Folders give no line of their
    // own, so empty ones do not show, and a slash inside a title looks like one more level.
    QStringList out;
    for (const BookmarkNode& c : node.Children) {
        if (c.Folder)
            out << linksOf(c, where + QLatin1Char('/') + c.Title);
        else
            out << where + QLatin1Char('\t') + c.Title + QLatin1Char('\t') + c.Url;
    }
    return out;
}

// A bookmark file of 200 links in nested folders as other browsers write
// it: long titles (ASCII and Chinese), bookmarklets, duplicates (the same
// link twice, and one title for two addresses), empty titles and a few
// links without an address.
QByteArray generatedBookmarks(int* withoutAddress, int* repeated)
{
    QByteArray out = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
                     "charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    const char* const folders[] = {"工具栏", "新闻/国内", "Work", "深层"};
    *withoutAddress = *repeated = 0;
    // Runs on across the four folders, so titles and addresses made from it differ between
    // folders. Each folder takes 50 numbers, 0 to 199 in all.
    int link = 0;
    for (int f = 0; f < 4; ++f) {
        out += "<DT><H3>" + QByteArray(folders[f]) + "</H3>\n<DL><p>\n";
        if (f == 3)
            out += "<DT><H3>更深</H3>\n<DL><p>\n";
        for (int i = 0; i < 50; ++i, ++link) {
            QString title = QStringLiteral("站点 %1").arg(link);
            QString url = QStringLiteral("http://127.0.0.1:8000/p%1").arg(link);
            switch (link % 10) {
            case 1: title = QStringLiteral("Long title %1 ").arg(link) + QString(300, QLatin1Char('L')); break;
            // 150 characters of 3 bytes are far over the length of a file name, and the number at
            // the end is cut off with the rest. These titles therefore share one file name within
            // a folder and have to be told apart by numbering.
            case 2: title = QString(150, QChar(0x957F)) + QString::number(link); break;
            case 3:
                url = QStringLiteral("javascript:(function(){alert('%1 \"x\" & <y>');})()").arg(link);
                title = QStringLiteral("Bookmarklet %1").arg(link);
                break;
            case 4: title.clear(); break;
            case 5: title = QStringLiteral("Same title"); break; // another address each time
            case 6:
                // Half of these lose their address: 6, 26, 46 and so on to 186, which makes 10; 16
                // and 36 stay ordinary links.
                if (link % 20 == 6) {
                    url = QString();
                    ++*withoutAddress;
                }
                break;
            default: break;
            }
            // The bookmarklets contain quotes, an ampersand and angle brackets; unescaped they
            // would end the attribute early and spoil the entries after them.
            const QByteArray entry = "<DT><A HREF=\"" + url.toHtmlEscaped().toUtf8() + "\" ADD_DATE=\"1\">"
                                   + title.toHtmlEscaped().toUtf8() + "</A>\n";
            out += entry;
            if (link % 25 == 7) {
                out += entry; // the very same link again
                ++*repeated;
                // The repeat uses up a number and a place in the folder, so the file stays at 200
                // entries: link 7 is written twice and link 8 not at all. This happens for 7, 32,
                // 57 and so on to 182, 8 times in all.
                ++link;
                ++i;
            }
        }
        // Closes the inner folder that only the last of the four has.
        if (f == 3)
            out += "</DL><p>\n";
        out += "</DL><p>\n";
    }
    out += "</DL><p>\n";
    return out;
}

} // namespace

TEST(BookmarkFiles, EveryLinkIsImportedOrNamedAndExportImportGivesTheSameTree)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("generated.html"));
    int withoutAddress = 0, repeated = 0;
    writeFile(file, generatedBookmarks(&withoutAddress, &repeated));
    const std::optional<BookmarkNode> source = ParseBookmarkHtml(readFile(file));
    ASSERT_TRUE(source);
    ASSERT_EQ(linksOf(*source).size(), 200);

    const QString a = dir.filePath(QStringLiteral("a"));
    QDir().mkpath(a);
    const BookmarkResult r = ImportBookmarkFile(file, a);
    ASSERT_TRUE(r.Ok) << r.Error.toStdString();
    // Every link is made, or named with its reason.
    EXPECT_EQ(r.Links + r.NotImported.size(), 200);
    // 10 links without an address and 8 repeats: 18 are named and 182 are made. The other links
    // with a shared title have different addresses and must not be taken for repeats.
    EXPECT_EQ(r.NotImported.size(), withoutAddress + repeated);
    int noAddress = 0;
    for (const BookmarkSkip& s : r.NotImported)
        noAddress += s.Reason == QStringLiteral("没有地址");
    EXPECT_EQ(noAddress, withoutAddress);
    // One line for each link left out. Splitting an empty text would still give one piece, so this
    // check needs at least one such link, which the generated file provides.
    EXPECT_EQ(BookmarkSkipList(r).split(QLatin1Char('\n')).size(), r.NotImported.size());
    EXPECT_TRUE(BookmarkResultText(true, r).contains(QStringLiteral("%1 个链接没有导入").arg(r.NotImported.size())));
    EXPECT_TRUE(BookmarkResultText(true, r).contains(QStringLiteral("%1 项的文件名与标题不同").arg(r.Renamed)));

    // The favourites give back each link made with its whole title (an
    // empty one named after its address) and its address.
    QStringList want;
    QStringList seen;
    for (const QString& line : linksOf(*source)) {
        // The parts are folder path, title and address. The split relies on the generated titles
        // and addresses holding no tab.
        const QStringList part = line.split(QLatin1Char('\t'));
        if (part[2].isEmpty() || seen.contains(line))
            continue;
        seen << line;
        // "新闻/国内" is one folder whose name cannot hold the slash.
        const QString where = QString(part[0]).replace(QStringLiteral("新闻/国内"), QStringLiteral("新闻国内"));
        want << where + QLatin1Char('\t') + (part[1].isEmpty() ? FavoriteFileName(part[2]) : part[1]) + QLatin1Char('\t')
                    + part[2];
    }
    QStringList got = linksOf(ReadFavoriteTree(a, false));
    // Reading a folder gives its entries in another order than the bookmark file had, so both
    // lists are sorted and only their content is compared.
    want.sort();
    got.sort();
    EXPECT_EQ(got, want);

    // Exported and imported into an empty folder: the same files, byte for byte.
    const QString exported = dir.filePath(QStringLiteral("exported.html"));
    ASSERT_TRUE(ExportBookmarkFile(a, exported, false).Ok);
    const QString b = dir.filePath(QStringLiteral("b"));
    QDir().mkpath(b);
    const BookmarkResult back = ImportBookmarkFile(exported, b);
    ASSERT_TRUE(back.Ok) << back.Error.toStdString();
    EXPECT_TRUE(back.NotImported.isEmpty()) << BookmarkSkipList(back).toStdString();
    const QMap<QString, QByteArray> before = contents(a), after = contents(b);
    // The keys are compared on their own because the loop below goes over the first folder's files
    // only and would miss an extra one in the second.
    EXPECT_EQ(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        EXPECT_EQ(after.value(it.key()), it.value()) << it.key().toStdString();
    EXPECT_TRUE(ReadFavoriteTree(b, false) == ReadFavoriteTree(a, false));
}

namespace {

// The nice value of a thread of this process (the 19th field of its stat).
int threadNice(const QString& stat)
{
    // A thread's name may itself contain blanks and brackets, so counting fields from the start of
    // the line would go wrong.
    const QByteArray text = readFile(stat);
    // The fields after the name, which ends with the last ')'.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // The list begins with the 3rd field, the state, so the 19th is at index 16 (19 - 3). If the
    // text is too short, value() gives an empty field, which reads as 0.
    return fields.value(16).toInt();
}

// On Linux the main thread's id equals the process id, which makes its folder under task easy to
// name.
int mainThreadNice() { return threadNice(QStringLiteral("/proc/self/task/%1/stat").arg(QCoreApplication::applicationPid())); }

int highestThreadNice()
{
    // -20 is the lowest nice value there is, so the first thread looked at can only keep or raise
    // it.
    int highest = -20;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        highest = std::max(highest, threadNice(QStringLiteral("/proc/self/task/") + task + QStringLiteral("/stat")));
    return highest;
}

// A bookmark file of `n` links in one folder "many", and an empty
// favourites folder, in a program folder of their own.
struct ManyLinks {
    // Must stay the first member: root and file are built from it, and members are initialised in
    // the order of their declaration.
    QTemporaryDir dir;
    QString root = dir.filePath(QStringLiteral("fav"));
    QString file = dir.filePath(QStringLiteral("big.html"));
    explicit ManyLinks(int n)
    {
        resetAppGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        QDir().mkpath(root);
        QByteArray html = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>many</H3>\n<DL><p>\n";
        // Each link has its own title and address, so none is a repeat of another and a first
        // import makes all n of them.
        for (int i = 0; i < n; ++i)
            html += "<DT><A HREF=\"http://127.0.0.1/" + QByteArray::number(i) + "\">link " + QByteArray::number(i) + "</A>\n";
        html += "</DL><p>\n</DL><p>\n";
        writeFile(file, html);
    }
    // Runs before the temporary folder is removed, so the globals do not go on naming a folder
    // that is gone.
    ~ManyLinks() { resetAppGlobals(); }
};

} // namespace

TEST(BookmarkFiles, TheDialogListsEveryLinkNotImportedInFull)
{
    // Enough links that the list goes into the dialog in several slices.
    const ManyLinks many(3000);
    frmFavImportExport dlg(true, many.root);
    dlg.FileBox()->setText(many.file);
    EXPECT_EQ(dlg.Run().Links, 3000);
    // isHidden() tells what the dialog set on the list itself. isVisible() would be false in any
    // case here, as the dialog is never shown.
    EXPECT_TRUE(dlg.SkipList()->isHidden());
    // Again: every link is there already and named, each once, in order.
    const BookmarkResult again = dlg.Run();
    EXPECT_FALSE(dlg.Running());
    ASSERT_EQ(again.NotImported.size(), 3000);
    EXPECT_FALSE(dlg.SkipList()->isHidden());
    // Compared right after Run(), so Run() may return only when the last slice is in the list.
    EXPECT_EQ(dlg.SkipList()->toPlainText(), BookmarkSkipList(again));
}

TEST(BookmarkFiles, ACancelledImportKeepsWhatItWroteAndSaysHowMuch)
{
    const ManyLinks many(5000);
    const QString& root = many.root;

    // Cancelled before it began: nothing is written.
    BookmarkProgress stopped;
    stopped.Cancel();
    const BookmarkResult none = ImportBookmarkFile(many.file, root, &stopped);
    EXPECT_TRUE(none.Cancelled);
    // Cancelled is told apart from failed by its own flag, but Ok is false for both.
    EXPECT_FALSE(none.Ok);
    EXPECT_TRUE(QDir(root).isEmpty());

    // Cancelled in the dialog while it runs: its progress window offers
    // 取消; what was written stays and is counted.
    frmFavImportExport dlg(true, root);
    dlg.FileBox()->setText(many.file);
    BookmarkResult result;
    bool finished = false;
    // Connected before Start(), so the end of the import cannot come before someone listens for
    // it.
    QObject::connect(&dlg, &frmFavImportExport::Finished, [&](const BookmarkResult& r) {
        result = r;
        finished = true;
    });
    // Unlike Run(), this returns while the work is still going on; the checks that follow depend
    // on that.
    dlg.Start();
    ASSERT_TRUE(dlg.Running());
    ASSERT_TRUE(dlg.Progress());
    // Waits until the import is well under way, so that the cancel falls in its middle. The count
    // includes "." and "..", so more than 12 means at least 11 entries written.
    ASSERT_TRUE(WaitFor([&] { return QDir(root + QStringLiteral("/many")).count() > 12; }, 30000));
    // The work gives way to the window's thread: it runs at a higher nice value.
    EXPECT_GT(highestThreadNice(), mainThreadNice());
    auto* cancel = dlg.Progress()->findChild<QPushButton*>();
    ASSERT_TRUE(cancel);
    EXPECT_EQ(cancel->text(), QStringLiteral("取消"));
    cancel->click();
    // The click only asks for the stop. The counts are final once Finished has come, so the files
    // are counted after it.
    ASSERT_TRUE(WaitFor([&] { return finished; }, 30000));
    EXPECT_FALSE(dlg.Running());
    EXPECT_TRUE(result.Cancelled);
    // Counted on the disk, independently of the result. More than 0 and fewer than 5000 proves
    // that the stop came midway, and the equal count that no file was written without being
    // reported.
    const int written = int(QDir(root + QStringLiteral("/many")).entryList({QStringLiteral("*.url")}, QDir::Files).size());
    EXPECT_GT(written, 0);
    EXPECT_LT(written, 5000);
    EXPECT_EQ(result.Links, written);
    EXPECT_TRUE(dlg.ResultLabel()->text().contains(QStringLiteral("导入了 1 个文件夹、%1 个链接").arg(written)))
        << dlg.ResultLabel()->text().toStdString();
    EXPECT_TRUE(dlg.ResultLabel()->text().contains(QStringLiteral("取消")));
}
