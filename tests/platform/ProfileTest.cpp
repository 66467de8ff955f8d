#include "platform/codepage.h"
#include "platform/plainfile.h"
#include "platform/profile.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <chrono>
#include <atomic>
#include <functional>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace profile;

namespace {

class Profile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("t.ini"));

    void put(const QByteArray& bytes, const QString& path = {})
    {
        QFile f(path.isEmpty() ? file : path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    QByteArray get(const QString& path = {}) const
    {
        QFile f(path.isEmpty() ? file : path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // GetPrivateProfileStringW into a buffer of `size` characters; checks
    // that the count returned matches the text before the NUL.
    QString readW(const QString& section, const QString& key, const QString& def = {},
                  quint32 size = 1024)
    {
        std::vector<QChar> buf(size + 1, QChar(u'#'));
        const quint32 n = GetPrivateProfileStringW(section, key, def, buf.data(), size, file);
        EXPECT_LT(n, size);
        EXPECT_EQ(buf[n], QChar(0));
        return QString(buf.data(), n);
    }
    // A NUL-separated list result as strings, with the count returned.
    static QStringList split(const QChar* buf, quint32 n)
    {
        if (n == 0)
            return {};
        QString s(buf, n);
        if (s.endsWith(QChar(0)))
            s.chop(1);
        return s.split(QChar(0));
    }
    QStringList sectionW(const QString& section)
    {
        std::vector<QChar> buf(4096);
        const quint32 n = GetPrivateProfileSectionW(section, buf.data(), 4096, file);
        if (n > 0) {
            EXPECT_EQ(buf[n - 1], QChar(0));
            EXPECT_EQ(buf[n], QChar(0));
        }
        return split(buf.data(), n);
    }
    QStringList namesW()
    {
        std::vector<QChar> buf(4096);
        return split(buf.data(), GetPrivateProfileSectionNamesW(buf.data(), 4096, file));
    }
    bool write(const QString& s, const QString& k, const QString& v)
    {
        return WritePrivateProfileStringW(s, k, v, file);
    }
    // Every key of every section with what it reads as.
    QMap<std::pair<QString, QString>, QString> everyValue()
    {
        QMap<std::pair<QString, QString>, QString> out;
        for (const QString& section : ReadSectionNames(file))
            for (const QString& line : ReadSectionLines(section, file)) {
                const QString key = line.section(u'=', 0, 0);
                out.insert({section, key}, readW(section, key, u"(none)"_qs));
            }
        return out;
    }
};

struct ReadCase {
    const char* what;
    QByteArray fileText;
    QString section, key, def;
    quint32 size;
    QString expected;
};

TEST_F(Profile, ReadsStringsByTheWindowsRules)
{
    const QString longKey(2000, u'k');
    const ReadCase cases[] = {
        {"plain", "[s]\r\nk=v\r\n", u"s"_qs, u"k"_qs, u"d"_qs, 1024, u"v"_qs},
        {"names ignore case", "[Main]\r\nKey=v\r\n", u"mAIN"_qs, u"kEY"_qs, {}, 1024, u"v"_qs},
        {"blanks around names and value", "  [ s ]  \n\t k \t= \t v a l \t\n", u"s"_qs,
         u" k "_qs, {}, 1024, u"v a l"_qs},
        {"double quotes removed", "[s]\nk=\" v \"\n", u"s"_qs, u"k"_qs, {}, 1024, u" v "_qs},
        {"single quotes removed", "[s]\nk='v'\n", u"s"_qs, u"k"_qs, {}, 1024, u"v"_qs},
        {"only one pair of quotes", "[s]\nk=\"\"v\"\"\n", u"s"_qs, u"k"_qs, {}, 1024,
         u"\"v\""_qs},
        {"unmatched quote kept", "[s]\nk=\"v'\n", u"s"_qs, u"k"_qs, {}, 1024, u"\"v'"_qs},
        {"lone quote kept", "[s]\nk=\"\n", u"s"_qs, u"k"_qs, {}, 1024, u"\""_qs},
        {"empty value is not the default", "[s]\nk=\n", u"s"_qs, u"k"_qs, u"d"_qs, 1024, {}},
        {"line without = is a key with no value", "[s]\nk\n", u"s"_qs, u"k"_qs, u"d"_qs, 1024,
         {}},
        {"missing key gives the default", "[s]\nk=v\n", u"s"_qs, u"x"_qs, u"d"_qs, 1024,
         u"d"_qs},
        {"default loses trailing blanks", "[s]\n", u"s"_qs, u"x"_qs, u" d \t "_qs, 1024,
         u" d"_qs},
        {"missing section gives the default", "[s]\nk=v\n", u"t"_qs, u"k"_qs, u"d"_qs, 1024,
         u"d"_qs},
        {"value cut to the buffer", "[s]\nk=0123456789\n", u"s"_qs, u"k"_qs, {}, 5,
         u"0123"_qs},
        {"default cut to the buffer", "", u"s"_qs, u"k"_qs, u"0123456789"_qs, 4, u"012"_qs},
        {"buffer of one holds only the NUL", "[s]\nk=v\n", u"s"_qs, u"k"_qs, {}, 1, {}},
        {"code page 936 text", "[\xC9\xE8\xD6\xC3]\n\xC3\xFB=\xD6\xD0\xCE\xC4\n",
         u"设置"_qs, u"名"_qs, {}, 1024, u"中文"_qs},
        {"brackets inside a section name", "[a[b]c]\nk=v\n", u"a[b]c"_qs, u"k"_qs, {}, 1024,
         u"v"_qs},
        {"comment after a header", "[s] ; note\nk=v\n", u"s"_qs, u"k"_qs, {}, 1024, u"v"_qs},
        {"header without ] is no header", "[s]\n[t\nk=v\n", u"s"_qs, u"k"_qs, {}, 1024,
         u"v"_qs},
        {"comment is no key", "[s]\n;k=v\n", u"s"_qs, u"k"_qs, u"d"_qs, 1024, u"d"_qs},
        {"keys before the first section belong to none", "k=v\n[s]\n", u"s"_qs, u"k"_qs,
         u"d"_qs, 1024, u"d"_qs},
        {"a section twice reads as one", "[s]\na=1\n[t]\nb=2\n[S]\nb=3\n", u"s"_qs, u"b"_qs,
         {}, 1024, u"3"_qs},
        {"the first of two equal keys wins", "[s]\nk=1\nK=2\n", u"s"_qs, u"k"_qs, {}, 1024,
         u"1"_qs},
        {"value holds = signs", "[s]\nk=a=b\n", u"s"_qs, u"k"_qs, {}, 1024, u"a=b"_qs},
        {"old Mac line ends", "[s]\rk=v\rj=w", u"s"_qs, u"j"_qs, {}, 1024, u"w"_qs},
        {"2000-character key", "[s]\n" + longKey.toLatin1() + "=long\n", u"s"_qs, longKey,
         {}, 1024, u"long"_qs},
        {"empty key never matches", "[s]\n=v\n", u"s"_qs, {}, u"d"_qs, 1024, u"d"_qs},
        {"names code page 936 cannot hold, in UTF-8 with its mark",
         "\xEF\xBB\xBF[s]\r\n?=gbk\r\n[" + u"한글😀"_qs.toUtf8() + "]\r\n" + u"😀"_qs.toUtf8() + "=v\r\n",
         u"한글😀"_qs, u"😀"_qs, {}, 1024, u"v"_qs},
        {"\"?\" is a name of its own", "\xEF\xBB\xBF[s]\r\n?=gbk\r\n" + u"😀"_qs.toUtf8() + "=v\r\n",
         u"s"_qs, u"😀"_qs, {}, 1024, u"v"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.fileText);
        EXPECT_EQ(readW(c.section, c.key, c.def, c.size), c.expected);
    }
}

TEST_F(Profile, ReadsMissingOrUnreadableFilesAsDefaults)
{
    QChar buf[16];
    EXPECT_EQ(GetPrivateProfileStringW(u"s"_qs, u"k"_qs, u"dd"_qs, buf, 16, file), 2u);
    EXPECT_EQ(QString(buf, 2), u"dd"_qs);
    EXPECT_EQ(GetPrivateProfileIntW(u"s"_qs, u"k"_qs, 7, file), 7);
    EXPECT_EQ(GetPrivateProfileSectionNamesW(buf, 16, file), 0u);
    EXPECT_EQ(buf[0], QChar(0));
    // A folder where the file should be.
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"folder.ini"_qs));
    const QString folder = dir.filePath(u"folder.ini"_qs);
    EXPECT_EQ(GetPrivateProfileIntW(u"s"_qs, u"k"_qs, 7, folder), 7);
    EXPECT_EQ(GetPrivateProfileSectionW(u"s"_qs, buf, 16, folder), 0u);
    EXPECT_FALSE(WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"v"_qs, folder));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Null or empty buffers.
    EXPECT_EQ(GetPrivateProfileStringW(u"s"_qs, u"k"_qs, u"dd"_qs, nullptr, 16, file), 0u);
    EXPECT_EQ(GetPrivateProfileStringW(u"s"_qs, u"k"_qs, u"dd"_qs, buf, 0, file), 0u);
}

