// The rules of drag and drop on a page and of the drag actions, as tables.
#include "input/DragGlobals.h"
#include "input/mDragActions.h"
#include "input/cIDropTarget.h"
#include "input/mGlobalInputHook.h"

#include "app/mSettingIO.h"
#include "pagehost/DataObjectWB.h"
#include "pagehost/mDragDecisions.h"
#include "platform/codepage.h"
#include "support/DialogDriver.h"
#include "support/Immutable.h"
#include "support/QStringPrinter.h"
#include "support/SettingsFixture.h"
#include "support/TestFiles.h"
#include "support/UrlRecorder.h"

#include <QDateTime>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QImage>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <cerrno>
#include <optional>
#include <gtest/gtest.h>

using namespace dragdrop;
using namespace dragactions;

// Checks the drag helpers through tables of inputs and expected results, and the parts that keep
// state through fixtures. The plain functions for directions, addresses and html fragments come
// first; then QMimeData is wrapped in a DataObject and read back as a kind, a text or a list of
// addresses. The later tests share two global records: gSelfDrag, which holds what is being
// dragged, and the table of slots that DragEvent looks up by kind and direction. A save test fills
// gSelfDrag and arranges the answer to the coming dialog before it calls Execute2, since a modal
// box would otherwise hold the call.
TEST(DragDirection, FollowsTheLargerMovementWithDiagonalsInOrder)
{
    // The directions are 0 right, 1 up, 2 left, 3 down, and -1 for no movement. The longer axis
    // decides: (9, 10) goes down because 10 is more than 9. When both are equal the lower number
    // wins, so left and up gives 1 and right and down gives 0.
    struct Case {
        int dx, dy; // screen movement, y grows downward
        int direction;
    } cases[] = {
        {30, 0, 0},    {0, -30, 1},   {-30, 0, 2},   {0, 30, 3},   {0, 0, -1},
        {30, -30, 0},  // right and up equal: right
        {-30, -30, 1}, // left and up equal: up
        {-30, 30, 2},  // left and down equal: left
        {30, 30, 0},   // right and down equal: right
        {10, -11, 1},  {-11, 10, 2},  {9, 10, 3},    {1, 0, 0},
    };
    // The start point is away from the origin, so a result taken from the end point instead of the
    // difference would fail here.
    for (const Case& c : cases)
        EXPECT_EQ(GetDragDirection(500, 400, 500 + c.dx, 400 + c.dy), c.direction) << c.dx << "," << c.dy;
}

