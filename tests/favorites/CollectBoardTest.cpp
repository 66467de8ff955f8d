#include "favorites/frmCollectBoard.h"
#include "favorites/mCollectBoard.h"

#include "app/AppGlobals.h"
#include "app/cStorage.h"
#include "mainstate/MainGlobals.h"
#include "platform/cmnctrl_views.h"
#include "platform/codepage.h"
#include "support/OleReader.h"
#include "support/QStringPrinter.h"
#include "support/TestFiles.h"

#include <QAction>
#include <QDir>
#include <QGroupBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace collectboard;

namespace {

TEST(CollectBoardTabs, AddAndRemove)
{
    BoardTexts b;
    struct Add {
        const char* text;
        int caption; // number of a new tab, 0 for none
        QStringList texts;
        int current;
    };
    const Add adds[] = {
        {"", 1, {""}, 1},                 // the first tab
        {"a", 0, {"a"}, 1},               // an empty selected tab takes the text
        {"b", 2, {"a", "b"}, 2},          // a new tab at the end, selected
        {"", 3, {"a", "b", ""}, 3},
        {"c", 0, {"a", "b", "c"}, 3},
    };
    for (const Add& a : adds) {
        EXPECT_EQ(AddTab(b, QString::fromLatin1(a.text)), a.caption) << a.text;
        EXPECT_EQ(b, (BoardTexts{a.texts, a.current})) << a.text;
    }
    struct Remove {
        int index;
        int position; // tab control position taken out, -1 none
        QStringList texts;
        int current;
    };
    b.current = 2;
    const Remove removes[] = {
        // Before the selected tab: the same number stays selected and now
        // shows the text that followed.
        {1, 0, {"b", "c"}, 2},
        // The selected last tab: the new last one is selected.
        {2, 1, {"b"}, 1},
        // The only tab is emptied and stays.
        {1, -1, {""}, 1},
    };
    for (const Remove& r : removes) {
        EXPECT_EQ(RemoveTab(b, r.index), r.position) << r.index;
        EXPECT_EQ(b, (BoardTexts{r.texts, r.current})) << r.index;
    }
    // After removing the second of three tabs a new tab is "标签3" again.
    BoardTexts three{{"x", "y", "z"}, 3};
    RemoveTab(three, 2);
    EXPECT_EQ(AddTab(three, QStringLiteral("w")), 3);
}

TEST(CollectBoardTabs, OpacityOfEachItem)
{
    const int alpha[] = {255, 230, 204, 178, 153, 128, 102, 76, 51, 26};
    for (int i = 1; i <= 10; ++i)
        EXPECT_EQ(OpacityAlpha(i), alpha[i - 1]) << i;
}

TEST(CollectBoardTabs, TextFilesInGbkOrUnicode)
{
    const QString chinese = QStringLiteral("收集板 text");
    EXPECT_EQ(TextFromFileBytes(codepage::toAnsi(chinese)), chinese);
    EXPECT_EQ(TextFromFileBytes(chinese.toUtf8()), chinese); // not GBK, but UTF-8
    EXPECT_EQ(TextFromFileBytes("\xEF\xBB\xBF" + chinese.toUtf8()), chinese);
    QByteArray utf16 = "\xFF\xFE";
    utf16.append(reinterpret_cast<const char*>(chinese.utf16()), chinese.size() * 2);
    EXPECT_EQ(TextFromFileBytes(utf16), chinese);
    // Neither: what GBK can make of it, the rest replaced, never a failure.
    EXPECT_FALSE(TextFromFileBytes(QByteArray("\x81\xFF\xFEz", 4)).isEmpty());
}

class CollectBoard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        resetAppGlobals();
        resetMainGlobals();
        appGlobals().gAppPath = dir.path() + QLatin1Char('/');
        appGlobals().gErrorLog.setLogFile(dir.filePath(QStringLiteral("Error.Log")));
    }
    void TearDown() override
    {
        resetMainGlobals();
        resetAppGlobals();
    }
    QString board() const { return dir.filePath(QStringLiteral("cboard.dat")); }
    QByteArray stored()
    {
        QMap<QString, QByteArray> elements;
        QString error;
        EXPECT_TRUE(testsupport::readCompoundFile(board(), &elements, &error)) << error.toStdString();
        return elements.value(QStringLiteral("dat"));
    }
    void writeRaw(const QByteArray& bytes)
    {
        cStorage st;
        ASSERT_TRUE(st.OpenFile(board(), QStringLiteral("dat")));
        st.StmWrite(bytes.constData(), qint32(bytes.size()));
        st.CloseFile();
    }
    static QStringList captions(const CmnTabCtrl* tabs)
    {
        QStringList out;
        for (int i = 0; i < tabs->count(); ++i)
            out.append(tabs->tabText(i));
        return out;
    }
    QTemporaryDir dir;
};

