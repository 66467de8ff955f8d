/*
 * Answers the page window's questions about pop-ups, page rules, download switches, progress,
 * titles, frames and picture sizes from values passed in. DecideNewWindow rests on
 * NewWindowAllowed; FindPageRule gives the index that DecidePageRule turns into an action.
 * DownloadFlags and SwitchesFromFlags are inverses and must be changed together. Apart from the
 * clock reading in SecondsSinceMidnight, the functions act on their arguments and the shared
 * tables they name, and leave carrying out the decision to the caller.
 */
#include "pagehost/mPageDecisions.h"
#include "platform/addresstext.h"

#include "app/mStringUtil.h"
#include "mainstate/MainGlobals.h"
#include "platform/webctl.h"

#include <QHash>
#include <QLocale>
#include <QProcess>
#include <QTime>
#include <cmath>

namespace pagehost {

// Blocks only when a delay level applies and the last input is longer ago than that level's limit.
// A user's own action, a held Ctrl, Enter or mouse button, a level below 1 or newInSelfScript lets
// the window through before any time is compared.
bool NewWindowAllowed(const NewWindowInput& in)
{
    if (in.userInitiated)
        return true;
    const int level = in.popupLevel;
    const bool levelApplies = !in.ctrlHeld && level >= 1 && !in.newInSelfScript;
    if (in.enterHeld || !levelApplies || in.buttonHeld)
        return true;
    // Levels above 3 use the delay of level 3, which also keeps the index inside the range used
    // here.
    const double limit = level <= 3 ? mPopupDelays[size_t(level)] : mPopupDelays[3];
    // Whole milliseconds: a time equal to the limit passes.
    const long long elapsedMs = std::llround((in.now - in.lastInput) * 1000.0);
    const long long limitMs = std::llround(limit * 1000.0);
    return !(elapsedMs > limitMs);
}

// The order matters: a full set of pages or a closing window refuses even a window the user asked
// for, and tagIndex 0 leaves the choice to the control before the pop-up verdict is looked at.
NewWindowVerdict DecideNewWindow(const NewWindowInput& in)
{
    if (in.pageCount >= kMaxPages)
        return NewWindowVerdict::Refuse;
    const bool allowed = NewWindowAllowed(in);
    if (in.closing)
        return NewWindowVerdict::Refuse;
    if (in.tagIndex == 0)
        return NewWindowVerdict::LeaveToControl;
    return allowed ? NewWindowVerdict::Open : NewWindowVerdict::Block;
}

// Returns the first enabled rule, in list order, with a matching pattern, or -1. The caller's
// address is left in lower case.
int FindPageRule(QString& address, bool considerEvery, const QList<PageRuleEntry>& rules, int ruleCount)
{
    address = address.toLower();
    const QStringList forms = AddressMatchForms(address);
    // Rules count from 1 and entry 0 is passed over. The count is held to the list: with ruleCount
    // 5 and four entries the last index is 3, and an empty list gives -1, so the loop does not
    // run.
    const int last = std::min(ruleCount, int(rules.size()) - 1);
    for (int i = 1; i <= last; ++i) {
        const PageRuleEntry& r = rules[i];
        if (r.Enabled != 1)
            continue;
        // Without considerEvery only rules of kind 1 and forced ones take part.
        if (!considerEvery && !(r.Kind == 1 || r.Force))
            continue;
        const int n = std::min(r.PatternCount, int(r.Patterns.size()));
        for (int j = 0; j < n; ++j)
            if (MatchAddressPattern(r.Patterns[j], forms))
                return i;
    }
    return -1;
}

// A negative kindWanted accepts either kind. Kind 1 starts its program whatever apply and
// userOpened say; kind 0 needs apply, and also a page the user opened unless the rule is forced.
PageRuleAction DecidePageRule(const QList<PageRuleEntry>& rules, int index, int kindWanted, bool apply,
                              bool userOpened, bool rulesEnabled)
{
    if (!rulesEnabled || index < 1 || index >= rules.size())
        return PageRuleAction::None;
    const PageRuleEntry& r = rules[index];
    if (kindWanted >= 0 && kindWanted != r.Kind)
        return PageRuleAction::None;
    if (r.Kind == 1)
        return PageRuleAction::StartProgram;
    if (r.Kind == 0) {
        if (!apply || (!userOpened && !r.Force))
            return PageRuleAction::None;
        return PageRuleAction::ApplyProperties;
    }
    return PageRuleAction::None;
}

QStringList OutsideProgramArguments(const QString& params, const QString& url)
{
    // The command is split before the address is put in, so blanks or quotes in the address cannot
    // break it into several arguments.
    QStringList args = QProcess::splitCommand(params);
    for (QString& a : args)
        a.replace(QStringLiteral("%url%"), url);
    return args;
}

// The bits have two senses: 0x10, 0x20 and 0x40 set mean allowed, while 0x80, 0x100, 0x200 and
// 0x400 set mean forbidden. With only Image and Script off, 0x70 loses 0x10 and gains 0x80, which
// makes 0xE0.
int DownloadFlags(const DownloadSwitches& s)
{
    int word = s.DlActiveX ? 0x70 : 0x470;
    if (!s.Image)
        word &= ~0x10;
    if (!s.BgSound)
        word &= ~0x40;
    if (!s.Video)
        word &= ~0x20;
    if (!s.Script)
        word |= 0x80;
    if (!s.ActiveX)
        word |= 0x200;
    if (!s.JavaApplet)
        word |= 0x100;
    return word;
}

DownloadSwitches SwitchesFromFlags(int word)
{
    DownloadSwitches s;
    s.Image = word & 0x10;
    s.BgSound = word & 0x40;
    s.Video = word & 0x20;
    s.Script = !(word & 0x80);
    s.ActiveX = !(word & 0x200);
    s.JavaApplet = !(word & 0x100);
    s.DlActiveX = !(word & 0x400);
    return s;
}

namespace {
// A progress of -1 counts as finished. A value above the maximum is taken as a hundredfold scale:
// 5000 of 100 gives 50, then 0.5. The caller must rule out a maximum of 0.
double ProgressRatio(int progress, int progressMax)
{
    if (progress == -1)
        return 1.0;
    double ratio = double(progress) / double(progressMax);
    if (progress > progressMax)
        ratio /= 100.0;
    return ratio;
}
} // namespace

int LoadStage(int progress, int progressMax)
{
    if (progressMax == 0)
        return -1;
    // Quarters of the load, rounded down: a ratio of 0.5 gives stage 2, and only a full 1.0 gives
    // 4. Results outside 0 to 4 become -1.
    const int stage = int(std::floor(4.0 * ProgressRatio(progress, progressMax)));
    return stage >= 0 && stage <= 4 ? stage : -1;
}

// Scales the source strip and the target box by the same ratio. For 50 of 200 with a picture 100
// wide and a box 300 wide the text is "25%", the source width 25 and the target width 75.
ProgressDrawing ProgressGeometry(int progress, int progressMax, int pictureWidth, int boxWidth)
{
    ProgressDrawing d;
    if (progressMax == 0)
        return d;
    const double ratio = double(progress) / double(progressMax);
    d.text = QString::number(std::round(ratio * 100.0), 'f', 0) + QLatin1Char('%');
    const int w = int(std::trunc(pictureWidth * ratio));
    // Nothing is drawn at these widths, but the text set above is still returned.
    if (w == 0 || w == 8)
        return d;
    d.draw = true;
    d.sourceWidth = w;
    d.targetWidth = int(std::trunc(boxWidth * ratio));
    return d;
}

bool IsImageUrl(const QString& address)
{
    const int dot = int(address.lastIndexOf(QLatin1Char('.')));
    if (dot < 0)
        return false;
    const QString ext = address.mid(dot + 1).toLower();
    return ext == QLatin1String("jpg") || ext == QLatin1String("jpeg") || ext == QLatin1String("gif")
        || ext == QLatin1String("png") || ext == QLatin1String("bmp");
}

QString ChooseTitle(const QString& locationUrl, const QString& locationName, const QString& text,
                    const QString& currentAddress)
{
    QString title;
    if (locationUrl.isEmpty())
        title = locationName;
    else if (locationUrl == QLatin1String("about:blank"))
        title = QStringLiteral("空白页");
    else
        title = text;
    // Applies to each of the three sources: a title of blanks alone is replaced by the page's
    // address.
    if (title.trimmed().isEmpty())
        title = addresstext::ForDisplay(currentAddress);
    return title;
}

// Without a ready document there is nothing to leave. Links, forms and redirects count in any
// frame, other navigations only in the top one, and unlisted kinds not at all.
bool NavigationLeavesADocument(int navigationKind, bool topLevel, bool documentReady)
{
    if (!documentReady)
        return false;
    switch (navigationKind) {
    case webctl::NAVKIND_LINK: return true;
    case webctl::NAVKIND_FORM: return true;
    case webctl::NAVKIND_REDIRECT: return true;
    case webctl::NAVKIND_OTHER: return topLevel;
    default: return false;
    }
}

bool OpenInNewPage(int isAllOpenNew, const QString& locationUrl, bool documentHasElements,
                   const QString& postData, const QString& address)
{
    // Each test that follows is a reason to stay in this page: a page that is still blank or has
    // no elements can take the address itself, and a form post is kept where it was sent from.
    if (isAllOpenNew != 1)
        return false;
    if (locationUrl.isEmpty() || locationUrl == QLatin1String("about:blank"))
        return false;
    if (!documentHasElements)
        return false;
    if (!postData.isEmpty())
        return false;
    if (address.contains(QLatin1String("javascript")))
        return false;
    return true;
}

QString FavoriteTitle(const QString& title)
{
    QString out;
    out.reserve(title.size());
    for (QChar c : title) {
        const char16_t u = c.unicode();
        if (u >= 0xFF01 && u <= 0xFF5E)
            c = QChar(char16_t(u - 0xFEE0));
        else if (u == 0x3000)
            c = QLatin1Char(' ');
        // Tested after the narrowing, so a full-width sign is caught as well: U+FF1A becomes ":"
        // and is dropped. These are the characters Windows does not allow in file names.
        if (QStringView(u"/\\:*?\"<>|").contains(c))
            continue;
        out += c;
    }
    return out;
}

QString NavigableAddress(const QString& url)
{
    const QString a = url.trimmed();
    if (a.startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive))
        return QString();
    return a;
}

