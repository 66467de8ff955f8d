// Registry procedures and the default-browser registration, against a
// registry store and a home folder of the test's own.
#include "app/AppGlobals.h"
#include "program/mMain.h"
#include "app/mReg.h"
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "platform/xdgdefault.h"
#include "support/DialogDriver.h"
#include "support/ScopedEnv.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds the bytes a text value has in the store: ANSI code page plus one closing NUL. "澜钧" takes
// two bytes a character, so it becomes 2 * 2 + 1 = 5 bytes.
QByteArray sz(const QString& text) { return codepage::toAnsi(text) + QByteArray(1, '\0'); }

// Stores raw bytes under a given type without going through ReadRegValue or WriteRegValue, so a
// reader is tested on data its own writer did not produce. As in any helper, a failed ASSERT_EQ
// ends only this function, not the test.
void putValue(HKEY root, const QString& path, const QString& name, quint32 type, const QByteArray& data)
{
    HKEY key = 0;
    ASSERT_EQ(RegCreateKey(root, path, &key), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueEx(key, name, type, reinterpret_cast<const quint8*>(data.constData()),
                            quint32(data.size())),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Reads a value back as raw bytes. A missing key and a value that cannot be read give two
// different marker texts, which lets the removal test tell a deleted key from a key that merely
// lost its value.
QByteArray storedData(HKEY root, const QString& path, const QString& name, quint32* type)
{
    HKEY key = 0;
    if (RegOpenKeyEx(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    QByteArray data(4096, '\0');
    // Goes in as the room in the buffer and comes back as the number of bytes stored, which is
    // what data is cut to. A value above 4096 bytes would not fit and would be reported as "<no
    // value>".
    quint32 size = 4096;
    const qint32 rc = RegQueryValueEx(key, name, type, reinterpret_cast<quint8*>(data.data()), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? data.left(size) : QByteArray("<no value>");
}

QString readText(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened gives a null text, so a missing file and an empty one look
    // alike to a check of the content.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void writeText(const QString& path, const QString& text)
{
    // Lets a test write below folders that do not exist yet, such as the applications folder of a
    // new home.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text.toUtf8());
}

// Gives each test a registry of its own. GoogleTest builds a new fixture object for every test, so
// each begins with an empty store folder and nothing written by one test can reach the next.
class RegistryStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its own store.
        ASSERT_TRUE(m_store.isValid());
        // Must happen before the first registry call of a test, as the variable tells the registry
        // layer which folder to use.
        m_env.set("CORVANE_REGISTRY_DIR", QFile::encodeName(m_store.path()));
    }
    // Declared before m_env and therefore destroyed after it: the folder still exists while the
    // environment object is taken down.
    QTemporaryDir m_store;
    ScopedEnv m_env;
};

// --------------------------------------------------------------- readers

struct ReadCase {
    // Serves as the name of the registry value and as the label of a failure. All rows share one
    // key, so two rows with the same name would overwrite each other.
    const char* name;
    quint32 type;
    QByteArray data;
    // The expected return code; 0 is ERROR_SUCCESS.
    qint32 rc;
    QVariant value; // what the caller's variable holds afterwards
};

TEST_F(RegistryStore, ReadRegValueByType)
{
    // A marker that no row stores. A variable that still holds it afterwards was not written by
    // the reader.
    const QVariant untouched(QStringLiteral("untouched"));
    const QString key = QStringLiteral("Software\\Test");
    // Plain text may take 255 bytes with its NUL: 254 letters fit, 255 letters need 256 bytes and
    // give ERROR_MORE_DATA. Expandable text has no such limit here, as 300 characters pass.
    // Numbers are little-endian, so f8 2a is 0x2af8 = 11000, and binary data of up to four bytes
    // is read the same way. A list of texts returns success but leaves the variable alone, so the
    // code by itself does not prove that a value arrived.
    const std::vector<ReadCase> cases = {
        {"text", REG_SZ, sz(QStringLiteral("澜钧浏览器")), 0, QStringLiteral("澜钧浏览器")},
        {"254 bytes", REG_SZ, sz(QString(254, u'a')), 0, QString(254, u'a')},
        {"255 bytes", REG_SZ, sz(QString(255, u'a')), ERROR_MORE_DATA, untouched},
        {"text up to the first NUL", REG_SZ, QByteArray("ab\0cd\0", 6), 0, QStringLiteral("ab")},
        {"long expandable text", REG_EXPAND_SZ, sz(QString(300, u'%')), 0, QString(300, u'%')},
        {"number", REG_DWORD, QByteArray("\xf8\x2a\0\0", 4), 0, qint32(11000)},
        {"negative number", REG_DWORD, QByteArray("\xff\xff\xff\xff", 4), 0, qint32(-1)},
        {"3 bytes", REG_BINARY, QByteArray("\x01\x02\x03", 3), 0, qint32(0x030201)},
        {"5 bytes", REG_BINARY, QByteArray("\x01\x02\x03\x04\x05", 5), ERROR_MORE_DATA, untouched},
        {"list of texts", REG_MULTI_SZ, QByteArray("a\0\0", 3), 0, untouched},
    };
    for (const ReadCase& c : cases)
        putValue(HKEY_CURRENT_USER, key, QString::fromUtf8(c.name), c.type, c.data);
    for (const ReadCase& c : cases) {
        // Reset for each row; otherwise the result of the row before could pass for an untouched
        // variable.
        QVariant value = untouched;
        EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, key, QString::fromUtf8(c.name), value), c.rc) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    QVariant value = untouched;
    // A missing value and, below, a missing key give the same code, so callers cannot tell them
    // apart by it.
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, key, QStringLiteral("missing"), value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ReadRegValue(HKEY_CURRENT_USER, QStringLiteral("Software\\None"), QString(), value),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, untouched);
}

TEST_F(RegistryStore, WriteRegValueStoresAnsiTextAndNumbers)
{
    const QString key = QStringLiteral("Software\\Write");
    // The type may be a number or a text such as "4". Text values count their NUL in the length,
    // so an empty value has length 1. Numbers are rounded half to even, 2.5 to 2, and true is
    // stored as -1, four ff bytes.
    const struct {
        const char* name;
        QVariant type;
        QVariant value;
        qint32 length;
        quint32 storedType;
        QByteArray stored;
    } cases[] = {
        {"text", 1, QStringLiteral("澜钧"), 5, REG_SZ, QByteArray("\xc0\xbd\xbe\xfb\0", 5)},
        {"empty text", 1, QVariant(), 1, REG_SZ, QByteArray("\0", 1)},
        {"number", 4, 11000, 4, REG_DWORD, QByteArray("\xf8\x2a\0\0", 4)},
        {"number from text", QStringLiteral("4"), QStringLiteral(" 5 "), 4, REG_DWORD, QByteArray("\x05\0\0\0", 4)},
        {"half to even", 4, 2.5, 4, REG_DWORD, QByteArray("\x02\0\0\0", 4)},
        {"true", 4, true, 4, REG_DWORD, QByteArray("\xff\xff\xff\xff", 4)},
    };
    for (const auto& c : cases) {
        // No row expects -7, so a length the function forgot to set would show.
        qint32 length = -7;
        ASSERT_EQ(WriteRegValue(HKEY_CURRENT_USER, key, QString::fromUtf8(c.name), c.type, c.value, length),
                  ERROR_SUCCESS) << c.name;
        EXPECT_EQ(length, c.length) << c.name;
        quint32 type = 0;
        // Compared as hex, because the bytes hold NULs and ANSI text that would be hard to read in
        // a failure message.
        EXPECT_EQ(storedData(HKEY_CURRENT_USER, key, QString::fromUtf8(c.name), &type).toHex(),
                  c.stored.toHex()) << c.name;
        EXPECT_EQ(type, c.storedType) << c.name;
    }
    qint32 length = 0;
    // Type 3 is binary, which the writer does not support. It is refused through the return code,
    // whereas a value that does not fit its type throws, as the two blocks below show.
    EXPECT_EQ(WriteRegValue(HKEY_CURRENT_USER, key, QStringLiteral("binary"), 3, 1, length), ERROR_INVALID_PARAMETER);
    try {
        WriteRegValue(HKEY_CURRENT_USER, key, QStringLiteral("bad"), 4, QStringLiteral("abc"), length);
        // Reached only if the call did not throw, so the absence of an exception fails the test as
        // well as the wrong kind of exception.
        ADD_FAILURE() << "a text that is no number was written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, AppError::TypeMismatch);
    }
    try {
        // 1e10 is a proper number but above 4294967295, the largest 32-bit value, so the error is
        // Overflow and not TypeMismatch.
        WriteRegValue(HKEY_CURRENT_USER, key, QStringLiteral("big"), 4, 1e10, length);
        ADD_FAILURE() << "a number beyond 32 bits was written";
    } catch (const AppError& e) {
        EXPECT_EQ(e.Number, AppError::Overflow);
    }
}

TEST_F(RegistryStore, InternetExplorerMajorVersion)
{
    const QString key = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
    // The major version is the number before the first dot, and a text without a dot gives none.
    // svcVersion counts only where Version says 9: "9.11.19041.0" with "11.0.19041.1" gives 11,
    // but "8.0.7601.17514" stays 8 beside "11.0". If svcVersion has no dot, the 9 is kept. Without
    // Version the result is 0, whatever svcVersion holds.
    const struct {
        const char* version;    // null: no value
        const char* svcVersion; // null: no value
        qint16 major;
    } cases[] = {
        {"9.11.19041.0", "11.0.19041.1", 11},
        {"9.10.9200.16384", "10.0.9200.16384", 10},
        {"9.0.8112.16421", nullptr, 9},
        {"8.0.7601.17514", "11.0", 8},
        {nullptr, "11.0", 0},
        {"9", nullptr, 0},
        {"9.0", "11", 9},
        {"abc.1", nullptr, 0},
    };
    for (const auto& c : cases) {
        // Clears what the row before wrote, since a row with a null column writes nothing and
        // would otherwise meet the old value.
        SHDeleteKey(HKEY_LOCAL_MACHINE, key);
        // Creates the key again, so a row without Version tests a missing value in an existing
        // key.
        WriteRegDefaultValue(HKEY_LOCAL_MACHINE, key, QString(), 1);
        qint32 length;
        if (c.version)
            WriteRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("Version"), 1, QString::fromLatin1(c.version), length);
        if (c.svcVersion)
            WriteRegValue(HKEY_LOCAL_MACHINE, key, QStringLiteral("svcVersion"), 1,
                          QString::fromLatin1(c.svcVersion), length);
        EXPECT_EQ(GetIEMajorVersion(), c.major) << (c.version ? c.version : "-") << " / "
                                                << (c.svcVersion ? c.svcVersion : "-");
    }
}

TEST_F(RegistryStore, BrowserEmulationFollowsTheInstalledVersion)
{
    // The browser's value is named after this with ".exe" added, so the rows below look for
    // "CorvaneIE.exe".
    appGlobals().gAppExeName = QStringLiteral("CorvaneIE");
    const QString ie = QStringLiteral("SOFTWARE\\Microsoft\\Internet Explorer");
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION");
    // The value is the major version times 1000, so 11 gives 11000, and an outdated 9000 is raised
    // to it. With no readable version an existing value is set to 0, but none is created where
    // there was none.
    const struct {
        const char* svcVersion; // null: no version can be read
        int before;             // -1: no value
        int after;              // -1: still no value
    } cases[] = {
        {"11.0.19041.1", -1, 11000},
        {"11.0.19041.1", 11000, 11000},
        {"11.0.19041.1", 9000, 11000},
        {nullptr, -1, -1},
        {nullptr, 11000, 0},
    };
    for (const auto& c : cases) {
        SHDeleteKey(HKEY_LOCAL_MACHINE, ie);
        SHDeleteKey(HKEY_CURRENT_USER, key);
        qint32 length;
        if (c.svcVersion) {
            // Version has to begin with 9 here, or svcVersion would not be consulted.
            WriteRegValue(HKEY_LOCAL_MACHINE, ie, QStringLiteral("Version"), 1, QStringLiteral("9.11.19041.0"), length);
            WriteRegValue(HKEY_LOCAL_MACHINE, ie, QStringLiteral("svcVersion"), 1, QString::fromLatin1(c.svcVersion), length);
        }
        if (c.before >= 0)
            WriteRegValue(HKEY_CURRENT_USER, key, QStringLiteral("CorvaneIE.exe"), 4, c.before, length);
        SetBrowserEmulation();
        // ReadRegValue leaves its variable alone when the value is missing, so -1 survives and
        // stands for "no value" as in the table.
        QVariant value(-1);
        ReadRegValue(HKEY_CURRENT_USER, key, QStringLiteral("CorvaneIE.exe"), value);
        EXPECT_EQ(value.toInt(), c.after) << (c.svcVersion ? c.svcVersion : "-") << " " << c.before;
    }
}

TEST_F(RegistryStore, TypedAddressReaders)
{
    const QString key = QStringLiteral("Software\\Microsoft\\Internet Explorer\\TypedUrls");
    // The order of these four calls is the order in which the enumeration is expected to list
    // them.
    putValue(HKEY_CURRENT_USER, key, QStringLiteral("url1"), REG_SZ, sz(QStringLiteral("http://例子.cn/")));
    putValue(HKEY_CURRENT_USER, key, QStringLiteral("count"), REG_DWORD, QByteArray("\x07\0\0\0", 4));
    putValue(HKEY_CURRENT_USER, key, QStringLiteral("url2"), REG_SZ, sz(QStringLiteral("www.example.com")));
    putValue(HKEY_CURRENT_USER, key, QStringLiteral("raw"), REG_BINARY, QByteArray("\x01", 1));

    // Filled beforehand to show that the enumeration appends and does not clear. The two lists run
    // in parallel, so entry i of types belongs to entry i of names; a caller must pass lists of
    // equal length.
    QStringList names{QStringLiteral("earlier")};
    QList<qint32> types{99};
    EnumRegistryValues(HKEY_CURRENT_USER, key, names, types);
    EXPECT_EQ(names, (QStringList{"earlier", "url1", "count", "url2", "raw"}));
    EXPECT_EQ(types, (QList<qint32>{99, 1, 4, 1, 3}));

    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("url1")), QVariant(QStringLiteral("http://例子.cn/")));
    EXPECT_EQ(ReadRegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("count")), QVariant(qint32(7)));
    // Only text and numbers are handed back. Another type gives an invalid QVariant, just as a
    // missing value or key does.
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("raw")).isValid());
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, key, QStringLiteral("none")).isValid());
    EXPECT_FALSE(ReadRegistryValue(HKEY_CURRENT_USER, QStringLiteral("Software\\None"), QString()).isValid());

    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("url2")), QStringLiteral("www.example.com"));
    // The string reader is meant for text: for count, which holds 7, it gives "0", and for binary
    // data or a missing key an empty text.
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("count")), QStringLiteral("0"));
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, key, QStringLiteral("raw")), QString());
    EXPECT_EQ(ReadRegistryString(HKEY_CURRENT_USER, QStringLiteral("Software\\None"), QString()), QString());

    HKEY open = 0;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, key, 0, KEY_READ, &open), ERROR_SUCCESS);
    QVariant value = QStringLiteral("untouched");
    // This reader works on a key the caller has opened and must close. It returns -1 of its own
    // for a type it does not handle, while a missing value passes on the registry's code; neither
    // touches the variable.
    EXPECT_EQ(QueryRegistryValue(open, QStringLiteral("raw"), value), -1);
    EXPECT_EQ(QueryRegistryValue(open, QStringLiteral("none"), value), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, QVariant(QStringLiteral("untouched")));
    RegCloseKey(open);

    QStringList noNames;
    QList<qint32> noTypes;
    // A missing key is not an error here: the lists simply gain no entries.
    EnumRegistryValues(HKEY_CURRENT_USER, QStringLiteral("Software\\None"), noNames, noTypes);
    EXPECT_TRUE(noNames.isEmpty());
    EXPECT_TRUE(noTypes.isEmpty());
}

