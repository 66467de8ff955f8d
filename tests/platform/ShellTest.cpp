#include "platform/AppError.h"
#include "platform/profile.h"
#include "platform/shell.h"
#include "support/QStringPrinter.h"
#include "support/HangGuard.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include "support/UrlRecorder.h"
#include "support/Wait.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- Special folders -------------------------------------------------------

TEST(ShellSpecialFolders, DesktopIsTheXdgDesktopFolderWhenItExists)
{
    TempHome home;
    const QString desktop = home.setDesktopDir(QStringLiteral("桌面"));
    EXPECT_EQ(shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP), desktop);

    QDir(desktop).removeRecursively();
    EXPECT_EQ(shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP), QString());
}

// The desktop folder is the one the desktop's own tool names, wherever the
// user's session names it: user-dirs.dirs first, then the environment, then
// ~/Desktop. A desktop switched off (the home folder itself) takes nothing.
TEST(ShellSpecialFolders, DesktopIsWhereXdgUserDirSaysItIs)
{
    struct Case {
        const char* name;
        const char* userDirsLine; // null: no user-dirs.dirs
        const char* environment;  // null: XDG_DESKTOP_DIR unset; "~" stands for the home folder
        const char* expected;     // relative to the home folder; null: none
    };
    const Case cases[] = {
        {"the user's file", "XDG_DESKTOP_DIR=\"$HOME/桌面\"", nullptr, "桌面"},
        {"the file before the environment", "XDG_DESKTOP_DIR=\"$HOME/桌面\"", "~/elsewhere", "桌面"},
        {"the environment when the file has no line", "XDG_MUSIC_DIR=\"$HOME/Music\"", "~/elsewhere", "elsewhere"},
        {"the environment without a file", nullptr, "~/elsewhere", "elsewhere"},
        {"~/Desktop when nothing names one", nullptr, nullptr, "Desktop"},
        {"a desktop switched off", "XDG_DESKTOP_DIR=\"$HOME/\"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ScopedEnv env;
        for (const char* folder : {"桌面", "elsewhere", "Desktop"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromUtf8(folder)));
        if (c.userDirsLine) {
            QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray("# written by a test\n") + c.userDirsLine + "\n");
        }
        if (c.environment)
            env.set("XDG_DESKTOP_DIR", QByteArray(c.environment).replace("~", QFile::encodeName(home.path())));
        else
            env.unset("XDG_DESKTOP_DIR");
        const QString found = shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP);
        EXPECT_EQ(found, c.expected ? home.path() + QLatin1Char('/') + QString::fromUtf8(c.expected) : QString());

        // The desktop's own answer, where there is a desktop.
        QProcess tool;
        tool.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DESKTOP")});
        ASSERT_TRUE(tool.waitForFinished(30000)) << "xdg-user-dir (package xdg-user-dirs) is needed";
        const QString answer = QDir::cleanPath(QString::fromUtf8(tool.readAllStandardOutput()).trimmed());
        if (c.expected)
            EXPECT_EQ(found, answer);
        else
            EXPECT_EQ(answer, QDir::cleanPath(home.path()));
    }
}

// Where a save dialog starts: the documents folder the desktop's tool names
// when it exists, else ~/Documents, else the download folder, else the home
// folder; never the folder the program runs in.
TEST(ShellSpecialFolders, DocumentsFolderFallsBackToDownloadsThenHome)
{
    const struct {
        const char* name;
        const char* userDirs;    // lines of user-dirs.dirs; null: no file
        const char* environment; // XDG_DOCUMENTS_DIR; null: unset; "~" the home folder
        QStringList folders;     // made in the home folder
        const char* expected;    // relative to the home folder; "" the home folder
    } cases[] = {
        {"the named folder", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"", nullptr,
         {"文档", "下载", "Documents"}, "文档"},
        {"the environment when the file names none", "XDG_MUSIC_DIR=\"$HOME/Music\"", "~/papers", {"papers"},
         "papers"},
        {"~/Documents when nothing names one", nullptr, nullptr, {"Documents", "Downloads"}, "Documents"},
        {"a named folder that is missing: ~/Documents", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"", nullptr,
         {"Documents"}, "Documents"},
        {"no documents folder: the download folder",
         "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"", nullptr, {"下载"}, "下载"},
        {"no documents folder, ~/Downloads", nullptr, nullptr, {"Downloads"}, "Downloads"},
        {"documents switched off (the home folder): the download folder",
         "XDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"", nullptr, {"下载"}, "下载"},
        {"neither: the home folder", "XDG_DOCUMENTS_DIR=\"$HOME/文档\"\nXDG_DOWNLOAD_DIR=\"$HOME/下载\"",
         nullptr, {}, ""},
        {"nothing at all: the home folder", nullptr, nullptr, {}, ""},
    };
    const QString here = QDir::currentPath();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ScopedEnv env;
        env.unset("XDG_DOWNLOAD_DIR");
        if (c.environment)
            env.set("XDG_DOCUMENTS_DIR", QByteArray(c.environment).replace("~", QFile::encodeName(home.path())));
        else
            env.unset("XDG_DOCUMENTS_DIR");
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        if (c.userDirs) {
            QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray(c.userDirs) + "\n");
        }
        const QString expected =
            *c.expected ? home.path() + QLatin1Char('/') + QString::fromUtf8(c.expected) : home.path();
        const QString found = shell::DocumentsFolder();
        EXPECT_EQ(found, expected);
        EXPECT_TRUE(QFileInfo(found).isDir());
        EXPECT_NE(found, here);
    }
}

