// The decisions behind a download, without a window: the name a server's
// name becomes, a free name beside existing files, whether the desktop
// would run a file, the download folder, and the texts of sizes and times.
#include "platform/downloadfile.h"
#include "platform/shell.h"
#include "platform/webctl_Download.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"
#include "support/Immutable.h"
#include "support/TempHome.h"
#include "support/TestFiles.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>

using namespace webctl;

namespace {

TEST(DownloadNames, ServerNamesAreMadeSafe)
{
    const QString longStem = QString(1000, QLatin1Char('a'));
    const QString longChinese = QString(300, QChar(0x4E2D));
    const struct {
        const char* why;
        QString server;
        QString mime;
        QString expected;
    } cases[] = {
        {"a plain name stays", "report.zip", "", "report.zip"},
        {"Chinese stays", "报告 2026.zip", "", "报告 2026.zip"},
        {"folders go, the hidden dot too", "../../.bashrc", "", "bashrc"},
        {"a folder part goes", "a/b", "", "b"},
        {"backslashes are folders too", "..\\..\\windows\\evil.exe", "", "evil.exe"},
        {"a trailing slash leaves the last real part", "dir/name.txt/", "", "name.txt"},
        {"dots alone are nothing", "..", "application/zip", "download.zip"},
        {"nothing at all", "", "", "download"},
        {"nothing, with a type", "", "text/plain", "download.txt"},
        {"only dots and blanks", " . . ", "application/pdf", "download.pdf"},
        {"control characters go", QStringLiteral("a\x01" "b\nc\r\td\x7f.txt"), "", "abcd.txt"},
        {"C1 controls go", QString::fromUtf16(u"a\u0085b\u009b.txt"), "", "ab.txt"},
        {"direction overrides go", QString::fromUtf16(u"photo\u202Egpj.exe"), "", "photogpj.exe"},
        {"invisible joiners go", QString::fromUtf16(u"a\u200Db\uFEFF.txt"), "", "ab.txt"},
        {"line separators go", QString::fromUtf16(u"a\u2028b.txt"), "", "ab.txt"},
        {"a lone surrogate goes", QString::fromUtf16(u"a") + QChar(0xD800) + QStringLiteral("b.txt"), "", "ab.txt"},
        {"a pair stays", QString::fromUtf16(u"\U0001F600.txt"), "", QString::fromUtf16(u"\U0001F600.txt")},
        {"names other systems refuse", "a<b>c:d\"e|f?g*h.txt", "", "a_b_c_d_e_f_g_h.txt"},
        {"leading blanks and dots", "  ...secret.txt", "", "secret.txt"},
        {"trailing dots and blanks", "file.txt. . ", "", "file.txt"},
        {"a NUL inside", QStringLiteral("a") + QChar(0) + QStringLiteral("b.zip"), "", "ab.zip"},
        {"1,000 characters keep the extension", longStem + ".zip", "", QString(196, QLatin1Char('a')) + ".zip"},
        {"long Chinese is cut between characters", longChinese + ".zip", "", QString(65, QChar(0x4E2D)) + ".zip"},
        {"a long name without extension", longStem, "", QString(200, QLatin1Char('a'))},
        {"an extension too long to be one", QString(190, QLatin1Char('b')) + "." + QString(30, QLatin1Char('c')), "",
         QString(190, QLatin1Char('b')) + "." + QString(9, QLatin1Char('c'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        const QString made = SafeDownloadName(c.server, c.mime);
        EXPECT_EQ(made, c.expected);
        EXPECT_LE(made.toUtf8().size(), kMaxDownloadNameBytes);
        EXPECT_FALSE(made.contains(QLatin1Char('/')));
        EXPECT_FALSE(made.startsWith(QLatin1Char('.')));
    }
}

// A name the engine gives as raw bytes, one character a byte: read as UTF-8
// when valid, else as code page 936 when valid, else kept; a name already
// read stays. A code page 936 character whose second byte is "\\" stays one
// character when the name is made safe.
TEST(DownloadNames, RawByteNamesAreReadAsUtf8ThenGbk)
{
    const auto raw = [](const QByteArray& bytes) { return QString::fromLatin1(bytes); };
    const struct {
        const char* why;
        QString server;
        QString decoded;
        QString saved;
    } cases[] = {
        {"code page 936", raw("\xB9\xFA\xB1\xEA\xC3\xFB\xD7\xD6.txt"), u"国标名字.txt"_qs, u"国标名字.txt"_qs},
        {"UTF-8", raw("\xE6\x8A\xA5\xE5\x91\x8A 2026.txt"), u"报告 2026.txt"_qs, u"报告 2026.txt"_qs},
        {"valid both ways: UTF-8 first", raw("caf\xC3\xA9.txt"), u"café.txt"_qs, u"café.txt"_qs},
        {"ASCII", raw("plain-name.zip"), u"plain-name.zip"_qs, u"plain-name.zip"_qs},
        {"Latin-1 that is neither", raw("caf\xE9.txt"), u"caf\u00E9.txt"_qs, u"caf\u00E9.txt"_qs},
        {"a lone lead byte at the end", raw("name.t\xB9"), u"name.t\u00B9"_qs, u"name.t\u00B9"_qs},
        {"a second byte that is a backslash", raw("\x81\x5C\xB3\xB5.txt"), u"乗车.txt"_qs, u"乗车.txt"_qs},
        {"read already, a character beyond a byte", u"报告\u00B9\u00FA.txt"_qs, u"报告\u00B9\u00FA.txt"_qs,
         u"报告\u00B9\u00FA.txt"_qs},
        {"code page 936 with folders", raw("..\\\xB9\xFA/\xB1\xEA.txt"), u"..\\国/标.txt"_qs, u"标.txt"_qs},
        {"empty", QString(), QString(), u"download"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(DecodeServerFileName(c.server), c.decoded);
        EXPECT_EQ(SafeDownloadName(DecodeServerFileName(c.server)), c.saved);
    }
}

TEST(DownloadNames, AFreeNameAvoidsEveryClash)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto make = [&](const QString& name) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    make("a.zip");
    make("a (1).zip");
    make("b");
    make("c.tar.gz");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("link.txt")));
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"new.zip", "new.zip"},
        {"a.zip", "a (2).zip"},
        {"b", "b (1)"},
        {"c.tar.gz", "c (1).tar.gz"},
        {"folder.txt", "folder (1).txt"},
        {"link.txt", "link (1).txt"}, // a link that points nowhere is taken too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FreeDownloadName(dir.path(), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected));
    }
}