TEST_F(RegistryStore, AccessGrantNeedsAUserName)
{
    EXPECT_FALSE(GetCurrentUserName().isEmpty());
    // The root is part of the path text, as MACHINE, and not a separate HKEY argument.
    EXPECT_TRUE(GrantRegistryKeyAccess(QStringLiteral("MACHINE\\SOFTWARE\\Clients\\StartMenuInternet"),
                                       GetCurrentUserName(), KEY_ALL_ACCESS));
    // Differs from the call above only in the empty user name, so that alone makes it fail.
    EXPECT_FALSE(GrantRegistryKeyAccess(QStringLiteral("MACHINE\\SOFTWARE\\Clients\\StartMenuInternet"),
                                        QString(), KEY_ALL_ACCESS));
}

// ------------------------------------------------ default-browser registration

struct ShownMessage {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Tells a box that never appeared from one whose title and text were empty.
    bool shown = false;
};

// Answers the next message box with its default button, noting what it said.
void answerNextMessageBox(ShownMessage* seen)
{
    // Has to be set up before the call that opens the box, because a modal box does not return
    // until it is answered. The lambda keeps the bare pointer, so the caller's ShownMessage must
    // still exist when the box appears.
    answerNextModal<QMessageBox>([seen](QMessageBox* box) {
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->icon = box->icon();
        seen->shown = true;
        box->accept();
    });
}

