// The page host's decisions, case by case.
#include "pagehost/mPageDecisions.h"
#include "platform/webctl.h"

#include <gtest/gtest.h>

using namespace pagehost;

namespace {

// Feeds plain values to the page host's decision functions and compares the answers, so no window,
// engine or server takes part. The tests share no state; most run a table of cases and print the
// case when one fails. Script makes the starting input for the new-window cases, page 2 of 3, and
// the cases then change single fields. The rule tests follow the order of use: the index that
// FindPageRule finds, or -1, is what DecidePageRule takes.
NewWindowInput Script(int level, double now, double lastInput)
{
    NewWindowInput in;
    in.pageCount = 3;
    in.tagIndex = 2;
    in.popupLevel = level;
    in.now = now;
    in.lastInput = lastInput;
    return in;
}

} // namespace

TEST(NewWindowDecision, TimeKeysLevelAndPageCount)
{
    struct Case {
        const char* name;
        NewWindowInput in;
        NewWindowVerdict expected;
    };
    // Takes the input by value, so a case changes its own copy and base stays as it is for the
    // next one.
    auto with = [](NewWindowInput in, auto change) {
        change(in);
        return in;
    };
    const NewWindowInput base = Script(2, 1000.0, 999.7); // 0.3 s after the last input at level 2
    // The time since the last input is held against a limit per level: 0.7 s passes at level 1 and
    // 0.3 s at level 2, while 0.31 s does not. After midnight the clock restarts, so 0.5 - 86399
    // is negative and stays under the limit. The last rows show what outranks the timing: 60 pages
    // refuse even a user's gesture, and a page with tagIndex 0 is left to the control although
    // level 3 would block it.
    const Case cases[] = {
        {"equal to the limit passes", base, NewWindowVerdict::Open},
        {"0.31 s after is blocked", Script(2, 1000.31, 1000.0), NewWindowVerdict::Block},
        {"level 1 allows 0.7 s", Script(1, 1000.7, 1000.0), NewWindowVerdict::Open},
        {"level 3 blocks 0.2 s", Script(3, 1000.2, 1000.0), NewWindowVerdict::Block},
        {"level 0 allows any", Script(0, 5000.0, 0.0), NewWindowVerdict::Open},
        {"no input yet blocks", Script(2, 5000.0, 0.0), NewWindowVerdict::Block},
        {"ctrl held allows", with(Script(3, 5000.0, 0.0), [](auto& i) { i.ctrlHeld = true; }), NewWindowVerdict::Open},
        {"enter held allows", with(Script(3, 5000.0, 0.0), [](auto& i) { i.enterHeld = true; }), NewWindowVerdict::Open},
        {"button held allows", with(Script(3, 5000.0, 0.0), [](auto& i) { i.buttonHeld = true; }), NewWindowVerdict::Open},
        {"program's own script allows",
         with(Script(3, 5000.0, 0.0), [](auto& i) { i.newInSelfScript = true; }), NewWindowVerdict::Open},
        {"user gesture allows", with(Script(3, 5000.0, 0.0), [](auto& i) { i.userInitiated = true; }),
         NewWindowVerdict::Open},
        {"after midnight allows", Script(2, 0.5, 86399.0), NewWindowVerdict::Open},
        {"60 pages refuse even a gesture",
         with(base, [](auto& i) { i.pageCount = 60; i.userInitiated = true; }), NewWindowVerdict::Refuse},
        {"59 pages open", with(base, [](auto& i) { i.pageCount = 59; }), NewWindowVerdict::Open},
        {"closing page refuses", with(base, [](auto& i) { i.closing = true; }), NewWindowVerdict::Refuse},
        {"page without slot leaves it to the control", with(Script(3, 5000.0, 0.0), [](auto& i) { i.tagIndex = 0; }),
         NewWindowVerdict::LeaveToControl},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecideNewWindow(c.in), c.expected) << c.name;
}

namespace {

// Keeps PatternCount in step with Patterns, and stores a forced rule as -1 rather than 1.
PageRuleEntry Rule(int enabled, int kind, QStringList patterns, bool force = false)
{
    PageRuleEntry r;
    r.Enabled = enabled;
    r.Kind = kind;
    r.Patterns = patterns;
    r.PatternCount = int(patterns.size());
    r.Force = force ? -1 : 0;
    return r;
}

} // namespace

