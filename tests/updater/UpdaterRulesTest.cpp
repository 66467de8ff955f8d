// The update program's decisions, file list and texts, without windows.
#include "updater/mUpdate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace updater;

namespace {

TEST(UpdaterRules, StartDecisionTable)
{
    struct Case {
        bool menu;
        bool updaterExists;
        int gUpdate;
        const char16_t* installed;
        const char16_t* server;
        StartAction expected;
    };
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
        const QString server = QString::fromUtf16(c.server);
        EXPECT_EQ(DecideStart(c.menu, c.updaterExists, c.gUpdate, QString::fromUtf16(c.installed), server),
                  c.expected)
            << "menu " << c.menu << " server " << server.toStdString();
    }
    EXPECT_TRUE(ShouldDownload(QStringLiteral("1.0"), QStringLiteral("1.1")));
    EXPECT_FALSE(ShouldDownload(QStringLiteral("1.0"), QStringLiteral("1.0")));
    // An unreachable server on the window's own fetch installs nothing.
    EXPECT_FALSE(ShouldDownload(QStringLiteral("1.0"), QString()));
}

TEST(UpdaterRules, CommandLineAndTagText)
{
    EXPECT_TRUE(IsMenuStart(QStringLiteral("menu")));
    EXPECT_TRUE(IsMenuStart(QStringLiteral("  menu ")));
    EXPECT_FALSE(IsMenuStart(QStringLiteral("MENU")));
    EXPECT_FALSE(IsMenuStart(QStringLiteral("/menu")));
    EXPECT_FALSE(IsMenuStart(QString()));

    EXPECT_EQ(TnValue(QString(29, u'x')), QString(29, u'x'));
    EXPECT_EQ(TnValue(QString(30, u'x')), QStringLiteral("tzijkf5_os"));
    EXPECT_EQ(TnValue(QString()), QStringLiteral("tzijkf5_os"));

    EXPECT_EQ(TrimBlanks(QStringLiteral("  1.2 \t ")), QStringLiteral("1.2 \t"));
    net::FetchResult notFound;
    notFound.status = 404;
    notFound.body = "1.2";
    EXPECT_EQ(FetchedText(notFound), QString()); // an error page is never the text
    net::FetchResult ok;
    ok.status = 200;
    ok.body = "  2.0  ";
    EXPECT_EQ(FetchedText(ok), QStringLiteral("2.0"));
}

TEST(UpdaterRules, FileListInWholePairs)
{
    const FileList list = ParseFileList(
        QStringLiteral("http://h/a/x.exe#/x.exe#http://h/b/y.png#/theme/y.png#\r\n"));
    ASSERT_TRUE(list.ok()) << list.error.toStdString();
    ASSERT_EQ(list.items.size(), 2);
    EXPECT_EQ(list.items[0].url, QStringLiteral("http://h/a/x.exe"));
    EXPECT_EQ(list.items[0].folder, QString());
    EXPECT_EQ(list.items[0].fileName, QStringLiteral("x.exe"));
    EXPECT_EQ(list.items[1].localPath, QStringLiteral("theme/y.png"));
    EXPECT_EQ(list.items[1].folder, QStringLiteral("theme"));
    EXPECT_EQ(list.items[1].fileName, QStringLiteral("y.png"));

    // Without the closing "#": still two whole pairs.
    EXPECT_EQ(ParseFileList(QStringLiteral("http://h/x.exe#/x.exe#http://h/y.png#/theme/y.png")).items.size(), 2);
    // Blanks and line breaks between the items are not part of them.
    const FileList spaced = ParseFileList(QStringLiteral("http://h/x .exe #  /x.exe#\r\nhttp://h/z#\r\n/sub/deep/z#"));
    ASSERT_TRUE(spaced.ok()) << spaced.error.toStdString();
    EXPECT_EQ(spaced.items[0].url, QStringLiteral("http://h/x.exe"));
    EXPECT_EQ(spaced.items[1].folder, QStringLiteral("sub")); // deeper levels ignored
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
        u"http://h/x.exe#/.update-staging/x#",    // the staging folder itself
    };
    for (const char16_t* text : refused) {
        const FileList bad = ParseFileList(QString::fromUtf16(text));
        EXPECT_FALSE(bad.ok()) << QString::fromUtf16(text).toStdString();
        EXPECT_TRUE(bad.items.isEmpty());
    }
}

TEST(UpdaterRules, SizeAndStatusTexts)
{
    const std::pair<qint64, const char*> sizes[] = {
        {0, "0b"}, {512, "512b"}, {1023, "1023b"}, {1024, "1k"}, {1536, "1k"},
        {1048575, "1023k"}, {1572864, "1.5M"}, {2097152, "2M"}, {536870911, "512M"},
        {600LL * 1048576, "0.6G"}, {2048LL * 1048576, "2G"}, {1536LL * 1048576 * 1024, "1,536G"},
    };
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(FormatByteSize(bytes), QString::fromLatin1(text)) << bytes;

    EXPECT_EQ(StatusProgress(QStringLiteral("y.png"), 0.456, 2048),
              QStringLiteral("正在下载文件 y.png， 46% of 2k"));
    EXPECT_EQ(StatusStart(QStringLiteral("1.0"), QStringLiteral("1.1"), 2),
              QStringLiteral("升级版本1.0到1.1,更新文件2个,请稍侯..."));
    EXPECT_EQ(DownloadErrorText(3), QStringLiteral("没有字节返回"));
    EXPECT_EQ(DownloadErrorText(99), QStringLiteral("不明错误"));
    EXPECT_EQ(DownloadErrorText(5), QString());
}

TEST(UpdaterRules, InstallMovesOnlyWhenEveryFileArrived)
{
    QTemporaryDir dir;
    const QString app = dir.path() + u'/';
    auto write = [](const QString& path, const QByteArray& data) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    };
    write(app + QStringLiteral("x.exe"), "old program");
    const FileList list = ParseFileList(QStringLiteral("http://h/x.exe#/x.exe#http://h/y.png#/theme/y.png#"));
    ASSERT_TRUE(list.ok());
    ASSERT_TRUE(QDir().mkpath(app + kStagingFolder + QStringLiteral("/theme")));
    write(app + kStagingFolder + QStringLiteral("/x.exe"), "new");

    QString error;
    EXPECT_FALSE(InstallStaged(app, list.items, &error)); // y.png has not arrived
    EXPECT_TRUE(error.contains(QStringLiteral("theme/y.png"))) << error.toStdString();
    QFile old(app + QStringLiteral("x.exe"));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("old program"));
    old.close();
    EXPECT_FALSE(QFileInfo::exists(app + QStringLiteral("theme")));

    write(app + kStagingFolder + QStringLiteral("/theme/y.png"), "png");
    ASSERT_TRUE(InstallStaged(app, list.items, &error)) << error.toStdString();
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("new")); // replaced whole, not overwritten in part
    EXPECT_TRUE(QFileInfo(app + QStringLiteral("theme/y.png")).isFile());
}

} // namespace