// A user-dirs.dirs that is a FIFO or a huge file is not read, by the
// program or by the toolkit it would ask: the folders fall back to the
// home folder's own, and nothing waits.
TEST(ShellSpecialFolders, AUserDirsFileThatIsNoneIsPassedOver)
{
    for (const bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "a FIFO" : "a sparse 1 GB file");
        TempHome home;
        ScopedEnv env;
        env.unset("XDG_DOCUMENTS_DIR");
        env.unset("XDG_DOWNLOAD_DIR");
        env.unset("XDG_DESKTOP_DIR");
        for (const char* folder : {"Documents", "Downloads", "Desktop"})
            ASSERT_TRUE(QDir(home.path()).mkpath(QString::fromLatin1(folder)));
        const QByteArray dirs = QFile::encodeName(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
        if (fifo) {
            ASSERT_EQ(::mkfifo(dirs.constData(), 0600), 0);
        } else {
            QFile big(QString::fromLocal8Bit(dirs));
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            ASSERT_TRUE(big.resize(qint64(1) << 30));
        }
        HangGuard guard("the special folders with a user-dirs.dirs that is no file");
        EXPECT_EQ(shell::DocumentsFolder(), home.path() + QStringLiteral("/Documents"));
        EXPECT_EQ(shell::DownloadFolder(), home.path() + QStringLiteral("/Downloads"));
        EXPECT_EQ(shell::SHGetSpecialFolderPath(shell::CSIDL_DESKTOP), home.path() + QStringLiteral("/Desktop"));
    }
}

TEST(ShellSpecialFolders, FavoritesIsCreatedInHome)
{
    TempHome home;
    const QString favorites = home.path() + QStringLiteral("/Favorites");
    ASSERT_FALSE(QFileInfo::exists(favorites));
    EXPECT_EQ(shell::SHGetSpecialFolderPath(shell::CSIDL_FAVORITES), favorites);
    EXPECT_TRUE(QFileInfo(favorites).isDir());
    EXPECT_EQ(shell::SHGetSpecialFolderPath(0x0005), QString());  // not offered
}

// The run's folder for temporary files: a folder of this user alone under
// the system's temporary folder, with a name nobody can guess, the same for
// the whole run.
TEST(ShellSpecialFolders, ProgramTempFolderIsPrivate)
{
    const QString folder = shell::ProgramTempFolder();
    ASSERT_FALSE(folder.isEmpty());
    EXPECT_EQ(shell::ProgramTempFolder(), folder);
    const QFileInfo info(folder);
    EXPECT_EQ(info.absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^CorvaneIE-[A-Za-z0-9]{6}$")).match(info.fileName()).hasMatch())
        << info.fileName().toStdString();
    EXPECT_NE(info.fileName(), QStringLiteral("CorvaneIE-XXXXXX"));
    struct stat st = {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode)); // a folder, not a link
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}

// ---- File operations -------------------------------------------------------

class ShellFileOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = home.path() + QStringLiteral("/work");
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/dir/inner")));
        ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/target")));
        writeFile(root + QStringLiteral("/a.url"), "A");
        writeFile(root + QStringLiteral("/b.txt"), "B");
        writeFile(root + QStringLiteral("/dir/inner/deep.txt"), "D");
    }
    QString p(const QString& relative) const { return root + QLatin1Char('/') + relative; }

    TempHome home;
    QString root;
};