TEST(PageRules, FirstMatchingEnabledRuleWins)
{
    // Rules count from 1; the empty entry at index 0 only holds the place. That is why the calls
    // below pass the size less one as the count, here 5.
    const QList<PageRuleEntry> rules{
        PageRuleEntry{},
        Rule(0, 1, {"http://off.example/*"}),
        Rule(1, 0, {"http://props.example/"}),
        Rule(1, 1, {"*.exe.example/*", "http://props.example/x"}),
        Rule(1, 0, {"http://forced.example/*"}, true),
        Rule(1, 0, {"http://props.example/"}), // never reached: rule 2 comes first
    };
    struct Case {
        const char* address;
        bool considerEvery;
        int expected;
    };
    const Case cases[] = {
        {"http://off.example/a", true, -1},         // disabled
        {"HTTP://PROPS.example/page", true, 2},     // prefix, any case
        {"http://props.example/page", false, -1},   // unforced properties only at first
        {"http://props.example/x", false, 3},       // outside-program rule always
        {"http://a.exe.example/b", true, 3},
        {"http://forced.example/z", false, 4},
        {"http://other.example/", true, -1},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, because FindPageRule writes to the address it is given.
        QString address = QString::fromLatin1(c.address);
        EXPECT_EQ(FindPageRule(address, c.considerEvery, rules, int(rules.size()) - 1), c.expected) << c.address;
        // The address comes back in lower case whether or not a rule matched, so callers must not
        // expect their own spelling afterwards.
        EXPECT_EQ(address, QString::fromLatin1(c.address).toLower());
    }
    // A count below the list's length hides the rules after it.
    QString address = QStringLiteral("http://forced.example/z");
    // The forced rule sits at index 4, so a count of 3 ends the search before it.
    EXPECT_EQ(FindPageRule(address, true, rules, 3), -1);
}

// Addresses are held with their escapes; a pattern matches them as loaded
// and as the user reads them, whichever way it was written.
TEST(PageRules, APatternMatchesTheAddressAsLoadedAndAsShown)
{
    // The three patterns are written as read, with lower-case GBK escapes and with upper-case
    // UTF-8 escapes. The first needs both characters: %E5%A4%A9 is only 天, so the second address
    // below finds no rule.
    const QList<PageRuleEntry> rules{
        PageRuleEntry{},
        Rule(1, 0, {QStringLiteral("http://cn.example/天气*")}),
        Rule(1, 0, {QStringLiteral("http://gbk.example/s?wd=%cc%ec*")}),
        Rule(1, 0, {QStringLiteral("http://esc.example/%E5%A4%A9*")}),
    };
    struct Case {
        QString address;
        int expected;
    };
    const Case cases[] = {
        {QStringLiteral("http://cn.example/%E5%A4%A9%E6%B0%94.html"), 1},  // typed as read, loaded escaped
        {QStringLiteral("http://cn.example/%E5%A4%A9.html"), -1},
        {QStringLiteral("http://gbk.example/s?wd=%CC%EC%C6%F8"), 2},       // GBK keeps its escapes shown too
        {QStringLiteral("http://esc.example/%E5%A4%A9%E6%B0%94"), 3},      // copied from a loaded address
    };
    for (const Case& c : cases) {
        QString address = c.address;
        EXPECT_EQ(FindPageRule(address, true, rules, int(rules.size()) - 1), c.expected) << c.address.toStdString();
    }
}