// Adds a home folder and a neutral desktop environment to the private registry, since the
// registration writes to both. The tests then compare the browser's own view, IsDefaultBrowser,
// with the answer of xdg-mime and with the files and registry values left behind.
class DefaultBrowser : public RegistryStore {
protected:
    void SetUp() override
    {
        // The registry store has to be in place before anything below can touch the registry.
        RegistryStore::SetUp();
        // These variables influence which desktop xdg-mime believes it runs on and which settings
        // files it reads. Without clearing them the results would depend on the session the tests
        // are started from.
        for (const char* name : {"XDG_CURRENT_DESKTOP", "XDG_CONFIG_DIRS", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "XDG_MENU_PREFIX"})
            m_env.unset(name);
        // Comes before the two assignments, which it would otherwise wipe out.
        resetAppGlobals();
        appGlobals().gAppPath = QStringLiteral(CORVANE_BINARY_DIR "/bin/");
        appGlobals().gAppExeName = QStringLiteral("CorvaneIE");
        // The tests register the built program itself, so a missing build is reported here and not
        // as a puzzling failure later.
        ASSERT_TRUE(QFileInfo(program()).isExecutable()) << "build the CorvaneIE target first";
    }
    // Keeps the program path set above from reaching tests that run afterwards in the same
    // process.
    void TearDown() override { resetAppGlobals(); }