TEST_F(ShellFileOps, DeleteMovesFilesAndFoldersToTheTrash)
{
    const QString trash = home.path() + QStringLiteral("/.local/share/Trash");
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_DELETE, p("a.url"), QString()));
    EXPECT_FALSE(QFileInfo::exists(p("a.url")));
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/a.url")), "A");
    EXPECT_TRUE(QFileInfo::exists(trash + QStringLiteral("/info/a.url.trashinfo")));

    // Several entries separated by NUL, a folder among them.
    const QString both = p("b.txt") + QChar(0) + p("dir");
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_DELETE, both, QString()));
    EXPECT_FALSE(QFileInfo::exists(p("b.txt")));
    EXPECT_EQ(readFile(trash + QStringLiteral("/files/dir/inner/deep.txt")), "D");

    EXPECT_FALSE(shell::SHFileOperation(shell::FO_DELETE, p("missing"), QString()));
}

TEST_F(ShellFileOps, CopyAndMoveNeverOverwrite)
{
    // Into a folder, keeping the name; folders with their contents.
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_COPY, p("b.txt"), p("target")));
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_COPY, p("dir"), p("target")));
    EXPECT_EQ(readFile(p("target/b.txt")), "B");
    EXPECT_EQ(readFile(p("target/dir/inner/deep.txt")), "D");
    EXPECT_EQ(readFile(p("b.txt")), "B");

    // To a new path.
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_COPY, p("b.txt"), p("c.txt")));
    EXPECT_EQ(readFile(p("c.txt")), "B");

    // An existing target keeps its contents.
    writeFile(p("target/a.url"), "keep");
    EXPECT_FALSE(shell::SHFileOperation(shell::FO_COPY, p("a.url"), p("target")));
    EXPECT_FALSE(shell::SHFileOperation(shell::FO_MOVE, p("a.url"), p("target")));
    EXPECT_EQ(readFile(p("target/a.url")), "keep");
    EXPECT_EQ(readFile(p("a.url")), "A");

    EXPECT_TRUE(shell::SHFileOperation(shell::FO_MOVE, p("c.txt"), p("dir")));
    EXPECT_FALSE(QFileInfo::exists(p("c.txt")));
    EXPECT_EQ(readFile(p("dir/c.txt")), "B");

    EXPECT_FALSE(shell::SHFileOperation(shell::FO_COPY, p("b.txt"), QString()));

    // A folder never goes into itself.
    EXPECT_FALSE(shell::SHFileOperation(shell::FO_COPY, p("dir"), p("dir/inner")));
    EXPECT_FALSE(shell::SHFileOperation(shell::FO_MOVE, p("dir"), p("dir/inner")));
    EXPECT_FALSE(QFileInfo::exists(p("dir/inner/dir")));
    EXPECT_EQ(readFile(p("dir/inner/deep.txt")), "D");
}

TEST_F(ShellFileOps, RenameTakesABareNameInTheSameFolder)
{
    EXPECT_TRUE(shell::SHFileOperation(shell::FO_RENAME, p("b.txt"), QStringLiteral("新.txt")));
    EXPECT_EQ(readFile(p("新.txt")), "B");
    EXPECT_FALSE(shell::SHFileOperation(shell::FO_RENAME, p("a.url"), QStringLiteral("新.txt")));
    EXPECT_EQ(readFile(p("新.txt")), "B");
    EXPECT_FALSE(shell::SHFileOperation(99, p("a.url"), p("x")));
}

TEST_F(ShellFileOps, DeleteFolderRemovesEverythingOrThrows)
{
    writeFile(p("dir/ro.txt"), "R");
    QFile::setPermissions(p("dir/ro.txt"), QFile::ReadOwner);
    shell::DeleteFolder(p("dir"));
    EXPECT_FALSE(QFileInfo::exists(p("dir")));

    try {
        shell::DeleteFolder(p("dir"));
        ADD_FAILURE() << "no error for a missing folder";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, AppError::PathNotFound);
    }
}

// ---- Starting programs and documents --------------------------------------

class ShellExecuteTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // A program that writes its arguments, one per line, beside itself.
        program = dir.filePath(QStringLiteral("prog"));
        // A program that writes its working folder and its arguments, one
        // per line, beside itself (complete once "done.out" exists).
        writeFile(program, "#!/bin/sh\nd=$(dirname \"$0\")\n{ pwd; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } > \"$d/out.tmp\"\nmv \"$d/out.tmp\" \"$d/done.out\"\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The lines the program wrote: its working folder, then its arguments.
    QStringList waitForOutput()
    {
        const QString path = dir.filePath(QStringLiteral("done.out"));
        EXPECT_TRUE(WaitFor([&] { return QFileInfo::exists(path); }, 20000));
        return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    QTemporaryDir dir;
    QString program;
};

TEST_F(ShellExecuteTest, StartsProgramsWithAnArgumentListAndNoShell)
{
    const QStringList args{QStringLiteral("a b; touch hacked"), QStringLiteral("$HOME `x`"),
                           QStringLiteral("http://例子.cn/?q=1&r=2")};
    ASSERT_TRUE(shell::ShellExecute(QString(), program, args, dir.path()));
    EXPECT_EQ(waitForOutput(), QStringList{QDir(dir.path()).canonicalPath()} + args);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("hacked"))));
}

