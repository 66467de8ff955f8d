// Every save path against failures made real: what the caller can tell the
// user, the line Error.Log gets, and the stored bytes, which stay as they
// were.
#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mMainSettings.h"
#include "app/mRunState.h"
#include "app/mSettingIO.h"
#include "app/mSettingIO_Lists.h"
#include "app/SettingsServices.h"
#include "favorites/mPageLists.h"
#include "support/SettingsFixture.h"
#include "support/WriteFailures.h"

#include <QFileInfo>
#include <sys/inotify.h>
#include <functional>
#include <memory>

namespace {

enum class Failure { Immutable, FolderInPlace, HeldByAnotherProcess };

const char* nameOf(Failure f)
{
    switch (f) {
    case Failure::Immutable: return "immutable";
    case Failure::FolderInPlace: return "folder in place";
    case Failure::HeldByAnotherProcess: return "held by another process";
    }
    return "";
}

struct SavePath {
    const char* name;
    const char* file;   // the file the save writes
    const char* logged; // what its Error.Log line names
    std::function<SaveResult()> save;
};

class SaveFailures : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[General]\nver=1\n[Other]\nPreventPopWindow= 1\n"));
        AppGlobals& g = appGlobals();
        g.gUrlFilters = {QString(), QStringLiteral("*.ads.*"), QStringLiteral("*pop*")};
        g.gUrlFilterCount = 2;
        g.gProxies = {ProxyEntry{}, ProxyEntry{QStringLiteral("p"), QStringLiteral("h"), QStringLiteral("1"), 0, {}}};
        g.gProxyCount = 1;
        ASSERT_TRUE(SaveSettingsToIni(false).ok);
        ASSERT_TRUE(SaveProxyList().ok);
        ASSERT_TRUE(WritePageList(path(QStringLiteral("Config.dat")), QString::fromLatin1(kOpenedPagesStream),
                                  {{QStringLiteral("a"), QStringLiteral("http://a/")}})
                        .ok);
        // What the saves below are asked to write differs from what is stored.
        g.gUrlFilters.append(QStringLiteral("*new*"));
        g.gUrlFilterCount = 3;
        g.gProxies[1].Name = QStringLiteral("changed");
        g.gPreventPopWindow = 3;
        g.gIndexPage = QStringLiteral("http://changed/");
        QFile::remove(path(QStringLiteral("Error.Log")));
    }

    QString log() const { return readIni(QStringLiteral("Error.Log")); }
};