// A FIFO or a folder in the place of a settings file of the program
// folder: every read gives its default at once, and the refusal is told
// once, however often the file is read.
TEST_F(Profile, WhatIsNotAPlainFileReadsAsNothingAndIsToldOnce)
{
    struct Thing {
        const char* what;
        std::function<bool(const QString&)> make;
    };
    const Thing things[] = {
        {"FIFO", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"folder", [](const QString& p) { return QDir().mkpath(p); }},
    };
    for (const Thing& t : things)
        for (const QString& name : {u"search/searchs.ini"_qs, u"theme/t/skin.ini"_qs}) {
            SCOPED_TRACE(std::string(t.what) + " as " + name.toStdString());
            const QString path = dir.filePath(name);
            ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
            ASSERT_TRUE(t.make(path));
            QStringList told;
            plainfile::SetRefusalSink([&told](const plainfile::Refusal& r) { told.append(r.path); });
            const auto reads = [&path] {
                QStringList seen;
                for (int i = 0; i < 2; ++i) {
                    seen << ReadSectionNames(path) << ReadSectionLines(u"tbrmain"_qs, path)
                         << ReadKeysOnce(u"s"_qs, {u"k"_qs}, path).join(QString());
                    QChar buf[16];
                    seen << QString(buf, int(GetPrivateProfileStringW(u"s"_qs, u"k"_qs, u"d"_qs, buf, 16, path)));
                    seen << QString::number(GetPrivateProfileIntW(u"s"_qs, u"k"_qs, 7, path));
                    seen << (FileReadable(path) ? u"readable"_qs : u"unreadable"_qs);
                }
                return seen;
            };
            // Should a read wait on the FIFO after all, a writer lets it go.
            auto answer = std::async(std::launch::async, reads);
            const bool waited = answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready;
            while (answer.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
                const int w = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (w >= 0)
                    ::close(w);
            }
            EXPECT_FALSE(waited) << "a read waited on it";
            const QStringList once = {QString(), u"d"_qs, u"7"_qs, u"unreadable"_qs};
            EXPECT_EQ(answer.get(), once + once);
            EXPECT_EQ(told, QStringList{path});
            plainfile::SetRefusalSink(nullptr);
            QFile::remove(path);
            QDir(path).removeRecursively();
        }
}

struct IntCase {
    const char* value; // null: key missing
    qint32 expected;
};

