// The privacy, plug-ins, appearance, theme, search bar and favourites pages:
// what each does beyond the mapping of its switches (immediate actions,
// refused input, previews, list edits).
#include "OptionsFixture.h"

#include "app/mMainSettings.h"
#include "input/plugin/PluginGlobals.h"
#include "input/plugin/cPlugin.h"
#include "options/frmOption_ClsCache.h"
#include "options/frmOption_Favorite.h"
#include "options/frmOption_Plugin.h"
#include "options/frmOption_Theme.h"
#include "options/frmOption_Visual.h"
#include "options/frmOrgUrlHisList.h"
#include "options/mSearchEngineFile.h"
#include "platform/codepage.h"
#include "platform/menu.h"
#include "support/Immutable.h"
#include "uikit/UikitGlobals.h"
#include "uikit/cPopMenu.h"
#include "uikit/mIconHelpers.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QFontMetrics>
#include <QSet>
#include <optional>

using namespace options;

namespace {

// Answers every message box shown while it lives, in turn with the buttons
// given (then OK or Yes), and keeps their texts.
class MessageBoxes {
public:
    // Must be created before the click that opens a box. A modal box keeps that click from
    // returning until it is closed, so the answer has to come from a timer that runs inside the
    // box's own event loop. The object has to outlive the click as well.
    explicit MessageBoxes(QList<QMessageBox::StandardButton> answers = {}) : m_answers(std::move(answers))
    {
        m_timer.setInterval(20);
        // The timer belongs to this object, so the connection ends with it and the captured
        // pointer cannot outlive its target.
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The cast gives null when no modal window is open or when it is some other dialog;
            // both are left alone. A box already answered is skipped too, so that one that closes
            // slowly is neither recorded nor clicked twice.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == m_last)
                return;
            m_last = box;
            texts << box->text();
            // Room for the caption on a window manager's title bar: its
            // text in a bold title font, the icon and three buttons.
            QFont title = QApplication::font();
            title.setBold(true);
            // The caption must fit together with 4 * 24 = 96 pixels for the icon and the buttons.
            // A caption 100 pixels wide thus needs a box of at least 196.
            if (box->width() < QFontMetrics(title).horizontalAdvance(box->windowTitle()) + 4 * 24)
                narrow << box->text();
            QAbstractButton* button = nullptr;
            // A given answer is used up even if the box has no such button. In that case the
            // lookup gives null and the choice falls through to OK, or Yes where there is no OK.
            if (!m_answers.isEmpty())
                button = box->button(m_answers.takeFirst());
            if (!button)
                button = box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok) : box->button(QMessageBox::Yes);
            // Comes last, because the click closes the box and lets the code waiting on it go on;
            // text and width have been read by then.
            button->click();
        });
        m_timer.start();
    }
    // Kept in the order shown, so the question of an action is at 0 and its result at 1.
    QStringList texts;
    // The boxes too narrow to show their caption whole.
    QStringList narrow;

private:
    QTimer m_timer;
    // A guarded pointer turns null when its box is deleted. A later box that happens to get the
    // same address is therefore not taken for the one already answered.
    QPointer<QMessageBox> m_last;
    QList<QMessageBox::StandardButton> m_answers;
};

// Shared by the tests for the pages below; it adds only two helpers to the options fixture.
class OptionPagesMore : public OptionsFixture {
protected:
    // Takes the dialog as an argument instead of keeping it, because many tests close it and open
    // a new one, after which controls fetched earlier must not be used.
    template <class T>
    T* at(frmOption* f, int page, const char* name)
    {
        return control<T>(f, page, name);
    }
    // Reads the captions from the menu itself and not from the engine list, so a test can tell
    // whether the menu was rebuilt after a change. Without a menu the result is an empty list.
    QStringList engineMenu() const
    {
        QStringList items;
        const cPopMenu* menu = uikitGlobals().gSearchEngineMenu.get();
        for (int i = 0; menu && i < menu->GetItemCount(); ++i) {
            QString text;
            // MF_BYPOSITION makes the number a place in the menu; otherwise it would be taken for
            // a command id.
            GetMenuStringW(menu->hwnd(), UINT(i), &text, 256, MF_BYPOSITION);
            items << text;
        }
        return items;
    }
};

// ---- Privacy -----------------------------------------------------------------

TEST_F(OptionPagesMore, PrivacyBoxesWithoutKeysAndTheSavedForm)
{
    // With the keys removed from the settings file, the boxes can only show the fallback values of
    // the switch table, which the first loop compares one by one.
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    for (const auto& s : frmOption_ClsCache::kSwitches)
        ini.DeleteKey(QString::fromLatin1(s.section), QString::fromLatin1(s.key));
    // Removed under this spelling too, so that the "1" read under it at the end can only come from
    // the save in this test.
    ini.DeleteKey(QStringLiteral("General"), QStringLiteral("gClsRevi"));
    frmOption* f = open();
    for (const auto& s : frmOption_ClsCache::kSwitches)
        EXPECT_EQ(at<QCheckBox>(f, ClsCache, s.control)->isChecked(), s.fallback == 1) << s.control;

    // Cancel after a click writes nothing.
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    // The click changes the box, Command1 cancels the dialog, and the file is then compared byte
    // for byte, so even a rewrite with equal values in another layout would fail.
    at<QCheckBox>(f, ClsCache, "Chk_ck")->click();
    at<QPushButton>(f, ClsCache, "Command1")->click();
    flush();
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);

    f = open();
    // The new dialog reads the file afresh. The box is off again, so the click before the cancel
    // had switched it on and that change is gone.
    EXPECT_FALSE(at<QCheckBox>(f, ClsCache, "Chk_ck")->isChecked());
    // One box goes from on to off and the other from off to on, so the save is checked for writing
    // a 0 as well as a 1.
    at<QCheckBox>(f, ClsCache, "Chk_AutoDefault")->click();
    at<QCheckBox>(f, ClsCache, "Chk_ReVi")->click();
    clickAndConfirm(at<QPushButton>(f, ClsCache, "cmdSave"));
    const QString saved = readIni(QStringLiteral("tarnwick.ini"));
    EXPECT_TRUE(saved.contains(QStringLiteral("\nAutoDefault= 0\n"))) << "a blank before the value";
    EXPECT_TRUE(saved.contains(QStringLiteral("\ngClsReVi= 1\n")));
    // The main window's exit clearing reads the key under its own spelling.
    EXPECT_EQ(key("General", "gClsRevi"), QStringLiteral("1"));
}