TEST_F(ShellExecuteTest, AnExeNameStandsForTheProgramWithoutIt)
{
    ASSERT_TRUE(shell::ShellExecute(QStringLiteral("open"), QStringLiteral("prog.exe"),
                                    {QStringLiteral("menu")}, dir.path()));
    EXPECT_EQ(waitForOutput().mid(1), QStringList{QStringLiteral("menu")});
}

// A start-up show command reaches the started program in its environment;
// a normal start carries none, also when this process was given one.
TEST_F(ShellExecuteTest, TheShowCommandTravelsInTheEnvironment)
{
    writeFile(program, "#!/bin/sh\nd=$(dirname \"$0\")\n"
                       "echo \"${CORVANE_SHOW_WINDOW-none}\" > \"$d/out.tmp\"\nmv \"$d/out.tmp\" \"$d/done.out\"\n");
    const struct {
        shell::ShowWindow show;
        const char* inherited;
        QString seen;
    } cases[] = {
        {shell::ShowWindow::Minimized, nullptr, QStringLiteral("minimized")},
        {shell::ShowWindow::Normal, nullptr, QStringLiteral("none")},
        {shell::ShowWindow::Normal, "minimized", QStringLiteral("none")},
    };
    for (const auto& c : cases) {
        QFile::remove(dir.filePath(QStringLiteral("done.out")));
        if (c.inherited)
            qputenv("CORVANE_SHOW_WINDOW", c.inherited);
        ASSERT_TRUE(shell::ShellExecute(QString(), program, {}, dir.path(), c.show));
        qunsetenv("CORVANE_SHOW_WINDOW");
        EXPECT_EQ(waitForOutput(), QStringList{c.seen}) << c.seen.toStdString();
    }
}

// The show command this process was started with is taken out of its
// environment once; the answer stays.
TEST(ShellStartShowWindow, TakenOnceFromTheEnvironment)
{
    qputenv("CORVANE_SHOW_WINDOW", "minimized");
    EXPECT_EQ(shell::StartShowWindow(), shell::ShowWindow::Minimized);
    EXPECT_FALSE(qEnvironmentVariableIsSet("CORVANE_SHOW_WINDOW"));
    EXPECT_EQ(shell::StartShowWindow(), shell::ShowWindow::Minimized);
}

TEST_F(ShellExecuteTest, DocumentsAndAddressesGoToTheDesktop)
{
    UrlRecorder recorder({QStringLiteral("file"), QStringLiteral("http")});
    const QString log = dir.filePath(QStringLiteral("Error.Log"));
    writeFile(log, "x\r\n");
    // A document with the execute bit is opened, not run.
    const QString marked = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(marked, "echo run > ran\n");
    QFile::setPermissions(marked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    EXPECT_TRUE(shell::ShellExecute(QString(), log));
    EXPECT_TRUE(shell::ShellExecute(QString(), marked));
    EXPECT_TRUE(shell::ShellExecute(QString(), QStringLiteral("http://127.0.0.1/a")));
    ASSERT_EQ(recorder.opened.size(), 3);
    EXPECT_EQ(recorder.opened.at(0), QUrl::fromLocalFile(log));
    EXPECT_EQ(recorder.opened.at(1), QUrl::fromLocalFile(marked));
    EXPECT_EQ(recorder.opened.at(2), QUrl(QStringLiteral("http://127.0.0.1/a")));

    // Nothing to open, or a verb without a counterpart here.
    EXPECT_FALSE(shell::ShellExecute(QString(), dir.filePath(QStringLiteral("missing.Log"))));
    EXPECT_FALSE(shell::ShellExecute(QStringLiteral("properties"), log));
    EXPECT_FALSE(shell::ShellExecute(QString(), QString()));
    EXPECT_EQ(recorder.opened.size(), 3);
}

// Only web addresses reach the default browser: what a dragged link names
// never opens a local file or starts a program.
TEST(ShellDefaultBrowser, OnlyWebAddressesAreHandedOver)
{
    UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("ftp"),
                          QStringLiteral("about"), QStringLiteral("file"), QStringLiteral("javascript"),
                          QStringLiteral("mailto")});
    const struct {
        const char* address;
        bool opened;
    } cases[] = {
        {"http://127.0.0.1:8080/a?b=1", true},
        {"https://127.0.0.1/", true},
        {"ftp://127.0.0.1/pub/", true},
        {"about:blank", true},
        {"", false},
        {"about:config", false},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"mailto:a@127.0.0.1", false},
        {"http://", false},
        {"http:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        recorder.opened.clear();
        EXPECT_EQ(shell::OpenInDefaultBrowser(QString::fromUtf8(c.address)), c.opened) << c.address;
        if (c.opened)
            EXPECT_EQ(recorder.opened, QList<QUrl>{QUrl(QString::fromUtf8(c.address))}) << c.address;
        else
            EXPECT_TRUE(recorder.opened.isEmpty()) << c.address;
    }
}