TEST_F(Profile, ReadsIntegersFromTheLeadingNumber)
{
    const IntCase cases[] = {
        {"12", 12},          {"-7", -7},           {"+3", 3},
        {"12abc", 12},       {"abc", 0},           {"-", 0},
        {"\"5\"", 5},        {"' 8'", 8},          {"007", 7},
        {"4294967297", 1},   {"1.9", 1},           {"", 99},
        {nullptr, 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(missing)");
        put(c.value ? QByteArray("[s]\nk=") + c.value + "\n" : QByteArray("[s]\nj=1\n"));
        EXPECT_EQ(GetPrivateProfileIntW(u"S"_qs, u"K"_qs, 99, file), c.expected);
    }
}

TEST_F(Profile, ListsSectionsAndTheirLines)
{
    put("; top comment\nstray=1\n[One]\na = 1\n; note\n\nb=\"q\"\nflag\n[]\nz=0\n"
        "[Two]\n[one]\nc=3\n");
    EXPECT_EQ(namesW(), (QStringList{u"One"_qs, u"Two"_qs}));
    EXPECT_EQ(sectionW(u"ONE"_qs), (QStringList{u"a=1"_qs, u"b=\"q\""_qs, u"flag"_qs, u"c=3"_qs}));
    EXPECT_TRUE(sectionW(u"Two"_qs).isEmpty());
    EXPECT_TRUE(sectionW(u"Three"_qs).isEmpty());

    // Exact layout and count: "a=1\0b=\"q\"\0flag\0c=3\0\0" -> 19, the
    // final NUL not counted.
    QChar buf[64];
    EXPECT_EQ(GetPrivateProfileSectionW(u"one"_qs, buf, 64, file), 19u);
    EXPECT_EQ(QString(buf, 20), QString(u"a=1\0b=\"q\"\0flag\0c=3\0\0"_qs));
}

struct CutCase {
    quint32 size;
    quint32 count;
    QString content; // the whole buffer
};

TEST_F(Profile, CutsListsToTheBufferWithTwoNuls)
{
    put("[s]\nk=v\n[abc]\n[de]\n");
    // Names "s\0abc\0de\0\0" need 10 characters.
    const CutCase cases[] = {
        {10, 9, QString(u"s\0abc\0de\0\0"_qs)},
        {9, 7, QString(u"s\0abc\0d\0\0"_qs)},
        {7, 5, QString(u"s\0abc\0\0"_qs)},
        {6, 4, QString(u"s\0ab\0\0"_qs)},
        {2, 0, QString(u"\0\0"_qs)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<QChar> buf(c.size, QChar(u'#'));
        EXPECT_EQ(GetPrivateProfileSectionNamesW(buf.data(), c.size, file), c.count);
        EXPECT_EQ(QString(buf.data(), c.size), c.content);
    }
}

struct WriteCase {
    const char* what;
    QByteArray before;
    QString section;
    std::optional<QString> key, value;
    bool result;
    QByteArray after;
};

TEST_F(Profile, WritesChangeOnlyTheirLines)
{
    const QByteArray damaged = "; \xFF\xFE damaged \x81\n";
    const WriteCase cases[] = {
        {"new key after the last key, before the blank line",
         "[a]\r\nx=1\r\n\r\n[b]\r\ny=2\r\n", u"a"_qs, u"k"_qs, u"v"_qs, true,
         "[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\ny=2\r\n"},
        {"key replaced in place, its spelling kept, comments kept",
         "; c1\n[a]\n  Key = old ; x\n;c2\nz=1\n", u"A"_qs, u"kEY"_qs, u"new"_qs, true,
         "; c1\n[a]\nKey=new\n;c2\nz=1\n"},
        {"new section appended, line end added", "[a]\nx=1", u"b"_qs, u"k"_qs, u"v"_qs,
         true, "[a]\nx=1\n[b]\nk=v\n"},
        {"new key in a section without keys", "[a]\n;c\n[b]\n", u"a"_qs, u"k"_qs, u"v"_qs,
         true, "[a]\nk=v\n;c\n[b]\n"},
        {"key in the first of two blocks", "[a]\nx=1\n[b]\n[a]\ny=2\n", u"a"_qs, u"k"_qs,
         u"v"_qs, true, "[a]\nx=1\nk=v\n[b]\n[a]\ny=2\n"},
        {"value with blanks and quotes kept as given", "[a]\n", u"a"_qs, u"k"_qs,
         u" \"q\" "_qs, true, "[a]\nk= \"q\" \n"},
        {"line breaks in a value become blanks", "[a]\n", u"a"_qs, u"k"_qs, u"1\r\n[x]"_qs,
         true, "[a]\nk=1  [x]\n"},
        {"value cut at a NUL", "[a]\n", u"a"_qs, u"k"_qs, QString(u"ab\0cd"_qs), true,
         "[a]\nk=ab\n"},
        {"a value code page 936 cannot hold: the file becomes UTF-8 with its mark", "[a]\n", u"a"_qs, u"k"_qs,
         u"中가"_qs, true, "\xEF\xBB\xBF[a]\nk=" + u"中가"_qs.toUtf8() + "\n"},
        {"damaged lines elsewhere kept byte for byte", damaged + "[a]\nx=\xB0\n", u"a"_qs,
         u"k"_qs, u"v"_qs, true, damaged + "[a]\nx=\xB0\nk=v\n"},
        {"delete key: every occurrence", "[a]\nk=1\nx=2\n[b]\n[A]\nK=3\n", u"a"_qs, u"k"_qs,
         std::nullopt, true, "[a]\nx=2\n[b]\n[A]\n"},
        {"delete section: every block with its lines", "[a]\nk=1\n;c\n\n[b]\ny=2\n[A]\nz=3",
         u"a"_qs, std::nullopt, std::nullopt, true, "[b]\ny=2\n"},
        {"section name with brackets", "", u"a]b"_qs, u"k"_qs, u"v"_qs, true,
         "[a]b]\r\nk=v\r\n"},
        {"delete of a missing key changes nothing", "[a]\nx=1", u"a"_qs, u"k"_qs,
         std::nullopt, true, "[a]\nx=1"},
        {"key with = refused", "[a]\n", u"a"_qs, u"k=x"_qs, u"v"_qs, false, "[a]\n"},
        {"key starting with ; refused", "[a]\n", u"a"_qs, u";k"_qs, u"v"_qs, false, "[a]\n"},
        {"key starting with [ refused", "[a]\n", u"a"_qs, u"[k"_qs, u"v"_qs, false, "[a]\n"},
        {"empty key refused", "[a]\n", u"a"_qs, u"  "_qs, u"v"_qs, false, "[a]\n"},
        {"key with a line break refused", "[a]\n", u"a"_qs, u"k\nj"_qs, u"v"_qs, false,
         "[a]\n"},
        {"empty section refused", "[a]\n", u" "_qs, u"k"_qs, u"v"_qs, false, "[a]\n"},
        {"section with a line break refused", "[a]\n", u"a\r\nb"_qs, u"k"_qs, u"v"_qs, false,
         "[a]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        EXPECT_EQ(WritePrivateProfileStringW(c.section, c.key, c.value, file), c.result);
        EXPECT_EQ(get(), c.after);
    }
}

TEST_F(Profile, WriteCreatesTheFileButDeleteDoesNot)
{
    EXPECT_TRUE(WritePrivateProfileStringW(u"s"_qs, u"k"_qs, std::nullopt, file));
    EXPECT_TRUE(WritePrivateProfileStringW(u"s"_qs, std::nullopt, std::nullopt, file));
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(write(u"General"_qs, u"ver"_qs, u"2.0"_qs));
    EXPECT_EQ(get(), "[General]\r\nver=2.0\r\n");
    // A 2,000-character key and value round-trip.
    const QString big(2000, u'键');
    EXPECT_TRUE(write(u"General"_qs, big, big));
    EXPECT_EQ(readW(u"general"_qs, big, {}, 4096), big);
    // No temporary or other stray file beside it: only its lock file, which
    // stays for good.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{u"t.ini"_qs, u"t.ini.lock"_qs}));
}

TEST_F(Profile, FailedWritesLeaveEverythingAsItWas)
{
    put("[a]\nx=1\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
    EXPECT_FALSE(write(u"a"_qs, u"x"_qs, u"2"_qs));
    EXPECT_EQ(get(), "[a]\nx=1\n");
    EXPECT_FALSE(WritePrivateProfileStringW(u"a"_qs, std::nullopt, std::nullopt, file));
    EXPECT_EQ(get(), "[a]\nx=1\n");
    EXPECT_FALSE(WritePrivateProfileStringW(u"a"_qs, u"x"_qs, u"2"_qs,
                                            dir.filePath(u"no/such/folder/t.ini"_qs)));
    EXPECT_FALSE(WritePrivateProfileStringW(u"a"_qs, u"x"_qs, u"2"_qs, QString()));
}

// A failed write tells which file and the system's reason; so do the
// edits made at once, which then change nothing at all.
TEST_F(Profile, AFailedWriteGivesItsFileAndReason)
{
    const QString folderInPlace = dir.filePath(u"folder.ini"_qs);
    ASSERT_TRUE(QDir().mkdir(folderInPlace));
    EXPECT_FALSE(WritePrivateProfileStringW(u"a"_qs, u"x"_qs, u"2"_qs, folderInPlace));
    EXPECT_TRUE(LastWriteFailure().contains(folderInPlace)) << LastWriteFailure().toStdString();
    EXPECT_TRUE(LastWriteFailure().contains(qt_error_string(EISDIR))) << LastWriteFailure().toStdString();

    put("[a]\nx=1\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner));
    const SaveResult r = WriteProfileEdits({{ProfileEdit::SetKey, u"a"_qs, u"x"_qs, u"2"_qs, {}},
                                            {ProfileEdit::ReplaceSection, u"b"_qs, {}, {}, {{u"k"_qs, u"v"_qs}}}},
                                           file);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.reason.contains(file)) << r.reason.toStdString();
    EXPECT_EQ(get(), "[a]\nx=1\n");
    ASSERT_TRUE(QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // A name that would not read back refuses the whole set of edits.
    EXPECT_FALSE(WriteProfileEdits({{ProfileEdit::SetKey, u"a"_qs, u"x"_qs, u"2"_qs, {}},
                                    {ProfileEdit::SetKey, u"a"_qs, u"bad=key"_qs, u"2"_qs, {}}},
                                   file)
                     .ok);
    EXPECT_EQ(get(), "[a]\nx=1\n");
    EXPECT_TRUE(write(u"a"_qs, u"x"_qs, u"3"_qs));
    EXPECT_TRUE(LastWriteFailure().isEmpty());
}

// Edits made at once: keys set and removed, a section replaced in its place
// (a second block of it merged away, its comment kept), a section removed,
// all in one replacement of the file.
TEST_F(Profile, EditsAtOnceReplaceTheFileOnce)
{
    put("[a]\r\nx=1\r\n[list]\r\n; mine\r\nCount=3\r\nF1=p\r\nF2=q\r\nF3=r\r\n[gone]\r\ng=1\r\n"
        "[z]\r\nz=1\r\n[LIST]\r\nF9=old\r\n");
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &before), 0);
    const SaveResult r = WriteProfileEdits(
        {{ProfileEdit::SetKey, u"a"_qs, u"x"_qs, u"2"_qs, {}},
         {ProfileEdit::SetKey, u"a"_qs, u"y"_qs, u"new"_qs, {}},
         {ProfileEdit::ReplaceSection, u"List"_qs, {}, {}, {{u"Count"_qs, u" 1"_qs}, {u"F1"_qs, u"s"_qs}}},
         {ProfileEdit::DeleteSection, u"gone"_qs, {}, {}, {}},
         {ProfileEdit::DeleteKey, u"z"_qs, u"z"_qs, {}, {}},
         {ProfileEdit::ReplaceSection, u"fresh"_qs, {}, {}, {{u"k"_qs, u"v"_qs}}}},
        file);
    ASSERT_TRUE(r.ok) << r.reason.toStdString();
    EXPECT_EQ(get(), "[a]\r\nx=2\r\ny=new\r\n[list]\r\n; mine\r\nCount= 1\r\nF1=s\r\n[z]\r\n[fresh]\r\nk=v\r\n");
    EXPECT_EQ(readW(u"list"_qs, u"F1"_qs), u"s"_qs);
    EXPECT_EQ(readW(u"list"_qs, u"F9"_qs, u"none"_qs), u"none"_qs);
    // Nothing to change: the file is not replaced.
    struct stat once;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &once), 0);
    EXPECT_NE(once.st_ino, before.st_ino);
    ASSERT_TRUE(WriteProfileEdits({{ProfileEdit::ReplaceSection, u"list"_qs, {}, {}, {{u"Count"_qs, u" 1"_qs}, {u"F1"_qs, u"s"_qs}}}},
                                  file)
                    .ok);
    struct stat again;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &again), 0);
    EXPECT_EQ(again.st_ino, once.st_ino);
    // An empty list leaves the section with no key.
    ASSERT_TRUE(WriteProfileEdits({{ProfileEdit::ReplaceSection, u"list"_qs, {}, {}, {}}}, file).ok);
    EXPECT_EQ(sectionW(u"list"_qs), QStringList{});
    EXPECT_TRUE(namesW().contains(u"list"_qs));
}

