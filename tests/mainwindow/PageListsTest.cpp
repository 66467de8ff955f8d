/*
 * Checks how lists of pages are saved and restored: title and address pairs in streams of a
 * compound file, and a group of addresses in an INI file. The stream tests write with
 * WritePageList and compare either the raw bytes or what ReadPageList returns, and build odd
 * streams directly with cStorage. One test also drives the program-wide record of lists that could
 * not be read at the start, so it resets the application globals before each simulated run and at
 * its end.
 */
#include "favorites/mPageLists.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/cStorage.h"
#include "app/mRunState.h"
#include "support/OleReader.h"
#include "support/OtherHolder.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString S(const char16_t* s) { return QString::fromUtf16(s); }

// count 2; "A" / "u"; "" / "中"
const QByteArray kTwoPages = QByteArray::fromHex("02000000"
                                                 "02000000"
                                                 "4100"
                                                 "02000000"
                                                 "7500"
                                                 "00000000"
                                                 "02000000"
                                                 "2d4e");

// A stream is a 4-byte little-endian count, then for each page its title and its address, each as
// a 4-byte length in bytes followed by UTF-16LE units. So "中" (U+4E2D) is length 2 and bytes 2d
// 4e, and an empty title is a zero length with nothing after it.
TEST(PageListStreams, LayoutMatchesFixtureAndOtherReaders)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    ASSERT_TRUE(WritePageList(file, kOpenedPagesStream, {{"A", "u"}, {"", S(u"中")}}));
    QMap<QString, QByteArray> elements;
    QString error;
    ASSERT_TRUE(testsupport::readCompoundFile(file, &elements, &error)) << error.toStdString();
    EXPECT_EQ(elements.value("openedpages"), kTwoPages);

    // A shorter list later keeps the old tail; readers stop at the count.
    ASSERT_TRUE(WritePageList(file, kOpenedPagesStream, {{"T", S(u"http://例子/\U0001F600")}}));
    auto read = ReadPageList(file, kOpenedPagesStream);
    ASSERT_TRUE(read);
    // The last character lies outside the 16-bit range and takes two units, so this address has 12
    // units and a stored length of 24 bytes.
    EXPECT_EQ(*read, QList<SavedPage>({{"T", S(u"http://例子/\U0001F600")}}));

    // A title that begins with U+FEFF or U+FFFE keeps it: the stored units
    // carry no byte-order mark.
    const QList<SavedPage> marked = {{S(u"\uFEFFa"), "u"}, {S(u"\uFFFEb"), "v"}};
    ASSERT_TRUE(WritePageList(file, kOpenedPagesStream, marked));
    read = ReadPageList(file, kOpenedPagesStream);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, marked);

    // An empty list still writes its stream. This one was not written before, so it holds the zero
    // count and no old tail.
    ASSERT_TRUE(WritePageList(file, kClosedPagesStream, {}));
    ASSERT_TRUE(testsupport::readCompoundFile(file, &elements, &error));
    EXPECT_EQ(elements.value("closepages"), QByteArray::fromHex("00000000"));
}

