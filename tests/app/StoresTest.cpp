// The stores checked at start: which files count as damaged, held or fine,
// the dated name a damaged one is set aside under, and the setting aside.
#include "app/AppGlobals.h"
#include "app/SettingsServices.h"
#include "app/cStorage.h"
#include "app/mStores.h"
#include "app/cINIFile.h"
#include "app/mSearchLists.h"
#include "platform/plainfile.h"
#include "program/mMain.h"
#include "support/QStringPrinter.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file's content and the state the check gives it.
struct Case {
    const char* name;
    QByteArray content;
    StoreState want;
};

class StoresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetAppGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    }
    void TearDown() override { resetAppGlobals(); }
    QString write(const QString& name, const QByteArray& bytes)
    {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return f.fileName();
    }
    // A compound file with one list in it, as the program writes it.
    QString validCompoundFile(const QString& name)
    {
        cStorage st;
        EXPECT_TRUE(st.OpenFile(dir.filePath(name), QStringLiteral("urlfilter")));
        st.PutInteger(1, 4);
        st.WriteString(QStringLiteral("ads"), 4);
        st.CloseFile();
        return dir.filePath(name);
    }
    QTemporaryDir dir;
};

TEST_F(StoresTest, CompoundFileStates)
{
    const QString valid = validCompoundFile(QStringLiteral("good.dat"));
    QFile whole(valid);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    const Case cases[] = {
        {"empty", QByteArray(), StoreState::Damaged},
        {"text", QByteArray("[General]\r\nIsNormal=1\r\n"), StoreState::Damaged},
        {"cut in half", bytes.left(bytes.size() / 2), StoreState::Damaged},
        {"header only", bytes.left(512), StoreState::Damaged},
        {"whole", bytes, StoreState::Fine},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompoundFileState(write(QStringLiteral("x.dat"), c.content)), c.want) << c.name;
    EXPECT_EQ(CompoundFileState(dir.filePath(QStringLiteral("missing.dat"))), StoreState::Fine);
    // A stream far beyond any list the program writes (here 65 MB in a
    // storage) is damage: the file is set aside, not read into memory.
    {
        cStorage big;
        ASSERT_TRUE(big.OpenFile(dir.filePath(QStringLiteral("big.dat")), QStringLiteral("lists\\urlfilter")));
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 65; ++i)
            ASSERT_EQ(big.StmWrite(block.constData(), qint32(block.size())), block.size());
        big.CloseFile();
    }
    EXPECT_EQ(CompoundFileState(dir.filePath(QStringLiteral("big.dat"))), StoreState::Damaged);
    // Held by another user of the file: left alone.
    cStorage holder;
    ASSERT_TRUE(holder.OpenFile(valid, QStringLiteral("urlfilter")));
    EXPECT_EQ(CompoundFileState(valid), StoreState::Held);
}

TEST_F(StoresTest, IniFileStates)
{
    const Case cases[] = {
        {"empty", QByteArray(), StoreState::Damaged},
        {"blanks", QByteArray("  \r\n\r\n"), StoreState::Damaged},
        {"zeros from a cut write", QByteArray("[General]\r\nIsNormal=1\r\n") + QByteArray(64, '\0'), StoreState::Damaged},
        {"no section", QByteArray("IsNormal=1\r\n"), StoreState::Damaged},
        {"settings", QByteArray("\xef\xbb\xbf[General]\r\nIsNormal=1\r\n"), StoreState::Fine},
        {"blank first line", QByteArray("\r\n [Visual]\r\n"), StoreState::Fine},
        {"header below other lines", QByteArray("IsNormal=1\n; note\n\t[Visual]\n"), StoreState::Fine},
        {"bracket inside a line", QByteArray("IsNormal=[1]\r\nx [y]\r\n"), StoreState::Damaged},
        {"mark cut short", QByteArray("\xef\xbb\n[Visual]\r\n"), StoreState::Fine},
        {"mark alone", QByteArray("\xef[Visual]\r\n"), StoreState::Damaged},
        // Large files are looked at in pieces of a megabyte: what spans two
        // pieces counts as it does within one.
        {"header after a megabyte", QByteArray((1 << 20) + 3, 'x') + "\n [Visual]\n", StoreState::Fine},
        {"mark across pieces", QByteArray((1 << 20) - 1, '\n') + "\xef\xbb\xbf [Visual]\n", StoreState::Fine},
        {"line across pieces", "x" + QByteArray(1 << 20, '[') + "\n", StoreState::Damaged},
        {"zeros after a megabyte", "[General]\n" + QByteArray(1 << 20, 'x') + QByteArray(8, '\0'), StoreState::Damaged},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IniFileState(write(QStringLiteral("t.ini"), c.content)), c.want) << c.name;
    EXPECT_EQ(IniFileState(dir.filePath(QStringLiteral("none.ini"))), StoreState::Fine);
}