// What a save keeps for the next reads is what a fresh read of the file
// gives: the same file read under a second name (a copy, parsed anew) reads
// the same, whatever the encoding, the line ends and the change.
TEST_F(Profile, ReadsAfterASaveAreThoseOfAFreshRead)
{
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    const auto everything = [this](const QString& path) {
        QStringList out;
        std::vector<QChar> names(1 << 16), lines(1 << 16);
        const quint32 n = GetPrivateProfileSectionNamesW(names.data(), quint32(names.size()), path);
        for (const QString& section : split(names.data(), n)) {
            out << QLatin1Char('[') + section + QLatin1Char(']');
            const QStringList keys = split(lines.data(), GetPrivateProfileSectionW(section, lines.data(), quint32(lines.size()), path));
            out << keys;
            // Each key looked up by its name, as the program reads it.
            for (const QString& line : keys) {
                QChar value[256];
                const QString key = line.section(QLatin1Char('='), 0, 0);
                out << key + QStringLiteral(" -> ")
                           + QString(value, GetPrivateProfileStringW(section, key, u"(none)"_qs, value, 256, path));
            }
        }
        return out;
    };
    struct Case {
        const char* what;
        QByteArray before;
        QList<ProfileEdit> edits;
    };
    const QByteArray gbk = codepage::toAnsi(u"[常规]\r\n名字=值\r\nA=1\r\n[b]\r\nk=v"_qs);
    const Case cases[] = {
        {"code page 936, a value", gbk, {{ProfileEdit::SetKey, u"常规"_qs, u"名字"_qs, u"新的值"_qs, {}}}},
        {"code page 936, a key and a section", gbk,
         {{ProfileEdit::SetKey, u"常规"_qs, u"B"_qs, u"2"_qs, {}}, {ProfileEdit::SetKey, u"新"_qs, u"k"_qs, u"v"_qs, {}}}},
        {"a name the code page cannot hold", gbk, {{ProfileEdit::SetKey, u"b"_qs, u"k😀"_qs, u"x"_qs, {}}}},
        {"a key renamed by the code page", gbk, {{ProfileEdit::SetKey, u"b"_qs, u"k"_qs, u"😀"_qs, {}}}},
        {"deletions", gbk, {{ProfileEdit::DeleteKey, u"常规"_qs, u"A"_qs, {}, {}}, {ProfileEdit::DeleteSection, u"b"_qs, {}, {}, {}}}},
        {"a section replaced", gbk, {{ProfileEdit::ReplaceSection, u"常规"_qs, {}, {}, {{u"x"_qs, u"1"_qs}, {u"y"_qs, u"2"_qs}}}}},
        {"UTF-8 without a mark", QByteArray("[s]\nk=\xF0\x9F\x98\x80\nz=1\n"), {{ProfileEdit::SetKey, u"s"_qs, u"z"_qs, u"2"_qs, {}}}},
        {"UTF-8 losing what made it so", QByteArray("[s]\nk=\xF0\x9F\x98\x80\n"), {{ProfileEdit::DeleteKey, u"s"_qs, u"k"_qs, {}, {}}, {ProfileEdit::SetKey, u"s"_qs, u"n"_qs, u"常"_qs, {}}}},
        {"UTF-8 with a mark", QByteArray("\xEF\xBB\xBF[s]\r\nk=1\r\n"), {{ProfileEdit::SetKey, u"s"_qs, u"k"_qs, u"常规"_qs, {}}}},
        {"line ends CR", QByteArray("[s]\rk=1\r\r[t]\rq=2"), {{ProfileEdit::SetKey, u"t"_qs, u"r"_qs, u"3"_qs, {}}}},
        {"mixed line ends", QByteArray("[s]\nk=1\r\n\r[t]\r\nq=2\n"), {{ProfileEdit::SetKey, u"s"_qs, u"k"_qs, u"9"_qs, {}}}},
        {"damage taken away", QByteArray("[s]\nbad=\xFF\xFE\nk=\xE5\xB8\xB8\xE8\xA7\x84\n"), {{ProfileEdit::DeleteKey, u"s"_qs, u"bad"_qs, {}, {}}}},
        {"a NUL in a changed line's place", QByteArray("[s]\nk=1\0tail\nj=2\n", 17), {{ProfileEdit::SetKey, u"s"_qs, u"k"_qs, u"5"_qs, {}}}},
        {"new file", QByteArray(), {{ProfileEdit::SetKey, u"s"_qs, u"k"_qs, u"v"_qs, {}}}},
    };
    for (const Case& c : cases) {
        put(c.before);
        QFile::remove(copy);
        everything(file); // parsed and kept before the save
        const SaveResult r = WriteProfileEdits(c.edits, file);
        ASSERT_TRUE(r.ok) << c.what << ": " << r.reason.toStdString();
        ASSERT_TRUE(QFile::copy(file, copy)) << c.what;
        EXPECT_EQ(everything(file), everything(copy)) << c.what << "\n" << get().toStdString();
        // And a second save on top of the first.
        ASSERT_TRUE(WriteProfileEdits({{ProfileEdit::SetKey, u"s"_qs, u"again"_qs, u"常规"_qs, {}}}, file).ok) << c.what;
        QFile::remove(copy);
        ASSERT_TRUE(QFile::copy(file, copy)) << c.what;
        EXPECT_EQ(everything(file), everything(copy)) << c.what << " (second save)\n" << get().toStdString();
    }
}

// A save starts from the file as it is: a change another program made in
// place since this process read or wrote it (same size, at once) is kept.
TEST_F(Profile, ASaveKeepsAChangeMadeInPlaceSinceTheLastRead)
{
    put("[s]\r\na=1\r\nb=2\r\n");
    EXPECT_EQ(readW(u"s"_qs, u"a"_qs), u"1"_qs);
    ASSERT_TRUE(write(u"s"_qs, u"b"_qs, u"3"_qs));
    for (const char* outside : {"[s]\r\na=7\r\nb=3\r\n", "[s]\r\na=8\r\nb=3\r\n"}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_EQ(f.write(outside), qint64(std::strlen(outside)));
        f.close();
        ASSERT_TRUE(write(u"s"_qs, u"c"_qs, QString::fromLatin1(outside).mid(7, 1)));
        EXPECT_EQ(get(), QByteArray(outside) + "c=" + QByteArray(outside).mid(7, 1) + "\r\n");
        put("[s]\r\na=1\r\nb=3\r\n");
        EXPECT_EQ(readW(u"s"_qs, u"a"_qs), u"1"_qs);
    }
}

// A file of the user's that others could read is the user's alone after a
// write; a link stays a link.
TEST_F(Profile, WriteMakesTheFileTheUsersAloneAndKeepsSymbolicLinks)
{
    put("[a]\n");
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    const QString link = dir.filePath(u"link.ini"_qs);
    ASSERT_TRUE(QFile::link(file, link));
    EXPECT_TRUE(WritePrivateProfileStringW(u"a"_qs, u"k"_qs, u"v"_qs, link));
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(get(), "[a]\nk=v\n");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << (st.st_mode & 07777);
}

struct EncodingCase {
    const char* what;
    QByteArray before;
    QString value;            // what key k of [s] reads as
    QByteArray afterWrite;    // the file after writing j=1 into [s]
};

