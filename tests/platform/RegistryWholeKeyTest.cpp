// The registry's whole-key calls (one read, one write of a key's values)
// and what the store does with the temporaries that killed saves left.
#include "platform/codepage.h"
#include "platform/registry.h"
#include "support/ScopedEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

class RegistryWholeKey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(m_dir.path()));
    }
    static RegValue text(const QString& name, const QString& value)
    {
        return {name, REG_SZ, codepage::toAnsi(value) + QByteArray(1, '\0')};
    }
    static QStringList names(const QList<RegValue>& values)
    {
        QStringList out;
        for (const RegValue& v : values)
            out << v.name;
        return out;
    }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    void put(const QString& name, qint64 ageSeconds = 0) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Software\\Half");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
        if (ageSeconds) {
            struct timeval then[2] {};
            ::gettimeofday(&then[0], nullptr);
            then[0].tv_sec -= ageSeconds;
            then[1] = then[0];
            ASSERT_EQ(::utimes(QFile::encodeName(file(name)).constData(), then), 0);
        }
    }

    QTemporaryDir m_dir;
    ScopedEnv m_env;
};

TEST_F(RegistryWholeKey, RewriteReplacesValuesAndSubKeysInOneWrite)
{
    const QString path = QStringLiteral("Software\\Lists\\Typed");
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(HKEY_CURRENT_USER, path + QStringLiteral("\\Child"), &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, path, {text("old1", "a"), text("old2", "b")}), ERROR_SUCCESS);

    // The new values in their order; a name given twice keeps its first
    // place and its later data; the former values and the sub-key are gone.
    const QList<RegValue> values = {text("url2", "two"), text("URL1", "one"), {"n", REG_DWORD, QByteArray("\x07\0\0\0", 4)},
                                    text("url2", "second")};
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, path, values), ERROR_SUCCESS);
    QList<RegValue> read;
    ASSERT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, path, &read), ERROR_SUCCESS);
    EXPECT_EQ(names(read), QStringList({"url2", "URL1", "n"}));
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[0].data, QByteArray("second", 7));
    EXPECT_EQ(read[2].type, REG_DWORD);
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, path + QStringLiteral("\\Child"), &key), ERROR_FILE_NOT_FOUND);

    // What a later process reads from the file is the same.
    QFile hive(file("HKEY_CURRENT_USER.reg"));
    ASSERT_TRUE(hive.open(QIODevice::ReadOnly));
    const QString stored = QString::fromUtf8(hive.readAll());
    EXPECT_TRUE(stored.contains(QStringLiteral("[Software\\Lists\\Typed]\n\"url2\"=sz:\"second\"\n\"URL1\"=sz:\"one\"\n")))
        << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("old1")));

    // An empty list leaves the key with nothing; a missing key is created.
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, path, {}), ERROR_SUCCESS);
    ASSERT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, path, &read), ERROR_SUCCESS);
    EXPECT_TRUE(read.isEmpty());
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\New\\Key"), {text("a", "x")}), ERROR_SUCCESS);
    ASSERT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, QStringLiteral("Software\\New\\Key"), &read), ERROR_SUCCESS);
    EXPECT_EQ(names(read), QStringList({"a"}));
}

