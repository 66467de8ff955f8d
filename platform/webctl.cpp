/*
 * Decides what a web control does with requests, keys, text sizes, redirects, menus and
 * certificate errors, and builds the texts and pages shown for them. Flag bits become a policy
 * once, and decideRequest then weighs a request against that policy and the offline state its
 * caller passes in. A certificate error is first folded into a code, which the report and the
 * error page both turn into words through CertificateProblemText. The functions work from their
 * arguments, apart from two process-wide switches held in one static record.
 */
#include "platform/webctl.h"

#include "platform/addresstext.h"
#include "platform/codepage.h"

#include <algorithm>

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QWebEngineCertificateError>
#include <cmath>

namespace webctl {

// The bits have two senses: images, videos and sounds are held back when their bit is missing,
// scripts and ActiveX controls when theirs is set. So a dlctl of 0 blocks images and media and
// asks for a gesture, yet leaves scripts and plugins at the policy's defaults.
DownloadControlPolicy downloadControlPolicy(int dlctl)
{
    DownloadControlPolicy p;
    if (!(dlctl & DLCTL_DLIMAGES)) {
        p.autoLoadImages = false;
        p.blocked << Resource::Image;
    }
    if (!(dlctl & DLCTL_VIDEOS)) {
        // The engine cannot tell a video's bytes from a sound's before it
        // has them: without videos no media element loads anything.
        p.blocked << Resource::Media;
    }
    if (!(dlctl & DLCTL_BGSOUNDS)) {
        // A background sound is one that plays without the user asking for
        // it: media starts only on the user's gesture.
        p.playbackRequiresUserGesture = true;
    }
    // Workers are fetched as resource kinds of their own, so blocking Script alone would let their
    // code load.
    if (dlctl & DLCTL_NO_SCRIPTS) {
        p.javascriptEnabled = false;
        p.blocked << Resource::Script << Resource::Worker << Resource::SharedWorker
                  << Resource::ServiceWorker;
    }
    if (dlctl & DLCTL_NO_RUNACTIVEXCTLS) {
        p.pluginsEnabled = false;
        p.blocked << Resource::Object << Resource::PluginResource;
    }
    return p;
}

// Goes by the scheme alone: file:, data: and an address without a scheme give false, so being
// offline does not stop them.
bool isNetworkUrl(const QUrl& url)
{
    const QString s = url.scheme().toLower();
    return s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("ftp")
        || s == QLatin1String("ws") || s == QLatin1String("wss");
}

// The offline test comes first and so names the reason when both apply: an http image that the
// policy blocks too is reported as BlockedOffline, while a file: image goes on to the policy.
RequestVerdict decideRequest(const DownloadControlPolicy& policy, Resource kind, const QUrl& url, bool offline)
{
    if (offline && isNetworkUrl(url))
        return RequestVerdict::BlockedOffline;
    if (policy.blocks(kind))
        return RequestVerdict::BlockedByDownloadControl;
    return RequestVerdict::Allow;
}

// Several engine errors share one code, so the code alone cannot tell a weak key from an invalid
// certificate. An error type not listed falls to the general code rather than passing as no
// problem.
int certificateProblemCode(int engineErrorType)
{
    switch (engineErrorType) {
    case QWebEngineCertificateError::CertificateCommonNameInvalid:
    case QWebEngineCertificateError::CertificateNonUniqueName:
    case QWebEngineCertificateError::CertificateNameConstraintViolation:
        return ERROR_INTERNET_SEC_CERT_CN_INVALID;
    case QWebEngineCertificateError::CertificateDateInvalid:
    case QWebEngineCertificateError::CertificateValidityTooLong:
        return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
    case QWebEngineCertificateError::CertificateAuthorityInvalid:
        return ERROR_INTERNET_INVALID_CA;
    case QWebEngineCertificateError::CertificateRevoked:
        return ERROR_INTERNET_SEC_CERT_REVOKED;
    case QWebEngineCertificateError::CertificateInvalid:
    case QWebEngineCertificateError::CertificateWeakSignatureAlgorithm:
    case QWebEngineCertificateError::CertificateWeakKey:
        return ERROR_INTERNET_SEC_INVALID_CERT;
    default:
        return ERROR_INTERNET_SEC_CERT_ERRORS;
    }
}

QString SecurityReportText(const QString& address, const CertificateProblem& problem)
{
    QString text = QStringLiteral("网址：") + addresstext::ForDisplay(address) + QStringLiteral("\n\n");
    // An empty problem.url means that no certificate problem is on record; the answer then rests
    // on the scheme of the address.
    if (problem.url.isEmpty()) {
        if (address.startsWith(QLatin1String("https:"), Qt::CaseInsensitive))
            return text + QStringLiteral("这是安全连接（https），浏览器没有发现证书问题。");
        return text + QStringLiteral("这不是安全连接（https）。");
    }
    text += QStringLiteral("此网站的安全证书有问题，浏览器已拒绝打开此网页。\n\n");
    // The refused address is named when it is not the very same string as the address reported on.
    if (problem.url != address)
        text += QStringLiteral("被拒绝的网址：") + addresstext::ForDisplay(problem.url) + QStringLiteral("\n");
    text += QStringLiteral("证书错误：") + CertificateProblemText(problem.code);
    if (!problem.description.isEmpty())
        text += QStringLiteral("\n详细信息：") + problem.description;
    text += QStringLiteral("\n错误代码：") + QString::number(problem.code);
    return text;
}

// Names and patterns alternate between the bars. pageSaveKind counts these entries from 1 and
// tests for the third, so a change of order here must be made there too.
QString PageSaveFilter()
{
    return QStringLiteral("Web 档案，单个文件(*.mht)|*.mht|网页，全部(*.htm;*.html)|*.htm;*.html|"
                          "网页，仅 HTML(*.htm;*.html)|*.htm;*.html");
}

// The archive extensions win over the filter: "a.mht" with filter 3 is still an Archive. Other
// names follow the filter: "a.htm" gives HtmlOnly with 3 and Complete with 1 or 2.
PageSaveKind pageSaveKind(const QString& path, int filterIndex)
{
    if (path.endsWith(QLatin1String(".mht"), Qt::CaseInsensitive)
        || path.endsWith(QLatin1String(".mhtml"), Qt::CaseInsensitive))
        return PageSaveKind::Archive;
    return filterIndex == 3 ? PageSaveKind::HtmlOnly : PageSaveKind::Complete;
}

namespace {
// Indexed by text size, 0 to 4, with 2 as the unscaled one. The bounds 4 and 5 are written out in
// the functions that use or feed this table.
constexpr double kTextSizeZoom[5] = {0.7, 0.85, 1.0, 1.15, 1.3};
}

// A size outside the table gives 0, which is no entry of it, so a caller can tell it from a real
// zoom.
double textSizeZoom(int size)
{
    if (size < 0 || size > 4)
        return 0;
    return kTextSizeZoom[size];
}

ControlKey controlKeyOf(int key, Qt::KeyboardModifiers modifiers)
{
    // Drops modifiers such as KeypadModifier, which arrow keys may carry and which would defeat
    // the exact comparisons below. Exact means that Ctrl+Alt+Left is None, not Back.
    const Qt::KeyboardModifiers held =
        modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    switch (key) {
    case Qt::Key_Left:
        return held == Qt::AltModifier ? ControlKey::Back : ControlKey::None;
    case Qt::Key_Right:
        return held == Qt::AltModifier ? ControlKey::Forward : ControlKey::None;
    // Backspace has results apart from those of Alt with an arrow, because in a text field the key
    // deletes.
    case Qt::Key_Backspace:
        if (held == Qt::NoModifier)
            return ControlKey::BackOutsideField;
        return held == Qt::ShiftModifier ? ControlKey::ForwardOutsideField : ControlKey::None;
    case Qt::Key_F5:
        if (held == Qt::NoModifier)
            return ControlKey::Refresh;
        return held == Qt::ControlModifier ? ControlKey::RefreshCompletely : ControlKey::None;
    case Qt::Key_Escape:
        return held == Qt::NoModifier ? ControlKey::Stop : ControlKey::None;
    case Qt::Key_F:
        return held == Qt::ControlModifier ? ControlKey::Find : ControlKey::None;
    default:
        return ControlKey::None;
    }
}

// True for a web page that declared no encoding, that the user chose none for, and that was read
// as something other than the three listed. An http text/html page read as windows-1252 qualifies;
// read as gbk, in any case of letters, it does not. readAgainBefore keeps a page from being read
// again and again.
bool NeedsSecondRead(const LoadedDocumentEncoding& d)
{
    const auto is = [&d](const char* name) { return d.inForce.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (d.userChoseEncoding || d.declaredInDocument || d.failedPageShown || !d.stillAtAddress || d.readAgainBefore)
        return false;
    if (d.scheme != QLatin1String("http") && d.scheme != QLatin1String("https"))
        return false;
    if (d.type != QLatin1String("text/html") && d.type != QLatin1String("text/plain"))
        return false;
    return !is("UTF-8") && !is("GBK") && !is("gb18030");
}

SecondReadOutcome AfterSecondRead(const QString& contentType, const QByteArray& body, const QString& inForce)
{
    const QString decided = codepage::undeclaredPageEncoding(contentType, body);
    if (decided.isEmpty() || decided.compare(inForce, Qt::CaseInsensitive) == 0)
        return {}; // declared by its answer, or read as it should be
    // Bytes below 0x80 read the same in UTF-8 as in the ASCII-based encodings, so such a body
    // needs a note, not another showing. "abc" gives NoteUtf8, as does an empty body; the bytes C3
    // A9 give ShowAgain.
    if (decided == QLatin1String("UTF-8") && std::none_of(body.cbegin(), body.cend(), [](char c) { return c & 0x80; }))
        return {SecondReadOutcome::NoteUtf8, decided};
    return {SecondReadOutcome::ShowAgain, decided};
}

// Stops at the ends of the scale: size 3 with 4 notches gives 4, size 1 with -3 gives 0.
int textSizeAfterWheel(int size, int notches)
{
    return std::clamp(size + notches, 0, 4);
}

// Picks the nearest table entry: 1.1 lies 0.05 from 1.15 and 0.1 from 1.0, so it gives 3. Zooms
// beyond the table give its end sizes, 2.0 for example 4.
int textSizeFromZoom(double zoom)
{
    int best = 0;
    for (int i = 1; i < 5; ++i)
        if (std::abs(kTextSizeZoom[i] - zoom) < std::abs(kTextSizeZoom[best] - zoom))
            best = i;
    return best;
}

// The order of the tests is the priority when several hold: an image inside a link gets the image
// menu, selected text inside a link the link's menu, and an editable place its own menu whatever
// else is there.
int contextMenuKind(bool isImage, bool isMedia, bool isLink, bool hasSelection, bool isEditable)
{
    if (isEditable)
        return CONTEXT_MENU_CONTROL;
    if (isImage)
        return CONTEXT_MENU_IMAGE;
    if (isLink)
        return CONTEXT_MENU_ANCHOR;
    if (hasSelection)
        return CONTEXT_MENU_TEXTSELECT;
    if (isMedia)
        return CONTEXT_MENU_UNKNOWN;
    return CONTEXT_MENU_DEFAULT;
}

RedirectStep classifyRedirect(const QUrl& url, bool mainFrame, bool mainFrameUnderWay)
{
    const QString scheme = url.scheme().toLower();
    // Must come before the http test, which would take this scheme for a new navigation.
    // kHeldScheme has to be in lower case, as it is compared with a lowered scheme.
    if (scheme == QLatin1String(kHeldScheme))
        return RedirectStep::Follow; // the control's own turn of a held-back request
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return RedirectStep::NewNavigation;
    // A redirect within a subframe, or of a main-frame load still under way, passes this test and
    // is left to be asked about at the request.
    if (mainFrame && !mainFrameUnderWay)
        return RedirectStep::NewNavigation;
    return RedirectStep::AskAtRequest;
}

bool redirectRequestIsNew(int requestNavigationKind)
{
    return requestNavigationKind == NAVKIND_REDIRECT;
}

int newWindowFlags(bool userInitiated)
{
    return userInitiated ? NWMF_USERINITIATED : 0;
}

QList<QPair<QByteArray, QByteArray>> parseHeaderLines(const QString& headers)
{
    QList<QPair<QByteArray, QByteArray>> out;
    const QStringList lines = headers.split(QRegularExpression(QStringLiteral("\r\n|\n")),
                                            Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        const int colon = line.indexOf(QLatin1Char(':'));
        // Covers both a line without a colon (-1) and one that starts with it (0).
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLatin1();
        // A name of blanks alone, as in " : x", gets past the colon test and is dropped here.
        if (name.isEmpty())
            continue;
        out.append({name, line.mid(colon + 1).trimmed().toUtf8()});
    }
    return out;
}

namespace {
struct ProgramSwitches {
    bool offline = false;
    bool pageBoxesRefused = false;
};
// The record is made at the first call, so it can be used even while other static objects are
// being set up. Its fields are plain bools without a lock: set and read them on one thread.
ProgramSwitches& switches()
{
    static ProgramSwitches s;
    return s;
}
} // namespace

void SetWebOffline(bool offline) { switches().offline = offline; }
bool IsWebOffline() { return switches().offline; }

void SetPageBoxesRefused(bool refused) { switches().pageBoxesRefused = refused; }
bool PageBoxesRefused() { return switches().pageBoxesRefused; }

QString OfflinePageTitle() { return QStringLiteral("脱机工作"); }

namespace {
// An address as a page of the program shows it: at most 2,000 characters,
// as text.
QString shownAddress(const QUrl& address)
{
    constexpr int kShownAddress = 2000;
    QString shown = addresstext::ForDisplay(addresstext::ExactAddress(address));
    if (shown.size() > kShownAddress) {
        // If the 2,000th character is the first half of a surrogate pair, the cut falls one
        // earlier, at 1,999, so that no half character is left.
        shown.truncate(shown.at(kShownAddress - 1).isHighSurrogate() ? kShownAddress - 1 : kShownAddress);
        shown += QStringLiteral("…");
    }
    // Escaped after the cut, so that an entity such as &amp; is never split and the limit counts
    // characters as shown.
    return shown.toHtmlEscaped();
}
} // namespace

QString OfflinePageHtml(const QUrl& address)
{
    // Both values go into one arg call, which fills the places in a single pass. With chained
    // calls, a percent sequence in the address, such as %20, could be taken for a place marker.
    return QStringLiteral(
               "<head><meta charset=\"utf-8\"><title>%1</title><style>"
               "body{font:14px sans-serif;margin:40px;color:#222}"
               "h1{font-size:20px;font-weight:normal}"
               "p.address{color:#555;word-break:break-all}"
               "</style></head><body>"
               "<h1>浏览器正在脱机工作</h1>"
               "<p>要打开的网页不在本机的缓存中，脱机工作时无法显示。</p>"
               "<p class=\"address\">%2</p>"
               "<p>要重新联机：在“文件”菜单中单击“脱机工作”，去掉它前面的勾，然后刷新本页。</p>"
               "</body>")
        .arg(OfflinePageTitle(), shownAddress(address));
}

QString CertificateProblemText(int code)
{
    switch (code) {
    case ERROR_INTERNET_INVALID_CA:
        return QStringLiteral("此网站的安全证书不受信任：它不是由受信任的证书颁发机构颁发的。");
    case ERROR_INTERNET_SEC_CERT_DATE_INVALID:
        return QStringLiteral("此网站的安全证书已过期或还未生效。");
    case ERROR_INTERNET_SEC_CERT_CN_INVALID:
        return QStringLiteral("此网站的安全证书是为其他网站颁发的，与要打开的网址不符。");
    case ERROR_INTERNET_SEC_CERT_REVOKED:
        return QStringLiteral("此网站的安全证书已被颁发机构吊销。");
    case ERROR_INTERNET_SEC_INVALID_CERT:
        return QStringLiteral("此网站的安全证书无效。");
    // Also serves ERROR_INTERNET_SEC_CERT_ERRORS, the general code of certificateProblemCode.
    default:
        return QStringLiteral("与此网站的安全连接有问题，它的安全证书不能确认网站的身份。");
    }
}

QString CertificatePageTitle() { return QStringLiteral("证书错误：已阻止打开网页"); }

QString CertificatePageHtml(const QUrl& address, int code)
{
    // shownAddress has already escaped the address; escaping it here again would show the entities
    // as text.
    return QStringLiteral(
               "<head><meta charset=\"utf-8\"><title>%1</title><style>"
               "body{font:14px sans-serif;margin:40px;color:#222}"
               "h1{font-size:20px;font-weight:normal;color:#a00}"
               "p.address{color:#555;word-break:break-all}"
               "</style></head><body>"
               "<h1>此网站的安全证书有问题，浏览器没有打开此网页。</h1>"
               "<p class=\"reason\">%2</p>"
               "<p class=\"address\">%3</p>"
               "<p>安全证书有问题，可能是有人在冒充此网站，或者在截取您与网站之间的数据。"
               "建议您关闭此网页，不要在此网站输入任何信息。</p>"
               "</body>")
        .arg(CertificatePageTitle(), CertificateProblemText(code).toHtmlEscaped(), shownAddress(address));
}

QString RandomHex(int bytes)
{
    if (bytes <= 0)
        return QString();
    // Rounds up to whole 32-bit words: 5 bytes need (5 + 3) / 4 = 2 words. The first 5 of those 8
    // bytes are then used, giving 10 hex digits.
    QList<quint32> words((bytes + 3) / 4);
    // Draws from the operating system's generator, which takes no seed, so the values cannot be
    // repeated from one.
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words.constData()), bytes).toHex());
}

} // namespace webctl