// One button runs through three rounds: refused, confirmed, and confirmed again with nothing left
// to clear. The history is checked in memory and the search words in the settings file.
TEST_F(OptionPagesMore, PrivacyClearAllAsksThenClearsHistoryAndWords)
{
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    for (const char* w : {"甲", "乙", "丙"})
        AppendSearchWord(ini, QString::fromUtf8(w));
    mainGlobals().gAddressHistory = {QStringLiteral("http://127.0.0.1/a"), QStringLiteral("http://127.0.0.1/b")};
    frmOption* f = open();
    auto* clear = at<QPushButton>(f, ClsCache, "Command2");
    {
        // Answering No ends the action after the question: only one box appears, and both the
        // three words and the two addresses stay.
        MessageBoxes boxes({QMessageBox::No});
        clear->click();
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("清除所有缓存非常耗时，\r\n您确定要继续吗？")});
    }
    EXPECT_EQ(key("SearchWord", "SearchWordCount"), QStringLiteral("3"));
    EXPECT_EQ(mainGlobals().gAddressHistory.size(), 2);
    {
        // Without prepared answers the helper says Yes to the question and OK to the result, so
        // the result message is the second text.
        MessageBoxes boxes;
        clear->click();
        EXPECT_EQ(boxes.texts.value(1), QStringLiteral("清除成功！"));
        EXPECT_FALSE(boxes.narrow.contains(QStringLiteral("清除成功！")));
    }
    EXPECT_TRUE(mainGlobals().gAddressHistory.isEmpty());
    // The count key must disappear and not merely become 0, and the numbered words go with it.
    EXPECT_EQ(key("SearchWord", "SearchWordCount"), QStringLiteral("<missing>"));
    for (const char* k : {"Word1", "Word2", "Word3"})
        EXPECT_EQ(key("SearchWord", k), QStringLiteral("<missing>")) << k;
    // No words stored: still cleared successfully.
    MessageBoxes again;
    // The words and the history are already gone here, and having nothing to remove must not be
    // reported as a failure.
    clear->click();
    EXPECT_EQ(again.texts.value(1), QStringLiteral("清除成功！"));
}

// A settings file that cannot be replaced (immutable, so that root is
// stopped too): "删除所有" says what it could not clear instead of success.
TEST_F(OptionPagesMore, PrivacyClearAllSaysWhatCouldNotBeCleared)
{
    // The log goes into the test's own folder, where its content can be read back below.
    appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    for (const char* w : {"甲", "乙"})
        AppendSearchWord(ini, QString::fromUtf8(w));
    const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
    // The dialog is opened while the file can still be written, so the clearing is the first
    // action that meets the frozen file.
    frmOption* f = open();
    // Keeps the file unchangeable until the end of the test. Where the flag cannot be set the test
    // is skipped, since the clearing would then simply succeed.
    ScopedImmutable frozen(path(QStringLiteral("tarnwick.ini")));
    if (!frozen.set)
        GTEST_SKIP() << "the file system here has no immutable flag";
    MessageBoxes boxes;
    at<QPushButton>(f, ClsCache, "Command2")->click();
    // Both texts must exist before the second is read by index: the question first, then the
    // message about what remained.
    ASSERT_EQ(boxes.texts.size(), 2);
    EXPECT_EQ(boxes.texts[1], QStringLiteral("清除没有完成：搜索关键字：无法写入 ") + path(QStringLiteral("tarnwick.ini")));
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), before);
    // The log is stored in the ANSI code page and has to be decoded before it can be searched for
    // Chinese text.
    EXPECT_TRUE(codepage::fromAnsi(readBytes(QStringLiteral("Error.Log")))
                    .contains(QStringLiteral("frmOption_ClsCache Command2 搜索关键字")));
}

TEST_F(OptionPagesMore, PrivacyOrganiserEditsTheAddressHistory)
{
    mainGlobals().gAddressHistory = {QStringLiteral("http://127.0.0.1/a"), QStringLiteral("http://127.0.0.1/b")};
    frmOption* f = open();
    // Has to be registered before the button is clicked, because the organiser is modal and the
    // click returns only after it has been closed.
    answerNextModal<QDialog>([](QDialog* dialog) {
        auto* organiser = dynamic_cast<frmOrgUrlHisList*>(dialog);
        ASSERT_TRUE(organiser);
        // The first of the two addresses is deleted and confirmed with OK, so only the one ending
        // in "/b" may remain in the program's history.
        organiser->lstMain()->setCurrentRow(0);
        organiser->cmdDel()->click();
        organiser->cmdOk()->click();
    });
    at<QPushButton>(f, ClsCache, "Command3")->click();
    EXPECT_EQ(mainGlobals().gAddressHistory, QStringList{QStringLiteral("http://127.0.0.1/b")});
}

// ---- Appearance --------------------------------------------------------------

TEST_F(OptionPagesMore, AppearancePreviewsFollowTheirSwitches)
{
    // Previews of our own: small pictures in the program folder's inc/.
    QImage picture(8, 8, QImage::Format_RGB32);
    // What the picture shows does not matter; the test looks only at which file a preview box has
    // chosen.
    picture.fill(Qt::darkCyan);
    QDir().mkpath(path(QStringLiteral("inc")));
    for (const char* name : {"nohide.gif", "hide.gif", "cls.jpg", "nocls.jpg", "nomsg.jpg"}) {
        const QString file = path(QStringLiteral("inc/")) + QLatin1String(name);
        // The suffix of the file name selects the format, so one loop writes both the GIF and the
        // JPEG files.
        ASSERT_TRUE(SavePictureFile(picture, file, QFileInfo(file).suffix(), 90, 24, 0)) << name;
    }
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    // With the section removed the switches fall back to on, and the one key written afterwards is
    // stored as off. The loop below therefore sees both a default and a stored value.
    ini.DeleteSection(QStringLiteral("Visual"));
    ini.WriteKey(QStringLiteral("Visual"), QStringLiteral("IsMsgVi"), QStringLiteral("0"));
    frmOption* f = open();
    for (const auto& s : frmOption_Visual::kSwitches)
        EXPECT_EQ(at<QCheckBox>(f, Visual, s.control)->isChecked(), QLatin1String(s.key) != QLatin1String("IsMsgVi"))
            << s.control;
    // Gives the file name a preview box displays, or a marker when it is hidden. isVisibleTo asks
    // whether the label would be visible if its page were, so the answer does not depend on which
    // page is in front.
    const auto shows = [&](const char* box) {
        auto* label = at<QLabel>(f, Visual, box);
        return label->isVisibleTo(f->PageAt(Visual)) ? QFileInfo(label->property("previewFile").toString()).fileName()
                                                     : QStringLiteral("<hidden>");
    };
    // The first two switches are on and the third is off, which gives the "shown" picture for two
    // boxes and "nomsg.jpg" for the last.
    EXPECT_EQ(shows("Pic_hide"), QStringLiteral("nohide.gif"));
    EXPECT_EQ(shows("Pic_cls"), QStringLiteral("cls.jpg"));
    EXPECT_EQ(shows("Pic_msg"), QStringLiteral("nomsg.jpg"));

    at<QCheckBox>(f, Visual, "Chk_hide")->click();
    EXPECT_EQ(shows("Pic_hide"), QStringLiteral("hide.gif"));
    // The key is read while the dialog is still open: a click on this page writes its switch at
    // once and does not wait for the save button.
    EXPECT_EQ(key("Visual", "IsHideVi"), QStringLiteral("0"));
    at<QCheckBox>(f, Visual, "Chk_TabClose")->click();
    EXPECT_EQ(shows("Pic_cls"), QStringLiteral("nocls.jpg"));
    // msg.jpg is missing: the box goes, and stays gone.
    at<QCheckBox>(f, Visual, "Chk_msg")->click();
    EXPECT_EQ(shows("Pic_msg"), QStringLiteral("<hidden>"));
    at<QCheckBox>(f, Visual, "Chk_msg")->click();
    EXPECT_EQ(shows("Pic_msg"), QStringLiteral("<hidden>"));
    // Cancel leaves what the clicks wrote.
    at<QPushButton>(f, Visual, "Command1")->click();
    flush();
    // The tab switch was clicked once and stays 0 after the cancel. The message switch was clicked
    // twice, from 0 to 1 and back, so its 0 equals the value at the start.
    EXPECT_EQ(key("Visual", "IsTabCloseVi"), QStringLiteral("0"));
    EXPECT_EQ(key("Visual", "IsMsgVi"), QStringLiteral("0"));
}

