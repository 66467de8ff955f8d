// The small widgets the dialogs share: up-down control, number box, list
// scroll width, file dialogs and the file properties text.
#include "uikit/cNumberTextBox.h"
#include "uikit/cShowFilePropertyWindow.h"
#include "uikit/cUpDown.h"
#include "uikit/mListScroll.h"
#include "support/Wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QPushButton>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

// Create takes its widgets and numbers by reference. With false as first argument it ignores what
// they hold and writes the stored properties into them, so 99, 50 and 77 go in and 10, 1 and 4
// come out, along with the form and its buddy.
TEST(cUpDown, CreateFromStoredPropertiesAndKeepLastSetPos)
{
    QWidget form;
    auto* buddy = new QLineEdit(&form);
    cUpDown ud;
    // Setters before Create store only.
    ud.setUpper(10);
    ud.setLower(1);
    ud.setPos(4);
    ud.sethParent(&form);
    ud.sethBuddy(buddy);
    EXPECT_EQ(ud.hwnd(), nullptr);

    QWidget* win = nullptr;
    QWidget* bud = nullptr;
    qint32 style = cUpDown::UDS_SETBUDDYINT | cUpDown::UDS_ALIGNRIGHT, upper = 99, lower = 50, pos = 77;
    ud.Create(false, win, bud, style, upper, lower, pos);
    ASSERT_NE(ud.hwnd(), nullptr);
    EXPECT_EQ(win, &form);
    EXPECT_EQ(bud, buddy);
    EXPECT_EQ(upper, 10);
    EXPECT_EQ(lower, 1);
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(ud.ControlPos(), 4);
    EXPECT_EQ(buddy->text(), QStringLiteral("4"));

    // The arrows move the control and its buddy; Pos stays what was set.
    auto* up = ud.hwnd()->findChild<QToolButton*>(QStringLiteral("up"));
    ASSERT_TRUE(up);
    // Eight clicks from 4 would give 12. The range 1..10 holds the control at 10 from the sixth
    // click on.
    for (int i = 0; i < 8; ++i) QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(ud.ControlPos(), 10);  // held at the upper bound
    EXPECT_EQ(buddy->text(), QStringLiteral("10"));
    EXPECT_EQ(ud.Pos(), 4);

    // Custom: the arguments as given; the properties unchanged.
    qint32 cu = 0, cl = 20, cp = 5;
    QWidget* cw = &form;
    // A second Create needs no Destroy before it. ControlPos now reads 5 from the argument, while
    // Upper still answers with the stored 10.
    ud.Create(true, cw, bud, style, cu, cl, cp);
    EXPECT_EQ(ud.ControlPos(), 5);
    EXPECT_EQ(ud.Upper(), 10);
    // The arrow is looked up again through the current hwnd(), because the earlier pointer was
    // found under the control of the first Create.
    QTest::mouseClick(ud.hwnd()->findChild<QToolButton*>(QStringLiteral("up")), Qt::LeftButton);
    EXPECT_EQ(ud.ControlPos(), 4);  // upper bound 0 is below: up counts down
    ud.Destroy();
    EXPECT_EQ(ud.hwnd(), nullptr);
}