TEST_F(Profile, ReadsUtf8FilesAndKeepsWhatAWriteDoesNotChange)
{
    const QByteArray utf8Chinese = u"的一"_qs.toUtf8();
    const QByteArray gbkChinese = codepage::toAnsi(u"的一"_qs);
    const QByteArray notGbk = u"价格€"_qs.toUtf8();
    ASSERT_TRUE(codepage::isValidAnsi(utf8Chinese)); // the hard case
    ASSERT_FALSE(codepage::isValidAnsi(notGbk));
    const QByteArray emoji = u"ok\U0001F600"_qs.toUtf8();
    // The bytes of "涓颁福" in code page 936 are valid UTF-8 as well.
    const QByteArray gbkAlsoUtf8 = codepage::toAnsi(u"涓颁福"_qs);
    ASSERT_FALSE(QString::fromUtf8(gbkAlsoUtf8).contains(QChar(0xFFFD)));
    const EncodingCase cases[] = {
        {"UTF-8 with a mark", "\xEF\xBB\xBF[s]\nk=" + utf8Chinese + "\n", u"的一"_qs,
         "\xEF\xBB\xBF[s]\nk=" + utf8Chinese + "\nj=1\n"},
        {"valid in both: code page 936", "[s]\nk=" + utf8Chinese + "\n", codepage::fromAnsi(utf8Chinese),
         "[s]\nk=" + utf8Chinese + "\nj=1\n"},
        {"GBK whose bytes are valid UTF-8", "[s]\nk=" + gbkAlsoUtf8 + "\n", u"涓颁福"_qs,
         "[s]\nk=" + gbkAlsoUtf8 + "\nj=1\n"},
        {"UTF-8 that is not GBK stays UTF-8", "[s]\nk=" + notGbk + "\n", u"价格€"_qs,
         "[s]\nk=" + notGbk + "\nj=1\n"},
        {"UTF-8 with what GBK cannot hold stays UTF-8", "\xEF\xBB\xBF[s]\nk=" + emoji + "\n",
         u"ok\U0001F600"_qs, "\xEF\xBB\xBF[s]\nk=" + emoji + "\nj=1\n"},
        {"GBK that happens to be valid UTF-8", "[s]\nk=\xD1\xA7\n", u"学"_qs,
         "[s]\nk=\xD1\xA7\nj=1\n"},
        {"neither: invalid bytes read as U+FFFD and kept", "[s]\nk=a\xFF" "b\n",
         u"a\uFFFDb"_qs, "[s]\nk=a\xFF" "b\nj=1\n"},
        {"NUL bytes are kept", QByteArray("[s]\nk=v\n\0\0\n", 11), u"v"_qs,
         QByteArray("[s]\nk=v\nj=1\n\0\0\n", 15)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        EXPECT_EQ(readW(u"s"_qs, u"k"_qs), c.value);
        EXPECT_TRUE(write(u"s"_qs, u"j"_qs, u"1"_qs));
        EXPECT_EQ(get(), c.afterWrite);
        EXPECT_EQ(readW(u"s"_qs, u"k"_qs), c.value);
    }
}

TEST_F(Profile, ChangedLinesTakeTheFileEncodingAndTheRestKeepsItsBytes)
{
    // A GBK file whose bytes are valid UTF-8: writing another key leaves
    // the untouched value as it was, byte for byte.
    const QByteArray gbk = codepage::toAnsi(u"涓颁福"_qs);
    put("[s]\r\nname=" + gbk + "\r\n[t]\r\nx=1\r\n");
    EXPECT_TRUE(write(u"t"_qs, u"x"_qs, u"中文"_qs));
    EXPECT_EQ(get(), "[s]\r\nname=" + gbk + "\r\n[t]\r\nx=" + codepage::toAnsi(u"中文"_qs) + "\r\n");
    EXPECT_EQ(readW(u"s"_qs, u"name"_qs), u"涓颁福"_qs);

    // A UTF-8 file (not GBK) gets its new lines in UTF-8 and reads the same.
    const QByteArray utf8 = u"价格€"_qs.toUtf8();
    put("[s]\nname=" + utf8 + "\n");
    EXPECT_TRUE(write(u"s"_qs, u"new"_qs, u"中文\U0001F600"_qs));
    EXPECT_EQ(get(), "[s]\nname=" + utf8 + "\nnew=" + u"中文\U0001F600"_qs.toUtf8() + "\n");
    EXPECT_EQ(readW(u"s"_qs, u"name"_qs), u"价格€"_qs);
    EXPECT_EQ(readW(u"s"_qs, u"new"_qs), u"中文\U0001F600"_qs);
}

TEST_F(Profile, AWriteNeverChangesHowAnotherKeyReads)
{
    // Files without a mark whose encoding rests on a few lines. A file read
    // as UTF-8 because one line is no code page 936: a write that leaves
    // bytes that are valid code page 936, or plain ASCII, gives it the byte
    // order mark. A file read as code page 936 (valid, or damaged: valid in
    // neither) whose write leaves UTF-8 throughout takes the code page 936
    // comment as its first line. Either way every other key reads as it did.
    const QByteArray bom("\xEF\xBB\xBF");
    const QByteArray gbkMark = codepage::toAnsi(u"; 编码: GBK"_qs);
    const QByteArray notGbk = u"价格€"_qs.toUtf8();
    const QByteArray bothValid = u"的一"_qs.toUtf8(); // valid code page 936 too
    const QByteArray midMark = "a\xEF\xBB\xBF/b";  // U+FEFF inside a value
    ASSERT_TRUE(codepage::isValidAnsi(bothValid));
    ASSERT_FALSE(codepage::isValidAnsi("k=" + midMark + "\n"));
    ASSERT_FALSE(codepage::isValidUtf8(gbkMark));
    struct Step {
        QString key;
        std::optional<QString> value; // none: the key is removed
        std::optional<QString> reads = {}; // what it reads after, when not the value
        bool written = true;               // false: the write fails and changes nothing
    };
    struct Case {
        const char* what;
        QByteArray before;
        QList<Step> steps;
        QByteArray after;
        QList<std::pair<QString, QString>> reads; // key of the first section, value
    };
    const Case cases[] = {
        {"the one UTF-8 line changed: an untouched value keeps its text",
         "[s]\nk=" + notGbk + "\nn=" + bothValid + "\n", {{u"k"_qs, u"ok"_qs}},
         bom + "[s]\nk=ok\nn=" + bothValid + "\n", {{u"k"_qs, u"ok"_qs}, {u"n"_qs, u"的一"_qs}}},
        {"the new value's bytes are valid code page 936 too",
         "[InternetShortcut]\r\nURL=http://a.cn/" + notGbk + "\r\n", {{u"URL"_qs, u"http://bc置bc/"_qs}},
         bom + "[InternetShortcut]\r\nURL=" + u"http://bc置bc/"_qs.toUtf8() + "\r\n", {}},
        {"the one UTF-8 line removed, then a value only UTF-8 holds written",
         "[s]\r\nk=" + midMark + "\r\n[t]\r\nx=1\r\n",
         {{u"k"_qs, std::nullopt}, {u"k"_qs, u"a\uFEFF/b"_qs}},
         bom + "[s]\r\nk=" + midMark + "\r\n[t]\r\nx=1\r\n", {{u"k"_qs, u"a\uFEFF/b"_qs}}},
        // A multi-search group: a GBK title, searchers that are a byte order
        // mark's bytes (U+9518 and a damaged byte in code page 936). A new
        // title in ASCII leaves UTF-8 throughout; the file stays code page
        // 936, and so does a second write.
        {"the one code page 936 line of a damaged file changed",
         "[g2]\r\nTitle=\xBF\xD5\r\nsearchers=\xEF\xBB\xBF\r\n", {{u"Title"_qs, u"T"_qs}, {u"Title"_qs, u"U"_qs}},
         gbkMark + "\r\n[g2]\r\nTitle=U\r\nsearchers=\xEF\xBB\xBF\r\n", {{u"searchers"_qs, u"\u9518\uFFFD"_qs}}},
        // The bytes of "涓颁福" in code page 936 are valid UTF-8 of other text.
        {"a damaged line replaced by code page 936 that is UTF-8 too", "[s]\nk=\xFF\nn=" + notGbk + "\n",
         {{u"k"_qs, u"涓颁福"_qs}}, gbkMark + "\n[s]\nk=" + codepage::toAnsi(u"涓颁福"_qs) + "\nn=" + notGbk + "\n",
         {{u"n"_qs, codepage::fromAnsi(notGbk)}}},
        {"a damaged line replaced, code page 936 left: no mark", "[s]\nk=\xFF\nn=\xD1\xA7\n", {{u"k"_qs, u"1"_qs}},
         "[s]\nk=1\nn=\xD1\xA7\n", {{u"n"_qs, u"学"_qs}}},
        // Still damaged after the write (no UTF-8 either): the new line in
        // code page 936, as the file reads.
        {"a damaged file that stays so", "[s]\nk=\xD4\xD0\xC3\nn=\xFF\n", {{u"中"_qs, u"设"_qs}},
         "[s]\nk=\xD4\xD0\xC3\nn=\xFF\n\xD6\xD0=\xC9\xE8\n", {{u"中"_qs, u"设"_qs}}},
        // What code page 936 cannot hold is never stored as "?": the whole
        // file becomes UTF-8 with its mark, every other line re-encoded.
        {"a value code page 936 cannot hold, in a code page 936 file",
         codepage::toAnsi(u"[s]\r\na=常规\r\nb=中\r\n"_qs), {{u"a"_qs, u"😀常"_qs}},
         bom + u"[s]\r\na=😀常\r\nb=中\r\n"_qs.toUtf8(), {{u"b"_qs, u"中"_qs}}},
        // The other line's bytes read as U+FFFD in code page 936: in UTF-8
        // they would be lost, so the write fails and keeps them.
        {"the same in a damaged file whose damage the write takes away",
         "[s]\r\na=\xFF\r\nb=" + notGbk + "\r\n", {{u"a"_qs, u"😀"_qs, std::nullopt, false}},
         "[s]\r\na=\xFF\r\nb=" + notGbk + "\r\n", {{u"b"_qs, codepage::fromAnsi(notGbk)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        const QString section = namesW().value(0);
        for (const Step& step : c.steps) {
            auto expected = everyValue();
            EXPECT_EQ(WritePrivateProfileStringW(section, step.key, step.value, file), step.written);
            auto now = everyValue();
            if (step.written)
                for (auto* values : {&expected, &now})
                    values->remove({section, step.key});
            EXPECT_EQ(now, expected) << "after writing " << step.key.toStdString();
            if (step.value && step.written)
                EXPECT_EQ(readW(section, step.key), step.reads.value_or(*step.value));
        }
        EXPECT_EQ(get(), c.after);
        for (const auto& [key, value] : c.reads)
            EXPECT_EQ(readW(section, key), value);
    }
}

// A section name, key or value that code page 936 cannot hold is stored as
// given: a file read as code page 936 becomes UTF-8 with its byte order
// mark, and every other key reads as it did. Where that would lose bytes
// (damaged ones, which read as U+FFFD) or no encoding holds the text, the
// write fails, says why and changes nothing.
TEST_F(Profile, TextCodePage936CannotHoldIsStoredAsGivenOrRefused)
{
    const QByteArray bom("\xEF\xBB\xBF");
    const auto utf8 = [](const QString& text) { return text.toUtf8(); };
    const QString lone = QString(QChar(0xD83D)) + u"x"_qs;
    struct Write {
        QString section;
        QString key;
        QString value;
    };
    struct Case {
        const char* what;
        QByteArray before;
        QList<Write> writes;
        bool written;
        QByteArray after;
        QStringList sections;                    // listed after the writes
        QList<std::pair<Write, QString>> reads; // section, key, what it reads as
    };
    const QByteArray gbkText = codepage::toAnsi(u"; 注释\r\n[常规]\r\n名字=值\r\nA=1\r\n"_qs);
    // Bytes of code page 936 that are valid UTF-8 of other text.
    const QByteArray gbkAlsoUtf8 = codepage::toAnsi(u"涓颁福"_qs);
    const Case cases[] = {
        {"three writes of a key that code page 936 cannot hold", "[s]\r\na=1\r\n",
         {{u"s"_qs, u"😀"_qs, u"0"_qs}, {u"s"_qs, u"😀"_qs, u"1"_qs}, {u"s"_qs, u"😀"_qs, u"2"_qs}}, true,
         bom + utf8(u"[s]\r\na=1\r\n😀=2\r\n"_qs), {u"s"_qs},
         {{{u"s"_qs, u"😀"_qs, {}}, u"2"_qs}, {{u"s"_qs, u"a"_qs, {}}, u"1"_qs}, {{u"s"_qs, u"?"_qs, {}}, u"(none)"_qs}}},
        {"two sections of the same length, in a code page 936 file", gbkText,
         {{u"한글😀"_qs, u"k"_qs, u"v"_qs}, {u"한글😁"_qs, u"k"_qs, u"w"_qs}}, true,
         bom + utf8(u"; 注释\r\n[常规]\r\n名字=值\r\nA=1\r\n[한글😀]\r\nk=v\r\n[한글😁]\r\nk=w\r\n"_qs),
         {u"常规"_qs, u"한글😀"_qs, u"한글😁"_qs},
         {{{u"한글😀"_qs, u"k"_qs, {}}, u"v"_qs}, {{u"한글😁"_qs, u"k"_qs, {}}, u"w"_qs}, {{u"常规"_qs, u"名字"_qs, {}}, u"值"_qs}}},
        {"code page 936 bytes that are valid UTF-8 keep their text", "[s]\r\nn=" + gbkAlsoUtf8 + "\r\n",
         {{u"s"_qs, u"k"_qs, u"가"_qs}}, true, bom + utf8(u"[s]\r\nn=涓颁福\r\nk=가\r\n"_qs), {u"s"_qs},
         {{{u"s"_qs, u"n"_qs, {}}, u"涓颁福"_qs}}},
        {"the comment that marked code page 936 goes",
         codepage::toAnsi(u"; 编码: GBK\n[s]\nk=学\n"_qs), {{u"s"_qs, u"v"_qs, u"한"_qs}}, true,
         bom + utf8(u"[s]\nk=学\nv=한\n"_qs), {u"s"_qs}, {{{u"s"_qs, u"k"_qs, {}}, u"学"_qs}}},
        {"the damaged line the write replaces is no obstacle", "[s]\nbad=\xFF\nk=\xD1\xA7\n",
         {{u"s"_qs, u"bad"_qs, u"😀"_qs}}, true, bom + utf8(u"[s]\nbad=😀\nk=学\n"_qs), {u"s"_qs},
         {{{u"s"_qs, u"k"_qs, {}}, u"学"_qs}}},
        {"a file that holds everything written stays as it is", gbkText, {{u"常规"_qs, u"B"_qs, u"中"_qs}}, true,
         gbkText + codepage::toAnsi(u"B=中\r\n"_qs), {u"常规"_qs}, {}},
        {"a damaged file is not converted", "[s]\r\nbad=\xFF\r\n", {{u"s"_qs, u"k"_qs, u"😀"_qs}}, false,
         "[s]\r\nbad=\xFF\r\n", {u"s"_qs}, {{{u"s"_qs, u"bad"_qs, {}}, u"\uFFFD"_qs}}},
        {"a damaged file refuses a section name too", "; \x81\n", {{u"한"_qs, u"k"_qs, u"v"_qs}}, false,
         "; \x81\n", {}, {}},
        {"a lone surrogate in a value", "\xEF\xBB\xBF[s]\n", {{u"s"_qs, u"k"_qs, lone}}, false, "\xEF\xBB\xBF[s]\n",
         {u"s"_qs}, {}},
        {"a lone surrogate in a key", "[s]\n", {{u"s"_qs, lone, u"v"_qs}}, false, "[s]\n", {u"s"_qs}, {}},
        {"a lone surrogate in a section name", "[s]\n", {{lone, u"k"_qs, u"v"_qs}}, false, "[s]\n", {u"s"_qs}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.before);
        for (const Write& w : c.writes) {
            auto expected = everyValue();
            EXPECT_EQ(write(w.section, w.key, w.value), c.written);
            EXPECT_EQ(LastWriteFailure().isEmpty(), c.written) << LastWriteFailure().toStdString();
            auto now = everyValue();
            if (c.written) {
                for (auto* values : {&expected, &now})
                    values->remove({w.section, w.key});
                EXPECT_EQ(readW(w.section, w.key), w.value);
            }
            EXPECT_EQ(now, expected) << "after writing " << w.key.toStdString();
        }
        EXPECT_EQ(get(), c.after);
        EXPECT_EQ(namesW(), c.sections);
        for (const auto& [where, value] : c.reads)
            EXPECT_EQ(readW(where.section, where.key, u"(none)"_qs), value) << where.key.toStdString();
    }
    // The same rules for the edits made at once and for bytes made without a file.
    put(gbkText);
    ASSERT_TRUE(WriteProfileEdits({{ProfileEdit::ReplaceSection, u"😀"_qs, {}, {}, {{u"가"_qs, u"나"_qs}}}}, file).ok);
    EXPECT_EQ(get(), bom + utf8(u"; 注释\r\n[常规]\r\n名字=值\r\nA=1\r\n[😀]\r\n가=나\r\n"_qs));
    put("[s]\r\nbad=\xFF\r\n");
    const SaveResult refused = WriteProfileEdits({{ProfileEdit::SetKey, u"s"_qs, u"k"_qs, u"😀"_qs, {}}}, file);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.reason.contains(file) && refused.reason.contains(u"😀"_qs)) << refused.reason.toStdString();
    EXPECT_EQ(WithKeyValue(codepage::toAnsi(u"[InternetShortcut]\r\nURL=http://a/\r\n"_qs), u"InternetShortcut"_qs,
                           u"Title"_qs, u"한"_qs),
              bom + utf8(u"[InternetShortcut]\r\nURL=http://a/\r\nTitle=한\r\n"_qs));
    EXPECT_EQ(WithKeyValue("[s]\n\xFF\n", u"s"_qs, u"k"_qs, u"한"_qs), std::nullopt);
}

TEST_F(Profile, ALineEndsAtItsFirstNul)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        QStringList names;
        QStringList lines; // of section [s]
        QString value;     // of key Default in [s]
    };
    const Case cases[] = {
        {"NUL padding after a value", QByteArray("[s]\r\nDefault=3\0\0\0", 17), {u"s"_qs},
         {u"Default=3"_qs}, u"3"_qs},
        {"NUL padding after the line end", QByteArray("[s]\r\nDefault=3\r\n\0\0\0\0", 20), {u"s"_qs},
         {u"Default=3"_qs}, u"3"_qs},
        {"one NUL at the end of the file", QByteArray("[s]\nDefault=1\na=2\n\0", 19), {u"s"_qs},
         {u"Default=1"_qs, u"a=2"_qs}, u"1"_qs},
        // The header is cut before its "]": no section there, its keys go
        // with the section above.
        {"a NUL inside a header", QByteArray("[s]\nDefault=2\n[eng\0ine]\nName=x\n", 31), {u"s"_qs},
         {u"Default=2"_qs, u"Name=x"_qs}, u"2"_qs},
        {"a NUL inside a key name", QByteArray("[s]\nDef\0ault=5\nDefault=6\n", 25), {u"s"_qs},
         {u"Def"_qs, u"Default=6"_qs}, u"6"_qs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.bytes);
        EXPECT_EQ(namesW(), c.names);
        EXPECT_EQ(sectionW(u"s"_qs), c.lines);
        EXPECT_EQ(readW(u"s"_qs, u"Default"_qs), c.value);
        EXPECT_EQ(GetPrivateProfileIntW(u"s"_qs, u"Default"_qs, -1, file), c.value.toInt());
        // A write elsewhere keeps the NUL bytes where they were.
        EXPECT_TRUE(write(u"other"_qs, u"k"_qs, u"v"_qs));
        EXPECT_TRUE(get().startsWith(c.bytes));
    }
}

TEST_F(Profile, ASaveRemovesTheTemporariesOfInterruptedSaves)
{
    // Left by saves that were killed; and files that only look alike.
    // The lock file that earlier versions kept beside the file goes too.
    const QStringList stale = {u".t.ini.k3x9a.tmp"_qs, u".t.ini.0.tmp"_qs, u".t.ini.lock"_qs};
    const QStringList kept = {u".other.ini.lock"_qs, u".t.ini.ABC.tmp"_qs, u".other.ini.k3x9a.tmp"_qs,
                              u"t.ini.k3x9a.tmp"_qs, u".t.ini.k3x9a.tmp.bak"_qs};
    for (const QString& name : stale + kept)
        put("[s]\nhalf", dir.filePath(name));
    put("[s]\nk=1\n");
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"1"_qs); // a read removes nothing
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(stale.first())));
    EXPECT_TRUE(write(u"s"_qs, u"k"_qs, u"2"_qs));
    for (const QString& name : stale)
        EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    for (const QString& name : kept)
        EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
    EXPECT_EQ(get(), "[s]\nk=2\n");
}