TEST(DownloadNames, WhatTheDesktopWouldRun)
{
    using namespace std::string_view_literals;
    const struct {
        std::string_view name;
        std::string_view mime;
        bool runs;
    } cases[] = {
        {"report.pdf", "application/pdf", false},
        {"photo.jpg", "image/jpeg", false},
        {"archive.zip", "application/zip", false},
        {"notes.txt", "text/plain", false},
        {"page.html", "text/html", false},
        {"data.bin.txt", "text/plain", false},
        {"app.desktop", "application/octet-stream", true},
        {"setup.sh", "text/plain", true},
        {"SETUP.SH", "", true},
        {"tool.py", "", true},
        {"game.AppImage", "", true},
        {"installer.exe", "application/octet-stream", true},
        {"installer.msi", "", true},
        {"run.bat", "", true},
        {"lib.jar", "", true},
        {"firmware.bin", "", true},
        // The server's type counts when the name says nothing.
        {"install", "application/x-shellscript", true},
        {"install", "application/x-executable", true},
        {"launcher", "application/x-desktop", true},
        {"tool", "application/x-msdownload; charset=binary", true},
        {"readme", "text/plain", false},
        {"readme", "", false},
        // No file can bear a NUL in its name; the type lookup by name must
        // never see one (it read past its table on these names).
        {"\x84\xff\xff.\0\0\0\0\0\0\0.\0\0\0\0\0 \0.....\0\x14\0\0\0\0......licatko..\0\0.t"sv,
         "ap>\0\0\0\0\0\0\0\x16n/zi"sv, true},
        {"\0\0\0\0\0\0\0.t"sv, "", true},
        {"notes\0.txt"sv, "text/plain", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::string(c.mime));
        const QString name = QString::fromUtf8(c.name.data(), qsizetype(c.name.size()));
        EXPECT_EQ(DesktopWouldRun(name, QString::fromUtf8(c.mime.data(), qsizetype(c.mime.size()))), c.runs);
    }
}