// Works on the pictures produced by the build and needs no dialog, hence no fixture. They are
// compared in pairs, one for the switch on and one for it off.
TEST(AppearancePreviews, TheProgramFolderHoldsEveryPreviewPicture)
{
    // The build draws them into bin/inc; each must read back (the GIFs come
    // from our own encoder) at its size, and each pair must show a change.
    const QString inc = QStringLiteral(CORVANE_BINARY_DIR "/bin/inc/");
    // The required share is turned into a number of pixels further down: 3 % of 200 by 26 is 156,
    // 5 % of 200 by 64 is 640, and 2 % of 200 by 30 is 120.
    const struct {
        const char* shown;
        const char* hidden;
        QSize size;
        double minChanged; // share of pixels that differ between the two
    } pairs[] = {{"nohide.gif", "hide.gif", QSize(200, 26), 0.03},
                 {"msg.jpg", "nomsg.jpg", QSize(200, 64), 0.05},
                 {"cls.jpg", "nocls.jpg", QSize(200, 30), 0.02}};
    for (const auto& c : pairs) {
        const QImage shown(inc + QLatin1String(c.shown));
        const QImage hidden(inc + QLatin1String(c.hidden));
        // A picture that cannot be loaded is empty and has no size, so this also catches a file
        // that is absent or unreadable. It has to stop the test before pixels are read by
        // position.
        ASSERT_EQ(shown.size(), c.size) << c.shown;
        ASSERT_EQ(hidden.size(), c.size) << c.hidden;
        int changed = 0;
        QSet<QRgb> seen;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb a = shown.pixel(x, y), b = hidden.pixel(x, y);
                // The differences of the three colour channels are added up, and the pixel counts
                // as changed only above 80. A difference of 20 in each channel gives 60 and is
                // ignored, so slight compression noise does not pass for a change.
                changed += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
                               std::abs(qBlue(a) - qBlue(b)) >
                           80;
                // Only the upper four bits of a channel are kept, so nearly equal shades fall
                // together. A plain area with a little noise stays at a few colours and does not
                // look like a drawing.
                seen.insert(a & 0xf0f0f0);
            }
        EXPECT_GT(changed, int(c.minChanged * c.size.width() * c.size.height())) << c.shown;
        EXPECT_GT(seen.size(), 4) << c.shown; // a drawing, not a blank
    }
    // The GIF's colours survive the palette: the caption stays blue.
    const QImage gif(inc + QStringLiteral("hide.gif"));
    // The point 100, 13 is the middle of a picture 200 wide and 26 high.
    const QColor middle = gif.pixelColor(100, 13);
    EXPECT_GT(middle.blue(), middle.red() + 60);
}

// ---- Theme ---------------------------------------------------------------------