TEST_F(Profile, WriteIntoRandomBytesKeepsThemAll)
{
    // Bytes that hold no "[" (so no section) and are no valid UTF-8.
    QByteArray junk;
    quint32 seed = 12345;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        char c = char(seed >> 16);
        junk.append(c == '[' ? '\xFF' : c);
    }
    junk.append('\xFF');
    put(junk);
    EXPECT_TRUE(write(u"s"_qs, u"k"_qs, u"v"_qs));
    const QByteArray after = get();
    ASSERT_TRUE(after.startsWith(junk));
    const QByteArray tail = after.mid(junk.size());
    EXPECT_TRUE(tail.endsWith("[s]\r\nk=v\r\n") || tail.endsWith("[s]\nk=v\n")
                || tail.endsWith("[s]\rk=v\r"))
        << tail.toStdString();
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"v"_qs);
}

TEST_F(Profile, RepeatedReadsSeeEveryChangeOnDisk)
{
    put("[s]\nk=1\n");
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"1"_qs);
    // Rewritten in place with the same size, at once: the same inode and
    // length, and quite possibly the same file times.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(6));
        ASSERT_EQ(f.write("2"), 1);
    }
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"2"_qs);
    // Replaced by another file.
    const QString other = dir.filePath(u"other.ini"_qs);
    put("[s]\nk=3\n", other);
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QFile::rename(other, file));
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"3"_qs);
    // Written through the profile functions.
    EXPECT_TRUE(write(u"s"_qs, u"k"_qs, u"4"_qs));
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"4"_qs);
    // Removed.
    ASSERT_TRUE(QFile::remove(file));
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs, u"gone"_qs), u"gone"_qs);
}