    QString configHome() const { return m_home.path() + QStringLiteral("/.config"); }
    QString dataHome() const { return m_home.path() + QStringLiteral("/.local/share"); }
    // Must stay equal to gAppPath followed by gAppExeName from SetUp, as the expected commands are
    // built from it.
    QString program() const { return QStringLiteral(CORVANE_BINARY_DIR "/bin/CorvaneIE"); }
    QString mimeapps() const { return configHome() + QStringLiteral("/mimeapps.list"); }

    // What the desktop's own tool answers for a type, in this environment.
    static QString xdgDefault(const QString& type)
    {
        QProcess p;
        p.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), type});
        // Allows a minute, then returns a text that cannot equal any desktop id, so a hanging tool
        // fails a comparison and does not block the run.
        if (!p.waitForFinished(60000))
            return QStringLiteral("<xdg-mime did not finish>");
        // The tool ends its answer with a line break, which would spoil the comparison with an id.
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    // A browser the user had before, as an installed desktop entry.
    void installOtherBrowser(const QString& id)
    {
        // The id doubles as the file name, which is how the desktop finds the entry. Its Exec
        // names a program present on a usual Linux system.
        writeText(dataHome() + QStringLiteral("/applications/") + id,
                  QStringLiteral("[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"));
    }

    ShownMessage registerNow()
    {
        ShownMessage seen;
        // Registration ends in a modal message box, so the answer is arranged first; the other way
        // round the call would wait for a user.
        answerNextMessageBox(&seen);
        RegisterAsDefaultBrowser();
        return seen;
    }

    // A member and not a local of SetUp, so the home folder exists for the whole test and its
    // TearDown.
    TempHome m_home; // HOME and the XDG folders of the user
};