TEST(DragAddresses, RelativeAddressesAreMadeAbsoluteAgainstThePage)
{
    // The page lies two folders deep, so "../../img" climbs exactly to the host, while the row
    // with four steps up has two too many and has to stop there.
    const QString base = QStringLiteral("http://h.test/a/b/c.htm");
    // Backslashes become slashes in a relative address, but an address with a drive letter comes
    // back as it was, backslashes included.
    struct Case {
        const char* address;
        const char* expected;
    } cases[] = {
        {"../../img/x.gif", "http://h.test/img/x.gif"},
        {"/img/x.gif", "http://h.test/img/x.gif"},
        {"x.gif", "http://h.test/a/b/x.gif"},
        {"./x.gif", "http://h.test/a/b/x.gif"},
        {"../x.gif", "http://h.test/a/x.gif"},
        {"../../../../x.gif", "http://h.test/x.gif"}, // never above the host
        {"img\\x.gif", "http://h.test/a/b/img/x.gif"},
        {"https://o.test/y.png", "https://o.test/y.png"},
        {"c:\\pic\\y.png", "c:\\pic\\y.png"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeAbsoluteUrl(base, QString::fromLatin1(c.address)), QString::fromLatin1(c.expected)) << c.address;
    // A host without a path is its own root and gets no closing slash.
    EXPECT_EQ(GetUrlRoot(QStringLiteral("http://h.test")), QStringLiteral("http://h.test"));
    // Without a scheme there is no root. The comparison with QString() accepts an empty string as
    // well as a null one.
    EXPECT_EQ(GetUrlRoot(QStringLiteral("h.test/a")), QString());
}

TEST(DragAddresses, PictureSourceIsReadFromTheFragment)
{
    const QString base = QStringLiteral("http://h.test/a/page.html");
    // The source may stand in double quotes, single quotes or none; unquoted, it ends at the blank
    // or at the closing bracket. Entities are decoded, so "&amp;" in the query becomes "&". An
    // empty source gives an empty result and not the page's folder, and a quote that is never
    // closed gives nothing rather than the rest of the fragment.
    struct Case {
        const char* fragment;
        const char* expected;
    } cases[] = {
        {"<img src=\"p/x.png\" width=3>", "http://h.test/a/p/x.png"},
        {"<IMG SRC='/x.png?a=1&amp;b=2'>", "http://h.test/x.png?a=1&b=2"},
        {"<img src=x.png alt=a>", "http://h.test/a/x.png"},
        {"<img src=x.png>", "http://h.test/a/x.png"},
        {"<img alt=\"no source\">", ""},
        {"<img src=\"\">", ""},
        {"<span>text</span>", ""},
        {"<img src=\"unterminated>", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ExtractImageSrc(base, QString::fromLatin1(c.fragment)), QString::fromLatin1(c.expected)) << c.fragment;
}

TEST(DragAddresses, FragmentAndSourceComeFromTheHtmlFormat)
{
    // The start marker is in lower case here and in mixed case further down, so its letter case
    // must not matter. The address after SourceURL ends at the line break.
    const QString html = QStringLiteral("Version:0.9\r\nSourceURL:http://s.test/p\r\n<html><!--startfragment-->"
                                        "<b>x</b><!--EndFragment--></html>");
    EXPECT_EQ(GetFragment(html), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(GetSourceUrl(html), QStringLiteral("http://s.test/p"));
    // Either marker missing means no fragment at all, not the part up to or from the marker that
    // is there.
    EXPECT_EQ(GetFragment(QStringLiteral("<b>x</b><!--EndFragment-->")), QString());
    EXPECT_EQ(GetFragment(QStringLiteral("<!--StartFragment--><b>x</b>")), QString());
    // The same header without a line break after it counts as cut off and gives no address.
    EXPECT_EQ(GetSourceUrl(QStringLiteral("SourceURL:http://s.test/p")), QString());
    // The bytes FF and FE cannot occur in UTF-8. The result for undecodable bytes is empty, with
    // no replacement characters in it.
    EXPECT_EQ(Utf8ToString(QByteArray("\xff\xfe", 2)), QString());
}

TEST(DragAddresses, TextCountsAsAnAddressWithADotAndNoDoubleByteCharacter)
{
    // The dot may stand anywhere in the text, even in the middle of a sentence. One Chinese
    // character is enough to refuse a text that does have a dot.
    struct Case {
        const char16_t* text;
        bool address;
    } cases[] = {
        {u"example.com", true}, {u"see example.com here", true}, {u"no dot", false},
        {u"中文.com", false},   {u"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextLooksLikeAddress(QString::fromUtf16(c.text)), c.address) << QString::fromUtf16(c.text).toStdString();
    // Full-width letters, digits and the full-width full stop turn into their ASCII forms; the
    // slashes, ASCII already, stay.
    EXPECT_EQ(ToHalfWidth(QStringLiteral("/tmp/ＡＢ１．txt")), QStringLiteral("/tmp/AB1.txt"));
}

TEST(DragAddresses, ScriptAndDataAddressesAreNotOpened)
{
    // Neither a leading blank nor capital letters may hide the scheme. Text that is empty or made
    // of blanks is refused as well.
    for (const char* refused : {"javascript:alert(1)", " JavaScript:x", "data:text/html,<b>x</b>", "", "  "})
        EXPECT_FALSE(OpenableAddress(QString::fromLatin1(refused))) << refused;
    // A local file is accepted here, whereas the hand-over to another browser, tested at the end,
    // refuses it.
    for (const char* taken : {"http://h.test/", "example.com", "file:///tmp/x.html"})
        EXPECT_TRUE(OpenableAddress(QString::fromLatin1(taken))) << taken;
}

namespace {
// A drag as the engine hands it over: a link, a selected text, a picture
// (html with its img tag and the picture's file).
std::unique_ptr<QMimeData> mime(const QString& text, const QString& html, const QList<QUrl>& urls)
{
    auto m = std::make_unique<QMimeData>();
    // A null string leaves the format out of the drag, while an empty one that is not null puts
    // the format in with no content. The tables rely on the difference: QString() means "not
    // offered" and QStringLiteral("") means "offered but empty".
    if (!text.isNull())
        m->setText(text);
    if (!html.isNull())
        m->setHtml(html);
    if (!urls.isEmpty())
        m->setUrls(urls);
    return m;
}
} // namespace

TEST(DragData, KindTextAndPictureAddressOfEachDrag)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString picture = dir.filePath(QStringLiteral("download.png"));
    QImage pixels(4, 4, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    // The picture is a real PNG. Two rows below carry the same img tag and differ only in the file
    // beside it: this one makes the drag a picture, notes.txt leaves it a text without a picture
    // address.
    ASSERT_TRUE(pixels.save(picture, "PNG"));
    const QString notPicture = dir.filePath(QStringLiteral("notes.txt"));
    writeFile(notPicture, "plain");
    const QString page = QStringLiteral("http://h.test/dir/page.html");
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        bool fromProgram;
        const char* type;
        const char* text;
        const char* image;
        // The bits are copy 1, move 2 and link 4. All three are offered in every row: 7 lets them
        // all through, and 3 takes the link away, as for a text or a picture dragged from a page.
        int effects; // from copy, move and link allowed
    };
    Case cases[] = {
        {"link", mime(QStringLiteral("LINK"), QStringLiteral("<a href=\"x.html\">LINK</a>"), {QUrl(QStringLiteral("http://h.test/x.html"))}),
         true, "url", "http://h.test/x.html", "", 7},
        {"text", mime(QStringLiteral("some text"), QStringLiteral("<span>some text</span>"), {}), true, "text", "some text", "", 3},
        {"picture", mime(QStringLiteral(""), QStringLiteral("<img src=\"p.png\">"), {QUrl::fromLocalFile(picture)}), true,
         "img", "", "http://h.test/dir/p.png", 3},
        {"html with a file that is no picture",
         mime(QStringLiteral(""), QStringLiteral("<img src=\"p.png\">"), {QUrl::fromLocalFile(notPicture)}), true, "text", "", "", 3},
        {"file from another program", mime(QString(), QString(), {QUrl::fromLocalFile(notPicture)}), false, "", "", "", 7},
        {"nothing", mime(QString(), QString(), {}), false, "", "", "", 7},
    };
    // The loop needs rows it can change, because each one gives up its QMimeData halfway through.
    for (Case& c : cases) {
        const dataobject::DataObject data(c.data.get(), page, c.fromProgram);
        c.data.reset(); // the reader keeps what it needs
        // The reader is given a pointer to data, so data is declared first and outlives it.
        const DataObjectWB wb(&data);
        EXPECT_EQ(wb.GetHtmlDragDropType(), QLatin1String(c.type)) << c.name;
        EXPECT_EQ(wb.GetText(), QString::fromLatin1(c.text)) << c.name;
        EXPECT_EQ(wb.GetImageUrl(), QString::fromLatin1(c.image)) << c.name;
        EXPECT_EQ(dataobject::EffectsFromActions(int(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction), data), c.effects)
            << c.name;
    }
}

// A drop on the address box or the search box puts in what the text names:
// a dragged link's address, never its title; text from a page or another
// program as it is; nothing for a drag that offers no text.
TEST(DragData, DroppedTextIsTheLinksAddressElseTheTextAsItIs)
{
    const QString file = QStringLiteral("/tmp/a b.html");
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        // No value means the drag offers no text; an empty string means it offers one with nothing
        // in it. The rows "file alone" and "empty text" keep the two apart.
        std::optional<QString> text;
    };
    // A web address in the url list comes before the text. In the row with a file beside the link
    // the file stands first in the list and is passed over. With nothing but a file in the list,
    // the offered text is taken instead.
    Case cases[] = {
        {"link with its title", mime(QStringLiteral("打开 目标页"), QStringLiteral("<a href=\"/t\">打开 目标页</a>"),
                                     {QUrl(QStringLiteral("http://h.test/t?q=1"))}),
         QStringLiteral("http://h.test/t?q=1")},
        {"link without a title", mime(QStringLiteral(""), QString(), {QUrl(QStringLiteral("http://h.test/t"))}),
         QStringLiteral("http://h.test/t")},
        {"link with a file beside it", mime(QStringLiteral("title"), QString(),
                                            {QUrl::fromLocalFile(file), QUrl(QStringLiteral("http://h.test/t"))}),
         QStringLiteral("http://h.test/t")},
        {"address as text and as link", mime(QStringLiteral("http://h.test/t"), QString(),
                                             {QUrl(QStringLiteral("http://h.test/t"))}),
         QStringLiteral("http://h.test/t")},
        {"text", mime(QStringLiteral("拖拽的 文字"), QStringLiteral("<b>拖拽的 文字</b>"), {}), QStringLiteral("拖拽的 文字")},
        {"text the ANSI code page cannot hold", mime(QStringLiteral("한국어 😀 文字"), QString(), {}),
         QStringLiteral("한국어 😀 文字")},
        {"text of two lines", mime(QStringLiteral(" a b\r\nh.test/x "), QString(), {}),
         QStringLiteral(" a b\r\nh.test/x ")},
        {"empty text", mime(QStringLiteral(""), QString(), {}), QString()},
        {"text beside a file", mime(QStringLiteral("/tmp/a b.html"), QString(), {QUrl::fromLocalFile(file)}),
         QStringLiteral("/tmp/a b.html")},
        {"file alone", mime(QString(), QString(), {QUrl::fromLocalFile(file)}), std::nullopt},
        {"html alone", mime(QString(), QStringLiteral("<b>x</b>"), {}), std::nullopt},
    };
    for (Case& c : cases) {
        // Where the drag comes from must make no difference here. Both rounds read the same
        // QMimeData, so it is not released in between as in the test above.
        for (const bool fromProgram : {true, false}) {
            const dataobject::DataObject data(c.data.get(), QString(), fromProgram);
            EXPECT_EQ(DroppedText(data), c.text) << c.name << (fromProgram ? " from a page" : " from elsewhere");
        }
    }
}

// A drop outside the pages opens the files, else what the text names: a
// link's address, never its title (an address-less title left a blank page).
TEST(DragData, DropOutsideThePagesOpensFilesElseTheLinksAddressElseTheText)
{
    const QString a = QStringLiteral("/tmp/a b.html"), b = QStringLiteral("/tmp/c.html");
    struct Case {
        const char* name;
        std::unique_ptr<QMimeData> data;
        // One empty entry and an empty list are different results: an offered but empty text gives
        // the first, a drag with html alone gives the second.
        QStringList addresses;
    };
    // Local files win over all else and keep their order in the list. With a, a web address and b
    // dragged together, the result is a and b, and both the address and the words are left out.
    Case cases[] = {
        {"link with its title", mime(QStringLiteral("打开 目标页"), QStringLiteral("<a href=\"/t\">打开 目标页</a>"),
                                     {QUrl(QStringLiteral("http://h.test/t"))}),
         {QStringLiteral("http://h.test/t")}},
        {"link without a title", mime(QStringLiteral(""), QString(), {QUrl(QStringLiteral("http://h.test/t"))}),
         {QStringLiteral("http://h.test/t")}},
        {"text", mime(QStringLiteral("h.test/x"), QStringLiteral("<b>h.test/x</b>"), {}), {QStringLiteral("h.test/x")}},
        {"empty text", mime(QStringLiteral(""), QString(), {}), {QString()}},
        {"files before text and addresses",
         mime(QStringLiteral("words"), QString(),
              {QUrl::fromLocalFile(a), QUrl(QStringLiteral("http://h.test/t")), QUrl::fromLocalFile(b)}),
         {a, b}},
        {"nothing", mime(QString(), QStringLiteral("<b>x</b>"), {}), {}},
    };
    for (Case& c : cases) {
        for (const bool fromProgram : {true, false}) {
            const dataobject::DataObject data(c.data.get(), QString(), fromProgram);
            EXPECT_EQ(DroppedAddresses(data), c.addresses) << c.name << (fromProgram ? " from a page" : " from elsewhere");
        }
    }
}

// The engine's answer to a move can be its answer to the point before (it
// never waits for its answer to the drag entering). A drop is decided by an
// answer for the drop's own point: the engine is asked once more there when
// its last answer refused.
TEST(DropTarget, ADropIsDecidedByTheEnginesAnswerForTheDropsOwnPoint)
{
    // Answers one point late; `field` is the part of the page that takes a drop.
    struct LateEngine : webctl::IDropTarget {
        QRect field;
        std::optional<QPoint> pending;
        int drops = 0;
        int answer(QPoint pt)
        {
            // Stores the new point and answers for the one stored before it. The first call has
            // nothing to go by and refuses.
            const std::optional<QPoint> was = std::exchange(pending, pt);
            return was && field.contains(*was) ? dataobject::DROPEFFECT_COPY : dataobject::DROPEFFECT_NONE;
        }
        // Entering and moving share the same delayed answer, so the refusal on entering says
        // nothing about the point entered.
        void DragEnter(const dataobject::DataObject&, int, QPoint pt, int& effect) override { effect = answer(pt); }
        void DragOver(int, QPoint pt, int& effect) override { effect = answer(pt); }
        void DragLeave() override {}
        // Counts each drop that gets here, wherever it lands, so keeping a drop outside the field
        // away is left to the target under test.
        void Drop(const dataobject::DataObject&, int, QPoint, int&) override { ++drops; }
    };
    // The field covers x 300 to 469 and y 400 to 419.
    const QRect field(300, 400, 170, 20);
    // In the first row the answer to the move to (350, 410) is still the one for (320, 380), a
    // refusal; asked again at the same point, the engine accepts and the drop goes through. In the
    // last row it is the other way round: the move to (350, 450) is answered with the acceptance
    // for (350, 410), and still no drop may reach the engine.
    const struct Case {
        const char* name;
        QList<QPoint> moves; // the drop is at the last
        int engineDrops;
    } cases[] = {
        {"dropped into the field right after reaching it", {{310, 300}, {320, 380}, {350, 410}}, 1},
        {"dropped after a while over the field", {{310, 300}, {350, 410}, {351, 410}, {352, 410}}, 1},
        {"dropped beside the field", {{310, 300}, {320, 380}, {350, 450}}, 0},
        {"left the field and dropped beside it", {{310, 300}, {350, 410}, {350, 450}}, 0},
    };
    for (const Case& c : cases) {
        // Shared between the target and the test, so the count can be read after the drop.
        const auto engine = std::make_shared<LateEngine>();
        engine->field = field;
        cIDropTarget target(engine);
        // An empty data object will do, since this engine looks at points alone.
        const dataobject::DataObject data;
        int effect = dataobject::DROPEFFECT_COPY;
        target.DragEnter(data, 0, c.moves.first(), effect);
        for (const QPoint& pt : c.moves.mid(1)) {
            // The effect goes in as what is offered and comes out as the answer, so it is set
            // again before each call. Otherwise one refusal would be handed on as the offer of the
            // next move.
            effect = dataobject::DROPEFFECT_COPY;
            target.DragOver(0, pt, effect);
        }
        effect = dataobject::DROPEFFECT_COPY;
        target.Drop(data, 0, c.moves.last(), effect);
        EXPECT_EQ(engine->drops, c.engineDrops) << c.name;
    }
}

// The record says a drag is under way only until it ends, dropped or
// cancelled (the control sends a leave for a drag that goes elsewhere), and
// the rocker check of the gestures reads that record.
TEST(DragRecord, UnderWayOnlyUntilTheDragEndsAndTheRockerReadsIt)
{
    cSelfDrag& d = dragGlobals().gSelfDrag;
    // The gesture code reads the drag state through functions held in this record. The test calls
    // selfDragging as the rocker check would and does not stop at the flag itself.
    const GestureEnv env = ProgramGestureEnv();
    // Stops the test here if the function is not set, as the loop below calls it.
    ASSERT_TRUE(env.selfDragging);
    const struct {
        const char* name;
        std::function<void(cIDropTarget&)> end;
    } ends[] = {
        {"drop", [](cIDropTarget& t) { int effect = 0; t.Drop(dataobject::DataObject(), 0, QPoint(), effect); }},
        {"leave", [](cIDropTarget& t) { t.DragLeave(); }},
    };
    for (const auto& c : ends) {
        // There is no engine behind this target, so the record has to be cleared even when nobody
        // is there to pass the drop or the leave on to.
        cIDropTarget target(nullptr);
        // The reset comes before the fields are filled; the other way round it would wipe them,
        // and the first check below would fail.
        d.Reset();
        d.SelfDraging = true;
        d.SrcStr = QStringLiteral("http://127.0.0.1/a");
        EXPECT_TRUE(env.selfDragging()) << c.name;
        c.end(target);
        EXPECT_FALSE(d.SelfDraging) << c.name;
        EXPECT_FALSE(env.selfDragging()) << c.name;
        // The drag action that runs after the drop still finds what was dragged.
        EXPECT_EQ(d.SrcStr, QStringLiteral("http://127.0.0.1/a")) << c.name;
    }
}

TEST(DragSaving, CleanFileNameBlanksEveryCharacterNamesCannotHold)
{
    // Nine different characters, and each becomes one blank. The dot before the ending stays.
    EXPECT_EQ(CleanFileName(QStringLiteral("a\\b/c?d*e|f:g\"h<i>j.txt")), QStringLiteral("a b c d e f g h i j.txt"));
    // The name is the first line of the text, cut to 20 characters, with ".txt" after it: the row
    // of 25 digits loses its last five. An empty text still gives a name, the bare ending.
    struct Case {
        const char16_t* text;
        const char16_t* name;
    } cases[] = {
        {u"a:b", u"a b.txt"},
        {u"0123456789012345678901234", u"01234567890123456789.txt"},
        {u"first line\r\nsecond", u"first line.txt"},
        {u"中文的标题\r\n正文", u"中文的标题.txt"},
        {u"", u".txt"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SaveTextAsName(QString::fromUtf16(c.text)), QString::fromUtf16(c.name)) << QString::fromUtf16(c.text).toStdString();
}

TEST(DragSaving, TextFilesOfOneSecondAreNumberedAndPictureCopiesPrefixed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A fixed time puts all the names into the same second, the case in which they collide.
    const QDateTime now(QDate(2024, 1, 31), QTime(23, 59, 59));
    const QString folder = dir.path();
    const QStringList expected = {QStringLiteral("20240131_235959.txt"), QStringLiteral("20240131_235959[1].txt"),
                                  QStringLiteral("20240131_235959[2].txt")};
    for (const QString& name : expected) {
        // The number comes from the files already in the folder, so each name has to exist on disk
        // before the next is asked for. The first has no number, the second gets [1], the third
        // [2].
        const QString next = NextAutoSaveTextName(folder, now);
        EXPECT_EQ(next, folder + QLatin1Char('/') + name);
        writeFile(next, "x");
    }
    // The folder may be given with its closing separator.
    EXPECT_EQ(NextAutoSaveTextName(folder + QLatin1Char('/'), now), folder + QStringLiteral("/20240131_235959[3].txt"));

    // A name not yet taken is used as it is.
    EXPECT_EQ(NextImageCopyName(folder, QStringLiteral("x.jpg")), folder + QStringLiteral("/x.jpg"));
    writeFile(folder + QStringLiteral("/x.jpg"), "1");
    writeFile(folder + QStringLiteral("/1_x.jpg"), "2");
    // The prefix is put on again until the name is free and does not count up: with x.jpg and
    // 1_x.jpg there, the next is 1_1_x.jpg, not 2_x.jpg.
    EXPECT_EQ(NextImageCopyName(folder, QStringLiteral("x.jpg")), folder + QStringLiteral("/1_1_x.jpg"));
}

TEST(DragMenu, EnablingFollowsTheKindAndTheMenuItIsShownFrom)
{
    // Positions 0..12: nothing, eight actions, highlight (9), search (10),
    // separator, show menu (12).
    struct Case {
        // Without the full menu, positions 0 and 12 are off for each kind and the others stay as
        // they were. Highlight and search (9 and 10) are on for text alone. A link also loses
        // positions 5 and 6, the numbers that the save tests below pass to Execute2.
        int dragType;
        bool full;
        const char* enabled; // one character per position
    } cases[] = {
        {kDragText, true, "1111111111111"},  {kDragText, false, "0111111111110"},
        {kDragImage, true, "1111111110011"}, {kDragImage, false, "0111111110010"},
        {kDragLink, true, "1111100110011"},  {kDragLink, false, "0111100110010"},
    };
    for (const Case& c : cases) {
        const std::array<bool, 13> on = ActionMenuEnabling(c.dragType, c.full);
        QString got;
        // Joins the flags into one string, so a failure shows all thirteen positions at once.
        for (bool b : on)
            got += b ? u'1' : u'0';
        EXPECT_EQ(got, QLatin1String(c.enabled)) << c.dragType << " full " << c.full;
    }
}

TEST(DragMenu, OutsideProgramRuleTakesMatchingAddressesInLowerCase)
{
    // The blank first entry makes the list count from 1, so the number returned is the rule's
    // place in the list.
    QList<PageRuleEntry> rules{PageRuleEntry{}};
    // Appends one rule and keeps PatternCount equal to the length of its pattern list.
    auto rule = [&](int enabled, int kind, QStringList patterns) {
        PageRuleEntry r;
        r.Enabled = enabled;
        r.Kind = kind;
        r.Patterns = patterns;
        r.PatternCount = int(patterns.size());
        rules.append(r);
    };
    rule(1, 0, {QStringLiteral("http://a.test/*")});  // page properties: never
    rule(0, 1, {QStringLiteral("http://a.test/*")});  // off
    rule(1, 1, {QStringLiteral("ftp://*"), QStringLiteral("http://a.test/*.zip")});
    // The count leaves out the blank entry, which makes it 3 here.
    const int count = int(rules.size()) - 1;
    // The address matches only once it is in lower case, and only the second pattern of rule 3.
    // Rules 1 and 2 would match as well but are passed over for their kind and for being off.
    EXPECT_EQ(OutsideProgramRuleFor(QStringLiteral("HTTP://A.test/F.ZIP"), true, rules, count), 3);
    EXPECT_EQ(OutsideProgramRuleFor(QStringLiteral("http://a.test/f.html"), true, rules, count), -1);
    // With the flag off, even a matching rule gives -1.
    EXPECT_EQ(OutsideProgramRuleFor(QStringLiteral("http://a.test/f.zip"), false, rules, count), -1);
    // The count sets how far the search goes, not the length of the list: with 2, rule 3 is not
    // reached.
    EXPECT_EQ(OutsideProgramRuleFor(QStringLiteral("http://a.test/f.zip"), true, rules, 2), -1);
}

// Gives each test fresh slots and two search engines, 百度 as number 1 and 谷歌 as number 2. The base
// fixture is set up first and taken down last, around the drag state.
class DragSlots : public SettingsFixture {
protected:
    void SetUp() override
    {
        SettingsFixture::SetUp();
        resetDragGlobals();
        CreateDragActionObjects();
        AppGlobals& a = appGlobals();
        for (const char* title : {"百度", "谷歌"}) {
            SearchEngineEntry e;
            e.Title = QString::fromUtf8(title);
            a.gSearchEngines.append(e);
        }
        // The count is kept apart from the list, so it is set by hand to match the two engines
        // appended.
        a.gSearchEngineCount = 2;
    }
    void TearDown() override
    {
        resetDragGlobals();
        SettingsFixture::TearDown();
    }
};

TEST_F(DragSlots, StoredValuesLoadWithTheSlotsRangeRules)
{
    // A stored value is the action and then the search engine, with a comma between. Action 10
    // needs an engine from 1 to 2; with 0, 99 or none the whole slot falls back to 0,0. Actions 12
    // and -1 are out of range and end the same way. Action 11 uses no engine, so "11,1" keeps the
    // action and drops the 1.
    struct Case {
        const char* value;
        int action;
        int engine;
        const char16_t* text;
    } cases[] = {
        {"1,0", 1, 0, u"新窗口(激活)"},
        {"10,2", 10, 2, u"搜索->谷歌"},
        {"10,0", 0, 0, u"(无)"},
        {"10,99", 0, 0, u"(无)"},
        {"10", 0, 0, u"(无)"},
        {"12,0", 0, 0, u"(无)"},
        {"-1,5", 0, 0, u"(无)"},
        {"11,1", 11, 0, u"显示菜单"},
        {"4,0", 4, 0, u""},
    };
    for (const Case& c : cases) {
        // The slots are global and keep what the last row loaded, so they are made anew before
        // each value is read.
        resetDragGlobals();
        CreateDragActionObjects();
        // Writes the one key that belongs to the slot read below: kind text, direction 3, which is
        // down.
        writeIni(QStringLiteral("tarnwick.ini"), QStringLiteral("[DragDropEvent]\nDDText3=%1\n").arg(QLatin1String(c.value)));
        LoadDragDropEvents();
        const cDragDropEvent* slot = DragEvent(kDragText, 3);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->InsideIndex(), c.action) << c.value;
        EXPECT_EQ(slot->ReplaceItemIndex(), c.engine) << c.value;
        EXPECT_EQ(slot->EventText(), QString::fromUtf16(c.text)) << c.value;
    }
}

TEST_F(DragSlots, EachKindHasFourSlotsThatSaveWhatTheyHold)
{
    // A slot found for a kind must also carry that kind, which shows that the three groups of four
    // are not mixed up.
    for (int direction = 0; direction < 4; ++direction) {
        EXPECT_EQ(DragEvent(kDragLink, direction)->DragType, kDragLink);
        EXPECT_EQ(DragEvent(kDragImage, direction)->DragType, kDragImage);
        EXPECT_EQ(DragEvent(kDragText, direction)->DragType, kDragText);
    }
    // A direction past 3 or an unknown kind gives a null pointer, so callers with unchecked
    // numbers have to test for it.
    EXPECT_EQ(DragEvent(kDragLink, 4), nullptr);
    EXPECT_EQ(DragEvent(3, 0), nullptr);
    DragEvent(kDragImage, 2)->SetInsideIndex(5);
    DragEvent(kDragLink, 0)->SetInsideIndex(10);
    DragEvent(kDragLink, 0)->SetReplaceItemIndex(1);
    DragEvent(kDragText, 1)->SetInsideIndex(10);
    DragEvent(kDragText, 1)->SetReplaceItemIndex(3); // no third engine: the action goes
    appGlobals().gDragActionsLoaded = true; // the user's choices, as the options page marks them
    EXPECT_TRUE(SaveDragDropEvents().ok);
    // The whole file is compared, so the order of the keys and the zeros of untouched slots count
    // too. DDText1 is 0,0 although action 10 was set: engine 3 of 2 took the action with it.
    // DDLink0 keeps 10,1 because engine 1 exists.
    EXPECT_EQ(readIni(QStringLiteral("tarnwick.ini")),
              QStringLiteral("[DragDropEvent]\nDDImage0=0,0\nDDImage1=0,0\nDDImage2=5,0\nDDImage3=0,0\n"
                             "DDLink0=10,1\nDDLink1=0,0\nDDLink2=0,0\nDDLink3=0,0\n"
                             "DDText0=0,0\nDDText1=0,0\nDDText2=0,0\nDDText3=0,0\n"));
}

namespace {
// Runs the automatic save of a slot on a dragged text or picture. With
// `answer`, the message box it is to show is closed and its text returned.
class DragSaves : public DragSlots {
protected:
    void SetUp() override
    {
        DragSlots::SetUp();
        // Sends the error log into the test's own folder, where log() reads it back.
        appGlobals().gErrorLog.setLogFile(path(QStringLiteral("Error.Log")));
    }
    // Plays the part of a finished drag: it fills the record the action reads, then runs the slot.
    // An empty result means that no box was expected, or that the box had no text.
    QString run(int dragType, const QString& text, const QString& file = QString(), bool answer = false)
    {
        cSelfDrag& d = dragGlobals().gSelfDrag;
        d.Reset();
        d.SelfDraging = true;
        d.SrcStr = text;
        d.SrcFilePath = file;
        // The callback holds its own share of the string, which therefore stays valid even if no
        // box has come up when this method returns.
        auto shown = std::make_shared<QString>();
        // Has to be arranged before Execute2, which does not return while its message box is open.
        if (answer)
            answerNextModal<QMessageBox>([shown](QMessageBox* box) {
                *shown = box->text();
                box->accept();
            });
        // The action number is passed in, so what the slot itself has stored does not matter; 5 is
        // the automatic save.
        DragEvent(dragType, 0)->Execute2(5, -1);
        return *shown;
    }
    // The log is kept in the ANSI code page and is decoded before Chinese text can be looked for
    // in it.
    QString log() const { return codepage::fromAnsi(readBytes(QStringLiteral("Error.Log"))); }
};
} // namespace

TEST_F(DragSaves, TextIntoAFolderThatCannotBeWrittenIsReportedAndLogged)
{
    // Not even the super-user writes files into /proc.
    appGlobals().gDragDropSaveTextFolder = QStringLiteral("/proc");
    const QString shown = run(kDragText, QStringLiteral("x").repeated(100000), QString(), true);
    EXPECT_FALSE(shown.isEmpty());
    EXPECT_TRUE(log().contains(QStringLiteral("AutoSaveText"))) << log().toStdString();
}

TEST_F(DragSaves, LongTextIsSavedWholeAndNothingIsWrittenOver)
{
    const QString folder = path(QStringLiteral("texts"));
    ASSERT_TRUE(QDir().mkpath(folder));
    appGlobals().gDragDropSaveTextFolder = folder;
    // 100000 characters, all of them outside ASCII, so a cut or a wrong conversion would show.
    const QString text = QStringLiteral("段落").repeated(50000);
    EXPECT_EQ(run(kDragText, text), QString());
    // If this save falls in the same second as the first it needs a numbered name, otherwise the
    // time differs. There must be two files either way.
    EXPECT_EQ(run(kDragText, QStringLiteral("second")), QString());
    QStringList names = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(names.size(), 2);
    // The contents are collected without regard to order, as the names depend on the clock.
    QByteArrayList contents;
    for (const QString& name : names)
        contents.append(readFile(folder + QLatin1Char('/') + name));
    EXPECT_TRUE(contents.contains(codepage::toAnsi(text)));
    EXPECT_TRUE(contents.contains(QByteArray("second")));
    // A link is never saved.
    EXPECT_EQ(run(kDragLink, QStringLiteral("http://h.test/")), QString());
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 2);
}

TEST_F(DragSaves, PictureCopiesBesideExistingFilesAndAMissingSourceIsReported)
{
    const QString folder = path(QStringLiteral("pictures"));
    ASSERT_TRUE(QDir().mkpath(folder));
    appGlobals().gDragDropSaveImageFolder = folder;
    // The file already there has the name of the dragged picture, so the copy has to go beside it
    // as 1_x.png.
    writeBytes(QStringLiteral("pictures/x.png"), "old");
    writeBytes(QStringLiteral("cache/x.png"), "new picture");
    EXPECT_EQ(run(kDragImage, QStringLiteral("http://h.test/x.png"), path(QStringLiteral("cache/x.png"))), QString());
    EXPECT_EQ(readBytes(QStringLiteral("pictures/x.png")), QByteArray("old"));
    EXPECT_EQ(readBytes(QStringLiteral("pictures/1_x.png")), QByteArray("new picture"));

    // The source file was never made. The message is checked at its start and its end; what stands
    // between is left open.
    const QString shown =
        run(kDragImage, QStringLiteral("http://h.test/y.png"), path(QStringLiteral("cache/gone.png")), true);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("源文件"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("不存在,本次操作取消")));
}

namespace {
// The "保存" action of a slot as the user runs it: the save dialog is given
// `target`, the question whether to replace it is answered Yes, and the texts
// of the messages that follow are returned.
QStringList saveAs(int dragType, const QString& target)
{
    // Qt's own dialog is needed here: the test looks for its line edit and accepts it, which it
    // could not do with a dialog of the desktop.
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    QStringList told;
    // Called for each modal window in turn, because one save can bring up the file dialog, then
    // the question whether to replace, then a message.
    ModalSequence answers([&](QWidget* shown) {
        if (auto* dialog = qobject_cast<QFileDialog*>(shown)) {
            // Named right before the answer: the dialog may still be
            // settling its folder view when first shown.
            QMetaObject::invokeMethod(
                dialog,
                [dialog, target] {
                    // The object name Qt gives to the name field of its own file dialog.
                    if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                        name->setText(target);
                    // accept is protected in QFileDialog but public in QDialog. The call is
                    // virtual, so the file dialog's own version still runs, with its check for an
                    // existing file.
                    static_cast<QDialog*>(dialog)->accept();
                },
                Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            // The question whether to replace belongs to the file dialog and has it as its parent.
            // A box with any other parent is a message of the action itself and goes into the
            // result.
            if (qobject_cast<QFileDialog*>(box->parentWidget())) {
                box->button(QMessageBox::Yes)->click();
            } else {
                told << box->text();
                box->accept();
            }
        }
    });
    DragEvent(dragType, 0)->Execute2(6, -1);
    return told;
}
} // namespace

// What the user named is replaced whole or not at all, and a save that could
// not write says why: in a message, in Error.Log, with the old file's bytes
// unchanged. The failures are made real with the immutable flag (root writes
// through permission bits).
TEST_F(DragSaves, SaveAsAndAutoSaveNeverLoseTheFileTheyCouldNotReplace)
{
    const QString folder = path(QStringLiteral("saved"));
    ASSERT_TRUE(QDir().mkpath(folder));
    appGlobals().gDragDropSaveTextFolder = folder;
    appGlobals().gDragDropSaveImageFolder = folder;
    writeBytes(QStringLiteral("cache/x.png"), QByteArray("new picture ").repeated(4000));
    const QString picture = path(QStringLiteral("cache/x.png"));
    const QString text = QStringLiteral("新的文字").repeated(3000);
    const QByteArray old("the user's file, as it was");
    // The system's own wording for EPERM, which the log must contain when the folder is frozen.
    const QString refused = qt_error_string(EPERM);

    // What is frozen for a row: nothing, the file to be replaced, or the folder it lies in.
    enum class Broken { Nothing, File, Folder };
    struct Case {
        const char* name;
        int dragType;
        int action; // 5 automatic, 6 through the dialog
        Broken broken;
    } cases[] = {
        {"text save as over a file", kDragText, 6, Broken::Nothing},
        {"picture save as over a file", kDragImage, 6, Broken::Nothing},
        {"text save as over an unchangeable file", kDragText, 6, Broken::File},
        {"picture save as over an unchangeable file", kDragImage, 6, Broken::File},
        {"text save as into an unchangeable folder", kDragText, 6, Broken::Folder},
        {"picture save as into an unchangeable folder", kDragImage, 6, Broken::Folder},
        {"text saved automatically into an unchangeable folder", kDragText, 5, Broken::Folder},
        {"picture saved automatically into an unchangeable folder", kDragImage, 5, Broken::Folder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts each row with an empty folder, which works only once the freeze of the row before
        // has been lifted.
        QDir(folder).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString target = folder + QStringLiteral("/x.png");
        writeFile(target, old);
        // Empties the log, so that an entry of an earlier row cannot satisfy the checks of this
        // one.
        writeFile(path(QStringLiteral("Error.Log")), QByteArray());
        // Declared inside the loop, so it is released however the row ends, including by a failed
        // ASSERT. It is filled only after the old file is written, since a frozen file or folder
        // would refuse that.
        std::optional<ScopedImmutable> frozen;
        if (c.broken != Broken::Nothing) {
            frozen.emplace(c.broken == Broken::File ? target : folder);
            if (!frozen->set)
                GTEST_SKIP() << "the file system here has no immutable flag: the failure rows cannot run";
        }
        cSelfDrag& d = dragGlobals().gSelfDrag;
        d.Reset();
        d.SelfDraging = true;
        d.SrcStr = c.dragType == kDragText ? text : QStringLiteral("http://h.test/x.png");
        d.SrcFilePath = c.dragType == kDragImage ? picture : QString();
        QStringList told;
        if (c.action == 6) {
            told = saveAs(c.dragType, target);
        } else {
            // Has to stay alive until Execute2 has returned, as it answers the boxes that come up
            // during the call.
            ModalSequence answers([&](QWidget* shown) {
                if (auto* box = qobject_cast<QMessageBox*>(shown)) {
                    told << box->text();
                    box->accept();
                }
            });
            DragEvent(c.dragType, 0)->Execute2(5, -1);
        }
        // Text is expected in the ANSI code page, a picture as the exact bytes of its source.
        const QByteArray expected = c.dragType == kDragText ? codepage::toAnsi(text) : readFile(picture);
        if (c.broken == Broken::Nothing) {
            EXPECT_EQ(told, QStringList());
            EXPECT_EQ(readFile(target), expected) << "replaced whole";
            // Hidden files are listed too, so a temporary file left over from the replacing would
            // be found.
            EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.png")});
            continue;
        }
        EXPECT_EQ(readFile(target), old) << "the old file is kept byte for byte";
        // Exactly one message, neither silence nor two. The test stops here otherwise, because the
        // lines below read the first entry.
        ASSERT_EQ(told.size(), 1) << readFile(target).left(40).toStdString();
        // The file named and the system's reason: a folder that takes no
        // new file refuses with EPERM; a file that cannot be replaced is
        // found so before anything is written.
        EXPECT_TRUE(told[0].startsWith(folder)) << told[0].toStdString();
        // The message is the path, a full-width colon and the reason. This takes all that follows
        // the first such colon.
        const QString reason = told[0].section(QStringLiteral("："), 1);
        // The user reads the reason in Chinese; the log keeps the system's.
        const QString systemReason = c.broken == Broken::Folder ? refused : QStringLiteral("not writable");
        if (c.broken == Broken::Folder)
            EXPECT_EQ(reason, QStringLiteral("权限不足")) << told[0].toStdString();
        else
            EXPECT_EQ(reason, QStringLiteral("文件是只读的")) << told[0].toStdString();
        const QString logged = log();
        EXPECT_TRUE(logged.contains(QStringLiteral("DragAction\t"))) << logged.toStdString();
        // The log has to name the same path as the message, followed by the same colon.
        EXPECT_TRUE(logged.contains(told[0].section(QStringLiteral("："), 0, 0) + QStringLiteral("：")))
            << logged.toStdString();
        EXPECT_TRUE(logged.contains(systemReason)) << logged.toStdString();
        frozen.reset();
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("x.png")})
            << "nothing is left beside it";
    }
}

TEST_F(DragSaves, OtherBrowserGetsOnlyWebAddresses)
{
    // Takes file and mailto addresses as well, so one handed over by mistake would be counted
    // below and not go unnoticed.
    UrlRecorder recorder({QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"),
                          QStringLiteral("mailto")});
    struct Case {
        const char* address;
        bool handed;
    } cases[] = {
        {"http://h.test/Page?A=1", true},
        {"file:///etc/passwd", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
        {"mailto:a@h.test", false},
    };
    for (const Case& c : cases) {
        // The recorder serves all rows, so the addresses of the row before are cleared first.
        recorder.opened.clear();
        cSelfDrag& d = dragGlobals().gSelfDrag;
        d.Reset();
        d.SrcStr = QString::fromLatin1(c.address);
        // Action 4 hands the dragged address to another browser.
        DragEvent(kDragLink, 0)->Execute2(4, 1);
        EXPECT_EQ(recorder.opened.size(), c.handed ? 1 : 0) << c.address;
        // The address has to arrive with its capital letters: "Page?A=1" must not be put into
        // lower case on the way.
        if (c.handed && !recorder.opened.isEmpty())
            EXPECT_EQ(recorder.opened.first().toString(), QString::fromLatin1(c.address));
    }
    // A refused address is not dropped in silence but leaves a line in the error log.
    EXPECT_TRUE(log().contains(QStringLiteral("/usr/bin/xterm")));
}