// What may stand in a store's place: made at `path` (anything it points to
// goes into `aside`).
struct Thing {
    const char* name;
    std::function<bool(const QString& path, const QString& aside)> make;
    bool plain; // a plain file (through a link): read as usual
};

const Thing kThings[] = {
    {"FIFO", [](const QString& p, const QString&) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
     false},
    {"folder", [](const QString& p, const QString&) { return QDir().mkdir(p); }, false},
    {"device through a link", [](const QString& p, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), p); },
     false},
    {"link to a FIFO",
     [](const QString& p, const QString& aside) {
         return ::mkfifo(QFile::encodeName(aside).constData(), 0600) == 0 && QFile::link(aside, p);
     },
     false},
};

// Runs `check` on another thread and gives its answer. Should it hang on a
// FIFO after all, the test fails, and the FIFOs are opened for writing
// until it is back (a writer lets a waiting open go on, and its reads end).
template <class T>
std::optional<T> withoutWaiting(const std::function<T()>& check, const QStringList& fifos)
{
    auto answer = std::async(std::launch::async, check);
    if (answer.wait_for(std::chrono::seconds(20)) == std::future_status::ready)
        return answer.get();
    while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready)
        for (const QString& f : fifos) {
            const int w = ::open(QFile::encodeName(f).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0)
                ::close(w);
        }
    answer.get();
    return std::nullopt;
}

TEST_F(StoresTest, WhatIsNotAPlainFileIsDamagedAndNeverWaitedOn)
{
    using Check = StoreState (*)(const QString&);
    const std::pair<const char*, Check> checks[] = {{"compound file", CompoundFileState}, {"settings file", IniFileState}};
    for (const Thing& t : kThings)
        for (const auto& [kind, check] : checks) {
            const QString path = dir.filePath(QStringLiteral("store"));
            const QString aside = dir.filePath(QStringLiteral("elsewhere"));
            ASSERT_TRUE(t.make(path, aside)) << t.name;
            const std::optional<StoreState> state =
                withoutWaiting<StoreState>([&, c = check] { return c(path); }, {path, aside});
            EXPECT_TRUE(state.has_value()) << t.name << ", " << kind << ": the check waited on it";
            if (state)
                EXPECT_EQ(*state, StoreState::Damaged) << t.name << ", " << kind;
            QFile::remove(path);
            QDir(path).removeRecursively();
            QFile::remove(aside);
        }
    // A user's link to a store kept elsewhere is read as the store.
    const QString valid = validCompoundFile(QStringLiteral("real.dat"));
    ASSERT_TRUE(QFile::link(valid, dir.filePath(QStringLiteral("linked.dat"))));
    EXPECT_EQ(CompoundFileState(dir.filePath(QStringLiteral("linked.dat"))), StoreState::Fine);
    ASSERT_TRUE(QFile::link(write(QStringLiteral("real.ini"), "[General]\r\n"), dir.filePath(QStringLiteral("linked.ini"))));
    EXPECT_EQ(IniFileState(dir.filePath(QStringLiteral("linked.ini"))), StoreState::Fine);
}

TEST_F(StoresTest, WhatIsNotAPlainFileIsSetAsideAtStart)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString names[] = {QStringLiteral("Config.dat"), QStringLiteral("cboard.dat"), QStringLiteral("tarnwick.ini")};
    for (const Thing& t : kThings) {
        QStringList fifos;
        for (const QString& name : names) {
            const QString path = dir.filePath(name);
            ASSERT_TRUE(t.make(path, path + QStringLiteral(".target"))) << t.name;
            fifos << path << path + QStringLiteral(".target");
        }
        const std::optional<QList<SetAsideStore>> aside =
            withoutWaiting<QList<SetAsideStore>>([&] { return SetAsideDamagedStores(when); }, fifos);
        ASSERT_TRUE(aside.has_value()) << t.name << ": the start waited on it";
        ASSERT_EQ(aside->size(), 3) << t.name;
        for (const SetAsideStore& s : *aside) {
            // Renamed as it stands (a link as the link): nothing is deleted.
            EXPECT_FALSE(QFileInfo(dir.filePath(s.Name)).exists() || QFileInfo(dir.filePath(s.Name)).isSymLink())
                << t.name << " " << s.Name.toStdString();
            struct stat st {};
            EXPECT_EQ(::lstat(QFile::encodeName(s.SetAsideAs).constData(), &st), 0) << t.name;
        }
        QFile log(dir.filePath(QStringLiteral("Error.Log")));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly));
        EXPECT_EQ(log.readAll().count("is not a plain file; set aside as"), 3) << t.name;
        log.remove();
        // The next kind in a folder of its own.
        for (const QString& entry : QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QString p = dir.filePath(entry);
            if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
                QDir(p).removeRecursively();
            else
                QFile::remove(p);
        }
    }
}