TEST_F(DefaultBrowser, RegistrationMakesTheDesktopOpenAddressesWithTheBrowser)
{
    // Makes sure the browser is not the default yet; without this the checks after the
    // registration would prove nothing.
    EXPECT_FALSE(IsDefaultBrowser());
    EXPECT_NE(xdgDefault(QStringLiteral("x-scheme-handler/http")), xdgdefault::desktopId());

    const ShownMessage seen = registerNow();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.title, QStringLiteral("澜钧浏览器Corvane"));
    EXPECT_EQ(seen.text, QStringLiteral("设置澜钧浏览器Corvane为默认浏览器成功完成"));
    EXPECT_EQ(seen.icon, QMessageBox::Information);

    // Asks the desktop's tool about each type in turn, so one type left out of the registration is
    // enough to fail.
    for (const QString& type : xdgdefault::browserTypes())
        EXPECT_EQ(xdgDefault(type), xdgdefault::desktopId()) << type.toStdString();
    EXPECT_TRUE(IsDefaultBrowser());

    const QString entry = readText(dataHome() + QStringLiteral("/applications/corvaneie.desktop"));
    // The line breaks on both sides make this match a whole line, so extra arguments or a longer
    // path would be noticed. In a desktop entry %u stands for one address.
    EXPECT_TRUE(entry.contains(QStringLiteral("\nExec=") + program() + QStringLiteral(" %u\n"))) << entry.toStdString();
    EXPECT_TRUE(entry.contains(QStringLiteral("\nName=澜钧浏览器Corvane\n"))) << entry.toStdString();

    // The registry records the same registration, texts in the ANSI code page.
    const QString quoted = u'"' + program() + u'"';
    // The registry form of the command: the quoted program followed by a quoted %1, so paths with
    // spaces hold together.
    const QString open = quoted + QStringLiteral(" \"%1\"");
    const QString client = QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet\\CorvaneIE.EXE");
    // One sample from each area the registration writes. An empty name means the default value of
    // the key. The browser's name also serves as the Progid, so the UserChoice and
    // FileAssociations rows must match the class key that holds the open command.
    const struct {
        HKEY root;
        QString key;
        QString name;
        QByteArray data;
    } stored[] = {
        {HKEY_CLASSES_ROOT, QStringLiteral("HTTP\\shell"), QString(), sz(QStringLiteral("澜钧浏览器Corvane"))},
        {HKEY_CLASSES_ROOT, QStringLiteral("HTTP\\shell\\open\\command"), QString(), sz(open)},
        {HKEY_CLASSES_ROOT, QStringLiteral("htmlfile\\shell\\opennew\\command"), QString(), sz(open)},
        {HKEY_CLASSES_ROOT, QStringLiteral("InternetShortcut\\shell\\澜钧浏览器Corvane\\command"), QString(), sz(open)},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\.mhtml"), QString(), sz(QStringLiteral("mhtmlfile"))},
        {HKEY_LOCAL_MACHINE, client + QStringLiteral("\\Capabilities"), QStringLiteral("ApplicationName"),
         sz(QStringLiteral("霁舟浏览器"))},
        {HKEY_LOCAL_MACHINE, client + QStringLiteral("\\Capabilities\\FileAssociations"), QStringLiteral(".htmL"),
         sz(QStringLiteral("澜钧浏览器Corvane"))},
        {HKEY_LOCAL_MACHINE, client + QStringLiteral("\\InstallInfo"), QStringLiteral("IconsVisible"),
         QByteArray("\x01\0\0\0", 4)},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\RegisteredApplications"), QStringLiteral("澜钧浏览器Corvane"),
         sz(QStringLiteral("Software\\Clients\\StartMenuInternet\\CorvaneIE.EXE\\Capabilities"))},
        {HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"), QString(),
         sz(QStringLiteral("CorvaneIE.EXE"))},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\澜钧浏览器Corvane\\Shell\\open\\command"), QString(),
         sz(open)},
        {HKEY_CURRENT_USER,
         QStringLiteral("Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice"),
         QStringLiteral("Progid"), sz(QStringLiteral("澜钧浏览器Corvane"))},
    };
    for (const auto& s : stored) {
        // Filled by storedData but not compared; only the bytes count here.
        quint32 type = 0;
        EXPECT_EQ(storedData(s.root, s.key, s.name, &type).toHex(), s.data.toHex())
            << s.key.toStdString() << " / " << s.name.toStdString();
    }
    // One separator between the program folder and the program.
    EXPECT_FALSE(open.contains(QStringLiteral("//")));
}