TEST_F(OptionPagesMore, ThemeEntryForTheStoredPair)
{
    // The row in the theme list follows from both stored values. Only a use value of 1 looks at
    // the name, and the name must match exactly: "vIvori" is row 1, but "VIVORI" gives -1, meaning
    // no row. Use values 0 and 2 give row 0 whatever the name is.
    const struct {
        int use;
        const char* name;
        int entry;
    } cases[] = {
        {0, "", 0}, {0, "vIvori", 0}, {1, "vIvori", 1}, {1, "small", 2}, {1, "VIVORI", -1}, {1, "", -1}, {2, "vIvori", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(frmOption_Theme::EntryFor(c.use, QString::fromLatin1(c.name)), c.entry) << c.use << c.name;
}

TEST_F(OptionPagesMore, ThemeApplyOnceAndNoneKeepsTheName)
{
    cINIFile ini;
    ini.IniFile = path(QStringLiteral("tarnwick.ini"));
    // Both keys are removed, so the page opens as it would for a user who never chose a theme.
    ini.DeleteKey(QStringLiteral("Visual"), QStringLiteral("gUseTheme"));
    ini.DeleteKey(QStringLiteral("Visual"), QStringLiteral("gUseThemeName"));
    frmOption* f = open();
    auto* list = at<QListWidget>(f, Theme, "List1");
    EXPECT_EQ(list->currentRow(), 0) << "neither key: None(Default)";
    list->setCurrentRow(1);
    auto* apply = at<QPushButton>(f, Theme, "Command1");
    // Applying stores the choice but, unlike the save button, leaves the dialog open; the button
    // then goes grey until there is something new to apply.
    apply->click();
    EXPECT_FALSE(apply->isEnabled());
    EXPECT_EQ(CurrentOptionFrame(), f);
    EXPECT_EQ(key("Visual", "gUseTheme"), QStringLiteral("1"));
    EXPECT_EQ(key("Visual", "gUseThemeName"), QStringLiteral("vIvori"));
    // Going back to no theme changes only the use flag to 0. The name of the last theme stays in
    // the file.
    list->setCurrentRow(0);
    clickAndConfirm(at<QPushButton>(f, Theme, "cmdSave"));
    EXPECT_EQ(key("Visual", "gUseTheme"), QStringLiteral("0"));
    EXPECT_EQ(key("Visual", "gUseThemeName"), QStringLiteral("vIvori"));

    // A skin the list does not offer: nothing selected, nothing stored.
    ini.WriteKey(QStringLiteral("Visual"), QStringLiteral("gUseTheme"), QStringLiteral("1"));
    ini.WriteKey(QStringLiteral("Visual"), QStringLiteral("gUseThemeName"), QStringLiteral("mine"));
    f = open();
    // The stored pair 1 and "mine" matches no row, so nothing is selected. The save that follows
    // must take this as "leave it alone" and keep both keys.
    EXPECT_EQ(at<QListWidget>(f, Theme, "List1")->currentRow(), -1);
    clickAndConfirm(at<QPushButton>(f, Theme, "cmdSave"));
    EXPECT_EQ(key("Visual", "gUseThemeName"), QStringLiteral("mine"));
    EXPECT_EQ(key("Visual", "gUseTheme"), QStringLiteral("1"));
}

// ---- Search bar ------------------------------------------------------------------

class SearchBarPage : public OptionPagesMore {
protected:
    // The order matters: the base class prepares the folder, then the engine file is written, and
    // only then are the engines loaded from it. The engines are counted from 1, so these two are
    // at indexes 1 and 2.
    void SetUp() override
    {
        OptionPagesMore::SetUp();
        writeIni(QStringLiteral("search/searchs.ini"),
                 QStringLiteral("[web]\nName=web\nTitle=网页\nUrl=http://127.0.0.1/s?q={keyword}\n\n"
                                "[img]\nName=img\nTitle=图片\nUrl=http://127.0.0.1/i?q={keyword}\n"));
        LoadSearchEngines();
        ASSERT_EQ(appGlobals().gSearchEngineCount, 2);
    }
    // Raw bytes, so that "unchanged" also covers encoding and line ends.
    QByteArray file() const { return readBytes(QStringLiteral("search/searchs.ini")); }
};

TEST_F(SearchBarPage, AddingRefusesBadInputAndStoresAGoodEngine)
{
    frmOption* f = open();
    auto* list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
    auto* title = at<QLineEdit>(f, SearchBar, "txtSearchTitle");
    auto* url = at<QLineEdit>(f, SearchBar, "txtSearchUrl");
    auto* store = at<QPushButton>(f, SearchBar, "Command2");
    EXPECT_EQ(title->text(), QStringLiteral("网页")) << "the boxes show engine 1";
    EXPECT_EQ(list->currentRow(), -1);
    // The add button only creates an empty third engine in the list and in memory. The file is not
    // written until the engine is stored with Command2.
    at<QPushButton>(f, SearchBar, "cmdSearchAdd")->click();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(title->text(), QStringLiteral("新建"));
    EXPECT_EQ(appGlobals().gSearchEngineCount, 3);

    const QByteArray before = file();
    // Four ways to be refused: no keyword mark, a mark without an address around it, an address
    // that is too long, and a title that differs from the existing name "web" only in case. The
    // last field is a piece of text the message must contain.
    const struct {
        QString title;
        QString url;
        const char* said;
    } refused[] = {
        {QStringLiteral("本地"), QStringLiteral("http://127.0.0.1/x?q=%s"), "{keyword}"},
        {QStringLiteral("本地"), QStringLiteral("{keyword}"), "{keyword}"},
        {QStringLiteral("本地"), QStringLiteral("http://127.0.0.1/?q={keyword}&") + QString(3000, u'x'), "太长"},
        {QStringLiteral("WEB"), QStringLiteral("http://127.0.0.1/w?q={keyword}"), "WEB"},
    };
    for (const auto& r : refused) {
        title->setText(r.title);
        url->setText(r.url);
        // One box is expected for a refused entry. The prepared Yes is used if the box offers it,
        // and otherwise the helper presses OK.
        MessageBoxes boxes({QMessageBox::Yes});
        store->click();
        ASSERT_EQ(boxes.texts.size(), 1) << r.said;
        EXPECT_TRUE(boxes.texts.first().contains(QString::fromUtf8(r.said))) << boxes.texts.first().toStdString();
        EXPECT_EQ(file(), before) << r.said;
        // The new engine in slot 3 must still be blank, so a refusal leaves neither the file nor
        // the entry in memory half filled.
        EXPECT_EQ(appGlobals().gSearchEngines.at(3).Url, QString()) << r.said;
    }

    title->setText(QStringLiteral("本地"));
    url->setText(QStringLiteral("http://127.0.0.1/l?q={keyword}"));
    MessageBoxes boxes;
    store->click();
    EXPECT_EQ(boxes.texts.value(0),
              QStringLiteral("成功添加搜索菜单 本地\r\n地址为http://127.0.0.1/l?q={keyword} "));
    const AppGlobals& g = appGlobals();
    // The count stays at 3, because the blank engine created by the add button is filled in and no
    // further one is appended.
    ASSERT_EQ(g.gSearchEngineCount, 3);
    EXPECT_EQ(g.gSearchEngines.at(3).Name, QStringLiteral("本地"));
    EXPECT_EQ(g.gSearchEngines.at(3).Url, QStringLiteral("http://127.0.0.1/l?q={keyword}"));
    // The title serves as section name and as name, and the new section goes to the end of the
    // file.
    EXPECT_TRUE(readIni(QStringLiteral("search/searchs.ini")).endsWith(QStringLiteral("[本地]\nname=本地\ntitle=本地\nurl=http://127.0.0.1/l?q={keyword}\n")));
    // The engine menu offers it at once.
    EXPECT_EQ(engineMenu(), (QStringList{QStringLiteral("网页"), QStringLiteral("图片"), QStringLiteral("本地")}));
    EXPECT_EQ(list->count(), 3);

    // "保存添加" without "添加": a further engine, list and file in step.
    title->setText(QStringLiteral("新闻"));
    url->setText(QStringLiteral("http://127.0.0.1/n?q={keyword}"));
    // No blank engine is waiting this time, so storing appends one and the count rises to 4. The
    // engine stored before must keep its place at 3.
    store->click();
    EXPECT_EQ(g.gSearchEngineCount, 4);
    EXPECT_EQ(g.gSearchEngines.at(3).Title, QStringLiteral("本地"));
    // Loading again takes the count from the file, which shows that file and memory agree.
    LoadSearchEngines();
    EXPECT_EQ(g.gSearchEngineCount, 4);
}

// Titles and addresses that code page 936 cannot hold (an emoji, Hangul)
// are stored as typed, the file becoming UTF-8, and read so at the next
// start; where the file cannot take them (bytes in it that are valid in no
// encoding), adding and saving say why and nobody is told of success.
TEST_F(SearchBarPage, TextCodePage936CannotHoldIsStoredAsTypedOrTheFailureSaid)
{
    const QString engines = path(QStringLiteral("search/searchs.ini"));
    const QString address = QStringLiteral("http://127.0.0.1/e?q={keyword}&t=😀");
    const QByteArray original = file();
    // The same steps run twice: first on an ordinary file, where they succeed and convert it, then
    // on one with a damaged byte, where they must fail without changing it.
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "a file with damaged bytes" : "a code page 936 file");
        if (damaged) {
            // Starts from the original bytes and not from the file the first round left behind, so
            // the UTF-8 form and the engines added there are gone. The damaged byte sits in a
            // comment line, where it does not disturb reading the engines.
            writeBytes(QStringLiteral("search/searchs.ini"), original + "; \xFF\r\n");
            // Brings the engines in memory back in line with the file: two again, instead of the
            // four from the first round.
            LoadSearchEngines();
        }
        const QByteArray before = file();
        frmOption* f = open();
        auto* list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
        auto* title = at<QLineEdit>(f, SearchBar, "txtSearchTitle");
        auto* url = at<QLineEdit>(f, SearchBar, "txtSearchUrl");
        // Two titles of the same length: two engines.
        for (const QString& typed : {QStringLiteral("한글😀"), QStringLiteral("한글😁")}) {
            // The two titles differ only in their last character. If characters the code page
            // lacks were replaced on the way, both could end up alike and the second would be
            // refused as a duplicate.
            title->setText(typed);
            url->setText(address);
            MessageBoxes boxes;
            at<QPushButton>(f, SearchBar, "Command2")->click();
            ASSERT_EQ(boxes.texts.size(), 1);
            if (damaged) {
                // The failure message names the file directly after the fixed opening, and further
                // on the text that could not be stored.
                EXPECT_TRUE(boxes.texts.first().startsWith(QStringLiteral("设置没有保存：") + engines))
                    << boxes.texts.first().toStdString();
                EXPECT_TRUE(boxes.texts.first().contains(typed)) << boxes.texts.first().toStdString();
            } else {
                EXPECT_EQ(boxes.texts.first(), QStringLiteral("成功添加搜索菜单 ") + typed + QStringLiteral("\r\n地址为") + address
                                                   + QStringLiteral(" "));
            }
        }
        // An address changed and saved.
        list->setCurrentRow(0);
        // The title is left alone and only the address gets a character outside the code page, so
        // the save button is tested on an existing engine.
        url->setText(QStringLiteral("http://127.0.0.1/s?q={keyword}&한"));
        {
            MessageBoxes boxes;
            at<QPushButton>(f, SearchBar, "cmdSave")->click();
            ASSERT_EQ(boxes.texts.size(), 1);
            // Works in both directions: the failure text must appear for the damaged file and must
            // not appear for the other one.
            EXPECT_EQ(boxes.texts.first().startsWith(QStringLiteral("设置没有保存：")), damaged)
                << boxes.texts.first().toStdString();
        }
        // A successful save has already closed the dialog, while a failed one keeps it open, so
        // closing it depends on which of the two happened.
        if (CurrentOptionFrame())
            CurrentOptionFrame()->close();
        flush();
        // What the next start reads.
        LoadSearchEngines();
        const AppGlobals& g = appGlobals();
        if (damaged) {
            // Neither the two adds nor the save may have altered the damaged file, so the next
            // start finds the same two engines as before.
            EXPECT_EQ(file(), before);
            EXPECT_EQ(g.gSearchEngineCount, 2);
            continue;
        }
        // The file now begins with the three-byte UTF-8 mark, which tells the next reader that it
        // is no longer in the code page.
        EXPECT_TRUE(file().startsWith("\xEF\xBB\xBF"));
        // Two engines from the start and two added make 4. The changed address is at 1, and the
        // new titles follow in the order they were typed.
        ASSERT_EQ(g.gSearchEngineCount, 4);
        EXPECT_EQ(g.gSearchEngines.at(1).Url, QStringLiteral("http://127.0.0.1/s?q={keyword}&한"));
        EXPECT_EQ(g.gSearchEngines.at(2).Title, QStringLiteral("图片"));
        EXPECT_EQ(g.gSearchEngines.at(3).Title, QStringLiteral("한글😀"));
        EXPECT_EQ(g.gSearchEngines.at(4).Title, QStringLiteral("한글😁"));
        EXPECT_EQ(g.gSearchEngines.at(4).Url, address);
        EXPECT_EQ(engineMenu(), (QStringList{QStringLiteral("网页"), QStringLiteral("图片"), QStringLiteral("한글😀"),
                                             QStringLiteral("한글😁")}));
    }
}

