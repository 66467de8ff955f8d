// The page host's decisions as plain functions: the new-window decision, page
// rule matching and what a rule does, the download-control word, the progress
// drawing arithmetic and the small tests on addresses and titles. The page
// window (frmBrowser) calls them and carries out what they decide.
#pragma once
#include <QSize>
#include "app/AppGlobals.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>

namespace pagehost {

// ---- New windows --------------------------------------------------------

// Time limits of pop-up levels 1..3 (seconds since the last user input).
inline constexpr std::array<float, 4> mPopupDelays{0.0f, 0.7f, 0.3f, 0.1f};

struct NewWindowInput {
    int pageCount = 0;
    bool closing = false;        // the opening page is closing
    int tagIndex = 0;            // slot of the opening page, 0 none
    bool userInitiated = false;  // the engine saw a user gesture behind it
    int popupLevel = 0;          // mPvnPop, 0..3
    bool newInSelfScript = false;
    double now = 0;              // seconds since midnight
    double lastInput = 0;        // nTimer
    bool enterHeld = false;
    bool ctrlHeld = false;
    bool buttonHeld = false;
};

enum class NewWindowVerdict {
    Refuse,         // cancel silently
    LeaveToControl, // neither cancel nor give a page
    Block,          // blocked pop-up: recorded and announced
    Open,           // open as a page (after the URL filter)
};

// Whether the new window passes the pop-up test: a window the user asked for
// (engine's gesture flag) passes; otherwise it passes unless Enter is not
// held, Ctrl is not held at levels 1..3 outside the program's own scripts,
// more time than the level's limit went by since the last input (equal is not
// more; a negative difference after midnight is not more) and the button is
// not held.
bool NewWindowAllowed(const NewWindowInput& in);
NewWindowVerdict DecideNewWindow(const NewWindowInput& in);

// ---- Page rules ---------------------------------------------------------

// The first rule (1-based index into rules) whose pattern matches the
// address, which is lower-cased in place; -1 when none. Only rules with
// Enabled 1 count; unless considerEvery, only outside-program or forced rules.
int FindPageRule(QString& address, bool considerEvery, const QList<PageRuleEntry>& rules, int ruleCount);

enum class PageRuleAction { None, StartProgram, ApplyProperties };

// What ApplyPageRule does with the rule found (index -1: none): kindWanted
// -1 any, 0 page properties, 1 outside program.
PageRuleAction DecidePageRule(const QList<PageRuleEntry>& rules, int index, int kindWanted, bool apply,
                              bool userOpened, bool rulesEnabled);

// The argument list of an outside program: the parameters split like a
// command line (blanks separate, double quotes group, no shell), each
// "%url%" in an argument replaced by the address as given.
QStringList OutsideProgramArguments(const QString& params, const QString& url);

// ---- Download control ---------------------------------------------------

struct DownloadSwitches {
    bool Image = true, BgSound = true, Video = true, Script = true, ActiveX = true, JavaApplet = true,
         DlActiveX = false;
    bool operator==(const DownloadSwitches&) const = default;
};

// The word from the switches: 0x70 all on, 0x470 without ActiveX downloads,
// 0x780 all off.
int DownloadFlags(const DownloadSwitches& s);
// The switches a word stands for.
DownloadSwitches SwitchesFromFlags(int word);

// ---- Progress ----------------------------------------------------------

// Quarter 0..4 of a load reached, or -1 when there is none (ProgressMax 0).
int LoadStage(int progress, int progressMax);

struct ProgressDrawing {
    bool draw = false;  // false: the box stays empty
    int sourceWidth = 0; // of the progress picture, from its left edge
    int targetWidth = 0; // in the box, from its left edge
    QString text;        // "45%"
};
ProgressDrawing ProgressGeometry(int progress, int progressMax, int pictureWidth, int boxWidth);

// ---- Addresses and titles --------------------------------------------------

// The text after the last "." is jpg, jpeg, gif, png or bmp (any case).
bool IsImageUrl(const QString& address);

// ---- Image-only pages --------------------------------------------------------

// A top-level document counts as an image page when its address is an
// image address (imageUrl) or its body holds exactly one element, an img.
bool IsImagePage(bool imageUrl, int bodyElements, const QString& firstTag);

// What the page reports of an image page: the picture's current size, the
// window's client area and the body's margins (pixels).
struct ImageMetrics {
    int imgWidth = 0, imgHeight = 0;
    int clientWidth = 0, clientHeight = 0;
    int marginLeft = 0, marginRight = 0, marginTop = 0, marginBottom = 0;
};

// The size that fits the picture into the client area, keeping its
// proportions and never larger than its natural size: bound by the width
// when the picture is wider (relative to its height) than the area, else by
// the height; the other side follows, rounded half to even. An invalid size
// when nothing can be fitted (a picture or an area without width or height,
// a broken picture).
QSize FitImageSize(const ImageMetrics& m, QSize natural);

// The page title for a TitleChange: the control's name while it has no
// address, "空白页" for about:blank, else the event's text; a blank result
// falls back to the current address.
QString ChooseTitle(const QString& locationUrl, const QString& locationName, const QString& text,
                    const QString& currentAddress);

// Whether a navigation leaves a document that holds elements (the document
// the page, or one of its frames at any depth, shows now), as far as the
// engine tells: a link followed or a script's navigation (the engine reports
// both as links, from any frame), a form's submission (which holds a form),
// a navigation a document started by itself (a script's while it loads, a
// refresh, a script's navigation of a frame on its first empty document,
// which holds its html, head and body), or another navigation of the page
// itself, once the page's document is there. A frame's own first load
// leaves no document. Whether a form posts is told only by its request,
// later. Going back or forward, reloading and the program's own navigations
// stay.
bool NavigationLeavesADocument(int navigationKind, bool topLevel, bool documentReady);

// Whether a navigation of a page whose links all open in new pages is moved
// to a new page: only a link followed from a loaded, non-blank page, without
// post data, whose address holds no "javascript".
bool OpenInNewPage(int isAllOpenNew, const QString& locationUrl, bool documentHasElements,
                   const QString& postData, const QString& address);

// The name a page title gets as a favourite: full-width forms turned into
// their half-width forms (the ideographic space into a blank), then every
// "/", "\", ":", "*", "?", '"', "<", ">" and "|" removed.
QString FavoriteTitle(const QString& title);

// What Navigate makes of an address: trimmed; empty when it is not to be
// navigated at all (blank, or a "javascript:" address, which would run in
// whatever page it lands on).
QString NavigableAddress(const QString& url);

// ---- Frames ----------------------------------------------------------------

// What one frame of a page reports about itself: its path ("" the page,
// "0.1" the second frame of the first frame), the size of its viewport and,
// for each of its child frames in order, the child's content box in this
// frame's viewport (CSS pixels); a child whose box is unknown has a null
// rectangle.
struct FrameBox {
    QString path;
    QSizeF viewport;
    QList<QRectF> children;
};

// The innermost frame whose visible area holds `point` (view pixels; CSS
// pixels times `zoom`): its path, "" for the page itself, a null string when
// the point lies outside the page. `frames` lists the page first and every
// frame after the frame that holds it (depth first). A frame's visible area
// is its box cut by the visible area of the frame around it; right and
// bottom edges lie outside. `local`, when given, receives the point in that
// frame's viewport (CSS pixels).
QString FrameAtPoint(const QList<FrameBox>& frames, QPointF point, double zoom, QPointF* local = nullptr);

// Seconds since midnight, as the system timer counts.
double SecondsSinceMidnight();

} // namespace pagehost