TEST_F(SaveFailures, EverySavePathReportsARealFailureAndKeepsTheStoredBytes)
{
    const QString config = path(QStringLiteral("Config.dat"));
    const SavePath tarnwick[] = {
        {"settings", "tarnwick.ini", "SaveSettingsToIni", [] { return SaveSettingsToIni(false); }},
        {"settings at exit", "tarnwick.ini", "SaveSettingsToIni", [] { return SaveSettingsToIni(true); }},
        {"tool bars", "tarnwick.ini", "SaveToolSettingsToIni",
         [] { return LogSaveResult(QStringLiteral("SaveToolSettingsToIni"), SaveToolSettingsToIni(false)); }},
        {"window state", "tarnwick.ini", "SaveWindowState",
         [] { return LogSaveResult(QStringLiteral("SaveWindowState"), SaveWindowState(0, QRect(1, 2, 300, 200))); }},
        {"page group", "tarnwick.ini", "SavePageGroupTmp", [this] {
             return LogSaveResult(QStringLiteral("SavePageGroupTmp"),
                                  SavePageGroup(path(QStringLiteral("tarnwick.ini")), {QStringLiteral("http://x/")}));
         }},
    };
    const SavePath configDat[] = {
        {"settings", "Config.dat", "SaveUrlFilter", [] { return SaveSettingsToIni(false); }},
        {"URL filter", "Config.dat", "SaveUrlFilter", [] { return SaveUrlFilter(); }},
        {"page rules", "Config.dat", "SavePageRules", [] { return SavePageRules(); }},
        {"proxy list", "Config.dat", "SaveProxyList", [] { return SaveProxyList(); }},
        {"opened pages", "Config.dat", "SaveOpenedPages", [config] {
             return LogSaveResult(QStringLiteral("SaveOpenedPages"),
                                  WritePageList(config, QString::fromLatin1(kOpenedPagesStream), {}));
         }},
        {"closed pages", "Config.dat", "SaveClosedPages", [config] {
             return LogSaveResult(QStringLiteral("SaveClosedPages"),
                                  WritePageList(config, QString::fromLatin1(kClosedPagesStream), {}));
         }},
    };
    struct Row {
        const SavePath* save;
        Failure failure;
    };
    QList<Row> rows;
    for (const SavePath& s : tarnwick)
        for (Failure f : {Failure::Immutable, Failure::FolderInPlace})
            rows.append({&s, f});
    for (const SavePath& s : configDat)
        for (Failure f : {Failure::Immutable, Failure::FolderInPlace, Failure::HeldByAnotherProcess})
            rows.append({&s, f});

    for (const Row& row : rows) {
        const QString file = QString::fromLatin1(row.save->file);
        SCOPED_TRACE(std::string(row.save->name) + " / " + nameOf(row.failure));
        QFile::remove(path(QStringLiteral("Error.Log")));
        const QByteArray before = readBytes(file);
        ASSERT_FALSE(before.isEmpty());
        SaveResult result;
        bool unchanged = false;
        switch (row.failure) {
        case Failure::Immutable: {
            ScopedImmutable immutable(path(file));
            if (!immutable.set) {
                ADD_FAILURE() << "the file system cannot make a file immutable here";
                continue;
            }
            result = row.save->save();
            unchanged = readBytes(file) == before;
            break;
        }
        case Failure::FolderInPlace: {
            FolderInPlace folder(path(file));
            ASSERT_TRUE(folder.ok());
            result = row.save->save();
            unchanged = QFileInfo(path(file)).isDir() && QDir(path(file)).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
            break;
        }
        case Failure::HeldByAnotherProcess: {
            HeldByAnotherProcess held(lockwait::LockFileName(path(file)));
            ASSERT_TRUE(held.ok());
            result = row.save->save();
            unchanged = readBytes(file) == before;
            break;
        }
        }
        EXPECT_FALSE(result.ok);
        const QString told = SaveFailureText(result);
        EXPECT_TRUE(told.startsWith(QStringLiteral("设置没有保存："))) << told.toStdString();
        EXPECT_TRUE(told.contains(path(file))) << told.toStdString();
        EXPECT_TRUE(log().contains(QString::fromLatin1(row.save->logged))) << log().toStdString();
        EXPECT_TRUE(log().contains(path(file))) << log().toStdString();
        EXPECT_TRUE(unchanged);
        EXPECT_EQ(readBytes(file), before);
        // The next start tells the cause from these words. Config.dat's
        // store words a folder in its place as a file it may not open.
        const bool folderInPlace = row.failure == Failure::FolderInPlace;
        const runstate::SaveCause cause = row.failure == Failure::HeldByAnotherProcess ? runstate::SaveCause::Held
            : folderInPlace && file != QLatin1String("Config.dat")                    ? runstate::SaveCause::NotPlain
                                                                                      : runstate::SaveCause::NotWritable;
        for (const QString& line : result.reason.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            EXPECT_EQ(runstate::CauseOf(line), cause) << line.toStdString();
    }
}

// A list that could not be read in this run is kept, and the save says it
// is not whole; the settings file still takes its keys.
TEST_F(SaveFailures, AListKeptBecauseItWasNotReadMakesTheSaveNotWhole)
{
    appGlobals().gUrlFilterUnread = true;
    const QByteArray before = readBytes(QStringLiteral("Config.dat"));
    const SaveResult result = SaveSettingsToIni(false);
    EXPECT_FALSE(result.ok);
    // Told as the user calls the list.
    EXPECT_TRUE(result.reason.startsWith(QStringLiteral("网址过滤列表在本次启动时没有读取"))) << result.reason.toStdString();
    EXPECT_TRUE(log().contains(QStringLiteral("SaveUrlFilter"))) << log().toStdString();
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    EXPECT_EQ(ini.ReadKey(QStringLiteral("General"), QStringLiteral("IndexPage"), QString()), QStringLiteral("http://changed/"));
    appGlobals().gUrlFilterUnread = false;
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_NE(readBytes(QStringLiteral("Config.dat")), before);
}

// A list not read in this run is kept at every settings save, for as long
// as the run lasts: Error.Log has one line for it, not one a save, and one
// more when it is written again; kept again later, it is told again. The
// same holds for the plain settings of a settings file that was not read.
TEST_F(SaveFailures, AKeptListLeavesOneLineUntilItIsWrittenAgain)
{
    bool loaded = false;
    settingsServices().savePluginList = [&] { return loaded ? SaveResult::Ok() : KeepStoredList(QStringLiteral("SavePluginList")); };
    const auto lines = [&](const QString& text) { return log().split(u'\n').filter(text).size(); };
    const QString kept = QStringLiteral("SavePluginList\tthe stored list was not read whole in this run; it is kept as it was");
    const QString again = QStringLiteral("SavePluginList\twritten again after");
    for (int turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_EQ(lines(kept), 1) << log().toStdString();
    EXPECT_EQ(lines(again), 0);
    loaded = true;
    ASSERT_TRUE(SaveSettingsToIni(true).ok);
    ASSERT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_EQ(lines(again + QStringLiteral(" 5 saves")), 1) << log().toStdString();
    loaded = false;
    ASSERT_TRUE(SaveSettingsToIni(true).ok);
    ASSERT_TRUE(SaveSettingsToIni(true).ok);
    EXPECT_EQ(lines(kept), 2) << log().toStdString();

    appGlobals().gSettingsFileUnread = true;
    for (int turn = 0; turn < 5; ++turn)
        ASSERT_TRUE(SaveToolSettingsToIni(true).ok);
    EXPECT_EQ(lines(QStringLiteral("SaveToolSettingsToIni\t")), 1) << log().toStdString();
}

// The whole settings save is one replacement of tarnwick.ini, whatever the
// number of keys and sections it writes.
TEST_F(SaveFailures, TheSettingsSaveReplacesTheSettingsFileOnce)
{
    // Every rename onto the name is one replacement of the file.
    const int q = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(q, 0);
    ASSERT_GE(::inotify_add_watch(q, QFile::encodeName(m_dir.path()).constData(), IN_MOVED_TO), 0);
    ASSERT_TRUE(SaveSettingsToIni(false).ok);
    int replacements = 0;
    alignas(inotify_event) char buf[8192];
    for (ssize_t n; (n = ::read(q, buf, sizeof buf)) > 0;) {
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len && QByteArray(e->name) == "tarnwick.ini")
                ++replacements;
            at += ssize_t(sizeof(inotify_event) + e->len);
        }
    }
    ::close(q);
    EXPECT_EQ(replacements, 1);
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    EXPECT_EQ(ini.ReadKey(QStringLiteral("Other"), QStringLiteral("PreventPopWindow"), QString()), QStringLiteral("3"));
}

} // namespace