// A kept file is used without looking at the disk while nothing touched
// it; every way of touching it from outside the profile functions is seen
// at the next read, whether the file was read from disk or saved here, at
// once (the same clock tick, so the file's times may not have moved).
TEST_F(Profile, ReadsSeeChangesMadeOutsideTheProfileFunctions)
{
    const QString folder = dir.filePath(u"sub"_qs);
    const QString path = folder + u"/t.ini"_qs;
    const auto rewriteInPlace = [](const QString& target) {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(6));
        ASSERT_EQ(f.write("2"), 1);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        QString expected;
    };
    const Case cases[] = {
        {"rewritten in place with the same size", [&] { rewriteInPlace(path); }, u"2"_qs},
        {"replaced by another file",
         [&] {
             put("[s]\nk=2\n", dir.filePath(u"other.ini"_qs));
             ASSERT_EQ(::rename(QFile::encodeName(dir.filePath(u"other.ini"_qs)).constData(),
                                QFile::encodeName(path).constData()),
                       0);
         },
         u"2"_qs},
        {"removed", [&] { ASSERT_TRUE(QFile::remove(path)); }, u"gone"_qs},
        {"written through a hard link in another folder",
         [&] {
             const QString alias = dir.filePath(u"alias.ini"_qs);
             QFile::remove(alias);
             ASSERT_EQ(::link(QFile::encodeName(path).constData(), QFile::encodeName(alias).constData()), 0);
             rewriteInPlace(alias);
         },
         u"2"_qs},
        {"made a symbolic link to another file",
         [&] {
             put("[s]\nk=2\n", dir.filePath(u"target.ini"_qs));
             ASSERT_TRUE(QFile::remove(path));
             ASSERT_TRUE(QFile::link(dir.filePath(u"target.ini"_qs), path));
         },
         u"2"_qs},
        {"its folder moved away and another put in its place",
         [&] {
             ASSERT_TRUE(QDir().rename(folder, dir.filePath(u"moved"_qs)));
             ASSERT_TRUE(QDir().mkpath(folder));
             put("[s]\nk=2\n", path);
         },
         u"2"_qs},
    };
    for (const Case& c : cases) {
        for (const bool savedHere : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (savedHere ? ", saved here" : ", read from disk"));
            QDir(folder).removeRecursively();
            QDir(dir.filePath(u"moved"_qs)).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            put(savedHere ? "[s]\nk=0\n" : "[s]\nk=1\n", path);
            if (savedHere)
                ASSERT_TRUE(WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"1"_qs, path));
            std::array<QChar, 64> buf;
            const auto read = [&] {
                const quint32 n = GetPrivateProfileStringW(u"s"_qs, u"k"_qs, u"gone"_qs, buf.data(), 64, path);
                return QString(buf.data(), n);
            };
            // Twice, so that the second read uses what the first one kept.
            ASSERT_EQ(read(), u"1"_qs);
            ASSERT_EQ(read(), u"1"_qs);
            c.change();
            EXPECT_EQ(read(), c.expected);
            EXPECT_EQ(read(), c.expected);
        }
    }
}

