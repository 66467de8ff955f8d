// The update program's decisions, file list and texts, without windows.
#include "updater/mUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <iostream>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace updater;

namespace {

// The failure message prints only the menu flag and the server text, so rows sharing both, such as
// gUpdate 0 and gUpdate 2 with server 1.2.4, have to be told apart by the actual and expected
// actions. EXPECT is used so that one failing row does not stop the others.
TEST(UpdaterRules, StartDecisionTable)
{
    // Rows are filled by position, so the order of the fields is part of the table: swapping the
    // two bools, or the installed and server texts, would still compile and silently test
    // something else.
    struct Case {
        bool menu;
        bool updaterExists;
        int gUpdate;
        const char16_t* installed;
        const char16_t* server;
        StartAction expected;
    };
    // The server text is taken as it arrives, line break included. "1.2.3\r\n" has 7 characters
    // and is over the limit of 6, so it gives Nothing; "1.2\n" has only 4, passes the limit and
    // differs from "1.2", so it prompts. "<!DO" also fits the limit and is refused for its
    // content.
    const Case cases[] = {
        // automatic start
        {false, true, 1, u"1.2.3", u"1.2.4", StartAction::Prompt},
        {false, true, 1, u"1.2.3", u"1.2.2", StartAction::Prompt},   // never ordered
        {false, true, 1, u"1.2.3", u"1.2.3A", StartAction::Prompt},
        {false, true, 1, u"1.2.a", u"1.2.A", StartAction::Prompt},   // case counts
        {false, true, 1, u"", u"1.0", StartAction::Prompt},          // no ver yet
        {false, true, 1, u"1.2.3", u"1.2.3", StartAction::Nothing},
        {false, true, 0, u"1.2.3", u"1.2.4", StartAction::Nothing},  // gUpdate off
        {false, true, 2, u"1.2.3", u"1.2.4", StartAction::Nothing},
        {false, false, 1, u"1.2.3", u"1.2.4", StartAction::Nothing}, // no updater file
        {false, true, 1, u"1.2.3", u"", StartAction::Nothing},       // server unreachable
        {false, true, 1, u"1.2.3", u"123456", StartAction::Prompt},  // 6 characters
        {false, true, 1, u"1.2.3", u"1234567", StartAction::Nothing},// 7 characters
        {false, true, 1, u"1.2.3", u"1.2.3\r\n", StartAction::Nothing},
        {false, true, 1, u"1.2", u"1.2\n", StartAction::Prompt},
        {false, true, 1, u"1.2.3", u"<!DO", StartAction::Nothing},   // an HTML page
        // menu start: neither gUpdate nor the updater file count
        {true, false, 0, u"1.2.3", u"1.2.4", StartAction::AskMenu},
        {true, true, 1, u"1.2.3", u"1.2.3", StartAction::UpToDate},
        {true, true, 1, u"1.2.3", u"", StartAction::CannotConnect},
        {true, true, 1, u"1.2.3", u"1234567", StartAction::CannotConnect},
        {true, true, 1, u"1.2.3", u"<!DOC", StartAction::CannotConnect},
    };
    for (const Case& c : cases) {
        // Without a length, fromUtf16 reads up to the terminating zero, so u"" becomes an empty
        // string, which is how a row says that the server gave no text.
        const QString server = QString::fromUtf16(c.server);
        EXPECT_EQ(DecideStart(c.menu, c.updaterExists, c.gUpdate, QString::fromUtf16(c.installed), server),
                  c.expected)
            << "menu " << c.menu << " server " << server.toStdString();
    }
    // A plain "differs from the installed version" test would not do: a null string also differs
    // from "1.0", so the missing server text has to be ruled out separately.
    EXPECT_TRUE(ShouldDownload(QStringLiteral("1.0"), QStringLiteral("1.1")));
    EXPECT_FALSE(ShouldDownload(QStringLiteral("1.0"), QStringLiteral("1.0")));
    // An unreachable server on the window's own fetch installs nothing.
    EXPECT_FALSE(ShouldDownload(QStringLiteral("1.0"), QString()));
}

TEST(UpdaterRules, CommandLineAndTagText)
{
    // Blanks around the word are dropped, but the word itself must match exactly: another case or
    // a leading slash makes it an automatic start.
    EXPECT_TRUE(IsMenuStart(QStringLiteral("menu")));
    EXPECT_TRUE(IsMenuStart(QStringLiteral("  menu ")));
    EXPECT_FALSE(IsMenuStart(QStringLiteral("MENU")));
    EXPECT_FALSE(IsMenuStart(QStringLiteral("/menu")));
    EXPECT_FALSE(IsMenuStart(QString()));

    // The limit lies between 29 and 30 characters: 29 pass unchanged, while 30 are not cut down
    // but replaced as a whole by the fixed text, as is an empty value.
    EXPECT_EQ(TnValue(QString(29, u'x')), QString(29, u'x'));
    EXPECT_EQ(TnValue(QString(30, u'x')), QStringLiteral("tzijkf5_os"));
    EXPECT_EQ(TnValue(QString()), QStringLiteral("tzijkf5_os"));

    // Only spaces are cut, from both ends. The last space goes, the tab before it stops the
    // trimming, and so the space in front of the tab stays too.
    EXPECT_EQ(TrimBlanks(QStringLiteral("  1.2 \t ")), QStringLiteral("1.2 \t"));
    // The body is a believable version on purpose: only the status 404 can get it refused, not its
    // content or length.
    net::FetchResult notFound;
    notFound.status = 404;
    notFound.body = "1.2";
    EXPECT_EQ(FetchUrlText(notFound), QString()); // an error page is never the text
    net::FetchResult ok;
    ok.status = 200;
    ok.body = "  2.0  ";
    EXPECT_EQ(FetchUrlText(ok), QStringLiteral("2.0"));
}

TEST(UpdaterRules, FileListInWholePairs)
{
    // The text is a run of "address#/local path#" pairs. The line break after the last "#" is
    // blank and must not count as a fifth item, or the pairs would come out uneven.
    const FileList list = ParseFileList(
        QStringLiteral("http://h/a/x.exe#/x.exe#http://h/b/y.png#/theme/y.png#\r\n"));
    // ASSERT instead of EXPECT here and on the size, because the lines below index into the list
    // and would read past its end if parsing had failed.
    ASSERT_TRUE(list.ok()) << list.error.toStdString();
    ASSERT_EQ(list.items.size(), 2);
    EXPECT_EQ(list.items[0].url, QStringLiteral("http://h/a/x.exe"));
    EXPECT_EQ(list.items[0].folder, QString());
    EXPECT_EQ(list.items[0].fileName, QStringLiteral("x.exe"));
    // The leading slash is dropped, so the path is relative and can be appended directly to a
    // program folder path that ends in a slash.
    EXPECT_EQ(list.items[1].localPath, QStringLiteral("theme/y.png"));
    EXPECT_EQ(list.items[1].folder, QStringLiteral("theme"));
    EXPECT_EQ(list.items[1].fileName, QStringLiteral("y.png"));

    // Without the closing "#": still two whole pairs.
    EXPECT_EQ(ParseFileList(QStringLiteral("http://h/x.exe#/x.exe#http://h/y.png#/theme/y.png")).items.size(), 2);
    // Blanks and line breaks between the items are not part of them.
    const FileList spaced = ParseFileList(QStringLiteral("http://h/x .exe #  /x.exe#\r\nhttp://h/z#\r\n/sub/deep/z#"));
    ASSERT_TRUE(spaced.ok()) << spaced.error.toStdString();
    // The blank inside "x .exe" is removed as well, not only those at the ends, so an address
    // broken by stray blanks still works.
    EXPECT_EQ(spaced.items[0].url, QStringLiteral("http://h/x.exe"));
    EXPECT_EQ(spaced.items[1].folder, QStringLiteral("sub")); // deeper levels ignored
    // DisplayName takes the second part of the path, not the last: "sub/deep/z" gives "deep". With
    // two parts that happens to be the file name, and with one part the whole text is returned.
    EXPECT_EQ(DisplayName(spaced.items[1].localPath), QStringLiteral("deep"));
    EXPECT_EQ(DisplayName(QStringLiteral("theme/normal.png")), QStringLiteral("normal.png"));
    EXPECT_EQ(DisplayName(QStringLiteral("x.exe")), QStringLiteral("x.exe"));

    // Lists that are refused whole.
    const char16_t* refused[] = {
        u"",                                      // nothing
        u"http://h/x.exe",                        // one item, no pair
        u"http://h/x.exe#/x.exe#http://h/y.png#", // an address left over
        u"<!DOCTYPE html><html>#/x#",             // an error page
        u"http://h/x.exe#/../x.exe#",             // climbs out
        u"http://h/x.exe#/theme/../../x.exe#",
        u"http://h/x.exe#//etc/x.exe#",           // absolute
        u"http://h/x.exe#/a\\b\\x.exe#",          // backslash separators
        u"http://h/x.exe#/..#",
        u"http://h/..#/x#",                       // no usable file name
        u"http://h/dir/#/x#",
        u"ftp://h/x.exe#/x.exe#",                 // not http
        u"x.exe#/x.exe#",
        u"http://h/x.exe#/.update-staging/x#",    // the update's own places
        u"http://h/x.exe#/.Update-Backup/x#",
        u"http://h/.update-journal#/x#",
        u"http://h/a/x.exe#/x.exe#http://h/b/x.exe#/x.exe#",      // one place twice
        u"http://h/a/X.EXE#/x.exe#http://h/b/x.exe#/y#",          // names without case
        u"http://h/a/y.png#/theme/y.png#http://h/y.png#/theme/z#", // folder and name
        u"http://h/a/x#/x#http://h/b/y.png#/X/y.png#",             // a file and a folder of one name
        u"http://h/b/y.png#/x/y.png#http://h/a/x#/x#",
    };
    // Where a file lands is made of the folder from the local path and the name from the address.
    // So ".../a/y.png#/theme/y.png" and ".../y.png#/theme/z" both mean theme/y.png and collide
    // although their local paths differ. Names are compared without case, and a file "x" beside a
    // folder "X" is refused in either order of the pairs.
    for (const char16_t* text : refused) {
        const FileList bad = ParseFileList(QString::fromUtf16(text));
        EXPECT_FALSE(bad.ok()) << QString::fromUtf16(text).toStdString();
        // The good pairs before a bad one are dropped too, so a caller cannot install half a list
        // by accident.
        EXPECT_TRUE(bad.items.isEmpty());
    }
}

TEST(UpdaterRules, SizeAndStatusTexts)
{
    // k values are cut off, M and G values are rounded: 1536 bytes are 1.5k but show "1k", while
    // 536870911, one byte short of 512M, shows "512M". 600M already counts as G: 600 / 1024 =
    // 0.586, shown as "0.6G". The LL suffix keeps the larger products from overflowing int.
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0b"}, {512, "512b"}, {1023, "1023b"}, {1024, "1k"}, {1536, "1k"},
        {1048575, "1023k"}, {1572864, "1.5M"}, {2097152, "2M"}, {536870911, "512M"},
        {600LL * 1048576, "0.6G"}, {2048LL * 1048576, "2G"}, {1536LL * 1048576 * 1024, "1,536G"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatByteSize(bytes), QString::fromLatin1(text)) << bytes;

    // The fraction is rounded to whole percent, 0.456 to 46, and the size is written as in the
    // table above, 2048 as "2k".
    EXPECT_EQ(StatusProgress(QStringLiteral("y.png"), 0.456, 2048),
              QStringLiteral("正在下载文件 y.png， 46% of 2k"));
    EXPECT_EQ(StatusStart(QStringLiteral("1.0"), QStringLiteral("1.1"), 2),
              QStringLiteral("升级版本1.0到1.1,更新文件2个,请稍侯..."));
    // 3 and 99 are also the failure codes CheckTransferEnd gives in the next test. A code without
    // a text of its own, such as 5, yields an empty string, not the text for an unknown error.
    EXPECT_EQ(DownloadErrorText(3), QStringLiteral("没有字节返回"));
    EXPECT_EQ(DownloadErrorText(99), QStringLiteral("不明错误"));
    EXPECT_EQ(DownloadErrorText(5), QString());
}

TEST(UpdaterRules, ATransferIsCompleteOnlyWithNoErrorAndEveryAnnouncedByte)
{
    // -1 and 0 announced bytes are different things: -1 means no length was given, so any non-zero
    // amount can be complete, while 0 with 0 received still ends as code 3.
    struct Case {
        const char* networkError; // "" none
        qint64 announced;         // -1 none
        qint64 received;
        int code;
        const char* text;
    } const cases[] = {
        {"", 10, 10, 0, ""},
        {"", -1, 10, 0, ""}, // chunked, ended as it should
        {"", -1, 0, 3, "Zero bytes retrieved"},
        {"", 0, 0, 3, "Zero bytes retrieved"},
        {"", 100, 10, 99, "The transfer ended after 10 of 100 bytes"},
        {"", 4, 10, 99, "More data than 4 bytes"},
        // whatever the bytes, a failure the network reports
        {"Connection closed", -1, 10, 99, "Connection closed (after 10 bytes)"},
        {"Connection closed", 10, 10, 99, "The transfer ended after 10 of 10 bytes: Connection closed"},
        {"Connection refused", -1, 0, 99, "Connection refused"},
        {"Socket operation timed out", 100, 0, 99, "The transfer ended after 0 of 100 bytes: Socket operation timed out"},
    };
    for (const Case& c : cases) {
        // A matching byte count does not outweigh a network error: 10 of 10 bytes with a closed
        // connection is still 99. In reverse, a short count fails without any network error, as
        // with 10 of 100. The text names the byte counts as far as they are known.
        const TransferVerdict v = CheckTransferEnd(QString::fromLatin1(c.networkError), c.announced, c.received);
        EXPECT_EQ(v.code, c.code) << c.networkError << ' ' << c.announced << ' ' << c.received;
        EXPECT_EQ(v.text, QString::fromLatin1(c.text));
        EXPECT_EQ(v.ok(), c.code == 0);
    }
    // While data arrives: never more than announced, nor than the cap.
    EXPECT_TRUE(CheckTransferData(4, 4, 100).ok());
    // Reaching the limit exactly is fine, 4 of 4 above; going beyond it fails at once, without
    // waiting for the transfer to end.
    EXPECT_EQ(CheckTransferData(4, 10, 100).text, QStringLiteral("More data than 4 bytes"));
    EXPECT_EQ(CheckTransferData(-1, 101, 100).code, 99);
    // The smaller limit counts and is the one named: 101 bytes are within the announced 1000 but
    // over the cap of 100. Without an announced length, the cap alone applies.
    EXPECT_EQ(CheckTransferData(1000, 101, 100).text, QStringLiteral("More data than 100 bytes"));
    EXPECT_TRUE(CheckTransferData(-1, 100, 100).ok());
}

TEST(UpdaterRules, AJournalIsReadWholeOrNotAtAll)
{
    InstallJournal j;
    j.verMissing = false;
    j.oldVer = QStringLiteral("1.0");
    j.createdFolders = {QStringLiteral("theme")};
    // The flag is hadOld: true where a file stood before the install and must be put back, false
    // where the file is new and undoing means removing it. The non-ASCII name checks that names
    // survive the encoding.
    j.files = {{QStringLiteral("x.exe"), true}, {QStringLiteral("theme/y.png"), false}, {QStringLiteral("文件"), false}};
    const QByteArray bytes = j.Encode();
    EXPECT_EQ(InstallJournal::Decode(bytes), j);
    // Cut anywhere, a line boundary included, it is refused: never a shorter
    // journal that would undo only part of an install.
    for (qsizetype cut = 0; cut < bytes.size(); ++cut)
        EXPECT_FALSE(InstallJournal::Decode(bytes.left(cut))) << cut;
    // Journals of the first form (written whole, without an end line) are read.
    const auto first = InstallJournal::Decode(
        "corvane-update-journal 1\nver\t312e30\nfolder\t7468656d65\nfile\t1\t782e657865\n");
    // Must hold before first is dereferenced. The text fields are written in hex, 312e30 for the
    // version 1.0 expected below, so a tab or line break in a name could not be taken for a
    // separator.
    ASSERT_TRUE(first);
    EXPECT_EQ(first->oldVer, QStringLiteral("1.0"));
    EXPECT_EQ(first->createdFolders, QStringList{QStringLiteral("theme")});
    ASSERT_EQ(first->files.size(), 1);
    EXPECT_TRUE(first->files.at(0).hadOld);
}

TEST(UpdaterRules, HtmlPageInPlaceOfAFile)
{
    struct Case {
        const char* name;
        const char* type;
        QByteArray first;
        bool refused;
    };
    // Either sign is enough: an HTML type refuses even "MZ" bytes, and a page start refuses even a
    // binary type. A byte order mark and blanks before the page are skipped, but "<html>" after
    // other bytes does not count. Names ending in html or htm, in either case, are exempt, since
    // there a page is what was asked for.
    const Case cases[] = {
        {"x.exe", "text/html; charset=gbk", "MZ", true},
        {"x.exe", "application/xhtml+xml", "", true},
        {"x.exe", "application/octet-stream", "<!DOCTYPE html><html>", true},
        {"x.exe", "", "\xEF\xBB\xBF \r\n<HTML><body>404", true},
        {"x.exe", "application/octet-stream", "MZ<html>", false},
        {"normal.png", "image/png", "\x89PNG", false},
        {"readme.txt", "text/plain", "<!-- no page -->", false},
        {"index.html", "text/html", "<!DOCTYPE html>", false},  // a page of the release
        {"help.HTM", "text/html", "<html>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsHtmlInPlaceOfFile(QString::fromLatin1(c.name), QString::fromLatin1(c.type), c.first),
                  c.refused)
            << c.name << ' ' << c.type;
}

// The all-or-nothing install over a small program folder: x.exe replaced,
// theme/y.png new (its folder too).
class Install : public ::testing::Test {
public:
    // Deletes the folder with everything in it when the test object is destroyed, so the tests
    // clean up nothing themselves.
    QTemporaryDir dir;
    QString app;
    QList<FileItem> items;

    // Also called by hand from AFailureHalfWayPutsEveryFileBack to rebuild the folder for each
    // case, so it must work more than once on the same object.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The closing slash is needed: names are appended to app without a separator throughout.
        app = dir.path() + u'/';
        const FileList list = ParseFileList(QStringLiteral("http://h/x.exe#/x.exe#http://h/y.png#/theme/y.png#"));
        ASSERT_TRUE(list.ok());
        items = list.items;
        write(QStringLiteral("x.exe"), "old program");
        write(QStringLiteral("tarnwick.ini"), "[General]\r\nver=1.0\r\n");
        // Staged files lie under their final relative path. Old and new contents differ so that
        // the tests can tell which one ended up in place.
        write(kStagingFolder + QStringLiteral("/x.exe"), "new program");
        write(kStagingFolder + QStringLiteral("/theme/y.png"), "new picture");
    }
    void write(const QString& name, const QByteArray& data)
    {
        // Parent folders are made on the way, so writing "theme/y.png/keep" turns y.png into a
        // folder. The file is closed when f goes out of scope, before the code under test looks at
        // it.
        QDir().mkpath(QFileInfo(app + name).absolutePath());
        QFile f(app + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QByteArray read(const QString& name)
    {
        QFile f(app + name);
        // A marker instead of an empty array, so that a file which is gone cannot be mistaken for
        // an empty one.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The folder as it was before the install, nothing of the install left.
    void expectOldFolder(const std::string& label)
    {
        // The staging folder is deliberately not checked: a failed install leaves the downloads
        // there, and the next attempt can use them.
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program")) << label;
        EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme"))) << label;
        EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("ver=1.0")) << label;
        EXPECT_FALSE(QFileInfo::exists(app + kJournalFile)) << label;
        EXPECT_FALSE(QFileInfo::exists(app + kBackupFolder)) << label;
    }
};

TEST_F(Install, MovesEveryFileThenRecordsTheVersion)
{
    QFile::remove(app + kStagingFolder + QStringLiteral("/theme/y.png"));
    QString error;
    EXPECT_FALSE(InstallStaged(app, items, QStringLiteral("1.1"), &error)); // y.png has not arrived
    EXPECT_TRUE(error.contains(QStringLiteral("theme/y.png"))) << error.toStdString();
    expectOldFolder("missing download");

    // Only y.png is written again. The second install therefore also shows that the failed one
    // kept the staged x.exe.
    write(kStagingFolder + QStringLiteral("/theme/y.png"), "new picture");
    // 0705 is a mode that a newly created file would hardly get by default, so finding it later
    // means it was carried over from the old file.
    ASSERT_EQ(::chmod(QFile::encodeName(app + QStringLiteral("x.exe")).constData(), 0705), 0);
    QList<int> moves;
    // The callback gets the number of files placed so far, counted from 1, after each move; two
    // items give 1, 2.
    ASSERT_TRUE(InstallStaged(app, items, QStringLiteral("1.1"), &error, [&](int n) { moves << n; }))
        << error.toStdString();
    EXPECT_EQ(moves, (QList<int>{1, 2}));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program")); // replaced whole
    // with the permissions of the file it replaced: a program stays executable
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(app + QStringLiteral("x.exe")).constData(), &st), 0);
    // The mask removes the file type bits that st_mode also holds, leaving the permission and
    // special bits.
    EXPECT_EQ(st.st_mode & 07777, 0705u);
    EXPECT_EQ(read(QStringLiteral("theme/y.png")), QByteArray("new picture"));
    EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("ver=1.1"));
    for (const QString& place : {kStagingFolder, kBackupFolder, kJournalFile})
        EXPECT_FALSE(QFileInfo::exists(app + place)) << place.toStdString();
    EXPECT_TRUE(RecoverInterruptedUpdate(app).isEmpty()); // nothing left to do
}