// ---- Shortcuts ---------------------------------------------------------------

TEST(ShellLinkTest, SavedShortcutReadsBackAndIsAValidDesktopEntry)
{
    QTemporaryDir dir;
    shell::ShellLink link = shell::CreateShortcut(dir.filePath(QStringLiteral("澜钧浏览器.desktop")));
    EXPECT_TRUE(link.TargetPath.isEmpty());
    link.TargetPath = QStringLiteral("/opt/澜钧 browser/CorvaneIE");
    link.Arguments = {QStringLiteral("--x=\"q\" $HOME `a` \\ 100%"), QStringLiteral("plain")};
    link.WorkingDirectory = QStringLiteral("/opt/澜钧 browser/a\\b");
    link.IconLocation = QStringLiteral("web-browser");
    link.Description = QStringLiteral("澜钧浏览器 简单 快速 实用");
    link.Save();

    const QFileInfo info(link.FullName);
    EXPECT_TRUE(info.isExecutable());
    const shell::ShellLink back = shell::CreateShortcut(link.FullName);
    EXPECT_EQ(back.TargetPath, link.TargetPath);
    EXPECT_EQ(back.Arguments, link.Arguments);
    EXPECT_EQ(back.WorkingDirectory, link.WorkingDirectory);
    EXPECT_EQ(back.IconLocation, link.IconLocation);
    EXPECT_EQ(back.Description, link.Description);
    EXPECT_TRUE(readFile(link.FullName).contains("Name=澜钧浏览器\n"));

    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (!validator.isEmpty()) {
        QProcess check;
        check.start(validator, {link.FullName});
        ASSERT_TRUE(check.waitForFinished(30000));
        EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardOutput().toStdString();
    }
}

TEST(ShellLinkTest, SaveIntoAMissingFolderThrows)
{
    QTemporaryDir dir;
    shell::ShellLink link = shell::CreateShortcut(dir.filePath(QStringLiteral("no/such/x.desktop")));
    link.TargetPath = QStringLiteral("/bin/true");
    EXPECT_THROW(link.Save(), AppError);
}

// ---- Internet shortcuts ----------------------------------------------------