TEST_F(DefaultBrowser, RemovalGivesTheDefaultsBack)
{
    // Nothing registered yet: the removal changes nothing.
    RemoveDefaultBrowserRegistration();
    // A removal without a registration must not even create the settings file.
    EXPECT_FALSE(QFile::exists(mimeapps()));

    installOtherBrowser(QStringLiteral("other.desktop"));
    installOtherBrowser(QStringLiteral("third.desktop"));
    // Covers four starting points: http and https have a default, text/html has only an added
    // association, ftp has nothing, and image/png is there to show that an unrelated line
    // survives.
    const QString before = QStringLiteral("[Added Associations]\ntext/html=other.desktop;\n\n"
                                          "[Default Applications]\nx-scheme-handler/http=other.desktop\n"
                                          "x-scheme-handler/https=other.desktop\nimage/png=other.desktop\n");
    writeText(mimeapps(), before);
    // Confirms that the tool accepts the prepared file, so a later return to other.desktop means
    // something.
    ASSERT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), QStringLiteral("other.desktop"));

    registerNow();
    // The second run finds the browser itself as the default. If it noted that as the earlier
    // choice, the removal would give back the browser and not other.desktop.
    registerNow(); // a second registration keeps what was there before the first
    ASSERT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), xdgdefault::desktopId());
    ASSERT_EQ(xdgDefault(QStringLiteral("text/html")), xdgdefault::desktopId());

    // The user picks another program for https in the meantime: that choice stays.
    writeText(mimeapps(), xdgdefault::withDefaultEntry(readText(mimeapps()), QStringLiteral("x-scheme-handler/https"),
                                                       QStringLiteral("third.desktop")));

    RemoveDefaultBrowserRegistration();
    EXPECT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), QStringLiteral("other.desktop"));
    // The value is no longer the browser's own, so the removal must neither delete it nor bring
    // back the older other.desktop.
    EXPECT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/https")), QStringLiteral("third.desktop"));
    EXPECT_FALSE(IsDefaultBrowser());
    const QString after = readText(mimeapps());
    // There was no default for text/html before, so the entry has to vanish; isNull tells a
    // missing entry from an empty one.
    EXPECT_TRUE(xdgdefault::defaultEntry(after, QStringLiteral("text/html")).isNull()) << after.toStdString();
    EXPECT_TRUE(xdgdefault::defaultEntry(after, QStringLiteral("x-scheme-handler/ftp")).isNull());
    EXPECT_EQ(xdgdefault::defaultEntry(after, QStringLiteral("image/png")), QStringLiteral("other.desktop"));
    // The section ahead of the defaults must come through both rewrites of the file unchanged.
    EXPECT_TRUE(after.startsWith(QStringLiteral("[Added Associations]\ntext/html=other.desktop;\n")));
}