// The folder is the one `xdg-user-dir DOWNLOAD` names when it exists, else
// ~/Downloads, else the home folder.
TEST(DownloadNames, TheDownloadFolder)
{
    const struct {
        const char* name;
        const char* userDirsLine; // null: no user-dirs.dirs
        const char* environment;  // null: unset; "~" stands for the home folder
        QStringList folders;      // made in the home folder
        const char* expected;     // relative to the home folder; "" the home folder
        bool sameAsTool;
    } cases[] = {
        {"the user's file", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"", nullptr, {"下载", "Downloads"}, "下载", true},
        {"the file before the environment", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"", "~/elsewhere",
         {"下载", "elsewhere"}, "下载", true},
        {"the environment when the file names none", "XDG_MUSIC_DIR=\"$HOME/Music\"", "~/elsewhere",
         {"elsewhere"}, "elsewhere", true},
        {"a named folder that is missing", "XDG_DOWNLOAD_DIR=\"$HOME/下载\"", nullptr, {"Downloads"}, "Downloads",
         false},
        {"~/Downloads when nothing names one", nullptr, nullptr, {"Downloads"}, "Downloads", false},
        {"the home folder at last", nullptr, nullptr, {}, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempHome home;
        ScopedEnv env;
        for (const QString& folder : c.folders)
            ASSERT_TRUE(QDir(home.path()).mkpath(folder));
        if (c.userDirsLine) {
            QFile dirs(home.path() + QStringLiteral("/.config/user-dirs.dirs"));
            ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
            dirs.write(QByteArray(c.userDirsLine) + "\n");
        }
        if (c.environment)
            env.set("XDG_DOWNLOAD_DIR", QByteArray(c.environment).replace("~", QFile::encodeName(home.path())));
        else
            env.unset("XDG_DOWNLOAD_DIR");
        const QString expected = *c.expected ? home.path() + QLatin1Char('/') + QString::fromUtf8(c.expected)
                                             : home.path();
        const QString found = shell::DownloadFolder();
        EXPECT_EQ(found, expected);
        if (c.sameAsTool) {
            QProcess tool;
            tool.start(QStringLiteral("xdg-user-dir"), {QStringLiteral("DOWNLOAD")});
            ASSERT_TRUE(tool.waitForFinished(30000)) << "xdg-user-dir (package xdg-user-dirs) is needed";
            EXPECT_EQ(found, QDir::cleanPath(QString::fromUtf8(tool.readAllStandardOutput()).trimmed()));
        }
    }
}

// The prompt's size: the announced length, else what arrived once it is
// all there, else unknown.
TEST(DownloadTexts, ThePromptsSize)
{
    const struct {
        qint64 announced, received;
        bool complete;
        const char* text;
    } cases[] = {
        {3 * 1024 * 1024, 0, false, "3.0 MB"},       // announced, nothing arrived yet
        {3 * 1024 * 1024, 1024 * 1024, false, "3.0 MB"},
        {1536, 1536, true, "1.5 KB"},
        {-1, 4096, false, "未知"},                    // not announced, still arriving
        {0, 4096, false, "未知"},                     // the engine's 0 is no length
        {-1, 4096, true, "4.0 KB"},                   // not announced, all there
        {0, 0, true, "0 字节"},                       // an empty file
        {-1, 0, false, "未知"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.announced << " " << c.received << " " << c.complete);
        EXPECT_EQ(DownloadPrompt::SizeText(c.announced, c.received, c.complete), QString::fromUtf8(c.text));
    }
}

TEST(DownloadTexts, SizesTimesAndCompleteness)
{
    EXPECT_EQ(DownloadSizeText(-1), "未知");
    EXPECT_EQ(DownloadSizeText(512), "512 字节");
    EXPECT_EQ(DownloadSizeText(3 * 1024 * 1024), "3.0 MB");
    EXPECT_EQ(DownloadSizeText(1536), "1.5 KB");
    EXPECT_EQ(DownloadSizeText(qint64(200) * 1024 * 1024 * 1024), "200.0 GB");
    EXPECT_EQ(DownloadSpeedText(2.5 * 1024 * 1024), "2.5 MB/秒");
    EXPECT_EQ(DownloadTimeLeftText(-1), "未知");
    EXPECT_EQ(DownloadTimeLeftText(5), "约 5 秒");
    EXPECT_EQ(DownloadTimeLeftText(200), "约 3 分 20 秒");
    EXPECT_EQ(DownloadTimeLeftText(3 * 3600 + 120), "约 3 小时 2 分");
    EXPECT_EQ(DownloadFailureText(20), "网络错误，连接中断，文件不完整");
    EXPECT_EQ(DownloadFailureText(999), "未知错误（代码 999）");

    const struct {
        qint64 received, announced, onDisk;
        bool whole;
    } cases[] = {
        {100, 100, 100, true},
        {100, -1, 100, true},  // no length announced: what arrived
        {0, 0, 0, true},
        {50, 100, 50, false},  // cut off
        {100, 100, 50, false}, // the file on disk is short
        {120, 100, 120, false},
        {-1, -1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.received << " " << c.announced << " " << c.onDisk);
        EXPECT_EQ(DownloadHoldsEveryByte(c.received, c.announced, c.onDisk), c.whole);
    }
}

// Entries of a folder as "path/" for folders and "path=bytes" for files,
// sorted; a page save's own folder left out.
QStringList folderEntries(const QString& folder)
{
    QStringList out;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString rel = QDir(folder).relativeFilePath(path);
        if (rel.startsWith(QLatin1String(".corvane-save-")))
            continue;
        out << (it.fileInfo().isDir() ? rel + QLatin1Char('/') : rel + QLatin1Char('=') + QString::fromUtf8(readFile(path)));
    }
    out.sort();
    return out;
}

