/*
 * Checks the start-up and main-window helpers against tables of inputs and against real files in
 * temporary folders. The tests on files point appGlobals().gAppPath at their own folder first,
 * because the helpers take no path and find their files through that global. The start-up step
 * tests also direct the shared error log into such a folder, read it back as text and then point
 * it elsewhere. The globals and the working directory belong to the whole process, so what one
 * test leaves in them is seen by the next.
 */
#include "program/mMain.h"
#include "app/mSystemUtil.h"
#include <gtest/gtest.h>

namespace {

struct HostCase {
    const char16_t* address;
    bool withScheme;
    const char16_t* host;
    // The address as the call leaves it, since GetUrlHost also edits its argument.
    const char16_t* trimmed;
};

// The main window's first state: the stored maximised placement, and
// minimised on top of it when the starter asked for that.
TEST(MainWindowStartState, Table)
{
    using shell::ShowWindow;
    // Only the stored state 2 counts as maximised; 1 gives the same result as 0. The flags
    // combine, so 2 with Minimized expects both bits, and the window can return to maximised
    // later.
    const struct {
        int state;
        ShowWindow show;
        Qt::WindowStates expected;
    } cases[] = {
        {0, ShowWindow::Normal, Qt::WindowNoState},
        {2, ShowWindow::Normal, Qt::WindowMaximized},
        {1, ShowWindow::Normal, Qt::WindowNoState},
        {0, ShowWindow::Minimized, Qt::WindowMinimized},
        {2, ShowWindow::Minimized, Qt::WindowMinimized | Qt::WindowMaximized},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainWindowStartState(c.state, c.show), c.expected) << c.state << " " << int(c.show);
}

TEST(GetUrlHost, CasesTable)
{
    // A port is cut from the host, so "example.com:8443" gives "example.com", while the colon in
    // "/p?q=a:b" comes after the slash and does no harm.
    const HostCase cases[] = {
        {u"http://www.example.com/a/b", false, u"www.example.com", u"http://www.example.com/a/b"},
        {u"https://example.com:8443/x", false, u"example.com", u"https://example.com:8443/x"},
        {u"https://example.com/x", true, u"https://example.com", u"https://example.com/x"},
        {u"http://example.com/x", true, u"http://example.com", u"http://example.com/x"},
        {u"  http://中文.cn/页  ", false, u"中文.cn", u"http://中文.cn/页"},
        {u"http://a/", false, u"a", u"http://a/"},
        {u"http://example.com/p?q=a:b", false, u"example.com", u"http://example.com/p?q=a:b"},
        // No "/" after the host: no host.
        {u"http://example.com", false, u"", u"http://example.com"},
        {u"http://example.com:80", false, u"", u"http://example.com:80"},
        // Other schemes, capitals and short texts give nothing.
        {u"ftp://example.com/", false, u"", u"ftp://example.com/"},
        {u"HTTP://example.com/", false, u"", u"HTTP://example.com/"},
        {u"http://", false, u"", u"http://"},
        {u"", false, u"", u""},
    };
    for (const HostCase& c : cases) {
        // A named variable is needed here, because the call changes it and the result is compared
        // below.
        QString address = QString::fromUtf16(c.address);
        EXPECT_EQ(GetUrlHost(address, c.withScheme), QString::fromUtf16(c.host))
            << QString::fromUtf16(c.address).toStdString();
        EXPECT_EQ(address, QString::fromUtf16(c.trimmed));
    }
}

TEST(ReadBoolSetting, NumbersBelowOneFromZeroAreFalseEverythingElseTrue)
{
    // A number v reads false only when 0 <= v < 1, so "0.99" is false while "1.0" and "-1" are
    // true. Text that is no number, the empty text included, reads true.
    const std::pair<const char*, bool> cases[] = {
        {"0", false}, {"0.5", false}, {"1", true},     {"2", true},
        {"-1", true}, {"word", true}, {"", true},      {" 0 ", false},
        {"1.0", true}, {"0.99", false},
        // Only plain decimals are numbers: exponents and words read as text.
        {"1e3", true}, {"1e-3", true}, {"inf", true}, {"nan", true}, {"-0", false},
        {" 12abc", true}, {".5", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(ReadBoolSetting(QString::fromLatin1(text)), expected) << text;
    // Two thousand nines lie far beyond the range of a double, yet the answer must still be true.
    EXPECT_TRUE(ReadBoolSetting(QString(2000, u'9')));
    // The opposite extreme: a value too small for a double, which still counts as below one.
    EXPECT_FALSE(ReadBoolSetting(QStringLiteral("0.") + QString(1999, u'0') + u'1'));
}

} // namespace

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Creates or overwrites a file, making its parent folders first because QFile::open does not
// create them. A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
void touch(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The bytes may stay buffered until f is destroyed on return, which closes the file, so
    // callers can read it straight away.
    f.write(content);
}

TEST(MigrateOldFiles, MovesWhatExistsAndOnlyTheFirstRowMarksTheTheme)
{
    QTemporaryDir dir;
    // dir.path() has no closing slash, and gAppPath is expected to carry one.
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    touch(dir.filePath("vIvorigray.png"), "gray");
    touch(dir.filePath("www.baidu.com.ico"), "ico");
    // Both files are moved, yet the result is false: it reports the theme row alone, not whether
    // anything was moved.
    EXPECT_FALSE(MigrateOldFiles());
    EXPECT_FALSE(QFile::exists(dir.filePath("vIvorigray.png")));
    // The old name is split into folder and file: "vIvorigray.png" becomes "gray.png" under
    // "theme/vIvori".
    QFile moved(dir.filePath("theme/vIvori/gray.png"));
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), QByteArray("gray"));
    EXPECT_TRUE(QFile::exists(dir.filePath("Favicon/www.baidu.com.ico")));

