// The file-backed registry: values, names, enumeration, deletion, hives,
// the file format and what happens with files changed or damaged outside.
#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/registry.h"
#include "support/ScopedEnv.h"

#include <QByteArray>
#include <algorithm>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Drives the registry calls against hive files in a temporary directory and checks both the
// returned codes and the bytes on disk. Setup points CORVANE_REGISTRY_DIR at that directory, and
// the store follows the variable when a test switches it midway, which is how a test gets a store
// with nothing loaded. Handles made through the create and open helpers collect in one list that
// teardown closes, so a test that closes one itself must take it off the list. Other tests go
// round the API and edit, damage or replace the hive file directly, then look at what the next
// call makes of it.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        useStore(m_dir.path());
    }
    void TearDown() override
    {
        // The result is ignored on purpose of the loop: a failed create also leaves its handle in
        // the list, and closing that must not matter here.
        for (HKEY k : m_open)
            RegCloseKey(k);
    }

    // Takes effect for calls made after it. Handles opened earlier stay in the list and are closed
    // at teardown whichever directory is then in force.
    void useStore(const QString& dir) { m_env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(dir)); }

    // The path is built from the fixture's own directory, even while useStore points the store at
    // another one.
    QString hiveFile(const char* hive) const { return m_dir.filePath(QString::fromLatin1(hive) + ".reg"); }

    // A failure is recorded but does not stop the test, so the caller may go on with a handle that
    // was never opened. Missing parent keys on the path are created too.
    HKEY create(HKEY root, const QString& path, quint32 rights = KEY_ALL_ACCESS)
    {
        HKEY key = 0;
        EXPECT_EQ(RegCreateKeyEx(root, path, REG_OPTION_NON_VOLATILE, rights, &key), ERROR_SUCCESS);
        m_open.push_back(key);
        return key;
    }
    // Failure is an expected outcome for many callers, so the code goes out through rc and nothing
    // is asserted. Only a handle that was really opened is put on the list for teardown.
    HKEY open(HKEY root, const QString& path, quint32 rights, qint32* rc)
    {
        HKEY key = 0;
        *rc = RegOpenKeyEx(root, path, 0, rights, &key);
        if (*rc == ERROR_SUCCESS)
            m_open.push_back(key);
        return key;
    }
    // The size passed is exactly that of the array. For text the terminating NUL is therefore part
    // of the data only if the caller put it there, as sz does.
    static qint32 set(HKEY key, const QString& name, quint32 type, const QByteArray& data)
    {
        return RegSetValueEx(key, name, type, reinterpret_cast<const quint8*>(data.constData()),
                             quint32(data.size()));
    }
    // Registry text is stored as ANSI bytes with the NUL counted, so "abcdef" becomes 7 bytes.
    static QByteArray sz(const QString& text) { return codepage::toAnsi(text) + QByteArray(1, '\0'); }
    static QByteArray dword(quint32 n)
    {
        // Copies the number as it lies in memory: 11000 is 0x2af8 and gives the bytes f8 2a 00 00.
        return QByteArray(reinterpret_cast<const char*>(&n), 4); // little-endian machine
    }
    // Type and data of a value, or the error code.
    static qint32 get(HKEY key, const QString& name, quint32* type, QByteArray* data)
    {
        quint32 size = 0;
        // With no buffer the call only reports the type and the size needed, which then serves as
        // the capacity for the second call. On an error data is left as it was.
        qint32 rc = RegQueryValueEx(key, name, type, nullptr, &size);
        if (rc)
            return rc;
        data->resize(size);
        return RegQueryValueEx(key, name, nullptr, reinterpret_cast<quint8*>(data->data()), &size);
    }
    // Walks the indexes from 0 until a call fails, so the list has the store's own order. Any
    // failure ends it, not just the end of the values: a name of more than 260 characters would
    // cut the list short as well.
    static QStringList valueNames(HKEY key)
    {
        QStringList names;
        for (quint32 i = 0;; ++i) {
            QString name;
            // Must be set again on each round, because the call replaces the capacity with the
            // length of the name it found.
            quint32 chars = 261;
            if (RegEnumValue(key, i, &name, &chars, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            names << name;
        }
        return names;
    }
    // A file that cannot be opened gives an empty array, the same as an empty file. Tests that
    // care about the difference ask QFile::exists.
    static QByteArray readFile(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Truncates and rewrites the existing file instead of replacing it, so the file keeps its
    // inode. The bytes are flushed when f is destroyed, before the helper returns.
    static void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }

    // Declared first and so destroyed last: the directory outlives the environment setting that
    // names it.
    QTemporaryDir m_dir;
    ScopedEnv m_env;
    std::vector<HKEY> m_open;
};

// One row of the round-trip table. The name is UTF-8, and data carries its own length because
// several rows contain NUL bytes or end without one.
struct StoredValue {
    const char* name;
    quint32 type;
    QByteArray data;
};

// Every kind of value survives being written to the file and read back by a
// store that starts from the file alone.
TEST_F(RegistryTest, ValuesSurviveAFreshLoadFromTheFile)
{
    // Several rows do not fit their declared type: text with no NUL or with two, bytes that are no
    // text, a one-byte dword. They must come back byte for byte, neither repaired nor refused. The
    // empty name is the key's default value, and the last name holds characters that have a
    // meaning in the file format.
    const std::vector<StoredValue> values = {
        {"", REG_SZ, sz(QStringLiteral("默认值"))},
        {"text", REG_SZ, sz(QStringLiteral("澜钧 \"quoted\" back\\slash"))},
        {"empty text", REG_SZ, sz(QString())},
        {"expand", REG_EXPAND_SZ, sz(QStringLiteral("%PATH%;x"))},
        {"number", REG_DWORD, dword(0xfffffffeu)},
        {"binary", REG_BINARY, QByteArray("\x01\x00\xff", 3)},
        {"no data", REG_BINARY, QByteArray()},
        {"bytes that are no text", REG_SZ, QByteArray("\xff\xff\x00", 3)},
        {"text without its NUL", REG_SZ, QByteArray("abc")},
        {"two NULs", REG_SZ, QByteArray("a\0b\0", 4)},
        {"short dword", REG_DWORD, QByteArray("\x07", 1)},
        {"line\nbreak \"and\" \\ = [x]", REG_MULTI_SZ, QByteArray("a\0b\0\0", 5)},
    };
    // Brackets delimit key lines in the file, so a path containing them, a percent sign and
    // non-ASCII text checks that key names are written and parsed without loss.
    const QString path = QStringLiteral("Software\\Odd [key] 100%\\键");
    HKEY key = create(HKEY_CURRENT_USER, path);
    for (const StoredValue& v : values)
        ASSERT_EQ(set(key, QString::fromUtf8(v.name), v.type, v.data), ERROR_SUCCESS) << v.name;

    QTemporaryDir other;
    // The copy lies under a path the store has not seen, so nothing kept in memory for the first
    // directory can answer the reads below.
    ASSERT_TRUE(QFile::copy(hiveFile("HKEY_CURRENT_USER"), other.filePath("HKEY_CURRENT_USER.reg")));
    useStore(other.path());

    qint32 rc;
    HKEY again = open(HKEY_CURRENT_USER, path, KEY_READ, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    QStringList expectedNames;
    for (const StoredValue& v : values) {
        // No row uses type 99, so a query that left the type unset would fail the comparison.
        quint32 type = 99;
        QByteArray data;
        ASSERT_EQ(get(again, QString::fromUtf8(v.name), &type, &data), ERROR_SUCCESS) << v.name;
        EXPECT_EQ(type, v.type) << v.name;
        EXPECT_EQ(data.toHex(), v.data.toHex()) << v.name;
        expectedNames << QString::fromUtf8(v.name);
    }
    // Compares the order as well as the names: the file has to preserve the order in which the
    // values were set.
    EXPECT_EQ(valueNames(again), expectedNames);
}

// Pins the file format byte for byte, so a change to the writer that existing files would notice
// fails here.
TEST_F(RegistryTest, FileIsReadableText)
{
    HKEY key = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Microsoft\\Internet Explorer\\TypedUrls"));
    ASSERT_EQ(set(key, QStringLiteral("url1"), REG_SZ, sz(QStringLiteral("http://例子.cn/"))), ERROR_SUCCESS);
    ASSERT_EQ(set(key, QString(), REG_SZ, sz(QStringLiteral("x"))), ERROR_SUCCESS);
    ASSERT_EQ(set(key, QStringLiteral("n"), REG_DWORD, dword(11000)), ERROR_SUCCESS);
    ASSERT_EQ(set(key, QStringLiteral("b"), REG_BINARY, QByteArray("\x0a\xff", 2)), ERROR_SUCCESS);

    // Each parent key gets its own section even though it has no values. Values keep the order
    // they were set in, the unnamed one is written as @, 11000 appears as the hexadecimal
    // 00002af8, and hex(3) carries the numeric type of REG_BINARY. Text is stored in the file as
    // UTF-8 although the API takes ANSI bytes.
    const QByteArray expected =
        "; CorvaneIE registry, hive HKEY_CURRENT_USER\n"
        "\n"
        "[Software]\n"
        "\n"
        "[Software\\Microsoft]\n"
        "\n"
        "[Software\\Microsoft\\Internet Explorer]\n"
        "\n"
        "[Software\\Microsoft\\Internet Explorer\\TypedUrls]\n"
        "\"url1\"=sz:\"http://\xe4\xbe\x8b\xe5\xad\x90.cn/\"\n"
        "@=sz:\"x\"\n"
        "\"n\"=dword:00002af8\n"
        "\"b\"=hex(3):0a,ff\n"
        "\n";
    EXPECT_EQ(readFile(hiveFile("HKEY_CURRENT_USER")), expected);
    // A hive that nobody wrote to gets no file.
    EXPECT_FALSE(QFile::exists(hiveFile("HKEY_LOCAL_MACHINE")));
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    HKEY key = create(HKEY_CURRENT_USER, QStringLiteral("Software\\MixedCase"));
    ASSERT_EQ(set(key, QStringLiteral("Value"), REG_DWORD, dword(1)), ERROR_SUCCESS);

    qint32 rc;
    HKEY same = open(HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\mixedcase"), KEY_ALL_ACCESS, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // Writes through a second handle, opened with other capitals, to a value also named in other
    // capitals. It must replace the data of "Value" and not add a second value or change the
    // spelling.
    ASSERT_EQ(set(same, QStringLiteral("VALUE"), REG_DWORD, dword(2)), ERROR_SUCCESS);

    quint32 type;
    QByteArray data;
    ASSERT_EQ(get(key, QStringLiteral("value"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, dword(2));
    EXPECT_EQ(valueNames(key), QStringList{QStringLiteral("Value")});
    EXPECT_TRUE(readFile(hiveFile("HKEY_CURRENT_USER")).contains("[Software\\MixedCase]"));

    // A second create of the same key in other capitals opens it.
    quint32 disposition = 0;
    HKEY third = 0;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, QStringLiteral("software\\MIXEDCASE"), 0,
                             KEY_READ, &third, &disposition), ERROR_SUCCESS);
    m_open.push_back(third);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
}

TEST_F(RegistryTest, QueryReportsSizesAndShortBuffers)
{
    HKEY key = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Q"));
    ASSERT_EQ(set(key, QStringLiteral("s"), REG_SZ, sz(QStringLiteral("abcdef"))), ERROR_SUCCESS);

    quint32 type = 0, size = 0;
    // Six characters and the NUL make 7 bytes.
    ASSERT_EQ(RegQueryValueEx(key, QStringLiteral("s"), &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 7u);

    quint8 small[4];
    // size goes in as the capacity, 4, and comes back as the size needed, 7, so a caller can
    // allocate and try again.
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("s"), nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 7u);

    EXPECT_EQ(RegQueryValueEx(key, QStringLiteral("missing"), &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    qint32 rc;
    open(HKEY_CURRENT_USER, QStringLiteral("Software\\Q\\missing"), KEY_READ, &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationFollowsCreationOrder)
{
    HKEY key = create(HKEY_CURRENT_USER, QStringLiteral("Software\\E"));
    for (const char* name : {"b", "a", "c"})
        ASSERT_EQ(set(key, QString::fromLatin1(name), REG_SZ, sz(QStringLiteral("v"))), ERROR_SUCCESS);
    ASSERT_EQ(set(key, QStringLiteral("a"), REG_DWORD, dword(3)), ERROR_SUCCESS); // keeps its place
    // Overwriting "a" changed its type and data but not its position between "b" and "c".
    EXPECT_EQ(valueNames(key), (QStringList{"b", "a", "c"}));

    // The delete finds "b" under the name "B". Setting it again counts as a new value, which goes
    // to the end: b, a, c becomes a, c, b.
    ASSERT_EQ(RegDeleteValue(key, QStringLiteral("B")), ERROR_SUCCESS);
    ASSERT_EQ(set(key, QStringLiteral("b"), REG_SZ, sz(QStringLiteral("v"))), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(key), (QStringList{"a", "c", "b"}));
    EXPECT_EQ(RegDeleteValue(key, QStringLiteral("gone")), ERROR_FILE_NOT_FOUND);

    QString name;
    quint32 type = 0, chars = 261, size = 0;
    // Three values occupy indexes 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(RegEnumValue(key, 3, &name, &chars, &type, nullptr, &size), ERROR_NO_MORE_ITEMS);
    ASSERT_EQ(RegEnumValue(key, 0, &name, &chars, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(name, QStringLiteral("a"));
    // The length reported for a name leaves out the NUL, unlike the capacity passed in, which must
    // have room for it.
    EXPECT_EQ(chars, 1u);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(size, 4u);

    // A name longer than the caller's buffer stops the enumeration there.
    const QString longName(261, u'x');
    // As the fourth value it sits at index 3, the index that was past the end a moment ago.
    ASSERT_EQ(set(key, longName, REG_SZ, sz(QStringLiteral("v"))), ERROR_SUCCESS);
    // The name has 261 characters and needs a 262nd place for the NUL, so 261 is one too few and
    // 262 just fits.
    chars = 261;
    EXPECT_EQ(RegEnumValue(key, 3, &name, &chars, &type, nullptr, nullptr), ERROR_MORE_DATA);
    chars = 262;
    ASSERT_EQ(RegEnumValue(key, 3, &name, &chars, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(name, longName);
}

TEST_F(RegistryTest, KeyDeletion)
{
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf\\Deeper"));
    // This handle stays open across the deletion of its key, for the check near the end of the
    // test.
    HKEY leaf = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf"));

    // RegDeleteKey refuses a key that still has sub-keys, so Deeper has to go before Leaf could.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf\\Deeper")), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf\\Deeper")), ERROR_FILE_NOT_FOUND);

    // Gives Leaf a child again, so the next call can succeed only by deleting the whole tree. It
    // is also given other capitals and a trailing backslash.
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree\\Leaf\\Again"));
    EXPECT_EQ(SHDeleteKey(HKEY_CURRENT_USER, QStringLiteral("software\\tree\\")), ERROR_SUCCESS);
    qint32 rc;
    open(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree"), KEY_READ, &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SHDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Software\\Tree")), ERROR_FILE_NOT_FOUND);

    // A handle to a deleted key answers that its key is gone.
    EXPECT_EQ(set(leaf, QStringLiteral("v"), REG_DWORD, dword(1)), ERROR_KEY_DELETED);
    // An empty path names the hive's root itself, which cannot be deleted.
    EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, QString()), ERROR_ACCESS_DENIED);
    // Deleting Tree must leave its parent in place.
    open(HKEY_CURRENT_USER, QStringLiteral("Software"), KEY_READ, &rc);
    EXPECT_EQ(rc, ERROR_SUCCESS);
}

TEST_F(RegistryTest, HivesAreSeparateFiles)
{
    // The same path is used in each hive and all are written before any is read, so hives that
    // shared storage would show the last text, "machine", everywhere.
    const QString path = QStringLiteral("Software\\Classes\\http\\shell\\open\\command");
    const struct { HKEY root; const char* file; const char* text; } hives[] = {
        {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", "classes"},
        {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", "user"},
        {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", "machine"},
    };
    for (const auto& h : hives)
        ASSERT_EQ(set(create(h.root, path), QString(), REG_SZ, sz(QString::fromLatin1(h.text))), ERROR_SUCCESS);
    for (const auto& h : hives) {
        qint32 rc;
        HKEY key = open(h.root, path, KEY_READ, &rc);
        ASSERT_EQ(rc, ERROR_SUCCESS);
        quint32 type;
        QByteArray data;
        ASSERT_EQ(get(key, QString(), &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(data, sz(QString::fromLatin1(h.text)));
        EXPECT_TRUE(readFile(hiveFile(h.file)).contains(QByteArray("@=sz:\"") + h.text + "\""));
    }
    HKEY key = 0;
    // A root the store does not serve is a bad handle, not a missing key.
    EXPECT_EQ(RegOpenKeyEx(0x80000003u, QString(), 0, KEY_READ, &key), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, HandlesCarryTheirRights)
{
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\R"));
    qint32 rc;
    HKEY reader = open(HKEY_CURRENT_USER, QStringLiteral("Software\\R"), KEY_READ, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(set(reader, QStringLiteral("v"), REG_DWORD, dword(1)), ERROR_ACCESS_DENIED);
    // The value does not exist yet, and still the answer is access denied: rights are checked
    // before the name is looked up.
    EXPECT_EQ(RegDeleteValue(reader, QStringLiteral("v")), ERROR_ACCESS_DENIED);

    HKEY writer = open(HKEY_CURRENT_USER, QStringLiteral("Software\\R"), KEY_SET_VALUE, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(set(writer, QStringLiteral("v"), REG_DWORD, dword(1)), ERROR_SUCCESS);
    quint32 size = 0;
    // The right to set values does not include reading, not even asking for a size.
    EXPECT_EQ(RegQueryValueEx(writer, QStringLiteral("v"), nullptr, nullptr, &size), ERROR_ACCESS_DENIED);

    // An open key is a root for paths below it.
    HKEY below = 0;
    // Creating a sub-key needs a right of its own that KEY_SET_VALUE does not carry. The same call
    // succeeds below through a handle with all rights.
    ASSERT_EQ(RegCreateKey(writer, QStringLiteral("Sub"), &below), ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegCreateKey(create(HKEY_CURRENT_USER, QStringLiteral("Software\\R")), QStringLiteral("Sub"), &below),
              ERROR_SUCCESS);
    m_open.push_back(below);
    open(HKEY_CURRENT_USER, QStringLiteral("Software\\R\\Sub"), KEY_READ, &rc);
    EXPECT_EQ(rc, ERROR_SUCCESS);

    EXPECT_EQ(RegCloseKey(reader), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(reader), ERROR_INVALID_HANDLE);
    // The handle is already closed, so it is taken off the list to keep teardown from closing it
    // again.
    m_open.erase(std::find(m_open.begin(), m_open.end(), reader));
    // Closing a hive's root is accepted although no call opened it.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST_F(RegistryTest, SetValueWritesTheDefaultValueOfASubKey)
{
    HKEY root = create(HKEY_CLASSES_ROOT, QStringLiteral("htmlfile"));
    // Creates the missing sub-key and sets its default value. The text is passed without a NUL,
    // and the read at the end finds one, so the call adds it.
    ASSERT_EQ(RegSetValue(root, QStringLiteral("shell"), REG_SZ, codepage::toAnsi(QStringLiteral("澜钧浏览器Corvane"))),
              ERROR_SUCCESS);
    // Text is the only type tried here that this call takes. The refusal must leave the earlier
    // text in place, which the read below confirms.
    EXPECT_EQ(RegSetValue(root, QStringLiteral("shell"), REG_DWORD, QByteArray("1")), ERROR_INVALID_PARAMETER);
    qint32 rc;
    HKEY shell = open(HKEY_CLASSES_ROOT, QStringLiteral("htmlfile\\shell"), KEY_READ, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    quint32 type;
    QByteArray data;
    ASSERT_EQ(get(shell, QString(), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(data, sz(QStringLiteral("澜钧浏览器Corvane")));
}

// Another process may change a hive at any time: reads see the change, and
// a write made afterwards keeps it.
TEST_F(RegistryTest, ChangesMadeByAnotherWriterAreKept)
{
    HKEY key = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Shared"));
    ASSERT_EQ(set(key, QStringLiteral("mine"), REG_DWORD, dword(1)), ERROR_SUCCESS);

    // Rewritten in place at once, to the same size: the file times may not
    // have moved on, yet the change is seen.
    QByteArray same = readFile(hiveFile("HKEY_CURRENT_USER"));
    // Only one digit changes, so neither the size nor, with writeFile, the inode gives the change
    // away.
    same.replace("\"mine\"=dword:00000001", "\"mine\"=dword:00000009");
    writeFile(hiveFile("HKEY_CURRENT_USER"), same);
    quint32 type;
    QByteArray data;
    ASSERT_EQ(get(key, QStringLiteral("mine"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, dword(9));

    // Leaves out the header comment and the blank lines the store writes itself, and the file must
    // load all the same. The handle opened before the rewrite goes on working because its key is
    // still there.
    writeFile(hiveFile("HKEY_CURRENT_USER"),
              "[Software]\n[Software\\Shared]\n\"mine\"=dword:00000001\n\"theirs\"=sz:\"t\"\n");
    ASSERT_EQ(get(key, QStringLiteral("theirs"), &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, sz(QStringLiteral("t")));

    // The save has to start from the file as it is now. Writing out an older state from memory
    // would drop "theirs".
    ASSERT_EQ(set(key, QStringLiteral("later"), REG_DWORD, dword(2)), ERROR_SUCCESS);
    const QByteArray file = readFile(hiveFile("HKEY_CURRENT_USER"));
    EXPECT_TRUE(file.contains("\"theirs\"=sz:\"t\"")) << file.constData();
    EXPECT_TRUE(file.contains("\"later\"=dword:00000002")) << file.constData();
}

// Several processes writing to one hive at the same time lose none of
// each other's values.
TEST_F(RegistryTest, ConcurrentWritersLoseNothing)
{
    // Made before the fork, so the children need only the right to set values and do not compete
    // to create the key.
    create(HKEY_CURRENT_USER, QStringLiteral("Software\\Busy"));
    constexpr int kWriters = 4;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        // Each child starts with a copy of the parent's memory, including whatever the store has
        // loaded, and that copy is out of date as soon as another child saves.
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int failures = 0;
            for (int i = 0; i < kValues; ++i) {
                HKEY key = 0;
                // The set is skipped when the open fails, and either kind of error counts as one
                // failure. Names combine writer and index, so no two children write the same
                // value.
                if (RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software\\Busy"), 0, KEY_SET_VALUE, &key) ||
                    set(key, QStringLiteral("w%1-%2").arg(w).arg(i), REG_DWORD, dword(quint32(i))))
                    ++failures;
                RegCloseKey(key);
            }
            // Leaves without running destructors or the rest of the test. A normal return would
            // have the child carry on as a second test run and remove the directory its siblings
            // still use.
            _exit(failures ? 1 : 0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    qint32 rc;
    HKEY key = open(HKEY_CURRENT_USER, QStringLiteral("Software\\Busy"), KEY_READ, &rc);
    ASSERT_EQ(rc, ERROR_SUCCESS);
    // 4 writers with 25 values each must leave 100. A save that overwrote another's would show up
    // as a smaller number.
    EXPECT_EQ(valueNames(key).size(), kWriters * kValues);
}

// A hive file that cannot be understood is reported, never written over.
TEST_F(RegistryTest, DamagedHiveIsNeverWrittenOver)
{
    // The key line is valid but zz is not a hexadecimal number, so a single bad value is enough to
    // refuse the whole hive.
    const QByteArray damaged = "[Software]\n\"v\"=dword:zz\n";
    writeFile(hiveFile("HKEY_CURRENT_USER"), damaged);
    HKEY key = 0;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, QStringLiteral("Software"), 0, KEY_READ, &key), ERROR_BADDB);
    // Creating and deleting would both need a save, so they must fail before anything is written.
    EXPECT_EQ(RegCreateKey(HKEY_CURRENT_USER, QStringLiteral("Software\\New"), &key), ERROR_BADDB);
    EXPECT_EQ(SHDeleteKey(HKEY_CURRENT_USER, QStringLiteral("Software")), ERROR_BADDB);
    EXPECT_EQ(readFile(hiveFile("HKEY_CURRENT_USER")), damaged);

    // The other hives are not affected.
    HKEY machine = create(HKEY_LOCAL_MACHINE, QStringLiteral("Software"));
    EXPECT_EQ(set(machine, QStringLiteral("v"), REG_DWORD, dword(1)), ERROR_SUCCESS);
}

// What is no store of settings under the hive's name (a FIFO, a device, a
// folder, a file far larger than a store ever is) is never waited on nor
// read: it is moved aside and told, and the hive starts empty and takes
// writes.
TEST_F(RegistryTest, AHiveThatIsNoStoreIsSetAsideAndTheHiveStartsEmpty)
{
    // make puts the object at the hive's path and tells whether that worked; why is the reason the
    // store is expected to report.
    struct Case {
        const char* name;
        std::function<bool(const QString&)> make;
        plainfile::ReadResult why;
    };
    const Case cases[] = {
        {"FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         plainfile::ReadResult::NotPlain},
        {"/dev/zero through a link", [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         plainfile::ReadResult::NotPlain},
        {"folder", [](const QString& p) { return QDir().mkpath(p); }, plainfile::ReadResult::NotPlain},
        {"sparse 1 GB file",
         [](const QString& p) {
             QFile f(p);
             // Resizing without writing data gives a file that reports 1 GB but takes up hardly
             // any disk space.
             return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 30);
         },
         plainfile::ReadResult::TooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        useStore(dir.path());
        const QString hive = dir.filePath(QStringLiteral("HKEY_CURRENT_USER.reg"));
        ASSERT_TRUE(c.make(hive));
        QList<plainfile::Refusal> told;
        // The sink writes to told from the thread doing the read. The test looks at told only
        // after read.get(), when that thread's work is finished.
        plainfile::SetRefusalSink([&told](const plainfile::Refusal& r) { told.append(r); });
        const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main");
        // Should the read wait on the FIFO after all, a writer lets it go.
        auto read = std::async(std::launch::async, [&key] {
            HKEY k = 0;
            return RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &k);
        });
        const bool waited = read.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
        // Normally the read is done and the loop ends at once. It is needed otherwise because the
        // future of std::async waits for its thread when destroyed.
        while (read.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            // Opening a FIFO for writing without blocking fails if nobody has it open for reading,
            // hence the check. If a reader is waiting, the open releases it and the close gives it
            // end of file.
            const int w = ::open(QFile::encodeName(hive).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (w >= 0)
                ::close(w);
        }
        EXPECT_FALSE(waited) << "the read waited on it";
        // Not found, as opposed to ERROR_BADDB: after the object is moved aside the hive counts as
        // empty, not as damaged.
        EXPECT_EQ(read.get(), ERROR_FILE_NOT_FOUND);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].path, hive);
        EXPECT_EQ(told[0].why, c.why);
        EXPECT_TRUE(told[0].setAsideAs.startsWith(hive + QStringLiteral(".damaged-")));
        // exists follows links and would miss one whose target is gone, so the link itself is
        // accepted too.
        EXPECT_TRUE(QFileInfo::exists(told[0].setAsideAs) || QFileInfo(told[0].setAsideAs).isSymLink());
        // The hive takes writes: a plain file of the user's alone.
        HKEY k = create(HKEY_CURRENT_USER, key);
        EXPECT_EQ(set(k, QStringLiteral("v"), REG_DWORD, dword(7)), ERROR_SUCCESS);
        struct stat st {};
        // lstat looks at the name itself, so a link left in place would fail the check for a
        // regular file.
        ASSERT_EQ(::lstat(QFile::encodeName(hive).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        // The mask keeps the set-id and sticky bits along with the permissions, so none of those
        // may be set either.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        // The sink refers to told, which ends with this round of the loop, so it has to be removed
        // first.
        plainfile::SetRefusalSink(nullptr);
        // Points the store back at the fixture's directory before this round's own one is deleted.
        useStore(m_dir.path());
    }
}

// A save replaces the hive's name at once and never writes through a link
// under it.
TEST_F(RegistryTest, SavesNeverWriteThroughALink)
{
    const QString elsewhere = m_dir.filePath(QStringLiteral("elsewhere"));
    // Valid hive text, so the store can load it through the link and goes on to save.
    writeFile(elsewhere, "[Software]\n");
    ASSERT_TRUE(QFile::link(elsewhere, hiveFile("HKEY_CURRENT_USER")));
    HKEY k = create(HKEY_CURRENT_USER, QStringLiteral("Software\\Linked"));
    EXPECT_EQ(set(k, QStringLiteral("v"), REG_DWORD, dword(1)), ERROR_SUCCESS);
    // The save must have replaced the link itself; had it written through, the new key would
    // appear here.
    EXPECT_EQ(readFile(elsewhere), QByteArray("[Software]\n"));
    EXPECT_FALSE(QFileInfo(hiveFile("HKEY_CURRENT_USER")).isSymLink());
    EXPECT_TRUE(readFile(hiveFile("HKEY_CURRENT_USER")).contains("Linked"));
}

TEST_F(RegistryTest, SecurityCallsSucceedAndChangeNothing)
{
    const QString name = QStringLiteral("MACHINE\\SOFTWARE\\Clients\\StartMenuInternet");
    PACL old = reinterpret_cast<PACL>(1);
    ASSERT_EQ(GetNamedSecurityInfo(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, &old), ERROR_SUCCESS);
    EXPLICIT_ACCESS entry;
    entry.grfAccessPermissions = KEY_ALL_ACCESS;
    entry.grfAccessMode = SET_ACCESS;
    entry.grfInheritance = SUB_CONTAINERS_AND_OBJECTS_INHERIT;
    entry.trusteeName = QStringLiteral("someone");
    PACL acl = reinterpret_cast<PACL>(1);
    ASSERT_EQ(SetEntriesInAcl(1, &entry, old, &acl), ERROR_SUCCESS);
    EXPECT_EQ(SetNamedSecurityInfo(name, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, acl), ERROR_SUCCESS);
    // Not even a hidden file may appear, so the calls above neither save a hive nor leave a lock
    // file.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

    // An entry without a trustee name cannot be matched to an account and is refused.
    entry.trusteeName.clear();
    EXPECT_EQ(SetEntriesInAcl(1, &entry, old, &acl), ERROR_NONE_MAPPED);
}

TEST_F(RegistryTest, UserNameIsTheLogonName)
{
    // The expected name comes from the password database for the effective user, not from
    // environment variables, which may say something else.
    const passwd* pw = getpwuid(geteuid());
    ASSERT_NE(pw, nullptr);
    const QString expected = QString::fromLocal8Bit(pw->pw_name);
    QString name;
    quint32 size = 255;
    ASSERT_TRUE(GetUserName(&name, &size));
    EXPECT_EQ(name, expected);
    // On return size counts the NUL: a name of 5 characters gives 6.
    EXPECT_EQ(size, quint32(expected.size() + 1));

    size = quint32(expected.size()); // no room for the NUL
    EXPECT_FALSE(GetUserName(&name, &size));
}

} // namespace