// Makes the entries ("path/" a folder, "path=bytes" a file) under `folder`.
void makeEntries(const QString& folder, const QStringList& entries)
{
    for (const QString& e : entries) {
        if (e.endsWith(QLatin1Char('/'))) {
            ASSERT_TRUE(QDir(folder).mkpath(e));
        } else {
            const QString path = QDir(folder).filePath(e.section(QLatin1Char('='), 0, 0));
            QDir().mkpath(QFileInfo(path).absolutePath());
            writeFile(path, e.section(QLatin1Char('='), 1).toUtf8());
        }
    }
}

// The speed is what arrived over the last seconds and the time left
// follows from it; once nothing has arrived for a while the window says so
// and knows no time left, until bytes come again. The counts are noted
// twice a second, as the window's timer notes them.
TEST(DownloadTexts, SpeedAndTimeLeftFromRecentCounts)
{
    struct Segment {
        qint64 untilMs;
        double bytesPerMs;
    };
    const struct {
        const char* why;
        QList<Segment> segments; // from 0 ms and 0 bytes
        qint64 atMs;
        qint64 total;
        const char* speed;
        const char* left;
    } cases[] = {
        {"100,000 of 1,000,000 bytes, then nothing for 11 minutes", {{1000, 100}, {660000, 0}}, 660000, 1000000,
         "没有收到数据", "未知"},
        {"a steady flow", {{10000, 102.4}}, 10000, 3072000, "100.0 KB/秒", "约 20 秒"},
        {"fast, then slow: the recent rate, not the average", {{10000, 1024}, {20000, 10.24}}, 20000, 20480000,
         "10.0 KB/秒", "约 16 分 30 秒"},
        {"4 s of nothing: slower, not yet stopped", {{10000, 102.4}, {14000, 0}}, 14000, 3072000, "20.0 KB/秒",
         "约 1 分 40 秒"},
        {"5 s of nothing: stopped", {{10000, 102.4}, {15000, 0}}, 15000, 3072000, "没有收到数据", "未知"},
        {"bytes come again", {{10000, 102.4}, {60000, 0}, {60500, 102.4}, {61000, 0}}, 61000, 3072000,
         "10.0 KB/秒", "约 3 分 15 秒"},
        {"nothing from the start", {{6000, 0}}, 6000, 3072000, "没有收到数据", "未知"},
        {"too soon to tell", {{0, 0}}, 300, 3072000, "未知", "未知"},
        {"no length announced", {{10000, 102.4}}, 10000, -1, "100.0 KB/秒", "未知"},
        {"all there", {{10000, 102.4}}, 10000, 1024000, "100.0 KB/秒", "约 0 秒"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        DownloadRate rate;
        qint64 ms = 0;
        double received = 0;
        rate.Note(0, 0);
        for (const Segment& s : c.segments) {
            while (ms + 500 <= s.untilMs) {
                ms += 500;
                received += 500 * s.bytesPerMs;
                rate.Note(ms, qint64(received));
            }
        }
        const DownloadRate::Texts t = rate.At(c.atMs, c.total);
        EXPECT_EQ(t.speed, QString::fromUtf8(c.speed));
        EXPECT_EQ(t.timeLeft, QString::fromUtf8(c.left));
        EXPECT_EQ(t.stalled, t.speed == QStringLiteral("没有收到数据"));
    }

    // The engine starts over at nothing: the measure starts again with it.
    DownloadRate rate;
    for (qint64 ms = 0; ms <= 10000; ms += 500)
        rate.Note(ms, ms * 1024);
    rate.Note(10500, 0);
    rate.Note(11000, 51200);
    EXPECT_EQ(rate.At(11000, 3072000).speed, "100.0 KB/秒");
}

// A page written into its save folder takes its place: the file in one
// rename, a complete page's resource folder beside it (an old one of that
// name exchanged); when a step fails, the folder is as it was.
TEST(PageSaves, PutInPlaceWholeOrNotAtAll)
{
    const struct {
        const char* name;
        QString target;
        QStringList before;  // the target's folder
        QStringList written; // what the engine wrote into the save's folder
        bool ok;
        QStringList after; // the target's folder; empty: as before
    } cases[] = {
        {"a new archive", "page.mht", {"other.txt=keep"}, {"page.mht=new"}, true, {"other.txt=keep", "page.mht=new"}},
        {"an archive over the old file",
         "page.mht",
         {"page.mht=old", "other.txt=keep"},
         {"page.mht=new"},
         true,
         {"other.txt=keep", "page.mht=new"}},
        {"a complete page beside nothing",
         "网页 1.html",
         {},
         {"网页 1.html=new", "网页 1_files/", "网页 1_files/a.png=img"},
         true,
         {"网页 1.html=new", "网页 1_files/", "网页 1_files/a.png=img"}},
        {"a complete page over the old one and its folder",
         "page.html",
         {"page.html=old", "page_files/", "page_files/stale.css=old"},
         {"page.html=new", "page_files/", "page_files/a.png=img"},
         true,
         {"page.html=new", "page_files/", "page_files/a.png=img"}},
        {"a file bears the resource folder's name",
         "page.html",
         {"page.html=old", "page_files=mine"},
         {"page.html=new", "page_files/", "page_files/a.png=img"},
         false,
         {}},
        {"the file cannot take its place: the old folder goes back",
         "page.html",
         {"page.html/", "page.html/x=keep", "page_files/", "page_files/old.css=old"},
         {"page.html=new", "page_files/", "page_files/a.png=img"},
         false,
         {}},
        {"the engine wrote nothing", "page.mht", {"page.mht=old"}, {}, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        makeEntries(dir.path(), c.before);
        const QString target = dir.filePath(c.target);
        const QStringList before = folderEntries(dir.path());
        const QString folder = MakePageSaveFolder(target);
        ASSERT_FALSE(folder.isEmpty());
        makeEntries(folder, c.written);

        const SaveResult r = PutSavedPageInPlace(folder, target);
        EXPECT_EQ(r.ok, c.ok) << r.reason.toStdString();
        EXPECT_EQ(r.reason.isEmpty(), c.ok);
        EXPECT_EQ(folderEntries(dir.path()), c.ok ? c.after : before);
        EXPECT_TRUE(QDir(folder).removeRecursively());
    }

    // The new file and resource folder have the permissions of those they
    // replaced.
    QTemporaryDir dir;
    const QString target = dir.filePath("page.html");
    const QString resources = dir.filePath("page_files");
    makeEntries(dir.path(), {"page.html=old", "page_files/"});
    const QString folder = MakePageSaveFolder(target);
    makeEntries(folder, {"page.html=new", "page_files/", "page_files/a.png=img"});
    auto mode = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0u;
    };
    ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0640), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(resources).constData(), 0750), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath("page.html")).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(QDir(folder).filePath("page_files")).constData(), 0700), 0);
    ASSERT_TRUE(PutSavedPageInPlace(folder, target).ok);
    EXPECT_EQ(mode(target), 0640u);
    EXPECT_EQ(mode(resources), 0750u);
    EXPECT_EQ(readFile(target), "new");
    EXPECT_TRUE(QFileInfo::exists(resources + QStringLiteral("/a.png")));
}

