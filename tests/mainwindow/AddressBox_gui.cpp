// The address box of a real main window follows the current page: what the
// user types is kept only for the page it was typed for, and the focus alone
// keeps nothing.
#include "CommandsFixture.h"

#include "mainwindow/mTabDecisions.h"
#include "support/QStringPrinter.h"
#include "support/UrlRecorder.h"
#include "platform/cmnctrl_statusbar.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>

namespace {

class AddressBoxGui : public CommandsFixture {
protected:
    void SetUp() override
    {
        CommandsFixture::SetUp();
        main->move(20, 20);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get(), 10000));
        main->activateWindow();
    }
    QString boxText() const { return main->cmbAdd()->currentText(); }
    QString currentUrl() const { return pageUrl(mainGlobals().gActivePage); }
    // Opens a page and waits until it is current with its address.
    int openCurrent(const QString& url)
    {
        const int slot = open(url);
        EXPECT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == slot && pageUrl(slot) == url; }));
        return slot;
    }
    void focusBox()
    {
        main->cmbAdd()->lineEdit()->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(WaitFor([&] { return main->cmbAdd()->lineEdit()->hasFocus(); }));
    }
    void type(const QString& text)
    {
        focusBox();
        main->cmbAdd()->lineEdit()->selectAll();
        QTest::keyClicks(main->cmbAdd()->lineEdit(), text);
        ASSERT_EQ(boxText(), text);
    }
};

TEST_F(AddressBoxGui, ShowsTheStartPageAfterTheLoad)
{
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage > 0 && !currentUrl().isEmpty(); }));
    EXPECT_TRUE(WaitFor([&] { return boxText() == currentUrl(); })) << boxText().toStdString();
    EXPECT_EQ(boxText(), QStringLiteral("about:blank"));
}

// After each action that makes another page current, with the focus left in
// the box (and with text typed into it for the page before), the box shows
// the page that is current now.
TEST_F(AddressBoxGui, ShowsTheNewCurrentPageAfterEachAction)
{
    MainGlobals& g = mainGlobals();
    struct Case {
        const char* name;
        bool typeFirst;
        std::function<void(int first, int second)> act;
    };
    const HMENU file = GetSubMenu(uikitGlobals().gMainMenu, 0);
    const Case cases[] = {
        {"close the current page, focus only", false, [&](int, int second) { fromKey(6); Q_UNUSED(second); }},
        {"close the current page after typing", true, [&](int, int) { fromKey(6); }},
        {"new current page", true, [&](int, int) { fromMenu(file, 2); }},
        {"tab menu: close this tab", false, [&](int, int second) { main->DoTabMenuCommand(tabs::kCloseTab, second); }},
        {"switch to the other tab", true, [&](int first, int) { main->SwitchTabs(first, 0); }},
        {"view source", true, [&](int, int) { fromKey(29); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int first = openCurrent(QStringLiteral("about:blank#first"));
        const int second = openCurrent(QStringLiteral("about:blank#second"));
        ASSERT_TRUE(WaitFor([&] { return boxText() == QStringLiteral("about:blank#second"); })) << boxText().toStdString();
        if (c.typeFirst)
            type(QStringLiteral("typed for the second page"));
        else
            focusBox();
        c.act(first, second);
        EXPECT_TRUE(WaitFor([&] { return g.gActivePage != second && !currentUrl().isEmpty(); }));
        EXPECT_TRUE(WaitFor([&] { return boxText() == currentUrl(); }))
            << "box: " << boxText().toStdString() << " current: " << currentUrl().toStdString();
        // Back to one page for the next case.
        for (int i = 1; i <= kMaxPages; ++i)
            if (g.gPages[size_t(i)] && i != g.gActivePage)
                main->UnloadBrowser(i);
        ASSERT_TRUE(WaitFor([&] { return g.gPageCount == 1; }));
    }
}

TEST_F(AddressBoxGui, TypedTextSurvivesTheSamePagesNavigation)
{
    const int slot = openCurrent(QStringLiteral("about:blank#one"));
    type(QStringLiteral("still typing"));
    page(slot)->Navigate(QStringLiteral("about:blank#two"), false, QString());
    // The page's address reaches the box as the navigation completes.
    ASSERT_TRUE(WaitFor([&] { return pageUrl(slot) == QStringLiteral("about:blank#two"); }));
    EXPECT_EQ(boxText(), QStringLiteral("still typing"));
    // The focus going to the page ends the typing: its next address shows.
    page(slot)->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(WaitFor([&] { return !main->cmbAdd()->lineEdit()->hasFocus(); }));
    page(slot)->Navigate(QStringLiteral("about:blank#three"), false, QString());
    EXPECT_TRUE(WaitFor([&] { return boxText() == QStringLiteral("about:blank#three"); })) << boxText().toStdString();
}

// Addresses the pages cannot open: a mail address goes to the desktop's mail
// program, a script or an FTP address is refused with a word in the status
// bar; the current page stays where it was.
TEST_F(AddressBoxGui, MailScriptAndFtpAddresses)
{
    MainGlobals& g = mainGlobals();
    const int slot = openCurrent(QStringLiteral("about:blank#here"));
    UrlRecorder desktop({QStringLiteral("mailto")});
    struct Case {
        QString typed;
        bool toDesktop;
    };
    const Case cases[] = {
        {QStringLiteral("mailto:someone@example.com"), true},
        {QStringLiteral("javascript:document.title='x'"), false},
        {QStringLiteral("JavaScript:alert(1)"), false},
        {QStringLiteral("ftp://127.0.0.1/pub/"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        desktop.opened.clear();
        main->ChangeStatusText(QString(), 0);
        type(c.typed);
        QTest::keyClick(main->cmbAdd()->lineEdit(), Qt::Key_Return);
        if (c.toDesktop) {
            ASSERT_TRUE(WaitFor([&] { return desktop.opened.size() == 1; }));
            EXPECT_EQ(desktop.opened.at(0).toString(), c.typed);
        } else {
            EXPECT_TRUE(desktop.opened.isEmpty());
            EXPECT_EQ(main->StatusBar()->GetText(0), QStringLiteral("无法打开此地址：") + c.typed);
        }
        EXPECT_EQ(g.gPageCount, 2); // the start page and this one
        EXPECT_EQ(pageUrl(slot), QStringLiteral("about:blank#here"));
    }
}

} // namespace
