/*
 * Drives cINIFile against real files in a temporary folder and pins what its reads return and what
 * its writes leave behind. Reading tests put exact bytes on disk and then ask the class for
 * values, while writing tests go through the class and read back. The fixture only chooses a path
 * and creates nothing, because some tests need the file to be absent at the start.
 */
#include "app/cINIFile.h"
#include "platform/AppError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class cINIFileTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    cINIFile ini;

    void SetUp() override { ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini")); }
    // Bypasses cINIFile so that line ends and raw bytes reach the parser unchanged. The file
    // closes when the function returns, so the content is on disk before the next read. A failed
    // ASSERT here leaves only this helper, not the calling test.
    void put(const QByteArray& bytes)
    {
        QFile f(ini.IniFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(cINIFileTest, StartsEmptyWithA1024CharacterBuffer)
{
    const cINIFile fresh;
    EXPECT_TRUE(fresh.IniFile.isEmpty());
    EXPECT_EQ(fresh.bffSize, 1024);
}

TEST_F(cINIFileTest, ReadKeyCutsDefaultsAndTrims)
{
    // The value of name is raw double-byte text, not UTF-8; a later read expects it as two
    // characters.
    put("[General]\r\nlong=" + QByteArray(1500, 'x') + "\r\nempty=\r\nnum= 42\r\n"
        "name=\xC0\xBD\xBE\xFB\r\n");
    // One place of bffSize goes to the terminator, so 1500 characters come back as 1024 - 1 =
    // 1023.
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"long"_qs, u"d"_qs), QString(1023, u'x'));
    // A key that is present but empty gives an empty string; the default is only for a missing key
    // or section.
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"empty"_qs, u"d"_qs), QString());
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"missing"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(ini.ReadKey(u"Nowhere"_qs, u"long"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"num"_qs, u"d"_qs), u"42"_qs);
    EXPECT_EQ(ini.ReadKey(u"general"_qs, u"NAME"_qs, {}), u"澜钧"_qs);
    ini.bffSize = 4;
    // Four places leave room for three characters: "42" still fits, the long value is cut to
    // "xxx".
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"num"_qs, {}), u"42"_qs);
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"long"_qs, {}), u"xxx"_qs);
}

TEST_F(cINIFileTest, ReadIntFollowsTheLeadingNumber)
{
    put("[s]\nletters=abc\nmixed=12ab\nneg=-3\n");
    // Text with no leading number counts as 0, not as the default 5.
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"letters"_qs, 5), 0);
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"mixed"_qs, 5), 12);
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"neg"_qs, 5), -3);
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"missing"_qs, 5), 5);
    ini.IniFile = dir.filePath(u"absent.ini"_qs);
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"mixed"_qs, 5), 5);
}

TEST_F(cINIFileTest, GetSectionNamesInFileOrder)
{
    put("[Second]\r\na=1\r\n[First]\r\n");
    // The old entry shows that a successful call replaces the list instead of adding to it.
    QStringList names{u"untouched"_qs};
    EXPECT_TRUE(ini.GetSectionNames(names));
    EXPECT_EQ(names, (QStringList{u"Second"_qs, u"First"_qs}));

    // No section at all: false, the list as it was.
    for (const QByteArray& text : {QByteArray(), QByteArray("; only a comment\r\nk=v\r\n")}) {
        put(text);
        names = QStringList{u"untouched"_qs};
        EXPECT_FALSE(ini.GetSectionNames(names));
        EXPECT_EQ(names, QStringList{u"untouched"_qs});
    }
}

TEST_F(cINIFileTest, SectionReadsOfAMissingFileFailWithFileNotFound)
{
    ini.IniFile = dir.filePath(u"absent.ini"_qs);
    QStringList names{u"untouched"_qs};
    for (int op = 0; op < 2; ++op) {
        try {
            if (op == 0)
                ini.GetSectionNames(names);
            else
                ini.ReadSection(u"s"_qs);
            // Reached only if the call did not throw.
            ADD_FAILURE() << "no error for operation " << op;
        } catch (const AppError& e) {
            EXPECT_EQ(e.Number, AppError::FileNotFound);
        }
    }
    EXPECT_EQ(names, QStringList{u"untouched"_qs});
    EXPECT_FALSE(QFileInfo::exists(ini.IniFile));
}

