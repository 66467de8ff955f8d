/*
 * Runs the file helpers against real temporary folders: path lookup, listing, shortcut reading,
 * copy and delete, the desktop shortcut, free names, names from titles and the file dialog.
 * FavoritesFolder builds a new small tree for each test, while DesktopShortcut pairs a temporary
 * home with cleared application globals. Those globals are shared by the whole process, so a test
 * that sets the log file or the program folder has to put them back. A modal dialog blocks its
 * caller, so its answer is registered before the call that opens it.
 */
#include "app/AppGlobals.h"
#include "app/mFileUtil.h"
#include "platform/AppError.h"
#include "platform/shell.h"
#include "support/DialogDriver.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A favourites folder: a.url, b.txt, the sub-folder c, a hidden shortcut and
// a hidden folder, and a shortcut whose extension is in capitals.
class FavoritesFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on a half-built
        // tree.
        ASSERT_TRUE(dir.isValid());
        root = dir.path();
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("c")));
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral(".hidden")));
        writeFile(p("a.url"), "[InternetShortcut]\r\nURL=http://a.cn/\r\n");
        writeFile(p("b.txt"), "text");
        writeFile(p(".h.url"), "[InternetShortcut]\r\nURL=http://h.cn/\r\n");
    }
    // Only joins the text and checks nothing, so it can also name files that are not there.
    QString p(const QString& name) const { return root + QLatin1Char('/') + name; }

    // Removes the folder with everything in it when the fixture object goes, which is after each
    // single test.
    QTemporaryDir dir;
    QString root;
};

TEST_F(FavoritesFolder, PathOrFolderExists)
{
    struct Case {
        QString path;
        bool isFile;
        bool exists;
    };
    // The kind has to match as well as the name: the folder c is found with isFile false but not
    // with isFile true, and a.url the other way round. An empty path is neither.
    const Case cases[] = {
        {p("c"), false, true},
        {p("c"), true, false},
        {p("a.url"), true, true},
        {p("a.url"), false, false},
        {p("missing"), false, false},
        {p("missing"), true, false},
        {p("A.URL"), true, true},  // names compare without regard to case
        {p("C"), false, true},
        {QString(), false, false},
        {QString(), true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PathOrFolderExists(c.path, c.isFile), c.exists)
            << c.path.toStdString() << " isFile=" << c.isFile;
    }
}

TEST_F(FavoritesFolder, FindFilesListsOneLevel)
{
    // This file lies one level down and stands in no expected list, so a search that went into
    // sub-folders would fail the count.
    writeFile(p("c/deep.url"), "");
    writeFile(p("Upper.URL"), "");
    struct Case {
        const char* pattern;
        bool filesOnly;
        bool withHidden;
        QStringList names;  // sorted for the comparison
    };
    // Without filesOnly the result holds folders alone: "*" gives c, but neither a.url nor b.txt.
    // The pattern ignores case, as Upper.URL matches "*.url". Expected names stand in QString's
    // sort order, where "." comes before capitals and capitals before small letters.
    const Case cases[] = {
        {"*.url", true, false, {QStringLiteral("Upper.URL"), QStringLiteral("a.url")}},
        {"*.url", true, true,
         {QStringLiteral(".h.url"), QStringLiteral("Upper.URL"), QStringLiteral("a.url")}},
        {"*", false, false, {QStringLiteral("c")}},
        {"*", false, true, {QStringLiteral(".hidden"), QStringLiteral("c")}},
        {"?.txt", true, false, {QStringLiteral("b.txt")}},
        {"*.none", true, true, {}},
    };
    for (const Case& c : cases) {
        // The folder is handed over by reference and comes back with a slash at its end, so each
        // case starts from a new copy.
        QString folder = root;
        // The wrong count and the two stale names show that the results replace what the caller
        // passed in and are not added to it.
        qint32 count = -1;
        QStringList names{QStringLiteral("stale"), QStringLiteral("stale")};
        FindFilesRecursive(folder, QString::fromUtf8(c.pattern), count, names, c.filesOnly,
                           c.withHidden);
        EXPECT_EQ(folder, root + QLatin1Char('/'));
        ASSERT_EQ(count, c.names.size()) << c.pattern;
        // The first entry is an empty placeholder and the names found start at index 1. For
        // "*.url" without hidden files the count is 2 and the list has 3 entries.
        ASSERT_EQ(names.size(), count + 1);
        EXPECT_EQ(names.first(), QString());
        QStringList listed = names.mid(1);
        listed.sort();
        EXPECT_EQ(listed, c.names) << c.pattern;
    }

    // A folder that does not exist is no error: the count becomes 0 and the list keeps just its
    // empty first entry.
    QString missing = p("missing");
    qint32 count = 5;
    QStringList names{QStringLiteral("stale")};
    FindFilesRecursive(missing, QStringLiteral("*"), count, names, false, true);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(names, QStringList{QString()});
}

