/*
 * Checks how a group of open pages is found by a piece of host text and closed in one go. The free
 * functions come first, on plain values: the host cut from an address, the text proposed from it,
 * and the filter over a list of pages. The dialog test then supplies its own pages through
 * setPageSource, blocks in IniMe while a queued step works the controls, and reads which slots
 * reached UnloadBrowser. Dialog and main form meet only through mainGlobals().gMainForm, so that
 * is set before the dialog runs.
 */
#include "favorites/frmCloseLike.h"
#include "favorites/mCloseLike.h"

#include "mainstate/MainGlobals.h"
#include "platform/cmnctrl_views.h"
#include "support/MainFormStub.h"
#include "support/QStringPrinter.h"

#include <QLineEdit>
#include <QTimer>
#include <gtest/gtest.h>

using namespace closelike;

namespace {

TEST(CloseLike, HostAndProposal)
{
    struct Case {
        const char* address;
        const char* host;
        const char* proposal;
    };
    const Case cases[] = {
        {"http://www.example.com/a/b", "www.example.com", "example.com"},
        {"https://news.example.com.cn/", "news.example.com.cn", "example.com.cn"},
        {"http://example.com/x", "example.com", "example.com"}, // two labels: whole
        {"http://localhost:8080/x", "localhost:8080", "localhost:8080"},
        {"http://192.168.1.20/x", "192.168.1.20", "168.1.20"},
        {"about:blank", "out:blank", "out:blank"},
        {"www.a.b.c", "w.a.b.c", "a.b.c"}, // no "://": from the third character
        {"http://a.b.c", "a.b.c", "b.c"},   // no "/" after the host
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HostOfUrl(QString::fromLatin1(c.address)), QString::fromLatin1(c.host)) << c.address;
        EXPECT_EQ(ProposeLikeText(QString::fromLatin1(c.address)), QString::fromLatin1(c.proposal)) << c.address;
    }
}

TEST(CloseLike, ListingMatchesHostsInSlotOrder)
{
    const QList<OpenPage> pages = {
        {2, "n", "http://news.example.com/"},
        {5, "e", "http://example.com/"},
        {7, "x", "http://myexample.com.cn/"},   // the text after further letters, before a further label
        {9, "o", "http://other.org/example.com"}, // only the path holds it
        {11, "b", "about:blank"},
        {12, "c", "http://NEWS.Example.COM/"},
    };
    struct Case {
        const char* text;
        QList<int> expected;
    };
    // The expected numbers are slots, not list indexes. Empty text matches every page, and letter
    // case counts on neither side.
    const Case cases[] = {
        {"example.com", {2, 5, 7, 12}},
        {"EXAMPLE.Com", {2, 5, 7, 12}},
        {"", {2, 5, 7, 9, 11, 12}},
        {"out:blank", {11}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        QList<int> got;
        for (const OpenPage& p : ListLikePages(QString::fromLatin1(c.text), pages))
            got.append(p.slot);
        EXPECT_EQ(got, c.expected) << c.text;
    }
    // All sixty slots are searched.
    QList<OpenPage> sixty;
    for (int i = 1; i <= 60; ++i)
        sixty.append({i, QString(), QStringLiteral("http://p%1.x.cn/").arg(i)});
    EXPECT_EQ(ListLikePages(QStringLiteral("x.cn"), sixty).size(), 60);
}

// Records the slots in the order they arrive, so both the choice of pages and their order can be
// compared.
class ClosingMainForm : public MainFormStub {
public:
    QList<int> closed;
    void UnloadBrowser(int slot) override { closed.append(slot); }
};

TEST(CloseLikeDialog, ClosesTheCheckedRowsOrNothing)
{
    resetMainGlobals();
    ClosingMainForm main;
    // The global holds the address of a local, hence the reset at the end of the test.
    mainGlobals().gMainForm = &main;
    const QList<OpenPage> pages = {{3, "a", "http://a.example.com/"},
                                   {4, "o", "http://other.net/"},
                                   {8, "b", "http://b.example.com/x"}};
    struct Case {
        const char* name;
        std::function<void(frmCloseLike&)> act;
        QList<int> closed;
    };
    const Case cases[] = {
        {"确定 closes every checked row", [](frmCloseLike& d) { d.cmdOk_Click(); }, {3, 8}},
        {"one row unchecked", [](frmCloseLike& d) { d.List()->SetCheck(false, 0); d.cmdOk_Click(); }, {8}},
        {"反选 then 确定 closes none", [](frmCloseLike& d) { d.cmdInvert_Click(); d.cmdOk_Click(); }, {}},
        {"取消", [](frmCloseLike& d) { d.cmdCancel_Click(); }, {}},
        {"the close box", [](frmCloseLike& d) { d.close(); }, {}},
        {"更新 with another text", [](frmCloseLike& d) {
             d.txtLikeUrl()->setText(QStringLiteral("OTHER"));
             d.cmdRefresh_Click();
             d.cmdOk_Click();
         }, {4}},
    };
    for (const Case& c : cases) {
        // One main form serves every case, so slots from the previous case have to go first.
        main.closed.clear();
        frmCloseLike dialog;
        dialog.setPageSource([&] { return pages; });
        // The dialog runs modal: the step comes once it is up.
        QTimer::singleShot(0, &dialog, [&] {
            // b.example.com in slot 8 has three labels, so example.com is proposed, and that also
            // finds slot 3.
            EXPECT_EQ(dialog.txtLikeUrl()->text(), QStringLiteral("example.com"));
            EXPECT_EQ(dialog.Slots(), (QList<int>{3, 8}));
            EXPECT_TRUE(dialog.List()->GetCheck(0) && dialog.List()->GetCheck(1));
            EXPECT_EQ(dialog.List()->GetItemText(1, 1), QStringLiteral("http://b.example.com/x"));
            c.act(dialog);
        });
        // Returns only once the step has ended the dialog, so the timer must be queued before this
        // call.
        dialog.IniMe(8, nullptr);
        EXPECT_EQ(main.closed, c.closed) << c.name;
        EXPECT_FALSE(dialog.isVisible());
    }
    resetMainGlobals();
}

} // namespace