TEST(cNumberTextBox, OnlyDigitsAndBackspaceGetThrough)
{
    QLineEdit box;
    cNumberTextBox num;
    num.setNumberTextBox(&box);
    // Attaching the helper puts "1" into the empty box, so the typing below starts from a value.
    EXPECT_EQ(box.text(), QStringLiteral("1"));
    EXPECT_EQ(num.TextVal(), 1);
    // The cursor goes behind the "1" so that the digits are appended. Of "a-.2 x5" just 2 and 5
    // get through, which gives 125; typed at the front they would give 251.
    box.setCursorPosition(1);
    QTest::keyClicks(&box, QStringLiteral("a-.2 x5"));
    EXPECT_EQ(box.text(), QStringLiteral("125"));
    EXPECT_EQ(num.TextVal(), 125);
    QTest::keyClick(&box, Qt::Key_Backspace);
    EXPECT_EQ(box.text(), QStringLiteral("12"));
    EXPECT_EQ(num.TextVal(), 12);
    box.clear();
    EXPECT_EQ(num.TextVal(), 0);

    // ValueOf skips blanks, even between digits ("4 2x" gives 42), stops at the first other
    // character and caps an overflow at 2147483647. A minus sign counts here, although the box
    // lets none be typed.
    struct Case {
        const char* text;
        qint32 value;
    } cases[] = {{"", 0}, {"  42", 42}, {"4 2x", 42}, {"abc", 0}, {"2147483647", 2147483647},
                 {"99999999999", 2147483647}, {"-7", -7}};
    for (const Case& c : cases) EXPECT_EQ(cNumberTextBox::ValueOf(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(cNumberTextBox, FocusSelectsTheWholeText)
{
    QWidget form;
    auto* other = new QLineEdit(&form);
    auto* box = new QLineEdit(&form);
    box->move(0, 40);
    cNumberTextBox num;
    num.setNumberTextBox(box);
    box->setText(QStringLiteral("2048"));
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The focus has to start elsewhere: setFocus on a widget that already has it raises no focus
    // event.
    other->setFocus();
    ASSERT_TRUE(WaitFor([&] { return other->hasFocus(); }));
    // Setting the cursor drops any selection, so a full selection afterwards can come from the
    // focus change alone. A plain setFocus() is not one of the reasons for which QLineEdit selects
    // its text by itself.
    box->setCursorPosition(1);
    box->setFocus();
    EXPECT_TRUE(WaitFor([&] { return box->selectedText() == QStringLiteral("2048"); }));
}

TEST(ListScroll, ExtentIsTheWidestEntryPlusFour)
{
    QListWidget list;
    list.resize(80, 100);
    // An empty list gives 0, not the 4 pixels that are added to a widest entry.
    EXPECT_EQ(GetListMaxItemWidth(&list), 0);
    const QString longer = QStringLiteral("http://www.example.com/a/much/longer/entry/than/the/list/is/wide");
    list.addItems({QStringLiteral("a"), longer});
    const int expected = QFontMetrics(list.font()).horizontalAdvance(longer) + 4;
    EXPECT_EQ(GetListMaxItemWidth(&list), expected);
    list.show();
    UpdateListHScroll(&list);
    QApplication::processEvents();
    // The bar's maximum is the part of the extent that does not fit the viewport, so adding the
    // viewport's width gives back the whole extent.
    EXPECT_EQ(list.horizontalScrollBar()->maximum() + list.viewport()->width(), expected);
}

TEST(cShowFilePropertyWindow, PropertiesNameTheFile)
{
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("收藏.url")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("12345");
    f.close();
    const QString text = cShowFilePropertyWindow::PropertiesText(f.fileName());
    EXPECT_TRUE(text.contains(QStringLiteral("收藏.url")));
    EXPECT_TRUE(text.contains(QStringLiteral("5 字节")));
    EXPECT_TRUE(text.contains(QDir(dir.path()).absolutePath()));
    EXPECT_TRUE(text.split(u'\n').contains(QStringLiteral("URL:  "))); // a shortcut without an address

    // An Internet shortcut shows its address; another file shows none.
    const struct {
        const char* name;
        QByteArray content;
        QString address; // empty: no address line
    } files[] = {
        {"site.URL", "[InternetShortcut]\r\nURL=http://example.test/a?b=1\r\n", QStringLiteral("http://example.test/a?b=1")},
        {"notes.txt", "[InternetShortcut]\r\nURL=http://example.test/\r\n", QString()},
    };
    // The upper-case extension of the first file still makes it a shortcut. The second holds the
    // same kind of section and shows no address, so the file's name decides and not its content.
    for (const auto& c : files) {
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        const QString shown = cShowFilePropertyWindow::PropertiesText(file.fileName());
        if (c.address.isEmpty())
            EXPECT_FALSE(shown.contains(QStringLiteral("URL:"))) << c.name;
        else
            EXPECT_TRUE(shown.split(u'\n').contains(QStringLiteral("URL:  ") + c.address)) << shown.toStdString();
    }
}

// Tab leaves the box for the next control; Enter presses the dialog's
// default button and Esc its cancel; Ctrl+V still pastes nothing.
TEST(cNumberTextBox, TabEnterAndEscapeKeepTheirWork)
{
    // A QDialog acts on Enter and Esc that its focused child leaves unhandled, so the key filter
    // on the box has to let both pass.
    QDialog form;
    auto* box = new QLineEdit(&form);
    auto* next = new QLineEdit(&form);
    next->move(0, 40);
    auto* ok = new QPushButton(QStringLiteral("OK"), &form);
    ok->move(0, 80);
    ok->setDefault(true);
    int pressed = 0;
    QObject::connect(ok, &QPushButton::clicked, [&] { ++pressed; });
    cNumberTextBox num;
    num.setNumberTextBox(box);
    form.show();
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));
    QTest::keyClick(box, Qt::Key_Tab);
    EXPECT_TRUE(next->hasFocus());
    box->setFocus();
    ASSERT_TRUE(WaitFor([&] { return box->hasFocus(); }));
    // The text has a digit in it, yet the box stays at "1": the paste is refused as a whole, not
    // reduced to its 9.
    QGuiApplication::clipboard()->setText(QStringLiteral("x9"));
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(box->text(), QStringLiteral("1"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_EQ(pressed, 1);
    // Esc comes last because it closes the form. Rejected is also the result a dialog starts with,
    // so the hidden form is what shows that the key arrived.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_EQ(form.result(), QDialog::Rejected);
    EXPECT_FALSE(form.isVisible());
}