// Places each frame in view pixels, then looks for the point from the last frame back to the
// first. Parents must come before their children in the list, so a nested frame is tried before
// the one around it. The point in the frame's own unzoomed coordinates goes to local, which is
// written only on a hit.
QString FrameAtPoint(const QList<FrameBox>& frames, QPointF point, double zoom, QPointF* local)
{
    // The visible area and the content origin of each frame, in view pixels.
    struct Placed {
        QRectF visible;
        QPointF origin;
    };
    QHash<QString, Placed> placed;
    QStringList order;
    for (const FrameBox& f : frames) {
        QRectF visible;
        QPointF origin;
        if (f.path.isEmpty()) {
            visible = QRectF(QPointF(0, 0), f.viewport * zoom);
        } else {
            const qsizetype dot = f.path.lastIndexOf(QLatin1Char('.'));
            // The last number of a path is the index among the parent's children: "1.0" is child 0
            // of "1", and "2" is child 2 of the page itself.
            const QString parentPath = dot < 0 ? QString(QLatin1String("")) : f.path.left(dot);
            bool ok = false;
            const int index = f.path.mid(dot + 1).toInt(&ok);
            const auto parent = placed.constFind(parentPath);
            if (!ok || parent == placed.cend())
                continue;
            const FrameBox* parentBox = nullptr;
            for (const FrameBox& p : frames)
                if (p.path == parentPath)
                    parentBox = &p;
            // A frame without a usable box is left out, and its descendants with it, since their
            // parent is then not found in placed.
            if (!parentBox || index < 0 || index >= parentBox->children.size() || parentBox->children[index].isNull())
                continue;
            const QRectF box = parentBox->children[index];
            origin = parent->origin + box.topLeft() * zoom;
            // Clipped to the parent, so parts scrolled or cut off there do not catch the point.
            // The origin is kept unclipped, because local coordinates count from the frame's real
            // corner.
            visible = QRectF(origin, box.size() * zoom).intersected(parent->visible);
        }
        placed.insert(f.path, {visible, origin});
        order << f.path;
    }
    for (qsizetype i = order.size() - 1; i >= 0; --i) {
        const Placed p = placed.value(order[i]);
        const QRectF r = p.visible;
        // Right and bottom edges are excluded, so that two frames side by side do not both claim
        // the border.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom()) {
            // At zoom 1.5 a child box at (100,40) has its origin at (150,60); the point (180,90)
            // then becomes (20,20).
            if (local)
                *local = zoom > 0 ? (point - p.origin) / zoom : point - p.origin;
            return order[i];
        }
    }
    return QString();
}