TEST_F(SearchBarPage, DeleteAsksAndSaveWritesMovesAndAddresses)
{
    // The search box uses the second engine while engines are moved and deleted below.
    appGlobals().gSearchEngine = 2;
    frmOption* f = open();
    auto* list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
    const QByteArray before = file();
    list->setCurrentRow(0);
    {
        // Answering No must leave both the list and the file as they were.
        MessageBoxes boxes({QMessageBox::No});
        at<QPushButton>(f, SearchBar, "cmdSearchRemove")->click();
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("你确定要删除搜索菜单 网页 吗?")});
    }
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(file(), before);

    // Moved down, its address changed, saved: the file holds the new order.
    list->setCurrentRow(0);
    // The move takes effect at once in the list and in memory, while the file keeps its old order
    // until the save. List rows count from 0 and engines from 1, so row 1 is engine 2.
    at<QPushButton>(f, SearchBar, "cmdSearchMoveDown")->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("网页"));
    EXPECT_EQ(appGlobals().gSearchEngines.at(2).Title, QStringLiteral("网页"));
    at<QLineEdit>(f, SearchBar, "txtSearchUrl")->setText(QStringLiteral("http://127.0.0.1/web?q={keyword}"));
    // An address without the keyword mark is refused at the save too.
    at<QLineEdit>(f, SearchBar, "txtSearchUrl")->setText(QStringLiteral("http://127.0.0.1/web"));
    {
        MessageBoxes boxes;
        at<QPushButton>(f, SearchBar, "cmdSave")->click();
        EXPECT_EQ(boxes.texts.size(), 1);
    }
    // A refused save leaves the dialog open, so the user can correct the address. The move made
    // before is still pending and goes out with the next save.
    EXPECT_EQ(CurrentOptionFrame(), f);
    EXPECT_EQ(file(), before);
    at<QLineEdit>(f, SearchBar, "txtSearchUrl")->setText(QStringLiteral("http://127.0.0.1/web?q={keyword}"));
    // With a valid address the save goes through and writes both changes together, the new order
    // and the new address.
    clickAndConfirm(at<QPushButton>(f, SearchBar, "cmdSave"));
    LoadSearchEngines();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gSearchEngineCount, 2);
    EXPECT_EQ(g.gSearchEngines.at(1).Title, QStringLiteral("图片"));
    EXPECT_EQ(g.gSearchEngines.at(2).Url, QStringLiteral("http://127.0.0.1/web?q={keyword}"));

    // Deleting the first engine (Yes) takes its section; the current engine
    // of the search box stays the one it was.
    appGlobals().gSearchEngine = 2;
    f = open();
    list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
    list->setCurrentRow(0);
    {
        // Without prepared answers the helper confirms the question with Yes.
        MessageBoxes boxes;
        at<QPushButton>(f, SearchBar, "cmdSearchRemove")->click();
    }
    EXPECT_EQ(g.gSearchEngineCount, 1);
    // The current engine was number 2. Deleting number 1 moves it up, so its number must drop to 1
    // for the search box to keep the same engine.
    EXPECT_EQ(g.gSearchEngine, 1);
    EXPECT_EQ(at<QLineEdit>(f, SearchBar, "txtSearchTitle")->text(), QStringLiteral("网页"));
    EXPECT_EQ(engineMenu(), QStringList{QStringLiteral("网页")});
    // Reading the file again shows that the deletion was written by the button itself; no save
    // took place in between.
    LoadSearchEngines();
    EXPECT_EQ(g.gSearchEngineCount, 1);
    EXPECT_EQ(g.gSearchEngines.at(1).Title, QStringLiteral("网页"));
}