    // Old and new place both hold a file now. The old one must win, so "new" replaces "old", and
    // this name is the one that turns the result true.
    touch(dir.filePath("vIvorinormal.png"), "new");
    touch(dir.filePath("theme/vIvori/normal.png"), "old");
    EXPECT_TRUE(MigrateOldFiles());
    QFile over(dir.filePath("theme/vIvori/normal.png"));
    ASSERT_TRUE(over.open(QIODevice::ReadOnly));
    EXPECT_EQ(over.readAll(), QByteArray("new"));
}

TEST(MigrateOldFiles, AFailedCopyKeepsTheOldFile)
{
    QTemporaryDir dir;
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    touch(dir.filePath("smallgray.png"), "x");
    // A file where the target folder should be: the copy cannot happen.
    touch(dir.filePath("theme/small"), "not a folder");
    MigrateOldFiles();
    // The source may be deleted only after its copy succeeded; otherwise the user's only file
    // would be lost.
    EXPECT_TRUE(QFile::exists(dir.filePath("smallgray.png")));
}

TEST(LoadToolbarSettings, SwitchesAndOnlyOne)
{
    QTemporaryDir dir;
    appGlobals().gAppPath = dir.path() + QLatin1Char('/');
    cINIFile ini;
    // The file lies in the folder gAppPath names, which is where LoadToolbarSettings looks for it.
    ini.IniFile = dir.filePath("tarnwick.ini");
    ini.WriteKey("Toolbar", "gShowMainToolbar", "0");
    ini.WriteKey("Toolbar", "gShowSearchbar", "0.5");
    ini.WriteKey("Toolbar", "gTabDownBar", "word");
    ini.WriteKey("General", "OnlyOne", "2");
    LoadToolbarSettings();
    // A reference, so the checks after the second load see the new values without fetching the
    // globals again.
    const AppGlobals& a = appGlobals();
    // Switches are held as 0 for false and -1 for true, and "0.5" below follows the same rule as
    // ReadBoolSetting.
    EXPECT_EQ(a.gShowMainToolbar, 0);
    EXPECT_EQ(a.gShowSearchbar, 0);
    EXPECT_EQ(a.gShowAddressbar, -1); // missing: its default "1"
    EXPECT_EQ(a.gTabDownBar, -1);     // a word reads true
    // "2" would be true for a switch, but gOnlyOne is no such switch: it stays 0 here and becomes
    // plain 1, not -1, for "1".
    EXPECT_EQ(a.gOnlyOne, 0);
    ini.WriteKey("General", "OnlyOne", "1");
    LoadToolbarSettings();
    EXPECT_EQ(a.gOnlyOne, 1);
}