TEST_F(FavoritesFolder, ReadUrlShortcut)
{
    writeFile(p("nokey.url"), "[InternetShortcut]\r\nIconIndex=0\r\n");
    // The length is given because the bytes contain zeros; without it the array would end at the
    // first one, after 8 bytes instead of 16.
    writeFile(p("picture.url"), QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16));
    EXPECT_EQ(ReadUrlShortcut(p("a.url")), QStringLiteral("http://a.cn/"));
    EXPECT_EQ(ReadUrlShortcut(p("A.Url")), QStringLiteral("http://a.cn/"));
    // A missing key, foreign content, a missing file and a folder all give the same empty string,
    // so a caller cannot tell them apart.
    EXPECT_EQ(ReadUrlShortcut(p("nokey.url")), QString());
    EXPECT_EQ(ReadUrlShortcut(p("picture.url")), QString());
    EXPECT_EQ(ReadUrlShortcut(p("missing.url")), QString());
    EXPECT_EQ(ReadUrlShortcut(p("c")), QString());
}

TEST_F(FavoritesFolder, ShellFileOperationDeletesToTheTrash)
{
    // Has to stand before the delete, since the trash is looked for below this temporary home.
    TempHome home;
    EXPECT_TRUE(ShellFileOperation(p("a.url"), QString(), 3));
    EXPECT_FALSE(QFileInfo::exists(p("a.url")));
    EXPECT_TRUE(QFileInfo::exists(home.path() + QStringLiteral("/.local/share/Trash/files/a.url")));
    // Operation 2 copies and 3 deletes. The target of a copy is a folder, and the file keeps its
    // name in it.
    EXPECT_TRUE(ShellFileOperation(p("b.txt"), p("c"), 2));
    EXPECT_EQ(readFile(p("c/b.txt")), "text");
}

TEST_F(FavoritesFolder, ShellFileOperationThatFailsSaysWhyAndLogsIt)
{
    TempHome home;
    const QString log = p("Error.Log");
    appGlobals().gErrorLog.setLogFile(log);
    QString why;
    EXPECT_FALSE(ShellFileOperation(p("missing"), QString(), 3, &why));
    EXPECT_TRUE(why.contains(p("missing"))) << why.toStdString();
    // An existing target is never overwritten: the copy fails, both stay.
    writeFile(p("c/b.txt"), "other");
    EXPECT_FALSE(ShellFileOperation(p("b.txt"), p("c"), 2, &why));
    EXPECT_EQ(readFile(p("c/b.txt")), "other");
    EXPECT_EQ(readFile(p("b.txt")), "text");
    const QString logged = QString::fromLocal8Bit(readFile(log));
    // One mention for each of the two failed calls.
    EXPECT_EQ(logged.count(QStringLiteral("ShellFileOperation")), 2) << logged.toStdString();
    EXPECT_TRUE(logged.contains(p("missing")));
    // The log lies in this test's folder, which is about to be removed, and later tests share the
    // same log object.
    appGlobals().gErrorLog.setLogFile(QString());
}

// ---- Desktop shortcut --------------------------------------------------------

class DesktopShortcut : public ::testing::Test {
protected:
    void SetUp() override
    {
        resetAppGlobals();
        // The slash at the end matters: the shortcut's target is expected to be this text followed
        // directly by the program's file name.
        appGlobals().gAppPath = QStringLiteral("/opt/澜钧/");
    }
    void TearDown() override { resetAppGlobals(); }
    TempHome home;
};