// An engine stored without "{keyword}" (it posts its words) shown in the
// boxes when the page opens does not block saving other changes; an address
// the user edits is checked.
TEST_F(SearchBarPage, AStoredEngineWithoutTheMarkDoesNotBlockSaving)
{
    // Replaces the file the fixture wrote, and the engines have to be loaded again before the
    // dialog opens, since the page shows what is in memory.
    writeIni(QStringLiteral("search/searchs.ini"),
             QStringLiteral("[post]\nName=post\nTitle=表单\nUrl=http://127.0.0.1/post\n\n"
                            "[img]\nName=img\nTitle=图片\nUrl=http://127.0.0.1/i?q={keyword}\n"));
    LoadSearchEngines();
    frmOption* f = open();
    auto* url = at<QLineEdit>(f, SearchBar, "txtSearchUrl");
    ASSERT_EQ(url->text(), QStringLiteral("http://127.0.0.1/post")) << "the boxes show engine 1";
    // Edited to another address without the mark: refused, nothing written.
    const QByteArray before = file();
    // An address that differs from the stored one counts as edited and is checked, so here the
    // mark is demanded.
    url->setText(QStringLiteral("http://127.0.0.1/post2"));
    {
        MessageBoxes boxes;
        at<QPushButton>(f, SearchBar, "cmdSave")->click();
        EXPECT_EQ(boxes.texts, QStringList{QStringLiteral("地址不正确，请将搜索关键字替换成 {keyword}")});
    }
    EXPECT_EQ(file(), before);
    // Put back and moved down (the boxes still show it): the save writes
    // the new order.
    url->setText(QStringLiteral("http://127.0.0.1/post"));
    // The boxes again hold exactly the stored address, which counts as not edited. The save can
    // therefore write the new order although this address has no mark.
    auto* list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
    list->setCurrentRow(0);
    at<QPushButton>(f, SearchBar, "cmdSearchMoveDown")->click();
    ASSERT_EQ(list->item(0)->text(), QStringLiteral("图片"));
    // The boxes must still show the moved engine, now number 2. Otherwise the save would pass
    // without ever having met the address without the mark.
    ASSERT_EQ(url->text(), QStringLiteral("http://127.0.0.1/post"));
    clickAndConfirm(at<QPushButton>(f, SearchBar, "cmdSave"));
    EXPECT_NE(file(), before);
    LoadSearchEngines();
    const AppGlobals& g = appGlobals();
    ASSERT_EQ(g.gSearchEngineCount, 2);
    EXPECT_EQ(g.gSearchEngines.at(1).Title, QStringLiteral("图片"));
    EXPECT_EQ(g.gSearchEngines.at(2).Url, QStringLiteral("http://127.0.0.1/post"));
}