// The removal takes back in the registry what the registration wrote and
// what still names the browser; what another program set since stays.
TEST_F(DefaultBrowser, RemovalTakesBackTheRegistryValues)
{
    registerNow();
    const QString other = QStringLiteral("\"/usr/bin/other\" \"%1\"");
    // Done after the registration, so this one command no longer names the browser when the
    // removal runs.
    WriteRegDefaultValue(HKEY_CLASSES_ROOT, QStringLiteral("HTTPS\\shell\\open\\command"), other, 1);
    ASSERT_TRUE(RemoveDefaultBrowserRegistration());

    const QString client = QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet\\CorvaneIE.EXE");
    // "<no key>" is expected where the key was the browser's own, such as its client and class
    // keys, and "<no value>" where the key is shared, such as HTTP\\shell, and only the value may
    // go. The HTTPS row holds the other program's command and must come back byte for byte.
    const struct {
        HKEY root;
        QString key;
        QString name;
        // Either one of storedData's marker texts or the exact bytes that must remain.
        QByteArray left;
    } after[] = {
        {HKEY_CLASSES_ROOT, QStringLiteral("HTTP\\shell"), QString(), "<no value>"},
        {HKEY_CLASSES_ROOT, QStringLiteral("HTTP\\shell\\open\\command"), QString(), "<no value>"},
        {HKEY_CLASSES_ROOT, QStringLiteral("htmlfile\\shell\\opennew\\command"), QString(), "<no value>"},
        {HKEY_CLASSES_ROOT, QStringLiteral("InternetShortcut\\shell\\澜钧浏览器Corvane\\command"), QString(), "<no key>"},
        {HKEY_CLASSES_ROOT, QStringLiteral("HTTPS\\shell\\open\\command"), QString(), sz(other)},
        {HKEY_LOCAL_MACHINE, client + QStringLiteral("\\Capabilities"), QStringLiteral("ApplicationName"), "<no key>"},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\RegisteredApplications"), QStringLiteral("澜钧浏览器Corvane"),
         "<no value>"},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"), QString(), "<no value>"},
        {HKEY_CURRENT_USER, QStringLiteral("SOFTWARE\\Clients\\StartMenuInternet"), QString(), "<no value>"},
        {HKEY_LOCAL_MACHINE, QStringLiteral("SOFTWARE\\Classes\\澜钧浏览器Corvane"), QString(), "<no key>"},
        {HKEY_CURRENT_USER,
         QStringLiteral("Software\\Microsoft\\Windows\\Shell\\Associations\\UrlAssociations\\https\\UserChoice"),
         QStringLiteral("Progid"), "<no value>"},
        {HKEY_CURRENT_USER,
         QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\FileExts\\.url\\UserChoice"),
         QStringLiteral("Progid"), "<no value>"},
    };
    for (const auto& a : after) {
        quint32 type = 0;
        EXPECT_EQ(storedData(a.root, a.key, a.name, &type), a.left) << a.key.toStdString() << " / " << a.name.toStdString();
    }
    EXPECT_FALSE(IsDefaultBrowser());
}