TEST_F(RegistryWholeKey, RightsAndRefusals)
{
    QList<RegValue> read;
    EXPECT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, QStringLiteral("Software\\Missing"), &read), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, QString(), nullptr), ERROR_INVALID_PARAMETER);
    // The hive's root is never replaced whole.
    EXPECT_EQ(RegRewriteKey(HKEY_CURRENT_USER, QString(), {text("a", "b")}), ERROR_ACCESS_DENIED);

    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software\\Ro"), 0, KEY_CREATE_SUB_KEY, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegRewriteKey(key, QString(), {text("a", "b")}), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegReadKeyValues(key, QString(), &read), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software\\Ro"), 0, KEY_WRITE | KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(RegRewriteKey(key, QString(), {text("a", "b")}), ERROR_SUCCESS);
    ASSERT_EQ(RegReadKeyValues(key, QString(), &read), ERROR_SUCCESS);
    EXPECT_EQ(names(read), QStringList({"a"}));
    RegCloseKey(key);

    // A hive that cannot be understood is neither read nor written over.
    QFile bad(file("HKEY_LOCAL_MACHINE.reg"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("[Software\\Broken\nnot a value\n");
    bad.close();
    EXPECT_EQ(RegRewriteKey(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\X"), {text("a", "b")}), ERROR_BADDB);
    EXPECT_EQ(RegReadKeyValues(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\X"), &read), ERROR_BADDB);
    ASSERT_TRUE(bad.open(QIODevice::ReadOnly));
    EXPECT_EQ(bad.readAll(), QByteArray("[Software\\Broken\nnot a value\n"));
}

// A hive written by hand or by an earlier version (values in any order, a
// name given twice) loads, and a value found twice counts once.
TEST_F(RegistryWholeKey, StoredHivesStillLoad)
{
    QFile f(file("HKEY_CURRENT_USER.reg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("; CorvaneIE registry, hive HKEY_CURRENT_USER\n\n"
            "[Software\\Microsoft\\Internet Explorer\\TypedUrls]\n"
            "\"url1\"=sz:\"http://a.cn/\"\n"
            "\"url2\"=sz:\"b.cn\"\n"
            "\"URL1\"=sz:\"http://again.cn/\"\n"
            "\"n\"=dword:0000000b\n\n");
    f.close();
    QList<RegValue> read;
    ASSERT_EQ(RegReadKeyValues(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Internet Explorer\\TypedUrls"),
                               &read),
              ERROR_SUCCESS);
    EXPECT_EQ(names(read), QStringList({"url1", "url2", "n"}));
    EXPECT_EQ(read.value(0).data, QByteArray("http://again.cn/", 17));
}

// What killed saves left beside the hive goes when the store next saves it
// (under its lock every temporary nobody holds is stale), and on the first
// look of a process when it is old; a live save's temporary, the other
// hives' and anything that only looks alike stays.
TEST_F(RegistryWholeKey, TemporariesOfKilledSavesAreRemoved)
{
    const QString young = ".HKEY_CURRENT_USER.reg.aB3xZ9";
    const QString old = ".HKEY_CURRENT_USER.reg.000Old";
    const QString held = ".HKEY_CURRENT_USER.reg.Hq7Lm2";
    const QStringList alike = {".HKEY_CURRENT_USER.reg.bak",     "HKEY_CURRENT_USER.reg.aB3xZ9",
                               ".HKEY_CURRENT_USER.reg.aB3xZ9.1", ".HKEY_CURRENT_USER.reg.ab-xz9",
                               ".HKEY_CURRENT_USER.reg.aB3xZ",    ".HKEY_CLASSES_ROOT.reg.aB3xZ9",
                               ".hkey_current_user.reg.aB3xZ9"};
    put(young);
    put(old, 2 * 3600);
    put(held, 2 * 3600);
    for (const QString& name : alike)
        put(name, 2 * 3600);
    // A link of the pattern is never followed nor removed.
    ASSERT_TRUE(QFile::link(file(alike.first()), file(".HKEY_CURRENT_USER.reg.Lnk123")));
    const int holder = ::open(QFile::encodeName(file(held)).constData(), O_RDONLY);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    // The first look: only the old one nobody holds.
    HKEY key = 0;
    EXPECT_EQ(RegOpenKey(HKEY_CURRENT_USER, QStringLiteral("Software"), &key), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(QFile::exists(file(old)));
    EXPECT_TRUE(QFile::exists(file(young)));

    // A save: every one nobody holds.
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A"), {text("a", "b")}), ERROR_SUCCESS);
    EXPECT_FALSE(QFile::exists(file(young)));
    EXPECT_TRUE(QFile::exists(file(held)));
    for (const QString& name : alike + QStringList{".HKEY_CURRENT_USER.reg.Lnk123"})
        EXPECT_TRUE(QFileInfo(file(name)).isSymLink() || QFile::exists(file(name))) << name.toStdString();
    ::close(holder);

    // Once its save is gone, the next save takes it; the store's own
    // save leaves nothing behind.
    ASSERT_EQ(RegRewriteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\A"), {text("a", "c")}), ERROR_SUCCESS);
    EXPECT_FALSE(QFile::exists(file(held)));
    const QStringList left = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : left)
        EXPECT_TRUE(name == "HKEY_CURRENT_USER.reg" || name == ".lock" || alike.contains(name)
                    || name == ".HKEY_CURRENT_USER.reg.Lnk123")
            << name.toStdString();
}

} // namespace