// A settings file that is not a plain file is logged once however often
// it is read; the settings file itself is told once too, by the start's
// setting aside, though the start reads it before that.
TEST_F(StoresTest, ASettingsFileThatIsNotAPlainFileIsToldOnce)
{
    InstallNotPlainFileNotices();
    const QString engines = dir.filePath(QStringLiteral("search/searchs.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("search"))));
    ASSERT_EQ(::mkfifo(QFile::encodeName(engines).constData(), 0600), 0);
    const QString settings = dir.filePath(QStringLiteral("tarnwick.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(settings).constData(), 0600), 0);
    const std::optional<bool> read = withoutWaiting<bool>(
        [&] {
            for (int i = 0; i < 2; ++i) {
                EXPECT_THROW(ReadSearchEngineList(engines), std::exception);
                cINIFile ini;
                ini.IniFile = TarnwickIniPath();
                EXPECT_EQ(ini.ReadInt(QStringLiteral("General"), QStringLiteral("OnlyOne"), 0), 0);
            }
            return true;
        },
        {engines, settings});
    EXPECT_TRUE(read.has_value()) << "a read waited on a FIFO";
    EXPECT_EQ(SetAsideDamagedStores(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7))).size(), 1);
    plainfile::SetRefusalSink(nullptr);
    QFile log(dir.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_EQ(lines.count("Not a plain file\t" + QFile::encodeName(engines) + " is not a plain file"), 1) << lines.constData();
    EXPECT_EQ(lines.count("Not a plain file\t" + QFile::encodeName(settings)), 0) << lines.constData();
    EXPECT_EQ(lines.count("tarnwick.ini is not a plain file; set aside as"), 1) << lines.constData();
}

bool sparse(const QString& path, qint64 size)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.resize(size);
}

QByteArray readLog(const QString& path)
{
    QFile log(path);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// A settings file larger than any settings file ever is, is damage found by
// its size: even one of well-formed lines, and before a byte is read.
TEST_F(StoresTest, ASettingsFileBeyondItsCapIsDamaged)
{
    QByteArray lines = "[General]\r\n";
    while (lines.size() <= plainfile::kSettingsFileLimit)
        lines += "key=a value of some length to fill the file\r\n";
    EXPECT_EQ(IniFileState(write(QStringLiteral("big.ini"), lines)), StoreState::Damaged);
    lines.truncate(plainfile::kSettingsFileLimit);
    EXPECT_EQ(IniFileState(write(QStringLiteral("big.ini"), lines)), StoreState::Fine);

    const QString settings = write(QStringLiteral("tarnwick.ini"), lines + "k=v\r\n");
    const QList<SetAsideStore> aside = SetAsideDamagedStores(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(QFileInfo(aside[0].SetAsideAs).size(), plainfile::kSettingsFileLimit + 5);
    EXPECT_FALSE(QFileInfo::exists(settings));
    EXPECT_EQ(readLog(dir.filePath(QStringLiteral("Error.Log")))
                  .count(QFile::encodeName(settings) + " is larger than 8388608 bytes; set aside as"),
              1);
}

// tarnwick.ini and searchs.ini of 1 GB (sparse: no disk taken) are refused
// by their size at the first read, moved aside and logged once; the start's
// read of its settings before its look at the stores tells the settings
// file with the damaged stores, and the search engines' file with the
// other refusals.
TEST_F(StoresTest, HugeSettingsAndSearchFilesAreSetAsideAtTheirFirstRead)
{
    InstallNotPlainFileNotices();
    const QString engines = dir.filePath(QStringLiteral("search/searchs.ini"));
    ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("search"))));
    ASSERT_TRUE(sparse(engines, qint64(1) << 30));
    const QString settings = dir.filePath(QStringLiteral("tarnwick.ini"));
    ASSERT_TRUE(sparse(settings, qint64(1) << 30));
    for (int i = 0; i < 2; ++i) {
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        EXPECT_EQ(ini.ReadInt(QStringLiteral("General"), QStringLiteral("OnlyOne"), 5), 5);
        EXPECT_THROW(ReadSearchEngineList(engines), std::exception);
    }
    for (const QString& path : {engines, settings}) {
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
        const QStringList aside = QDir(QFileInfo(path).absolutePath())
                                      .entryList({QFileInfo(path).fileName() + QStringLiteral(".damaged-*")});
        ASSERT_EQ(aside.size(), 1) << path.toStdString();
        EXPECT_EQ(QFileInfo(QFileInfo(path).absolutePath() + u'/' + aside[0]).size(), qint64(1) << 30);
    }
    const QList<SetAsideStore> told = SetAsideDamagedStores(QDateTime::currentDateTime());
    // What waits to be shown goes with this test: a start of its own.
    InstallNotPlainFileNotices();
    plainfile::SetRefusalSink(nullptr);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0].Name, QStringLiteral("tarnwick.ini"));
    const QByteArray lines = readLog(dir.filePath(QStringLiteral("Error.Log")));
    for (const QString& path : {engines, settings})
        EXPECT_EQ(lines.count("Damaged store\t" + QFile::encodeName(path) + " is larger than 8388608 bytes; set aside as"),
                  1)
            << lines.constData();
    EXPECT_TRUE(DamagedStoresMessage(told).contains(QStringLiteral("全部设置")));
}