// Makes a folder refuse new entries, also for root (immutable flag); false
// when this file system cannot do either.
bool MakeReadOnly(const QString& folder);
// Called after every case, also when nothing was made read-only or the folder is absent; both must
// pass without effect on the test.
void MakeWritable(const QString& folder);

TEST_F(Install, AFailureHalfWayPutsEveryFileBack)
{
    // An empty function means that the case has no such step, so both are tested before being
    // called. A case sets up its obstacle either before the install or after x.exe has been
    // replaced.
    struct Case {
        const char* name;
        std::function<void(Install&)> before;    // before the install
        std::function<bool(Install&)> halfWay;   // after the first file is placed
    };
    const Case cases[] = {
        {"a downloaded file vanishes", nullptr,
         [](Install& t) { return QFile::remove(t.app + kStagingFolder + QStringLiteral("/theme/y.png")); }},
        {"a folder stands where the file goes",
         [](Install& t) { t.write(QStringLiteral("theme/y.png/keep"), "a folder's file"); }, nullptr},
        {"the program folder turns read-only", nullptr,
         [](Install& t) { return MakeReadOnly(t.app + QStringLiteral("theme")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous case left, the temporary folder itself included; the writes in
        // SetUp create it again.
        QDir(app).removeRecursively();
        SetUp();
        if (c.before)
            c.before(*this);
        // True once the obstacle is really there: at once for a case with a before step, otherwise
        // when halfWay reports success. Without it the install may rightly succeed, so the
        // expectations below would not apply.
        bool obstacle = c.before != nullptr;
        QString error;
        const bool installed = InstallStaged(app, items, QStringLiteral("1.1"), &error, [&](int n) {
            if (n == 1 && c.halfWay) {
                // Without this, "old program" at the end could also mean that x.exe was never
                // touched, and the test would prove no restoring.
                EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("new program")); // half-way indeed
                obstacle = c.halfWay(*this);
            }
        });
        // Has to come before the skip and the checks: a folder still read-only would defeat the
        // clearing for the next case and the final removal of the temporary folder.
        MakeWritable(app + QStringLiteral("theme"));
        if (!obstacle) {
            std::cout << "[ SKIPPED ] " << c.name << ": not possible on this file system\n";
            continue;
        }
        EXPECT_FALSE(installed);
        EXPECT_FALSE(error.isEmpty());
        // expectOldFolder does not fit here, because the theme folder may remain: one case creates
        // it beforehand, and in another it is read-only while the install is being undone.
        EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
        EXPECT_TRUE(read(QStringLiteral("tarnwick.ini")).contains("ver=1.0"));
        EXPECT_FALSE(QFileInfo::exists(app + kJournalFile));
        EXPECT_FALSE(QFileInfo::exists(app + kBackupFolder));
        // A folder that was there before the install is not the install's to remove, so its
        // content must survive the undoing.
        if (c.before)
            EXPECT_EQ(read(QStringLiteral("theme/y.png/keep")), QByteArray("a folder's file"));
        else
            EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme/y.png")));
    }
}

TEST_F(Install, RecoveryUndoesWhatTheJournalNamesAndClearsLeftovers)
{
    // A damaged journal changes nothing and is reported.
    write(kJournalFile, "corvane-update-journal 1\nfile\t1\t2e2e2f78\nver-missing\n"); // "../x"
    EXPECT_TRUE(RecoverInterruptedUpdate(app).contains(QStringLiteral("cannot be read")));
    EXPECT_EQ(read(QStringLiteral("x.exe")), QByteArray("old program"));
    // The unreadable journal has to go first. The files SetUp staged are still there and serve as
    // the leftovers of the next step.
    QFile::remove(app + kJournalFile);

    // Leftovers of a killed download alone are removed.
    EXPECT_FALSE(RecoverInterruptedUpdate(app).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(app + kStagingFolder));
    // Recovery returns a text when it did or found something and an empty one otherwise, so a
    // second run straight after the first has nothing to report.
    EXPECT_TRUE(RecoverInterruptedUpdate(app).isEmpty());

    // Another update program at work: its files are left alone.
    write(kStagingFolder + QStringLiteral("/x.exe"), "new program");
    // The lock belongs to the program folder and excludes a second holder even within one process,
    // which lets two objects stand in for two programs.
    UpdateLock other;
    ASSERT_TRUE(other.TryAcquire(app));
    UpdateLock second;
    EXPECT_FALSE(second.TryAcquire(app));
    // The same empty text as for "nothing to do", so only the staged file still being there shows
    // that recovery kept away.
    EXPECT_TRUE(RecoverInterruptedUpdate(app).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(app + kStagingFolder + QStringLiteral("/x.exe")));
    // Once the lock is free, the same leftovers are removed. The second object does not stand in
    // the way, as it never got the lock.
    other.Release();
    EXPECT_FALSE(RecoverInterruptedUpdate(app).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(app + kStagingFolder));
}

bool MakeReadOnly(const QString& folder)
{
    const QByteArray path = QFile::encodeName(folder);
    // For an ordinary user, taking away write permission is enough to stop new entries in the
    // folder.
    if (::geteuid() != 0)
        return ::chmod(path.constData(), 0555) == 0;
    // Root writes through permissions; the immutable flag stops it.
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    int flags = 0;
    // The comma expression adds the flag only after the current flags were read, so the folder's
    // other flags are kept. Either call fails where the file system has no such flags or the
    // process may not set them; the case is then skipped.
    const bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
        && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    ::close(fd);
    return ok;
}

void MakeWritable(const QString& folder)
{
    // The order matters: the immutable flag must be cleared before the chmod at the end, since the
    // kernel refuses to change the mode of an immutable folder.
    const QByteArray path = QFile::encodeName(folder);
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        int flags = 0;
        // The flags are written back only if the immutable one is set, so a folder closed by chmod
        // alone skips this and just gets its mode back.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL)) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    ::chmod(path.constData(), 0755);
}

} // namespace