TEST(PageRules, WhatARuleDoes)
{
    // By index: 1 sets properties, 2 starts a program, 3 sets properties and is forced, 4 has a
    // kind that is not known.
    const QList<PageRuleEntry> rules{PageRuleEntry{}, Rule(1, 0, {"a"}), Rule(1, 1, {"b"}),
                                     Rule(1, 0, {"c"}, true), Rule(1, 7, {"d"})};
    struct Case {
        // The kind is the one the caller wants, with -1 for either. An index of -1 is a search
        // that found no rule and must lead to no action.
        int index, kind;
        // The first two flags hold back properties but not programs: rule 2 starts its program
        // with both off. A forced rule does without userOpened, and enabled switches off both
        // kinds.
        bool apply, userOpened, enabled;
        PageRuleAction expected;
    };
    const Case cases[] = {
        {1, -1, true, true, true, PageRuleAction::ApplyProperties},
        {1, -1, false, true, true, PageRuleAction::None},    // apply off
        {1, -1, true, false, true, PageRuleAction::None},    // script's window, not forced
        {3, -1, true, false, true, PageRuleAction::ApplyProperties}, // forced
        {1, 1, true, true, true, PageRuleAction::None},      // kind wanted differs
        {2, 0, true, true, true, PageRuleAction::None},      // Navigate without outside programs
        {2, -1, false, true, true, PageRuleAction::StartProgram},
        {2, 1, false, false, true, PageRuleAction::StartProgram},
        {4, -1, true, true, true, PageRuleAction::None},     // unknown kind
        {2, -1, true, true, false, PageRuleAction::None},    // page rules switched off
        {-1, -1, true, true, true, PageRuleAction::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecidePageRule(rules, c.index, c.kind, c.apply, c.userOpened, c.enabled), c.expected)
            << c.index << " " << c.kind;
}

TEST(PageRules, OutsideProgramGetsAnArgumentList)
{
    struct Case {
        const char* params;
        QStringList expected;
    };
    // The address has a blank and shell characters on purpose. It must arrive as one argument with
    // its spelling kept, so the blanks of the parameter text separate arguments but the one inside
    // the address does not.
    const QString url = QStringLiteral("http://Example.com/A B?x=1&y=$(rm -rf ~)");
    const Case cases[] = {
        {"%url%", {url}},
        {"-new \"%url%\" --title=%url%", {"-new", url, "--title=" + url}},
        {"", {}},
        {"--flag; echo hi", {"--flag;", "echo", "hi"}}, // no shell: the blanks only separate
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutsideProgramArguments(QString::fromLatin1(c.params), url), c.expected) << c.params;
}

TEST(DownloadControl, WordAndSwitches)
{
    struct Case {
        DownloadSwitches s;
        int word;
    };
    const DownloadSwitches allOn{true, true, true, true, true, true, true};
    const DownloadSwitches allOff{false, false, false, false, false, false, false};
    auto with = [](DownloadSwitches s, auto change) {
        change(s);
        return s;
    };
    // The word mixes two senses. Image, sound and video set bits when on, together 0x70, so
    // turning Image off leaves 0x60. The other switches set bits when off: Script adds 0x80,
    // ActiveX and JavaApplet together 0x300, DlActiveX 0x400. With everything off that makes 0x80
    // + 0x300 + 0x400 = 0x780.
    const Case cases[] = {
        {allOn, 0x70},
        {allOff, 0x780},
        {with(allOn, [](auto& s) { s.DlActiveX = false; }), 0x470},
        {with(allOn, [](auto& s) { s.Image = false; }), 0x60},
        {with(allOn, [](auto& s) { s.Script = false; }), 0xF0},
        {with(allOn, [](auto& s) { s.BgSound = false; s.Video = false; }), 0x10},
        {with(allOn, [](auto& s) { s.ActiveX = false; s.JavaApplet = false; }), 0x370},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DownloadFlags(c.s), c.word) << std::hex << c.word;
        // The way back must give the same switches, so a bit changed in one function has to change
        // in the other too.
        EXPECT_EQ(SwitchesFromFlags(c.word), c.s) << std::hex << c.word;
    }
}