// Starts again at 0 at midnight, so only readings from the same day can be subtracted from each
// other.
double SecondsSinceMidnight() { return QTime::currentTime().msecsSinceStartOfDay() / 1000.0; }

} // namespace pagehost

namespace pagehost {

bool IsImagePage(bool imageUrl, int bodyElements, const QString& firstTag)
{
    return imageUrl || (bodyElements == 1 && firstTag.toLower() == QLatin1String("img"));
}

// Fits the picture into the client area with its proportions kept; the side that limits it is at
// most its natural length. Sizes that are not positive give an invalid QSize.
QSize FitImageSize(const ImageMetrics& m, QSize natural)
{
    if (m.imgWidth <= 0 || m.imgHeight <= 0 || m.clientWidth <= 0 || m.clientHeight <= 0 || natural.width() <= 0
        || natural.height() <= 0)
        return {};
    const float r = float(m.imgWidth) / float(m.imgHeight);
    // A picture flatter than the window is bound by width. Shown at 800x400 in a 500x500 window
    // with side margins of 10 and a natural width of 1600, it gets width 480 and height 240.
    if (double(r) > double(m.clientWidth) / double(m.clientHeight)) {
        const int width = qMax(1, qMin(natural.width(), m.clientWidth - m.marginLeft - m.marginRight));
        return {width, qMax(1, int(std::nearbyint(double(width) / double(r))))};
    }
    // Bound by height otherwise. The lower limit of 1 keeps a size usable when the margins take up
    // the whole window.
    const int height = qMax(1, qMin(natural.height(), m.clientHeight - m.marginTop - m.marginBottom));
    return {qMax(1, int(std::nearbyint(double(height) * double(r)))), height};
}

} // namespace pagehost