// The start's registry step with no store of settings under the registry's
// name: never waited on, moved aside, logged, and the start goes on.
TEST_F(StoresTest, TheStartsRegistryStepGoesOnPastAStoreThatIsNone)
{
    InstallNotPlainFileNotices();
    const QString registry = dir.filePath(QStringLiteral("registry"));
    ASSERT_TRUE(QDir().mkpath(registry));
    ScopedEnv env;
    env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(registry));
    const QString store = registry + QStringLiteral("/HKEY_CURRENT_USER.reg");
    const std::pair<const char*, std::function<bool()>> things[] = {
        {"FIFO", [&] { return ::mkfifo(QFile::encodeName(store).constData(), 0600) == 0; }},
        {"sparse 1 GB file", [&] { return sparse(store, qint64(1) << 30); }},
    };
    for (const auto& [name, make] : things) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(make());
        const std::optional<bool> done = withoutWaiting<bool>([] { SetBrowserEmulation(); return true; }, {store});
        EXPECT_TRUE(done.has_value()) << "the start waited on it";
        // The name is free for a fresh store.
        EXPECT_FALSE(QFileInfo::exists(store) || QFileInfo(store).isSymLink());
        const QByteArray lines = readLog(dir.filePath(QStringLiteral("Error.Log")));
        EXPECT_EQ(lines.count("Damaged store\t" + QFile::encodeName(store)), 1) << lines.constData();
        EXPECT_EQ(lines.count(" set aside as " + QFile::encodeName(store) + ".damaged-"), 1) << lines.constData();
        QFile::remove(dir.filePath(QStringLiteral("Error.Log")));
        QFile::remove(store);
    }
    // What waits to be shown goes with this test: a start of its own.
    InstallNotPlainFileNotices();
    plainfile::SetRefusalSink(nullptr);
}

TEST_F(StoresTest, DamagedStoresAreRenamedBesideThemselves)
{
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(plainfile::SetAsideName(QStringLiteral("/p/Config.dat"), when), QStringLiteral("/p/Config.dat.damaged-20260304-050607"));

    write(QStringLiteral("Config.dat"), QByteArray());
    write(QStringLiteral("tarnwick.ini"), QByteArray("[General]\r\nIsNormal=1\r\n"));
    validCompoundFile(QStringLiteral("cboard.dat"));
    // A name taken already (two starts in one second) gets a number.
    write(QStringLiteral("Config.dat.damaged-20260304-050607"), QByteArray("older"));
    const QList<SetAsideStore> aside = SetAsideDamagedStores(when);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(aside.at(0).Name, QStringLiteral("Config.dat"));
    EXPECT_EQ(aside.at(0).SetAsideAs, dir.filePath(QStringLiteral("Config.dat.damaged-20260304-050607-2")));
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("Config.dat"))));
    EXPECT_TRUE(QFile::exists(aside.at(0).SetAsideAs));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("tarnwick.ini"))));
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("cboard.dat"))));
    QFile log(dir.filePath(QStringLiteral("Error.Log")));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().contains("Config.dat.damaged-20260304-050607-2"));

    const QString text = DamagedStoresMessage(aside);
    EXPECT_TRUE(text.contains(QStringLiteral("Config.dat.damaged-20260304-050607-2"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("网址过滤"))) << text.toStdString();
}

TEST_F(StoresTest, ProgramFolderWritable)
{
    EXPECT_TRUE(ProgramFolderWritable(dir.path()));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Not even root writes here.
    EXPECT_FALSE(ProgramFolderWritable(QStringLiteral("/proc/self")));
}

} // namespace