TEST(InternetShortcutTest, ReadsTheUrlKeyOfItsSection)
{
    QTemporaryDir dir;
    struct Case {
        const char* name;
        QByteArray bytes;
        QString url;
    };
    const Case cases[] = {
        {"plain", "[InternetShortcut]\r\nURL=http://a.cn/\r\n", QStringLiteral("http://a.cn/")},
        {"case and blanks", "[internetshortcut]\nurl =  http://a.cn/x  \n",
         QStringLiteral("http://a.cn/x")},
        {"quoted", "[InternetShortcut]\r\nURL=\"http://a.cn/q\"\r\n", QStringLiteral("http://a.cn/q")},
        {"gbk", "[InternetShortcut]\r\nURL=http://\xC0\xBD\xBE\xFB.cn/\r\n",
         QStringLiteral("http://澜钧.cn/")},
        {"utf-8 bom", "\xEF\xBB\xBF[InternetShortcut]\nURL=http://澜钧.cn/\n",
         QStringLiteral("http://澜钧.cn/")},
        {"utf-8 that is no code page 936", "[InternetShortcut]\nURL=http://价格€.cn/\n",
         QStringLiteral("http://价格€.cn/")},
        // Valid in both: taken for code page 936 (what Windows writes).
        {"utf-8 that is code page 936 too", "[InternetShortcut]\nURL=http://澜钧.cn/\n",
         QStringLiteral("http://婢滈挧.cn/")},
        {"other sections first",
         "[DEFAULT]\r\nBASEURL=http://base/\r\n[InternetShortcut]\r\nIconIndex=1\r\nURL=http://u/\r\n",
         QStringLiteral("http://u/")},
        {"key in another section", "[DEFAULT]\r\nURL=http://no/\r\n[InternetShortcut]\r\n", QString()},
        {"section again further down",
         "[InternetShortcut]\r\nIconIndex=1\r\n[Other]\r\nURL=http://no/\r\n[ INTERNETSHORTCUT ]\r\nURL=http://u/\r\n",
         QStringLiteral("http://u/")},
        {"first of two", "[InternetShortcut]\r\nURL=http://first/\r\nurl=http://second/\r\n",
         QStringLiteral("http://first/")},
        {"first without a value", "[InternetShortcut]\r\n URL \r\nURL=http://second/\r\n", QString()},
        {"before any section", "URL=http://no/\r\n[InternetShortcut]\r\nIconIndex=1\r\n", QString()},
        {"no key", "[InternetShortcut]\r\nIconIndex=0\r\n", QString()},
        {"not a shortcut", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), QString()},
        {"empty", QByteArray(), QString()},
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.filePath(QString::number(++n) + QStringLiteral(".url"));
        writeFile(path, c.bytes);
        EXPECT_EQ(shell::ReadInternetShortcut(path), c.url) << c.name;
        // The same address as the settings reads give the file.
        QList<QChar> buffer(4096);
        const quint32 n = profile::GetPrivateProfileStringW(QStringLiteral("InternetShortcut"), QStringLiteral("URL"),
                                                            QString(), buffer.data(), quint32(buffer.size()), path);
        EXPECT_EQ(QString(buffer.constData(), n), c.url) << c.name;
    }

    // An address longer than the 2048 characters a Windows buffer held.
    const QString longUrl = QStringLiteral("http://a.cn/?q=") + QString(3000, QLatin1Char('x'));
    writeFile(dir.filePath(QStringLiteral("long.url")),
              "[InternetShortcut]\r\nURL=" + longUrl.toLatin1() + "\r\n");
    EXPECT_EQ(shell::ReadInternetShortcut(dir.filePath(QStringLiteral("long.url"))), longUrl);

    EXPECT_EQ(shell::ReadInternetShortcut(dir.filePath(QStringLiteral("missing.url"))), QString());
    EXPECT_EQ(shell::ReadInternetShortcut(dir.path()), QString());
}

// The kernel's change watches this process holds (every inotify queue).
int inotifyWatches()
{
    int watches = 0;
    const QDir fds(QStringLiteral("/proc/self/fdinfo"));
    for (const QString& fd : fds.entryList(QDir::Files)) {
        QFile info(fds.filePath(fd));
        if (info.open(QIODevice::ReadOnly))
            watches += int(info.readAll().count("inotify wd:"));
    }
    return watches;
}

