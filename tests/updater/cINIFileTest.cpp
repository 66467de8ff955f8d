// The updater's copy of the settings-file class: narrow profile functions,
// byte-counted buffers.
#include "platform/AppError.h"
#include "platform/codepage.h"
#include "updater/cINIFile.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Each test gets a fresh folder and a path in it, but no file: that appears with put() or the
// first write. put() writes the bytes untranslated, and its local QFile closes on return, so the
// data is on disk before the class reads it.
class UpdaterIniFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    updater::cINIFile ini;

    void SetUp() override { ini.IniFile = dir.filePath(QStringLiteral("tarnwick.ini")); }
    void put(const QByteArray& bytes)
    {
        QFile f(ini.IniFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
};

TEST_F(UpdaterIniFile, ReadKeyCutsAt1023BytesOfAnsiText)
{
    const QString han(600, QChar(0x4E2D)); // 1200 bytes in code page 936
    put("[General]\nhan=" + codepage::toAnsi(han) + "\nascii=" + QByteArray(1500, 'x')
        + "\nmix=a" + codepage::toAnsi(han) + "\nempty=\n");
    // One of the 1024 bytes is kept for the terminating null, which leaves 1023. 511 two-byte
    // characters take 1022, and half a character is not returned; with the leading "a" of mix, the
    // same 511 fill 1023 exactly.
    EXPECT_EQ(ini.bffSize, 1024);
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"han"_qs, {}), han.left(511));
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"ascii"_qs, {}), QString(1023, u'x'));
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"mix"_qs, {}), u"a"_qs + han.left(511));
    // A key that is present but empty gives an empty string; the default is for a missing key.
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"empty"_qs, u"d"_qs), QString());
    EXPECT_EQ(ini.ReadKey(u"General"_qs, u"missing"_qs, u"默认"_qs), u"默认"_qs);
}

TEST_F(UpdaterIniFile, ReadSectionHasNoCrLfAfterTheLastLine)
{
    put("[\xB8\xFC\xD0\xC2]\nver=2.1\nname=\xD6\xD0\n[Load]\n");
    EXPECT_EQ(ini.ReadSection(u"更新"_qs), u"ver=2.1\r\nname=中"_qs);
    EXPECT_EQ(ini.ReadSection(u"Load"_qs), QString());
    char buffer[32];
    // Each line takes 7 bytes and a null, so 2 * 8 = 16. The null that ends the whole list is not
    // counted, and is the 17th byte compared below.
    EXPECT_EQ(ini.ReadSection2(u"更新"_qs, buffer, 32), 16);
    EXPECT_EQ(QByteArray(buffer, 17), QByteArray("ver=2.1\0name=\xD6\xD0\0\0", 17));
    QStringList names;
    EXPECT_TRUE(ini.GetSectionNames(names));
    EXPECT_EQ(names, (QStringList{u"更新"_qs, u"Load"_qs}));
}

TEST_F(UpdaterIniFile, WritesTheKeysItOwnsAndLeavesTheRest)
{
    put("; browser settings\r\n[General]\r\nver=1.0\r\nIsNormal=1\r\n[Update]\r\n");
    // The three writes cover a value replaced in place, a key added to an empty section, and a new
    // section appended at the end.
    EXPECT_TRUE(ini.WriteKey(u"General"_qs, u"ver"_qs, u"2.0"_qs));
    EXPECT_TRUE(ini.WriteKey(u"Update"_qs, u"LastUpTime"_qs, u"2026-12-12"_qs));
    EXPECT_TRUE(ini.WriteKey(u"Load"_qs, u"Tn"_qs, u"3"_qs));
    QFile f(ini.IniFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "; browser settings\r\n[General]\r\nver=2.0\r\nIsNormal=1\r\n"
                           "[Update]\r\nLastUpTime=2026-12-12\r\n[Load]\r\nTn=3\r\n");
    EXPECT_EQ(ini.ReadInt(u"Load"_qs, u"Tn"_qs, 0), 3);
    // Deleting the last key leaves its section header, so Load is still listed at the end.
    EXPECT_TRUE(ini.DeleteKey(u"Load"_qs, u"Tn"_qs));
    EXPECT_EQ(ini.ReadInt(u"Load"_qs, u"Tn"_qs, -1), -1);
    EXPECT_TRUE(ini.DeleteSection(u"Update"_qs));
    QStringList names;
    ASSERT_TRUE(ini.GetSectionNames(names));
    EXPECT_EQ(names, (QStringList{u"General"_qs, u"Load"_qs}));
}

TEST_F(UpdaterIniFile, MissingFile)
{
    ini.IniFile = dir.filePath(u"absent.ini"_qs);
    QStringList names;
    // Without a file the section calls throw, while the key calls return their default; neither
    // creates the file.
    EXPECT_THROW(ini.GetSectionNames(names), AppError);
    EXPECT_THROW(ini.ReadSection(u"s"_qs), AppError);
    EXPECT_EQ(ini.ReadKey(u"s"_qs, u"k"_qs, u"d"_qs), u"d"_qs);
    EXPECT_EQ(ini.ReadInt(u"s"_qs, u"k"_qs, 4), 4);
    EXPECT_FALSE(QFileInfo::exists(ini.IniFile));
}

} // namespace