// A desktop-specific mimeapps.list overrides the general one: the
// registration takes over the types it sets, and the removal gives them back.
TEST_F(DefaultBrowser, DesktopSpecificDefaultsAreTakenOverToo)
{
    ScopedEnv env;
    // The desktop's name in lower case is the prefix of its settings file, so "X-Generic" leads to
    // x-generic-mimeapps.list.
    env.set("XDG_CURRENT_DESKTOP", "X-Generic");
    installOtherBrowser(QStringLiteral("other.desktop"));
    const QString specific = configHome() + QStringLiteral("/x-generic-mimeapps.list");
    writeText(specific, QStringLiteral("[Default Applications]\nx-scheme-handler/http=other.desktop\n"));
    // Shows that the specific file is really being read; the general one does not exist yet.
    ASSERT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), QStringLiteral("other.desktop"));

    const ShownMessage seen = registerNow();
    EXPECT_EQ(seen.icon, QMessageBox::Information);
    EXPECT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), xdgdefault::desktopId());
    EXPECT_TRUE(IsDefaultBrowser());
    // Types the desktop-specific file does not name are left to the general file.
    EXPECT_TRUE(xdgdefault::defaultEntry(readText(specific), QStringLiteral("text/html")).isNull());

    // Removed in a session of another desktop: that file is put back all the same.
    env.unset("XDG_CURRENT_DESKTOP");
    RemoveDefaultBrowserRegistration();
    // Set again so that xdg-mime reads the desktop-specific file, whose restored content is what
    // this checks.
    env.set("XDG_CURRENT_DESKTOP", "X-Generic");
    EXPECT_EQ(xdgDefault(QStringLiteral("x-scheme-handler/http")), QStringLiteral("other.desktop"));
}

// The desktop's settings cannot be written: the user is told so instead of
// being told that it worked.
TEST_F(DefaultBrowser, FailureIsReportedAsFailure)
{
    // An ordinary file stands where a parent folder would be needed, so no folder can be created
    // below it. Unlike removed write permission, this also stops a run as root.
    writeText(m_home.path() + QStringLiteral("/blocker"), QStringLiteral("a file, not a folder"));
    ScopedEnv env;
    env.set("XDG_CONFIG_HOME", QFile::encodeName(m_home.path() + QStringLiteral("/blocker/config")));

    const ShownMessage seen = registerNow();
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.icon, QMessageBox::Warning);
    // Only the beginning is compared, which leaves room for a reason after it.
    EXPECT_TRUE(seen.text.startsWith(QStringLiteral("设置澜钧浏览器Corvane为默认浏览器失败"))) << seen.text.toStdString();
    // The check must agree with the message: after a failed registration the browser may not count
    // as the default.
    EXPECT_FALSE(IsDefaultBrowser());
}

} // namespace