TEST_F(CollectBoard, StoredTabsLoadAndAreSavedAtEveryClose)
{
    // a, the empty text, b: two tabs a and b.
    ASSERT_TRUE(WriteBoard(board(), {"a", "", "b"}));
    EXPECT_EQ(stored(), QByteArray::fromHex("03000000" "02000000" "6100" "00000000" "02000000" "6200"));
    {
        frmCollectBoard w;
        w.Form_Load();
        EXPECT_EQ(w.Texts(), (BoardTexts{{"a", "b"}, 2}));
        EXPECT_EQ(captions(w.TabCtrl()), (QStringList{"标签1", "标签2"}));
        EXPECT_EQ(w.VisibleBox()->toPlainText(), QStringLiteral("b"));
        // Typing goes into the selected tab; the page sends more HTML.
        w.VisibleBox()->setPlainText(QStringLiteral("b typed 中文"));
        w.AddTab(QStringLiteral("<p>html</p>"));
        EXPECT_EQ(w.Texts(), (BoardTexts{{"a", "b typed 中文", "<p>html</p>"}, 3}));
        // A right-click on the tab row removes the selected tab at once.
        w.TabCtrl()->SelectTab(0);
        w.m_cTabMain_Changed(0);
        w.m_cTabMain_NotifyMessage(CmnTabCtrl::NM_RCLICK);
        EXPECT_EQ(w.Texts(), (BoardTexts{{"b typed 中文", "<p>html</p>"}, 1}));
        EXPECT_EQ(captions(w.TabCtrl()), (QStringList{"标签2", "标签3"}));
        // Closing hides and saves while the browser runs.
        w.show();
        w.close();
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(ReadBoard(board()), (QStringList{"b typed 中文", "<p>html</p>"}));
    }
    frmCollectBoard again;
    again.Form_Load();
    EXPECT_EQ(again.Texts().texts, (QStringList{"b typed 中文", "<p>html</p>"}));
}

TEST_F(CollectBoard, MissingBoardGivesOneEmptyTabAndTheMenusStartAsTheyShould)
{
    frmCollectBoard w;
    w.Form_Load();
    EXPECT_EQ(w.Texts(), (BoardTexts{{""}, 1}));
    EXPECT_TRUE(QFileInfo::exists(board()));
    EXPECT_TRUE(w.AlphaItem(1)->isChecked());
    EXPECT_EQ(w.AlphaItem(6)->text(), QStringLiteral("50%"));
    w.mnuALPHA_ss_Click(6);
    EXPECT_FALSE(w.AlphaItem(1)->isChecked());
    EXPECT_TRUE(w.AlphaItem(6)->isChecked());
    EXPECT_NEAR(w.windowOpacity(), 128 / 255.0, 0.01);
    // Wrapping swaps the boxes and keeps the text.
    w.VisibleBox()->setPlainText(QStringLiteral("long line"));
    QPlainTextEdit* before = w.VisibleBox();
    w.WrapItem()->setChecked(true);
    w.mnuWrap_Click();
    EXPECT_NE(w.VisibleBox(), before);
    EXPECT_EQ(w.VisibleBox()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(w.VisibleBox()->toPlainText(), QStringLiteral("long line"));
    // The font panel disables the box until 确定 or 取消.
    w.mnuFont_Click();
    EXPECT_FALSE(w.FontPanel()->isHidden());
    EXPECT_FALSE(w.VisibleBox()->isEnabled());
    EXPECT_FALSE(w.FormatMenu()->isEnabled());
    w.cmdFontCancel_Click();
    EXPECT_TRUE(w.VisibleBox()->isEnabled());
    EXPECT_TRUE(w.FontPanel()->isHidden());
}

TEST_F(CollectBoard, TextFilesOpenAndSaveInGbk)
{
    frmCollectBoard w;
    w.Form_Load();
    const QString file = dir.filePath(QStringLiteral("out.txt"));
    writeFile(file, QByteArray(100, 'x'));
    w.VisibleBox()->setPlainText(QStringLiteral("短文本"));
    ASSERT_TRUE(w.SaveTextFile(file));
    // Saving a short text over a longer file leaves only the short text.
    EXPECT_EQ(readFile(file), codepage::toAnsi(QStringLiteral("短文本")));
    w.VisibleBox()->clear();
    ASSERT_TRUE(w.OpenTextFile(file));
    EXPECT_EQ(w.Texts().texts.value(0), QStringLiteral("短文本"));

    // A 10 MB text file fills the tab and goes through the store whole.
    const QByteArray big(10 * 1024 * 1024, 'a');
    const QString bigFile = dir.filePath(QStringLiteral("big.txt"));
    writeFile(bigFile, big);
    ASSERT_TRUE(w.OpenTextFile(bigFile));
    w.SaveBoard();
    const auto back = ReadBoard(board());
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 1);
    EXPECT_EQ(back->at(0).size(), big.size());
}

TEST_F(CollectBoard, ADamagedBoardShowsWhatCouldBeReadAndIsKeptAside)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        QStringList texts;
    };
    const QByteArray a = QByteArray::fromHex("02000000" "6100");
    const Case cases[] = {
        {"count past the data", QByteArray::fromHex("04000000") + a, {"a"}},
        {"length past the end", QByteArray::fromHex("02000000") + a + QByteArray::fromHex("ff000000" "6200"), {"a"}},
        {"odd byte count", QByteArray::fromHex("02000000") + a + QByteArray::fromHex("03000000" "620063"), {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir.path()).removeRecursively();
        QDir().mkpath(dir.path());
        writeRaw(c.bytes);
        frmCollectBoard w;
        w.Form_Load();
        EXPECT_EQ(w.Texts().texts, c.texts);
        const QStringList aside = QDir(dir.path()).entryList({QStringLiteral("cboard.dat.dat.damaged-*")});
        ASSERT_EQ(aside.size(), 1);
        EXPECT_EQ(readFile(dir.filePath(aside.at(0))), c.bytes);
        EXPECT_TRUE(QString::fromLocal8Bit(readFile(dir.filePath("Error.Log"))).contains(QStringLiteral("damaged")));
    }
    // A file that is no compound file is never written over.
    writeFile(board(), "not a board");
    frmCollectBoard w;
    w.Form_Load();
    w.VisibleBox()->setPlainText(QStringLiteral("new"));
    w.SaveBoard();
    EXPECT_EQ(readFile(board()), QByteArray("not a board"));
}

} // namespace