TEST(Progress, StageAndDrawing)
{
    struct StageCase {
        int progress, max, stage;
    };
    // A stage is a full quarter: 24 of 100 is still 0, 25 is 1 and 99 is 3. A progress of -1
    // counts as finished, and a maximum of 0 gives -1 since there is nothing to divide by. A
    // progress past the maximum is not held at 4.
    const StageCase stages[] = {{0, 100, 0}, {24, 100, 0}, {25, 100, 1}, {99, 100, 3}, {100, 100, 4},
                                {-1, 100, 4}, {5000, 100, 2}, {10, 0, -1}};
    for (const auto& c : stages)
        EXPECT_EQ(LoadStage(c.progress, c.max), c.stage) << c.progress << "/" << c.max;

    struct DrawCase {
        int progress, max, pictureWidth, boxWidth;
        bool draw;
        int source, target;
        const char* text;
    };
    // Both widths are scaled by the same share: at 50 of 100, a picture of 100 gives 50 and a box
    // of 80 gives 40. The source width decides whether to draw. In the first row it is 8 and
    // nothing is drawn, although the target would be 50 wide; 7 and 9 do draw.
    const DrawCase draws[] = {
        {50, 100, 16, 100, false, 0, 0, "50%"},  // 16 x 0.5 = 8: nothing
        {50, 100, 100, 80, true, 50, 40, "50%"},
        {45, 100, 100, 200, true, 45, 90, "45%"},
        {1, 100, 50, 100, false, 0, 0, "1%"},    // 0.5 wide: nothing
        {7, 100, 100, 100, true, 7, 7, "7%"},
        {9, 100, 100, 100, true, 9, 9, "9%"},
        {8, 100, 100, 100, false, 0, 0, "8%"},   // 8 exactly
    };
    for (const auto& c : draws) {
        const ProgressDrawing d = ProgressGeometry(c.progress, c.max, c.pictureWidth, c.boxWidth);
        EXPECT_EQ(d.draw, c.draw) << c.progress << " " << c.pictureWidth;
        // The widths matter only when something is drawn, but the percentage text is expected
        // either way.
        if (c.draw) {
            EXPECT_EQ(d.sourceWidth, c.source);
            EXPECT_EQ(d.targetWidth, c.target);
        }
        EXPECT_EQ(d.text, QString::fromLatin1(c.text));
    }
}

TEST(PageAddresses, ImagesTitlesNewPagesAndNavigableAddresses)
{
    struct ImageCase {
        const char* url;
        bool image;
    };
    // Only the end of the whole address counts, in any case. A query therefore hides the
    // extension, and a host that ends in .gif passes for a picture.
    for (const auto& c : {ImageCase{"http://a/b.JPG", true}, ImageCase{"http://a/b.jpeg", true},
                          ImageCase{"http://a/b.png?x=1", false}, ImageCase{"http://www.gif", true},
                          ImageCase{"http://a.png/b", false}, ImageCase{"noext", false},
                          ImageCase{"http://a/b.webp", false}})
        EXPECT_EQ(IsImageUrl(QString::fromLatin1(c.url)), c.image) << c.url;

    // A blank page gets its fixed title even when the document has one. Without an address the
    // name is used, and a title made of blanks counts as none.
    EXPECT_EQ(ChooseTitle("about:blank", "x", "t", "cur"), QStringLiteral("空白页"));
    EXPECT_EQ(ChooseTitle("", "Name", "t", "cur"), "Name");
    EXPECT_EQ(ChooseTitle("http://a/", "n", "  ", "http://a/"), "http://a/");
    EXPECT_EQ(ChooseTitle("http://a/", "n", "Title", "cur"), "Title");

    struct NewPageCase {
        int allNew;
        const char* location;
        bool elements;
        const char* post;
        const char* address;
        bool moved;
    };
    // The first row has everything that moves an address to a new page. The next six each take one
    // condition away, which is enough to keep it in the same page.
    const NewPageCase pages[] = {
        {1, "http://a/", true, "", "http://a/b", true},
        {0, "http://a/", true, "", "http://a/b", false},
        {1, "about:blank", true, "", "http://a/b", false},
        {1, "", true, "", "http://a/b", false},
        {1, "http://a/", false, "", "http://a/b", false},
        {1, "http://a/", true, "q=1", "http://a/b", false},
        {1, "http://a/", true, "", "javascript:void(0)", false},
        {1, "http://a/", true, "", "http://a/JavaScript", true}, // case-sensitive
    };
    for (const auto& c : pages)
        EXPECT_EQ(OpenInNewPage(c.allNew, c.location, c.elements, c.post, c.address), c.moved) << c.address;

    // Which navigations leave a document that holds elements.
    const struct {
        int kind;
        // Nothing is left while no document is ready. In this table topLevel changes the answer
        // only for NAVKIND_OTHER, where a frame's own first load must not count as leaving the
        // page.
        bool topLevel, ready, leaves;
    } kinds[] = {
        {webctl::NAVKIND_LINK, true, true, true},
        {webctl::NAVKIND_LINK, false, true, true},    // a link in a frame
        {webctl::NAVKIND_OTHER, true, true, true},    // a script's navigation
        {webctl::NAVKIND_OTHER, false, true, false},  // a frame's own first load
        {webctl::NAVKIND_LINK, true, false, false},   // nothing loaded yet
        {webctl::NAVKIND_FORM, true, true, true},     // a post is told later, by its request
        {webctl::NAVKIND_FORM, false, true, true},    // a form in a frame
        {webctl::NAVKIND_REDIRECT, true, true, true},  // a script while the page loads, a refresh
        {webctl::NAVKIND_REDIRECT, false, true, true}, // the same in a frame, or of its first empty document
        {webctl::NAVKIND_REDIRECT, true, false, false},
        {webctl::NAVKIND_TYPED, true, true, false},
        {webctl::NAVKIND_BACKFORWARD, true, true, false},
        {webctl::NAVKIND_RELOAD, true, true, false},
    };
    for (const auto& c : kinds)
        EXPECT_EQ(NavigationLeavesADocument(c.kind, c.topLevel, c.ready), c.leaves) << c.kind << c.topLevel << c.ready;

    // Blanks around an address are cut off. A script address gives an empty string in any
    // spelling, and a bare host comes back without a scheme added.
    EXPECT_EQ(NavigableAddress("  http://a/  "), "http://a/");
    EXPECT_EQ(NavigableAddress("   "), "");
    EXPECT_EQ(NavigableAddress(""), "");
    EXPECT_EQ(NavigableAddress("JavaScript:alert(1)"), "");
    EXPECT_EQ(NavigableAddress("example.com"), "example.com");
}