// A search/searchs.ini that cannot be read or replaced: adding, deleting
// and saving say "设置没有保存：" with the reason, log it, and change neither
// the file, nor the page's list, nor the engines, nor the engine menu.
TEST_F(SearchBarPage, AnUnusableFileChangesNothingAndSaysWhy)
{
    // The log is redirected into the test's folder, so that the entry for a failure can be looked
    // for after each button.
    appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    const QString engines = path(QStringLiteral("search/searchs.ini"));
    const QByteArray stored = file();
    // Taken before anything is broken; after each failed action the menu must still equal this
    // list.
    const QStringList menu = engineMenu();
    // Two ways to make the file unusable: one stops the reading, the other leaves it readable but
    // stops the writing. Each is combined with saving, deleting and adding.
    enum class Broken { Unreadable, Unchangeable };
    struct Case {
        const char* name;
        Broken broken;
        const char* button;
        QString told; // how the failure message starts
    } cases[] = {
        {"save, a folder in place of the file", Broken::Unreadable, "cmdSave", QStringLiteral("设置没有保存：无法读取 ") + engines},
        {"delete, a folder in place of the file", Broken::Unreadable, "cmdSearchRemove", QStringLiteral("设置没有保存：无法读取 ") + engines},
        {"add, a folder in place of the file", Broken::Unreadable, "Command2", QStringLiteral("设置没有保存：无法读取 ") + engines},
        {"save, an unchangeable file", Broken::Unchangeable, "cmdSave", QStringLiteral("设置没有保存：") + engines + QStringLiteral(": ")},
        {"delete, an unchangeable file", Broken::Unchangeable, "cmdSearchRemove", QStringLiteral("设置没有保存：") + engines + QStringLiteral(": ")},
        {"add, an unchangeable file", Broken::Unchangeable, "Command2", QStringLiteral("设置没有保存：") + engines + QStringLiteral(": ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Held in an optional because only half of the cases need it, and because it has to be
        // released before the end of the round.
        std::optional<ScopedImmutable> frozen;
        if (c.broken == Broken::Unreadable) {
            // A folder with the name of the file cannot be read as one, whatever rights the user
            // has, so this half of the cases needs no special flag.
            ASSERT_TRUE(QFile::remove(engines));
            ASSERT_TRUE(QDir().mkpath(engines));
        } else {
            frozen.emplace(engines);
            if (!frozen->set)
                GTEST_SKIP() << "the file system here has no immutable flag";
        }
        // Emptied in each round, so that an entry found below cannot come from an earlier case.
        writeBytes(QStringLiteral("Error.Log"), QByteArray());
        frmOption* f = open();
        auto* list = at<QListWidget>(f, SearchBar, "lstSearchUrl");
        list->setCurrentRow(0);
        // Title and address are valid and new on purpose: no input check can stop the action, and
        // the message has to come from the file.
        at<QLineEdit>(f, SearchBar, "txtSearchTitle")->setText(QStringLiteral("新闻"));
        at<QLineEdit>(f, SearchBar, "txtSearchUrl")->setText(QStringLiteral("http://127.0.0.1/n?q={keyword}"));
        {
            MessageBoxes boxes;
            at<QPushButton>(f, SearchBar, c.button)->click();
            ASSERT_FALSE(boxes.texts.isEmpty());
            // The last text is the one that matters, because deleting first asks whether the user
            // is sure.
            EXPECT_TRUE(boxes.texts.last().startsWith(c.told)) << boxes.texts.last().toStdString();
        }
        EXPECT_EQ(CurrentOptionFrame(), f) << "the page stays open";
        // The change must be rolled back in the page as well as in memory: still two rows, two
        // engines, and the first with its old title and address.
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(appGlobals().gSearchEngineCount, 2);
        EXPECT_EQ(appGlobals().gSearchEngines.at(1).Title, QStringLiteral("网页"));
        EXPECT_EQ(appGlobals().gSearchEngines.at(1).Url, QStringLiteral("http://127.0.0.1/s?q={keyword}"));
        EXPECT_EQ(engineMenu(), menu);
        EXPECT_TRUE(codepage::fromAnsi(readBytes(QStringLiteral("Error.Log"))).contains(QStringLiteral("frmOption_SearchBar")));
        f->close();
        flush();
        // Lifts the flag before the next case sets it anew; for the cases with a folder there is
        // nothing to release.
        frozen.reset();
        if (c.broken == Broken::Unreadable) {
            // The folder must still be there, so the failed action did not replace it with a file.
            // It is then removed and the stored file put back for the next case.
            EXPECT_TRUE(QFileInfo(engines).isDir());
            ASSERT_TRUE(QDir(engines).removeRecursively());
            writeBytes(QStringLiteral("search/searchs.ini"), stored);
        }
        EXPECT_EQ(file(), stored);
        // What the failed save put into the list in memory is read back.
        LoadSearchEngines();
    }
}

// ---- Favourites -----------------------------------------------------------------

TEST_F(OptionPagesMore, FavouritesFolderCheckedBeforeTheSave)
{
    QDir().mkpath(path(QStringLiteral("fav")));
    // An existing name that is not a folder; it must be treated like a path that does not exist.
    writeBytes(QStringLiteral("a-file"), "x");
    // Relative paths are taken from the program's folder, and both kinds of slash are accepted. An
    // empty text counts as not existing.
    const struct {
        const char* typed;
        bool exists;
    } cases[] = {
        {"./fav", true},
        {".\\fav", true},
        {"./nowhere", false},
        {"", false},
        {"./a-file", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Set back in each round, so that the 0 or 1 checked below results from this save and not
        // from the one before.
        appGlobals().gFavUseDefaultPath = 1;
        frmOption* f = open();
        at<QRadioButton>(f, Favorite, "optFavorite_Path_Cus")->click();
        EXPECT_TRUE(at<QLineEdit>(f, Favorite, "txtFavorite_Path")->isEnabled());
        at<QLineEdit>(f, Favorite, "txtFavorite_Path")->setText(QString::fromUtf8(c.typed));
        // Created only after the dialog is ready, so it records just the message of the save.
        MessageBoxes boxes;
        at<QPushButton>(f, Favorite, "cmdSave")->click();
        flush();
        EXPECT_EQ(boxes.texts, QStringList{c.exists ? QStringLiteral("设置成功") : QStringLiteral("路径不存在,改为使用ie默认")});
        EXPECT_EQ(boxes.narrow, QStringList{});
        // A usable folder switches the default off. Otherwise the page falls back to the default
        // and says so, yet still keeps the typed text for a later correction.
        EXPECT_EQ(appGlobals().gFavUseDefaultPath, c.exists ? 0 : 1);
        EXPECT_EQ(appGlobals().gFavCustomPath, QString::fromUtf8(c.typed)) << "kept as typed";
    }
    // An absolute folder counts as typed.
    EXPECT_EQ(frmOption_Favorite::CustomFolder(path(QStringLiteral("fav"))), path(QStringLiteral("fav")));
}

TEST_F(OptionPagesMore, FavouritesSwitchesReachTheSettingsAndCancelDropsThem)
{
    AppGlobals& g = appGlobals();
    // Saving once beforehand puts the file into the form the program itself writes, so the
    // comparison after the unchanged dialog shows real differences only.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    const QByteArray saved = readBytes(QStringLiteral("tarnwick.ini"));
    // An unchanged dialog saves the same settings.
    frmOption* f = open();
    clickAndConfirm(at<QPushButton>(f, Favorite, "cmdSave"));
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_EQ(readBytes(QStringLiteral("tarnwick.ini")), saved);

    // The starting values are remembered instead of assumed. As the switches are 0 or 1, one click
    // must turn them into 1 minus the old value.
    const int single = g.gFavSinglLineMenu;
    const int hidden = g.gFavShowHiddenFile;
    f = open();
    at<QCheckBox>(f, Favorite, "chkFavorite_SinglLine")->click();
    at<QCheckBox>(f, Favorite, "chkFavorite_Showhidden")->click();
    // The clicks have changed only the boxes. Cancelling must leave the settings in memory at
    // their old values, which the two checks below compare.
    at<QPushButton>(f, Favorite, "Command1")->click();
    flush();
    EXPECT_EQ(g.gFavSinglLineMenu, single);
    EXPECT_EQ(g.gFavShowHiddenFile, hidden);

    f = open();
    at<QCheckBox>(f, Favorite, "chkFavorite_SinglLine")->click();
    at<QCheckBox>(f, Favorite, "chkFavorite_Showhidden")->click();
    clickAndConfirm(at<QPushButton>(f, Favorite, "cmdSave"));
    EXPECT_EQ(g.gFavSinglLineMenu, 1 - single);
    EXPECT_EQ(g.gFavShowHiddenFile, 1 - hidden);
    // The values are checked first in memory and then, after the settings save, in the file, so a
    // failure shows which of the two steps lost them.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_EQ(key("Favorite", "SinglLineMenu"), QString::number(1 - single));
    EXPECT_EQ(key("Favorite", "ShowHiddenFile"), QString::number(1 - hidden));
}

// ---- Plug-ins --------------------------------------------------------------------

class PluginPage : public OptionPagesMore {
protected:
    // The plug-in objects must exist before the list is loaded into them, and the list must be
    // loaded because a page whose list was not read refuses to save.
    void SetUp() override
    {
        OptionPagesMore::SetUp();
        CreatePluginObjects();
        // The list as a start reads it.
        LoadPluginListOnce();
    }
    // The plug-in globals are reset after the base class has finished, so that plug-ins added here
    // do not reach the next test.
    void TearDown() override
    {
        OptionPagesMore::TearDown();
        resetPluginGlobals();
    }
    // Writes a plug-in description and returns its full path. The flag can be changed to produce a
    // description that should be refused; the library it names is only a name and is not needed
    // for listing.
    QString describe(const QString& file, const QString& name, const QString& flag = QStringLiteral("TW_Plugin"))
    {
        writeIni(file, QStringLiteral("[General]\nFlag=%1\n[plugin]\nFileName=none.so\nname=%2\nversion=1\n"
                                      "classid={1}\nDescription=说明\n")
                           .arg(flag, name));
        return path(file);
    }
    // The rows as displayed, including the mark in front of the name: a star for an enabled
    // plug-in and a dash for a disabled one.
    static QStringList listed(QListWidget* list)
    {
        QStringList rows;
        for (int i = 0; i < list->count(); ++i)
            rows << list->item(i)->text();
        return rows;
    }
};

TEST_F(PluginPage, AddSwitchAndRemove)
{
    frmOption* f = open();
    auto* page = static_cast<frmOption_Plugin*>(f->PageAt(Plugin));
    auto* list = at<QListWidget>(f, Plugin, "lstPlugin_List");
    auto* setup = at<QPushButton>(f, Plugin, "cmdSetup");
    auto* enable = at<QPushButton>(f, Plugin, "cmdEnable");
    // Nothing listed: the buttons do nothing.
    for (const char* b : {"cmdPlugin_Del", "cmdSetup", "cmdEnable"})
        at<QPushButton>(f, Plugin, b)->click();
    // None of the three clicks may have selected or described anything while the list was empty.
    EXPECT_TRUE(at<QPlainTextEdit>(f, Plugin, "txtPlugin_Command")->toPlainText().isEmpty());

    // Lies in the system's temporary folder, to get a path that cannot be shortened to the program
    // folder.
    const QString outside = QDir::tempPath() + QStringLiteral("/corvane-plugin-outside.ini");
    // The description files are written while this table is being filled. The extension may be in
    // capitals, but the flag inside must match exactly: "TW_plugin" is refused, and so is a good
    // description with the extension "txt". Paths below the program folder are stored with "%app%"
    // in its place.
    const struct {
        QString file;
        bool taken;
        QString stored;
    } cases[] = {
        {describe(QStringLiteral("plugin/one.INI"), QStringLiteral("一")), true, QStringLiteral("%app%plugin/one.INI")},
        {describe(QStringLiteral("plugin/bad.ini"), QStringLiteral("坏"), QStringLiteral("TW_plugin")), false, {}},
        {describe(QStringLiteral("plugin/two.txt"), QStringLiteral("二")), false, {}},
        {describe(QStringLiteral("plugin/two.ini"), QStringLiteral("二")), true, QStringLiteral("%app%plugin/two.ini")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page->AddPlugin(c.file), c.taken) << c.file.toStdString();
        if (c.taken)
            EXPECT_EQ(pluginGlobals().gPlugins.back()->storedPath, c.stored);
    }
    ASSERT_EQ(pluginGlobals().gPluginCount, 2);
    EXPECT_EQ(listed(list), (QStringList{QStringLiteral("* 一"), QStringLiteral("* 二")}));
    // A copy of the second description is accepted as a third plug-in, and its full path is
    // stored. Removing the file afterwards does not touch the entry already in the list.
    QFile::copy(cases[3].file, outside);
    EXPECT_TRUE(page->AddPlugin(outside));
    EXPECT_EQ(pluginGlobals().gPlugins.back()->storedPath, outside) << "outside the program folder: the full path";
    QFile::remove(outside);

    list->setCurrentRow(1);
    EXPECT_TRUE(setup->isEnabled());
    EXPECT_EQ(enable->text(), QStringLiteral("禁用(&E)"));
    // One button switches both ways: its caption names what the next click will do. Disabling also
    // changes the mark in the list and greys the setup button, since row 1 is plug-in 2 and that
    // is now off.
    enable->click();
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("- 二"));
    EXPECT_FALSE(setup->isEnabled());
    EXPECT_EQ(enable->text(), QStringLiteral("启用(&E)"));
    EXPECT_FALSE(pluginGlobals().gPlugins[2]->Enabled());

    // Removing the last makes the one before it current.
    list->setCurrentRow(2);
    // Rows 2 and 1 are removed in turn, last one first, so only the first plug-in is left and
    // becomes current.
    at<QPushButton>(f, Plugin, "cmdPlugin_Del")->click();
    list->setCurrentRow(1);
    at<QPushButton>(f, Plugin, "cmdPlugin_Del")->click();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(pluginGlobals().gPluginCount, 1);
    // The array keeps an unused slot 0, so one plug-in means a size of 2.
    EXPECT_EQ(pluginGlobals().gPlugins.size(), 2u);
    EXPECT_TRUE(at<QPlainTextEdit>(f, Plugin, "txtPlugin_Command")->toPlainText().contains(QStringLiteral("一")));
    // The list reaches the settings with the settings save.
    clickAndConfirm(at<QPushButton>(f, Plugin, "cmdSave"));
    // The path must appear in the file in its short form with "%app%", as it was stored when the
    // plug-in was added.
    EXPECT_TRUE(SaveSettingsToIni(false).ok);
    EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("%app%plugin/one.INI")));
}