// The engine reports a page saved even when nothing or only part was
// written (a full disk): the file must be there and not empty, and a web
// archive must end with the closing boundary its head announces.
TEST(PageSaves, WhatTheEngineWroteIsCheckedWhole)
{
    const QByteArray head = "From: <Saved by Blink>\r\nSubject: t\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/related;\r\n\ttype=\"text/html\";\r\n"
                            "\tboundary=\"----MultipartBoundary--abc----\"\r\n\r\n"
                            "------MultipartBoundary--abc----\r\nContent-Type: text/html\r\n\r\n<html></html>\r\n";
    const struct {
        const char* name;
        std::optional<QByteArray> bytes; // none: no file
        bool archive;
        bool whole;
    } cases[] = {
        {"no file", std::nullopt, false, false},
        {"an empty page", QByteArray(), false, false},
        {"a page", QByteArray("<html></html>"), false, true},
        {"a whole archive", head + "------MultipartBoundary--abc------\r\n", true, true},
        {"a whole archive without a last line end", head + "------MultipartBoundary--abc------", true, true},
        {"an archive cut off", head, true, false},
        {"an archive cut inside its last boundary", head + "------MultipartBoundary--ab", true, false},
        {"an archive without a boundary", QByteArray("From: x\r\n\r\n<html></html>"), true, false},
        {"an empty archive", QByteArray(), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString file = dir.filePath("page.mht");
        if (c.bytes)
            writeFile(file, *c.bytes);
        const SaveResult r = CheckSavedPage(file, c.archive);
        EXPECT_EQ(r.ok, c.whole) << r.reason.toStdString();
        if (!c.whole)
            EXPECT_TRUE(r.reason.contains(file)) << r.reason.toStdString();
    }
}

// The save's folder lies beside the file, hidden and private; where none
// can be made the reason says so, and the user reads it in Chinese.
TEST(PageSaves, TheSaveFolderAndTheFailureText)
{
    QTemporaryDir dir;
    const QString target = dir.filePath("page.mht");
    const QString a = MakePageSaveFolder(target);
    const QString b = MakePageSaveFolder(target);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    EXPECT_EQ(QFileInfo(a).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(a).fileName().startsWith(QLatin1Char('.')));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(a).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // A read-only file is not replaced, though its folder would allow it.
    const QString readOnly = dir.filePath("kept.mht");
    writeFile(readOnly, "kept");
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner));
    {
        ScopedImmutable fixedFile(readOnly);
        if (!fixedFile.set && ::geteuid() == 0)
            GTEST_SKIP() << "cannot make a file read-only for the super-user here";
        QString why;
        EXPECT_TRUE(MakePageSaveFolder(readOnly, &why).isEmpty());
        EXPECT_TRUE(why.startsWith(readOnly)) << why.toStdString();
    }
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral(".corvane-save-*")}, QDir::Dirs | QDir::Hidden).size(), 2);

    const QString closed = dir.filePath("closed");
    ASSERT_TRUE(QDir().mkdir(closed));
    ASSERT_TRUE(QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner));
    ScopedImmutable fixed(closed);
    if (!fixed.set && ::geteuid() == 0)
        GTEST_SKIP() << "cannot make a folder unwritable for the super-user here";
    QString why;
    EXPECT_TRUE(MakePageSaveFolder(closed + QStringLiteral("/page.mht"), &why).isEmpty());
    EXPECT_TRUE(why.contains(closed)) << why.toStdString();

    const QString text = PageSaveFailureText(closed + QStringLiteral("/page.mht"), why, true);
    EXPECT_TRUE(text.startsWith(QStringLiteral("网页没有保存到文件：")));
    EXPECT_EQ(PageSaveFailureText(target, target + QStringLiteral("：Permission denied"), false),
              QStringLiteral("网页没有保存到文件：\r\n") + target + QStringLiteral("\r\n\r\n权限不足"));
    EXPECT_TRUE(text.contains(QStringLiteral("权限不足")) || text.contains(QStringLiteral("不允许"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("原来的文件没有改动。")));
    EXPECT_FALSE(PageSaveFailureText(target, why, false).contains(QStringLiteral("原来的文件")));
}

} // namespace