TEST_F(cINIFileTest, ReadSectionGivesLinesEachEndingWithCrLf)
{
    put("[a]\nk1 = v1\n; note\nk2=\"v2\"\n[empty]\n");
    // Blanks around the equals sign and the comment line are dropped, quotes stay, and the section
    // name matches in either case.
    EXPECT_EQ(ini.ReadSection(u"A"_qs), u"k1=v1\r\nk2=\"v2\"\r\n"_qs);
    EXPECT_EQ(ini.ReadSection(u"empty"_qs), QString());
    EXPECT_EQ(ini.ReadSection(u"missing"_qs), QString());

    QChar buffer[32];
    // 5 characters and a NUL, then 7 and a NUL, make 14; the closing NUL is not counted, so 15 are
    // compared below.
    EXPECT_EQ(ini.ReadSection2(u"a"_qs, buffer, 32), 14);
    EXPECT_EQ(QString(buffer, 15), QString(u"k1=v1\0k2=\"v2\"\0\0"_qs));
    // A buffer too small for it: cut, two NULs at its end.
    EXPECT_EQ(ini.ReadSection2(u"a"_qs, buffer, 5), 3);
    EXPECT_EQ(QString(buffer, 5), QString(u"k1=\0\0"_qs));
}

TEST_F(cINIFileTest, WritesCreateAndDelete)
{
    ASSERT_FALSE(QFileInfo::exists(ini.IniFile));
    EXPECT_TRUE(ini.WriteKey(u"General"_qs, u"ver"_qs, u"1.5"_qs));
    EXPECT_TRUE(QFileInfo::exists(ini.IniFile));
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"ver"_qs, {}), u"1.5"_qs);

    // A number written with a leading blank reads back without it.
    EXPECT_TRUE(ini.WriteKey(u"General"_qs, u"count"_qs, u" 7"_qs));
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"count"_qs, {}), u"7"_qs);
    EXPECT_EQ(ini.ReadInt(u"General"_qs, u"count"_qs, 0), 7);

    EXPECT_TRUE(ini.WriteKey(u"Other"_qs, u"x"_qs, u"1"_qs));
    EXPECT_TRUE(ini.DeleteKey(u"General"_qs, u"ver"_qs));
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"ver"_qs, u"gone"_qs), u"gone"_qs);
    EXPECT_TRUE(ini.DeleteSection(u"Other"_qs));
    QStringList names;
    ASSERT_TRUE(ini.GetSectionNames(names));
    EXPECT_EQ(names, QStringList{u"General"_qs});
}

TEST_F(cINIFileTest, FileArgumentNamesAnotherFileForOneCall)
{
    const QString other = dir.filePath(u"search/searchs.ini"_qs);
    // Writing does not create missing folders, so this one must exist first.
    ASSERT_TRUE(QDir(dir.path()).mkpath(u"search"_qs));
    EXPECT_TRUE(ini.WriteKey(u"SearchEngine"_qs, u"Default"_qs, u"2"_qs, other));
    EXPECT_FALSE(QFileInfo::exists(ini.IniFile));
    EXPECT_EQ(ini.ReadKey(u"SearchEngine"_qs, u"Default"_qs, u"d"_qs, other), u"2"_qs);
    EXPECT_EQ(ini.ReadKey(u"SearchEngine"_qs, u"Default"_qs, u"d"_qs), u"d"_qs);
    EXPECT_TRUE(ini.DeleteKey(u"SearchEngine"_qs, u"Default"_qs, other));
    EXPECT_EQ(ini.ReadKey(u"SearchEngine"_qs, u"Default"_qs, u"d"_qs, other), u"d"_qs);
    EXPECT_TRUE(ini.DeleteSection(u"SearchEngine"_qs, other));
    QFile f(other);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Deleting the last section leaves an empty file, not a missing one.
    EXPECT_EQ(f.readAll(), QByteArray());
}

TEST_F(cINIFileTest, FailedWriteReturnsFalse)
{
    ini.IniFile = dir.filePath(u"no/such/folder/tarnwick.ini"_qs);
    EXPECT_FALSE(ini.WriteKey(u"General"_qs, u"ver"_qs, u"1"_qs));
}

} // namespace