// A page 800 × 600 with frame 0 at (100, 50) 400 × 300, which holds frame
// 0.0 at (20, 30) 100 × 80 and frame 0.1 at (350, 250) 200 × 200 (reaching
// past its parent's edge); frame 1 has no known box.
TEST(Frames, InnermostFrameUnderThePoint)
{
    // Each entry has the frame's path, its viewport size and the boxes of its children. The
    // position of a box gives the child's number, so the second box of "0" belongs to "0.1". Boxes
    // are measured from the parent's own corner, not from the page's.
    const QList<FrameBox> frames = {
        {"", {800, 600}, {QRectF(100, 50, 400, 300), QRectF()}},
        {"0", {400, 300}, {QRectF(20, 30, 100, 80), QRectF(350, 250, 200, 200)}},
        {"0.0", {100, 80}, {}},
        {"0.1", {200, 200}, {}},
        {"1", {300, 150}, {}},
    };
    struct Case {
        QPointF point;
        double zoom;
        const char* path; // null: outside the page
    };
    // The point is divided by the zoom and then taken down frame by frame. (130, 90) less (100,
    // 50) is (30, 40) in frame 0, and less (20, 30) it is (10, 10) in 0.0. (520, 310) would be at
    // x 420 in frame 0, past its width of 400, so the child reaching out there is not hit.
    const Case cases[] = {
        {{10, 10}, 1, ""},
        {{130, 90}, 1, "0.0"},
        {{219.9, 159.9}, 1, "0.0"},
        {{220, 100}, 1, "0"},            // right edge lies outside
        {{460, 310}, 1, "0.1"},
        {{520, 310}, 1, ""},             // 0.1 cut at its parent's edge
        {{300, 200}, 1, "0"},
        {{799, 599}, 1, ""},
        {{800, 10}, 1, nullptr},
        {{-1, 10}, 1, nullptr},
        {{260, 180}, 2, "0.0"},          // zoomed: boxes twice as large
        {{130, 90}, 2, ""},
    };
    for (const Case& c : cases) {
        const QString found = FrameAtPoint(frames, c.point, c.zoom);
        // An empty path is the page itself and a null one is no hit. QString compares the two as
        // equal, so a miss has to be tested with isNull.
        if (c.path)
            EXPECT_EQ(found, QString::fromLatin1(c.path)) << c.point.x() << "," << c.point.y();
        else
            EXPECT_TRUE(found.isNull()) << c.point.x() << "," << c.point.y() << " gave " << found.toStdString();
    }
    EXPECT_TRUE(FrameAtPoint({}, {1, 1}, 1).isNull());
    // The point in the frame's own viewport (CSS pixels).
    QPointF local;
    EXPECT_EQ(FrameAtPoint(frames, {130, 90}, 1, &local), "0.0");
    EXPECT_EQ(local, QPointF(10, 10));
    EXPECT_EQ(FrameAtPoint(frames, {260, 180}, 2, &local), "0.0");
    EXPECT_EQ(local, QPointF(10, 10));
    // (600, 400) at zoom 2 is (300, 200) on the page, and less the frame's corner (100, 50) that
    // leaves (200, 150).
    EXPECT_EQ(FrameAtPoint(frames, {600, 400}, 2, &local), "0");
    EXPECT_EQ(local, QPointF(200, 150));
    EXPECT_EQ(FrameAtPoint(frames, {150, 60}, 2, &local), "");
    EXPECT_EQ(local, QPointF(75, 30));
}