// ---- Saves that write nothing ------------------------------------------------------

// A commit or a save that writes nothing (a list or the settings this run
// could not read are kept as stored) says why, and never "设置成功".
TEST_F(OptionPagesMore, ASaveThatWritesNothingSaysWhy)
{
    struct Case {
        const char* name;
        // Run anew in each round after the common reset, and puts the globals into the state a
        // start leaves behind when it could not read that part.
        std::function<void()> notRead; // what the start could not read
        int page;
        const char* button;
        const char* told;     // the start of the message
        // True for the one case in which the page's own switches are still written although the
        // list is held back; the file may then differ from before.
        bool settingsWritten; // the switches of the page go into tarnwick.ini
    };
    const Case cases[] = {
        {"URL filter, 确认修改", [] { appGlobals().gUrlFilterUnread = true; }, BlockPop, "cmdFilterOK",
         "网址过滤列表在本次启动时没有读取", false},
        {"URL filter, 保存", [] { appGlobals().gUrlFilterUnread = true; }, BlockPop, "cmdSave",
         "设置没有保存：网址过滤列表在本次启动时没有读取", true},
        {"proxy list, 保存", [] { appGlobals().gProxyListUnread = true; }, Proxy, "cmdSave",
         "代理列表在本次启动时没有读取", false},
        {"plug-in list, 保存", [] { CreatePluginObjects(); }, Plugin, "cmdSave", "插件列表在本次启动时没有读取", false},
        // The file unreadable as the start read it: neither the settings nor
        // the lists in it were read.
        {"settings file, 保存 of 常规",
         [] {
             // An unreadable settings file affects more than one flag, so those of the lists kept
             // in that file are set to "not loaded" as well.
             appGlobals().gSettingsFileUnread = true;
             appGlobals().gDragActionsLoaded = false;
             appGlobals().gToolbarOrderLoaded.clear();
             mainGlobals().gSearchUrlsLoaded = false;
         },
         General, "cmdSave", "设置没有保存：", false},
    };
    const QString ini = path(QStringLiteral("tarnwick.ini"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases do not undo their own changes, so the flags and the plug-in objects are put
        // back before the next one is applied.
        appGlobals().gUrlFilterUnread = false;
        appGlobals().gProxyListUnread = false;
        appGlobals().gSettingsFileUnread = false;
        resetPluginGlobals();
        // Slot 0 is unused, as the count of 1 shows. This single filter must still be there after
        // the refused commit.
        appGlobals().gUrlFilters = {QString(), QStringLiteral("*stored*")};
        appGlobals().gUrlFilterCount = 1;
        // The stored plug-in list that a short list would write over.
        writeBytes(QStringLiteral("tarnwick.ini"),
                   sourceResource("def_tarnwick.ini") + "\r\n[Plugin]\r\nCount= 1\r\nFileName_1=%app%plugin/kept.ini\r\n");
        // Has to follow the resets above, which would otherwise wipe out the state it creates.
        c.notRead();
        const QByteArray before = readBytes(QStringLiteral("tarnwick.ini"));
        frmOption* f = open();
        QStringList told;
        {
            // Registered before the click and ended with the block. It presses the first button of
            // a message box and notes its text, so an unexpected second message would show up in
            // the count.
            ModalSequence answer([&told](QWidget* shown) {
                if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                    told << box->text();
                    box->buttons().first()->click();
                }
            });
            at<QPushButton>(f, c.page, c.button)->click();
            flush();
        }
        const std::string all = told.join(QLatin1Char('\n')).toStdString();
        // Exactly one message: the reason must not be followed by another box, least of all one
        // about success.
        EXPECT_EQ(told.size(), 1) << all;
        EXPECT_TRUE(told.value(0).startsWith(QString::fromUtf8(c.told))) << all;
        EXPECT_FALSE(told.join(QLatin1Char('\n')).contains(QStringLiteral("成功"))) << all;
        // Both sides are compared as text with plain line feeds, because the file was written with
        // carriage returns and the bytes read before still contain them.
        if (!c.settingsWritten)
            EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")).toStdString(), codepage::fromAnsi(before).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toStdString());
        // Holds in all cases, even where the switches were written: the stored plug-in list must
        // not be overwritten by the shorter one in memory.
        EXPECT_TRUE(readIni(QStringLiteral("tarnwick.ini")).contains(QStringLiteral("FileName_1=%app%plugin/kept.ini")));
        EXPECT_EQ(appGlobals().gUrlFilters, (QStringList{QString(), QStringLiteral("*stored*")}));
        // Whether the dialog closed itself depends on the case, so it is closed only if it is
        // still there.
        if (frmOption* open = CurrentOptionFrame())
            open->close();
        flush();
    }
    resetPluginGlobals();
}

} // namespace