TEST(PageListStreams, NegativeCountAndCutEntries)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Config.dat");
    // Writes the stream without WritePageList, so that the count can disagree with the number of
    // entries that follow.
    auto writeRaw = [&](qint32 count, int entries) {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(file, "closepages"));
        st.PutInteger(count, 4);
        for (int i = 0; i < entries; ++i) {
            st.WriteString("t", 4);
            st.WriteString("u", 4);
        }
        st.CloseFile();
    };
    writeRaw(-1, 1);
    auto read = ReadPageList(file, kClosedPagesStream);
    ASSERT_TRUE(read);
    // A negative count reads as a list with no pages, not as a failed read, and the entry stored
    // after it is ignored.
    EXPECT_TRUE(read->isEmpty());
    // A count beyond what the stream holds: the whole entries stand.
    QTemporaryDir dir2;
    // A new file, so that no tail of the earlier stream can supply further entries: the count says
    // 5, one whole entry follows, and one is returned.
    const QString file2 = dir2.filePath("Config.dat");
    {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(file2, "closepages"));
        st.PutInteger(5, 4);
        st.WriteString("t", 4);
        st.WriteString("u", 4);
        st.CloseFile();
    }
    read = ReadPageList(file2, kClosedPagesStream);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, QList<SavedPage>({{"t", "u"}}));
    // A file that is no compound file: nothing is read.
    QFile junk(dir.filePath("junk.dat"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a compound file");
    junk.close();
    // The result holds no value at all here, which sets an unreadable file apart from a list that
    // was read and is empty.
    EXPECT_FALSE(ReadPageList(junk.fileName(), kClosedPagesStream));
}

TEST(PageListStreams, OnlyPagesWithAnAddressAreSaved)
{
    // Only an empty address drops a page: "b" goes although it has a title, "about:blank" counts
    // as an address, and the order is kept.
    const QList<SavedPage> inSlotOrder = {{"a", "about:blank"}, {"b", ""}, {"c", "http://c/"}};
    EXPECT_EQ(OpenPagesToSave(inSlotOrder), QList<SavedPage>({{"a", "about:blank"}, {"c", "http://c/"}}));
}

// Another program held Config.dat through the start: neither page list was
// read, and nothing writes them for the rest of the run, the hold over or
// not; the save says why in the words the next start tells. A start that
// reads them lets the saves go on.
TEST(PageListStreams, AListTheStartCouldNotReadIsNotWrittenInThatRun)
{
    QTemporaryDir dir;
    // Stands for a program start. The directory stays the same between calls, so the second run
    // meets the files the first one left.
    auto freshRun = [&] {
        resetAppGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
    };
    freshRun();
    const QString file = ConfigDatPath();
    const QList<SavedPage> session = {{"first", "http://first/"}, {"second", "http://second/"}};
    const QList<SavedPage> closed = {{"c", "http://c/"}};
    ASSERT_TRUE(WritePageList(file, kOpenedPagesStream, session));
    ASSERT_TRUE(WritePageList(file, kClosedPagesStream, closed));
    const int wasWait = storage::LockWaitMs();
    // With no wait the check gives up at once on the held file. The setting outlives this test, so
    // the old value is put back below.
    storage::SetLockWaitMs(0);
    {
        // The hold ends with this block. The writes tried later therefore fail because the failed
        // read is remembered, not because the file is still locked.
        OtherHolder holder(lockwait::LockFileName(file));
        ASSERT_TRUE(holder.Held());
        CheckPageListsRead(file);
    }
    storage::SetLockWaitMs(wasWait);
    for (const char* stream : {kOpenedPagesStream, kClosedPagesStream}) {
        SCOPED_TRACE(stream);
        EXPECT_TRUE(PageListUnread(stream));
        // The page differs from both stored lists, so a write that got through would show in the
        // comparisons after the loop.
        const SaveResult saved = WritePageList(file, stream, {{"home", "http://home/"}});
        EXPECT_FALSE(saved);
        EXPECT_EQ(runstate::CauseOf(saved.reason), runstate::SaveCause::NotRead) << saved.reason.toStdString();
        EXPECT_TRUE(saved.reason.contains(PageListName(stream))) << saved.reason.toStdString();
    }
    EXPECT_EQ(ReadPageList(file, kOpenedPagesStream).value_or(QList<SavedPage>{}), session);
    EXPECT_EQ(ReadPageList(file, kClosedPagesStream).value_or(QList<SavedPage>{}), closed);

    freshRun();
    CheckPageListsRead(file);
    EXPECT_FALSE(PageListUnread(kOpenedPagesStream));
    EXPECT_FALSE(PageListUnread(kClosedPagesStream));
    EXPECT_TRUE(WritePageList(file, kOpenedPagesStream, {{"home", "http://home/"}}));
    resetAppGlobals();
}

TEST(PageGroup, SaveAndOpen)
{
    QTemporaryDir dir;
    const QString ini = dir.filePath("tarnwick.ini");
    // Unlike the saved page lists, a group keeps an empty address in its place, so the count is 3
    // and the third address stays URL3.
    EXPECT_TRUE(SavePageGroup(ini, {"http://a/", "", "http://c/"}).ok);
    cINIFile f;
    f.IniFile = ini;
    QFile raw(ini);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    EXPECT_TRUE(raw.readAll().contains("Count= 3")); // one blank before the number
    raw.close();
    // The default "x" would come back if the key were missing; an empty result shows that URL2 was
    // written with an empty value.
    EXPECT_EQ(f.ReadKey("PageGroupTmp", "URL2", "x"), QString());
    EXPECT_EQ(LoadPageGroup(ini), QStringList({"http://a/", "", "http://c/"}));
    // The count still says 3, so the missing third key is filled with "about:blank", while the
    // empty URL2 stays empty.
    f.DeleteKey("PageGroupTmp", "URL3");
    EXPECT_EQ(LoadPageGroup(ini), QStringList({"http://a/", "", "about:blank"}));
    // A count that is not a number gives an empty group, though the URL keys are still there.
    f.WriteKey("PageGroupTmp", "Count", "two");
    EXPECT_TRUE(LoadPageGroup(ini).isEmpty());
    // Leading blanks are skipped and the number is rounded: 1.6 gives 2 addresses, where cutting
    // off the fraction would give 1.
    f.WriteKey("PageGroupTmp", "Count", "  1.6");
    EXPECT_EQ(LoadPageGroup(ini).size(), 2);
}

} // namespace