TEST(PageAddresses, FavoriteTitleFitsAFileName)
{
    const struct {
        // UTF-16 literals keep the full-width characters intact. Those letters, digits and blanks
        // become normal ones, and the full-width colon and slash vanish like their plain forms, as
        // if widths were changed first and forbidden characters dropped after.
        const char16_t* title;
        const char16_t* name;
    } cases[] = {
        {u"a:b/c", u"abc"},
        {u"\\*?\"<>|x", u"x"},
        {u"ＡＢＣ１２３", u"ABC123"},
        {u"新闻：今日／头条", u"新闻今日头条"},
        {u"全角　空格", u"全角 空格"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FavoriteTitle(QString::fromUtf16(c.title)), QString::fromUtf16(c.name));
}

TEST(ImagePages, ImagePageTest)
{
    // An image address is enough by itself, whatever the page holds. Otherwise the page must have
    // exactly one element and that must be an IMG, in either case.
    const struct {
        bool imageUrl;
        int elements;
        const char* tag;
        bool image;
    } cases[] = {
        {true, 0, "", true},   {true, 5, "DIV", true},  {false, 1, "IMG", true},
        {false, 1, "img", true}, {false, 2, "IMG", false}, {false, 1, "DIV", false},
        {false, 0, "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsImagePage(c.imageUrl, c.elements, QString::fromLatin1(c.tag)), c.image)
            << c.imageUrl << " " << c.elements << " " << c.tag;
}

// Fitting keeps the proportions, takes the margins off, never enlarges and
// gives up on a picture or a window without a size.
TEST(ImagePages, FitImageSize)
{
    // One margin value serves all four sides, so 8 takes 16 off both the width and the height.
    auto m = [](int iw, int ih, int cw, int ch, int margin = 0) {
        ImageMetrics r;
        r.imgWidth = iw;
        r.imgHeight = ih;
        r.clientWidth = cw;
        r.clientHeight = ch;
        r.marginLeft = r.marginRight = r.marginTop = r.marginBottom = margin;
        return r;
    };
    const struct {
        const char* what;
        ImageMetrics metrics;
        // The size the picture has by itself, which limits the result. The metrics may hold a
        // smaller shown size: 800 x 400 still grows to 2000 x 1000 when the window has room.
        QSize natural;
        QSize fit;
    } cases[] = {
        {"width-bound", m(2000, 1000, 800, 600), {2000, 1000}, {800, 400}},
        {"height-bound", m(2000, 1000, 800, 300), {2000, 1000}, {600, 300}},
        {"larger window: natural size", m(800, 400, 3000, 2000), {2000, 1000}, {2000, 1000}},
        {"margins", m(2000, 1000, 800, 600, 8), {2000, 1000}, {784, 392}},
        {"half rounded down to even", m(2000, 1000, 5, 100), {2000, 1000}, {5, 2}},
        {"half rounded up to even", m(2000, 1000, 7, 100), {2000, 1000}, {7, 4}},
        {"odd proportions", m(1001, 999, 500, 500), {1001, 999}, {500, 499}},
        {"tall and narrow", m(10, 20000, 800, 600), {10, 20000}, {1, 600}},
        {"20000 x 20000", m(20000, 20000, 785, 585), {20000, 20000}, {585, 585}},
        {"broken picture", m(0, 0, 800, 600), {0, 0}, QSize()},
        {"no height", m(100, 0, 800, 600), {100, 50}, QSize()},
        {"window without height", m(100, 50, 800, 0), {100, 50}, QSize()},
        {"margins wider than the window", m(2000, 1000, 10, 600, 20), {2000, 1000}, {1, 1}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FitImageSize(c.metrics, c.natural), c.fit) << c.what;
}