// The main thread trusts what it kept without asking the kernel while no
// change was reported to it. A change made by another thread, outside the
// profile functions, is seen at the main thread's next read however the
// main thread waited for it: joining the thread, or in the event loop
// (whose wait the report's signal breaks into) until a queued call came.
TEST_F(Profile, TheMainThreadSeesAChangeAnotherThreadMadeWhileItWaited)
{
    ASSERT_EQ(::gettid(), ::getpid()) << "runs on the main thread";
    const auto rewrite = [this](char value) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.seek(6));
        ASSERT_EQ(f.write(&value, 1), 1);
    };
    put("[s]\nk=0\n");
    for (int round = 1; round <= 10; ++round) {
        SCOPED_TRACE(round);
        const char joined = char('0' + round % 10);
        ASSERT_EQ(readW(u"s"_qs, u"k"_qs).size(), 1);
        ASSERT_EQ(readW(u"s"_qs, u"k"_qs).size(), 1);
        std::thread([&] { rewrite(joined); }).join();
        EXPECT_EQ(readW(u"s"_qs, u"k"_qs), QString(QChar(joined)));

        const char queued = round % 2 ? 'a' : 'b';
        QEventLoop loop;
        QTimer::singleShot(5000, &loop, [&] { loop.exit(1); });
        std::thread writer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            rewrite(queued);
            QMetaObject::invokeMethod(&loop, [&] { loop.exit(0); }, Qt::QueuedConnection);
        });
        EXPECT_EQ(loop.exec(), 0);
        EXPECT_EQ(readW(u"s"_qs, u"k"_qs), QString(QChar(queued)));
        writer.join();
    }
}

// Reads take no signal of the process: whatever other code does with
// SIGURG (ignores it, blocks it), reads still see every change, and the
// profile functions leave its disposition as they found it. The tests of
// changes made elsewhere run again in such a process.
TEST_F(Profile, ReadsSeeChangesWhateverOtherCodeDoesWithSignals)
{
    put("[s]\nk=1\n");
    ASSERT_EQ(readW(u"s"_qs, u"k"_qs), u"1"_qs);
    ASSERT_TRUE(write(u"s"_qs, u"k"_qs, u"2"_qs));
    ASSERT_EQ(readW(u"s"_qs, u"k"_qs), u"2"_qs);
    struct sigaction now {};
    ASSERT_EQ(::sigaction(SIGURG, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_DFL);

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sigset_t urgent;
        ::sigemptyset(&urgent);
        ::sigaddset(&urgent, SIGURG);
        ::sigprocmask(SIG_BLOCK, &urgent, nullptr);
        ::signal(SIGURG, SIG_IGN);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 1);
        ::execl("/proc/self/exe", "ProfileTest",
                "--gtest_filter=Profile.RepeatedReadsSeeEveryChangeOnDisk:Profile.ReadsSeeChangesMadeOutsideTheProfileFunctions"
                ":Profile.TheMainThreadSeesAChangeAnotherThreadMadeWhileItWaited",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A process made by fork shares the parent's queue of change reports; what
// it reads must not take reports the parent needs, nor may it trust what
// the parent kept.
TEST_F(Profile, AForkedChildAndItsParentBothSeeChanges)
{
    put("[s]\nk=1\n");
    ASSERT_EQ(readW(u"s"_qs, u"k"_qs), u"1"_qs);
    ASSERT_EQ(readW(u"s"_qs, u"k"_qs), u"1"_qs);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QChar buf[16];
        const auto read = [&] { return QString(buf, GetPrivateProfileStringW(u"s"_qs, u"k"_qs, {}, buf, 16, file)); };
        bool ok = read() == u"1"_qs;
        QFile f(file);
        ok = ok && f.open(QIODevice::ReadWrite) && f.seek(6) && f.write("2") == 1;
        f.close();
        ok = ok && read() == u"2"_qs;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"2"_qs);
}

// Writers each set their own keys in the same file; none may be lost.
void writeKeys(const QString& file, const QString& prefix, int count)
{
    for (int i = 0; i < count; ++i)
        WritePrivateProfileStringW(u"S"_qs, prefix + QString::number(i), QString::number(i), file);
}

void expectAllKeys(const QString& file, const QStringList& prefixes, int count)
{
    for (const QString& prefix : prefixes)
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(GetPrivateProfileIntW(u"S"_qs, prefix + QString::number(i), -1, file), i)
                << prefix.toStdString() << i;
}

TEST_F(Profile, WritersInTwoThreadsLoseNoKey)
{
    put("; shared file\n[Keep]\nsentinel=1\n");
    std::atomic<bool> done{false};
    std::atomic<int> partialReads{0};
    std::thread reader([&] {
        // Every read sees a whole file: the last section is always there.
        while (!done)
            if (GetPrivateProfileIntW(u"Keep"_qs, u"sentinel"_qs, 0, file) != 1)
                ++partialReads;
    });
    std::thread a(writeKeys, file, u"a"_qs, 100);
    std::thread b(writeKeys, file, u"b"_qs, 100);
    a.join();
    b.join();
    done = true;
    reader.join();
    EXPECT_EQ(partialReads, 0);
    expectAllKeys(file, {u"a"_qs, u"b"_qs}, 100);
    EXPECT_TRUE(get().startsWith("; shared file\n[Keep]\nsentinel=1\n[S]\n"));
}

TEST_F(Profile, WritersInTwoProcessesLoseNoKey)
{
    // Like the browser and the updater writing tarnwick.ini at once.
    put("[Keep]\nsentinel=1\n");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        writeKeys(file, u"child"_qs, 100);
        ::_exit(0);
    }
    writeKeys(file, u"parent"_qs, 100);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    expectAllKeys(file, {u"child"_qs, u"parent"_qs}, 100);
    EXPECT_EQ(GetPrivateProfileIntW(u"Keep"_qs, u"sentinel"_qs, 0, file), 1);
}

// What this process saved is read without reading the file again, yet a
// save by another process right after it is seen at the next read: the
// same size and, within a clock tick, the same times, so only the file's
// identity tells them apart.
TEST_F(Profile, ReadsRightAfterAnotherProcessSavedSeeItsSave)
{
    put("[s]\nk=0\n");
    for (int round = 1; round <= 20; ++round) {
        const QString mine = QString::number(round % 10);
        ASSERT_TRUE(write(u"s"_qs, u"k"_qs, mine));
        ASSERT_EQ(readW(u"s"_qs, u"k"_qs), mine);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Two saves, so that a file given up by the first could be
            // made again by the second.
            const bool ok = WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"a"_qs, file)
                && WritePrivateProfileStringW(u"s"_qs, u"k"_qs, u"b"_qs, file);
            ::_exit(ok ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(readW(u"s"_qs, u"k"_qs), u"b"_qs) << "round " << round;
    }
}

} // namespace