TEST(CommandLineFromArguments, RelativeFilesBecomeAbsoluteOtherTextStays)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir().mkpath(dir.filePath(QStringLiteral("文档")));
    QFile f(dir.filePath(QStringLiteral("文档/页 一.html")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The working directory is shared by the whole process, so it is noted here and put back at
    // the end.
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString absolute = dir.filePath(QStringLiteral("文档/页 一.html"));
    struct Case {
        QStringList args;
        QString line;
    };
    // Arguments are joined with a space, so a file name the shell split in two is found again:
    // "文档/页" and "一.html" name the file "文档/页 一.html". Surrounding quotes are dropped. Text that
    // names no existing file is passed on as it came.
    const Case cases[] = {
        {{}, QString()},
        {{QStringLiteral("文档/页 一.html")}, absolute},
        {{QStringLiteral("\"文档/页 一.html\"")}, absolute},
        {{QStringLiteral("文档/页"), QStringLiteral("一.html")}, absolute},
        {{absolute}, absolute},
        {{QStringLiteral("www.example.com")}, QStringLiteral("www.example.com")},
        {{QStringLiteral("文档")}, QStringLiteral("文档")}, // a folder is not a file
        {{QStringLiteral("http://127.0.0.1/a b")}, QStringLiteral("http://127.0.0.1/a b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CommandLineFromArguments(c.args), c.line) << c.args.join(QLatin1Char('|')).toStdString();
    // Leaves the temporary folder before dir deletes it, so later tests do not run in a folder
    // that is gone.
    QDir::setCurrent(before);
}

} // namespace

#include "app/AppGlobals.h"
#include "app/mSkipStep.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

namespace {

// A failing start-up loader is skipped: the start goes on with the next one
// and Error.Log names the one that failed, whatever it threw.
TEST(StartupSteps, AFailingLoaderIsSkippedAndLogged)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AppGlobals& a = appGlobals();
    a.gAppPath = dir.path() + QLatin1Char('/');
    a.gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    {
        // The inner block closes the file, so its content is on disk before a loader reads it.
        QFile ini(dir.filePath(QStringLiteral("tarnwick.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[DownloadControl]\nImage=0\nVideo=1\n");
    }
    // Both start at the opposite of what the file asks for (Image=0 gives 0, Video=1 gives -1), so
    // a loader that never ran would show.
    a.gDlctlImage = -1;
    a.gDlctlVideo = 0;

    std::vector<StartupStep> steps = StartupLoaders();
    ASSERT_FALSE(steps.empty());
    EXPECT_STREQ(steps.front().name, "LoadUrlFilter");
    // The first loader fails with a plain exception, another with an AppError.
    steps.front().run = [] { throw std::runtime_error("stream unreadable"); };
    for (StartupStep& s : steps)
        if (qstrcmp(s.name, "LoadPageRules") == 0)
            s.run = [] { throw AppError(AppError::FileNotFound, QStringLiteral("File not found")); };
    // Only three steps are run, to keep the other loaders out of the test. They are copied after
    // the replacements above, so the throwing versions are the ones chosen, and LoadUrlFilter
    // stays first.
    std::vector<StartupStep> chosen;
    for (const StartupStep& s : steps)
        if (qstrcmp(s.name, "LoadUrlFilter") == 0 || qstrcmp(s.name, "LoadDownloadControl") == 0 ||
            qstrcmp(s.name, "LoadPageRules") == 0)
            chosen.push_back(s);
    // Catches a renamed loader, which the comparisons by name would otherwise skip silently.
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_NO_THROW(RunStartupSteps(chosen));

    EXPECT_EQ(a.gDlctlImage, 0);  // the loader after the failing one ran
    EXPECT_EQ(a.gDlctlVideo, -1);
    QFile log(dir.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(log.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("LoadUrlFilter\tstream unreadable"))) << text.toStdString();
    // An AppError adds its number as a further field, 53 for FileNotFound; a plain exception has
    // none.
    EXPECT_TRUE(text.contains(QStringLiteral("LoadPageRules\tFile not found\t53"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("LoadDownloadControl"))) << text.toStdString();
    // The log object outlives this test, so it is turned away from the folder that dir is about to
    // remove.
    a.gErrorLog.setLogFile(QString());
}

TEST(StartupSteps, AStepThatRunsThroughLeavesNoLineAFailingOneLeavesItsFailure)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    int ran = 0;
    EXPECT_TRUE(SkipOnFailure(QStringLiteral("quiet"), [&] { ++ran; }));
    EXPECT_EQ(ran, 1);
    // Every kind of failure ends its step only and names it in the log.
    const std::function<void()> failures[] = {
        [] { throw AppError(AppError::FileNotFound, QStringLiteral("File not found")); },
        [] { throw std::runtime_error("disk gone"); },
        [] { throw std::bad_alloc(); },
        [] { throw 7; },
    };
    for (const auto& fail : failures)
        EXPECT_FALSE(SkipOnFailure(QStringLiteral("loud"), fail));
    QFile log(dir.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = log.readAll().split('\n');
    // The count also proves that the "quiet" step wrote nothing.
    ASSERT_EQ(lines.size(), 5); // four records and the empty text after the last
    // Records end in CR LF and the split takes only the LF, so the CR is still there. Only the end
    // is compared because other text comes before the step name.
    EXPECT_TRUE(lines[0].endsWith("\tloud\tFile not found\t53\r")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].endsWith("\tloud\tdisk gone\r")) << lines[1].toStdString();
    // The text of std::bad_alloc is up to the standard library, so only the step name is checked.
    EXPECT_TRUE(lines[2].contains("\tloud\t")) << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith("\tloud\tunknown failure\r")) << lines[3].toStdString();
    appGlobals().gErrorLog.setLogFile(QString());
}

} // namespace