// A folder's shortcuts are read once each: none is kept with a watch on it
// (thousands of them would take the process's watches and memory), a later
// change is read all the same, and a file that is no shortcut is refused
// without being read.
TEST(InternetShortcutTest, ReadsEachFileAsItIsNowAndKeepsNothing)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("links")));
    for (int i = 0; i < 50; ++i)
        writeFile(dir.filePath(QStringLiteral("links/%1.url").arg(i)),
                  "[InternetShortcut]\r\nURL=http://a.cn/" + QByteArray::number(i) + "\r\n");
    const int before = inotifyWatches();
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(shell::ReadInternetShortcut(dir.filePath(QStringLiteral("links/%1.url").arg(i))),
                  QStringLiteral("http://a.cn/%1").arg(i));
    EXPECT_EQ(inotifyWatches(), before);

    // Changed since it was read: the new address.
    const QString path = dir.filePath(QStringLiteral("links/0.url"));
    writeFile(path, "[InternetShortcut]\r\nURL=http://b.cn/\r\n");
    EXPECT_EQ(shell::ReadInternetShortcut(path), QStringLiteral("http://b.cn/"));

    // Larger than any shortcut: not read, even with an address up front.
    const QString large = dir.filePath(QStringLiteral("large.url"));
    writeFile(large, "[InternetShortcut]\r\nURL=http://big/\r\n" + QByteArray(1024 * 1024, ';'));
    EXPECT_EQ(shell::ReadInternetShortcut(large), QString());
    // A pipe bearing the name does not hold the read up.
    const QString pipe = dir.filePath(QStringLiteral("pipe.url"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    EXPECT_EQ(shell::ReadInternetShortcut(pipe), QString());
}

// What stands under a name, as lstat sees it: a change to any of it is a
// change on disk.
struct Seen {
    bool exists = false;
    mode_t mode = 0;
    ino_t inode = 0;
    off_t size = 0;
    blkcnt_t blocks = 0;
    struct timespec changed {};
    bool operator==(const Seen& o) const
    {
        return exists == o.exists && mode == o.mode && inode == o.inode && size == o.size && blocks == o.blocks
            && changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};
Seen seen(const QString& path)
{
    struct stat st {};
    Seen s;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    return {true, st.st_mode, st.st_ino, st.st_size, st.st_blocks, st.st_ctim};
}

QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// A favourite is stored only where a plain file of a shortcut's size (or
// nothing) stands: a FIFO (which would hold the window up for ever), a
// folder, a huge file (read whole and written back) or a link to a device
// is refused with the reason, returns at once and leaves the disk as it
// was. What is written is the user's alone, and nothing is left beside it.
TEST(InternetShortcutTest, StoredOnlyWhereAPlainFileOfAShortcutsSizeStands)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path();
    struct Case {
        const char* what;
        std::function<void(const QString&)> make; // null: nothing there
        const char* refusal;                      // null: stored
    };
    const Case cases[] = {
        {"nothing there", nullptr, nullptr},
        {"a plain small file",
         [](const QString& p) { writeFile(p, "[InternetShortcut]\r\nURL=http://old/\r\nIconIndex=1\r\n"); }, nullptr},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "命名管道"},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "文件夹"},
        {"a sparse file of 1 GB",
         [](const QString& p) {
             writeFile(p, "[InternetShortcut]\r\nURL=http://big/\r\n");
             ASSERT_EQ(::truncate(QFile::encodeName(p).constData(), off_t(1) << 30), 0);
         },
         "文件太大"},
        {"a link to /dev/zero",
         [](const QString& p) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0); }, "设备"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = folder + QStringLiteral("/%1 收藏.url").arg(++n);
        if (c.make)
            c.make(path);
        const Seen before = seen(path);
        const QStringList listed = entriesOf(folder);
        QString reason;
        bool stored = false;
        {
            HangGuard guard(c.what);
            stored = shell::WriteInternetShortcut(path, QStringLiteral("http://127.0.0.1/new"), &reason);
        }
        if (c.refusal) {
            EXPECT_FALSE(stored);
            EXPECT_TRUE(reason.contains(QString::fromUtf8(c.refusal))) << reason.toStdString();
            EXPECT_EQ(reason, shell::InternetShortcutFileProblem(path));
            EXPECT_TRUE(seen(path) == before) << "what stands there changed";
            EXPECT_EQ(entriesOf(folder), listed);
            // Opening it is refused for the same reason.
            const shell::InternetShortcutRead read = shell::ReadInternetShortcutFile(path);
            EXPECT_EQ(read.url, QString());
            EXPECT_EQ(read.problem, reason);
            continue;
        }
        ASSERT_TRUE(stored) << reason.toStdString();
        EXPECT_TRUE(shell::InternetShortcutFileProblem(path).isEmpty());
        EXPECT_EQ(shell::ReadInternetShortcut(path), QStringLiteral("http://127.0.0.1/new"));
        EXPECT_EQ(seen(path).mode & 07777, mode_t(0600));
        EXPECT_NE(seen(path).inode, before.inode) << "replaced by a new file, not written into";
        if (before.exists)
            EXPECT_TRUE(readFile(path).contains("IconIndex=1")) << "the other lines stay";
        EXPECT_EQ(entriesOf(folder).size(), listed.size() + (before.exists ? 0 : 1)) << "nothing left beside it";
    }
}

// A shortcut that cannot be read gives no address and says why.
TEST(InternetShortcutTest, AShortcutThatCannotBeReadSaysWhy)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray garbage(512, '\0');
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919 + 13) & 0xFF);
    struct Case {
        const char* what;
        std::function<void(const QString&)> make;
        const char* problem; // null: the address is read
    };
    const Case cases[] = {
        {"a shortcut", [](const QString& p) { writeFile(p, "[InternetShortcut]\r\nURL=http://127.0.0.1/a\r\n"); },
         nullptr},
        {"missing", [](const QString&) {}, "不存在"},
        {"a FIFO", [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
         "命名管道"},
        {"a folder", [](const QString& p) { ASSERT_TRUE(QDir().mkdir(p)); }, "文件夹"},
        {"a link to /dev/zero",
         [](const QString& p) { ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(p).constData()), 0); }, "设备"},
        {"over the cap",
         [](const QString& p) {
             writeFile(p, "[InternetShortcut]\r\nURL=http://127.0.0.1/big\r\n" + QByteArray(1024 * 1024, ';'));
         },
         "文件太大"},
        {"empty", [](const QString& p) { writeFile(p, QByteArray()); }, "空"},
        {"no URL= key", [](const QString& p) { writeFile(p, "[InternetShortcut]\r\nIconIndex=0\r\n"); }, "URL="},
        {"binary garbage", [&garbage](const QString& p) { writeFile(p, garbage); }, "不是文本"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.filePath(QStringLiteral("%1.url").arg(++n));
        c.make(path);
        shell::InternetShortcutRead read;
        {
            HangGuard guard(c.what);
            read = shell::ReadInternetShortcutFile(path);
        }
        if (!c.problem) {
            EXPECT_EQ(read.url, QStringLiteral("http://127.0.0.1/a"));
            EXPECT_EQ(read.problem, QString());
            continue;
        }
        EXPECT_EQ(read.url, QString());
        EXPECT_TRUE(read.problem.contains(QString::fromUtf8(c.problem))) << read.problem.toStdString();
    }
}