TEST_F(DesktopShortcut, CreatedOnceWithTheBrowsersDetails)
{
    const QString desktop = home.setDesktopDir(QStringLiteral("桌面"));
    EXPECT_EQ(GetDesktopPath(), desktop);
    CreateDesktopShortcut();
    const QString file = desktop + QStringLiteral("/澜钧浏览器.desktop");
    ASSERT_TRUE(QFileInfo::exists(file));
    // Used here to read the fields of the existing shortcut back. The target's file name is that
    // of the running program, here the test itself.
    const shell::ShellLink link = shell::CreateShortcut(file);
    EXPECT_EQ(link.TargetPath,
              QStringLiteral("/opt/澜钧/")
                  + QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    EXPECT_EQ(link.WorkingDirectory, QStringLiteral("/opt/澜钧/"));
    EXPECT_EQ(link.Description, QStringLiteral("澜钧浏览器 简单 快速 实用"));

    // One that is there already stays as it is.
    writeFile(file, "mine");
    CreateDesktopShortcut();
    EXPECT_EQ(readFile(file), "mine");
}

// A session that names its desktop only in the environment (no line in
// user-dirs.dirs) gets the shortcut there, not in ~/Desktop.
TEST_F(DesktopShortcut, MadeOnTheDesktopTheEnvironmentNames)
{
    ScopedEnv env;
    const QString desktop = home.path() + QStringLiteral("/Schreibtisch");
    ASSERT_TRUE(QDir().mkpath(desktop));
    // Both folders exist, so a wrong choice of ~/Desktop would succeed and be caught by the last
    // check.
    ASSERT_TRUE(QDir().mkpath(home.path() + QStringLiteral("/Desktop")));
    env.set("XDG_DESKTOP_DIR", QFile::encodeName(desktop));
    EXPECT_EQ(GetDesktopPath(), desktop);
    CreateDesktopShortcut();
    EXPECT_TRUE(QFileInfo::exists(desktop + QStringLiteral("/澜钧浏览器.desktop")));
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Desktop/澜钧浏览器.desktop")));
}

TEST_F(DesktopShortcut, NoDesktopMeansNothingToDo)
{
    // With false the folder is named but not made. The last check shows that CreateDesktopShortcut
    // does not make it either.
    home.setDesktopDir(QStringLiteral("Desktop"), false);
    EXPECT_EQ(GetDesktopPath(), QString());
    EXPECT_NO_THROW(CreateDesktopShortcut());
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Desktop")));
}

TEST_F(DesktopShortcut, AShortcutThatCannotBeWrittenThrows)
{
    const QString desktop = home.setDesktopDir(QStringLiteral("Desktop"));
    // A folder bears the shortcut's name.
    ASSERT_TRUE(QDir(desktop).mkdir(QStringLiteral("澜钧浏览器.desktop")));
    // A folder of that name does not count as a shortcut that is there already, which would end in
    // a quiet return. Callers have to expect AppError.
    EXPECT_THROW(CreateDesktopShortcut(), AppError);
}

// ---- Names for new files ---------------------------------------------------------

// The first free name takes a number before the extension; a name that is
// free stays as it is.
TEST(UnusedFileName, NumbersBeforeTheExtension)
{
    struct Case {
        const char16_t* path;
        QStringList taken;
        const char16_t* free;
    };
    // A double extension stays together, so a.tar.gz becomes "a (1).tar.gz". The leading dot of
    // .profile starts no extension, and the dot in the folder v1.2 is ignored.
    const Case cases[] = {
        {u"/h/bookmarks.html", {}, u"/h/bookmarks.html"},
        {u"/h/bookmarks.html", {"/h/bookmarks.html"}, u"/h/bookmarks (1).html"},
        {u"/h/bookmarks.html", {"/h/bookmarks.html", "/h/bookmarks (1).html"}, u"/h/bookmarks (2).html"},
        {u"/h/a.tar.gz", {"/h/a.tar.gz"}, u"/h/a (1).tar.gz"},
        {u"/h/.profile", {"/h/.profile"}, u"/h/.profile (1)"},
        {u"/h/README", {"/h/README"}, u"/h/README (1)"},
        {u"/h/v1.2/收藏.html", {"/h/v1.2/收藏.html"}, u"/h/v1.2/收藏 (1).html"},
        {u"name.txt", {"name.txt"}, u"name (1).txt"},
    };
    for (const Case& c : cases) {
        const QString path = QString::fromUtf16(c.path);
        // The predicate takes the place of the look at the disk, so these cases need no files.
        EXPECT_EQ(UnusedFileName(path, [&](const QString& p) { return c.taken.contains(p); }),
                  QString::fromUtf16(c.free))
            << path.toStdString();
    }
    // Every number taken: no name.
    EXPECT_EQ(UnusedFileName(QStringLiteral("/h/x"), [](const QString&) { return true; }), QString());

    // On disk: a file, a folder and a dangling link all hold their names.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    writeFile(dir.filePath(QStringLiteral("a.html")), "x");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("a (1).html")));
    // The link's target is never made. An ordinary existence check follows the link and would call
    // the name free, so the link itself has to be looked at.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), dir.filePath(QStringLiteral("a (2).html"))));
    EXPECT_EQ(UnusedFileName(dir.filePath(QStringLiteral("a.html"))), dir.filePath(QStringLiteral("a (3).html")));
}

TEST(SaveNameFromTitle, TitlesBecomeNamesInOneFolder)
{
    struct Case {
        QString title;
        QString name;
    };
    // Slashes, backslashes and control characters become "_", and dots at the front are dropped:
    // "../../.bashrc" turns into ".._.._.bashrc" and then "_.._.bashrc". Blanks at the ends go,
    // but a tab there stays as "_". A title with nothing left gives the fallback, and 300
    // characters are cut to 100.
    const Case cases[] = {
        {QStringLiteral("新闻 - 首页"), QStringLiteral("新闻 - 首页")},
        {QStringLiteral("a/b\\c"), QStringLiteral("a_b_c")},
        {QStringLiteral("../../.bashrc"), QStringLiteral("_.._.bashrc")},
        {QStringLiteral("  .hidden  "), QStringLiteral("hidden")},
        {QStringLiteral("line\nbreak\t"), QStringLiteral("line_break_")},
        {QStringLiteral("   "), QStringLiteral("网页")},
        {QString(), QStringLiteral("网页")},
        {QString(300, QChar(0x4E2D)), QString(100, QChar(0x4E2D))},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveNameFromTitle(c.title, QStringLiteral("网页")), c.name) << c.title.toStdString();
}

// ---- File dialog -----------------------------------------------------------------

TEST(ShowFileDialog, ReturnsTheChosenPathOrNothing)
{
    const QChar nul(0);
    // Pairs of label and pattern, each part ended by a NUL and the whole by one more. The dialog
    // has to show them in Qt's form, so JPEG and *.jpg become "JPEG (*.jpg)".
    const QString filter = QStringLiteral("JPEG") + nul + QStringLiteral("*.jpg") + nul
        + QStringLiteral("PNG") + nul + QStringLiteral("*.png") + nul + nul;
    answerNextModal<QFileDialog>([](QFileDialog* d) { d->reject(); });
    EXPECT_EQ(ShowFileDialog(nullptr, QStringLiteral("保存网页截图"), filter, QStringLiteral("jpg"),
                             false),
              QString());

    QTemporaryDir dir;
    // A path longer than the 255 characters a Windows dialog returned.
    const QString folder = dir.filePath(QString(200, QLatin1Char('f')));
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder and file names have 200 and 100 characters, so each fits the usual limit of 255
    // bytes for one name while the whole path exceeds it. The name has no extension, so "jpg" has
    // to be added with its dot.
    const QString chosen = folder + QLatin1Char('/') + QString(100, QLatin1Char('n'));
    // Filled inside the callback, while the dialog is still open, and compared after the call has
    // returned.
    QString title;
    QString filters;
    answerNextModal<QFileDialog>([&](QFileDialog* d) {
        title = d->windowTitle();
        filters = d->nameFilters().join(QStringLiteral(";;"));
        // This is the object name inside Qt's own dialog; a native one has no such child, and the
        // pointer would be null.
        d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(chosen);
        // accept is protected in QFileDialog but public in QDialog. It is virtual, so the file
        // dialog's own version still runs.
        static_cast<QDialog*>(d)->accept();
    });
    EXPECT_EQ(ShowFileDialog(nullptr, QStringLiteral("保存网页截图"), filter, QStringLiteral("jpg"),
                             false),
              chosen + QStringLiteral(".jpg"));
    EXPECT_EQ(title, QStringLiteral("保存网页截图"));
    EXPECT_EQ(filters, QStringLiteral("JPEG (*.jpg);;PNG (*.png)"));
}

} // namespace