TEST(InternetShortcutTest, WritesCodePage936AndKeepsTheRestOfTheFile)
{
    QTemporaryDir dir;
    const QString fresh = dir.filePath(QStringLiteral("新.url"));
    ASSERT_TRUE(shell::WriteInternetShortcut(fresh, QStringLiteral("http://澜钧.cn/")));
    EXPECT_EQ(readFile(fresh), QByteArray("[InternetShortcut]\r\nURL=http://\xC0\xBD\xBE\xFB.cn/\r\n"));
    EXPECT_EQ(shell::ReadInternetShortcut(fresh), QStringLiteral("http://澜钧.cn/"));

    const QString existing = dir.filePath(QStringLiteral("old.url"));
    writeFile(existing, "[DEFAULT]\r\nBASEURL=http://b/\r\n[InternetShortcut]\r\nURL=http://old/\r\n"
                        "IconIndex=1\r\n[Other]\r\nk=v\r\n");
    ASSERT_TRUE(shell::WriteInternetShortcut(existing, QStringLiteral("http://new/")));
    EXPECT_EQ(readFile(existing), QByteArray("[DEFAULT]\r\nBASEURL=http://b/\r\n[InternetShortcut]\r\n"
                                             "URL=http://new/\r\nIconIndex=1\r\n[Other]\r\nk=v\r\n"));

    // A section without the key gets it inside the section.
    writeFile(existing, "[InternetShortcut]\r\nIconIndex=1\r\n\r\n[Other]\r\nk=v\r\n");
    ASSERT_TRUE(shell::WriteInternetShortcut(existing, QStringLiteral("http://n2/")));
    EXPECT_EQ(readFile(existing), QByteArray("[InternetShortcut]\r\nIconIndex=1\r\nURL=http://n2/\r\n"
                                             "\r\n[Other]\r\nk=v\r\n"));

    // A UTF-8 file stays UTF-8, with its own line ends. The new address's
    // bytes are valid code page 936 as well, so the file takes the byte
    // order mark to keep reading as UTF-8.
    const QString utf8 = dir.filePath(QStringLiteral("u8.url"));
    writeFile(utf8, "[InternetShortcut]\nURL=http://旧.cn/\n");
    ASSERT_TRUE(shell::WriteInternetShortcut(utf8, QStringLiteral("http://澜钧.cn/")));
    EXPECT_EQ(readFile(utf8), QByteArray("\xEF\xBB\xBF[InternetShortcut]\nURL=http://澜钧.cn/\n"));
    EXPECT_EQ(shell::ReadInternetShortcut(utf8), QStringLiteral("http://澜钧.cn/"));
    QFile::remove(utf8);

    // Damaged bytes in another line stay as they were; a header that the
    // reader does not take for the section ("]" inside) is not used.
    const QString damaged = dir.filePath(QStringLiteral("bad.url"));
    const QByteArray rest("[Other]\r\nKey=\xD6\xD0\xEB\x06v\r\n[InternetShortcut]x]\r\nURL=http://no/\r\n");
    writeFile(damaged, rest);
    ASSERT_TRUE(shell::WriteInternetShortcut(damaged, QStringLiteral("http://new/")));
    EXPECT_EQ(readFile(damaged), rest + "[InternetShortcut]\r\nURL=http://new/\r\n");
    EXPECT_EQ(shell::ReadInternetShortcut(damaged), QStringLiteral("http://new/"));
    QFile::remove(damaged);

    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("old.url"), QStringLiteral("新.url")}));
    EXPECT_FALSE(shell::WriteInternetShortcut(dir.filePath(QStringLiteral("no/x.url")),
                                              QStringLiteral("http://a/")));
}

} // namespace
