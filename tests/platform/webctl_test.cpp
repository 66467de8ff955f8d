// The browser control's decisions, without a page.
#include "platform/webctl.h"
#include "platform/webctl_FrameAgent.h"

#include <QWebEngineCertificateError>
#include <gtest/gtest.h>

using namespace webctl;

// The word mixes two senses: images, videos and background sounds load when their bit is set,
// while a DLCTL_NO_ bit switches something off when set. Between the first and the last row, the
// cases clear or add bits on a word with the three load bits set.
TEST(webctlDownloadControl, WordSwitchesSettingsAndResourceKinds)
{
    struct Case {
        int dlctl;
        bool images, scripts, plugins, gesture;
        QList<Resource> blocked;
    };
    const int on = DLCTL_DLIMAGES | DLCTL_VIDEOS | DLCTL_BGSOUNDS;
    const QList<Resource> scriptKinds = {Resource::Script, Resource::Worker, Resource::SharedWorker,
                                         Resource::ServiceWorker};
    // Clearing the background sound bit blocks no resource kind; it makes playback wait for a user
    // gesture. Images, scripts and plugins are switched off twice, by the page setting and by the
    // blocked kinds. The blocked lists are compared with their order, so the kinds must be added
    // as in the last row: image, media, scripts, plugins.
    const Case cases[] = {
        {on, true, true, true, false, {}},
        // Java applets and ActiveX downloads have no counterpart.
        {on | DLCTL_NO_JAVA | DLCTL_NO_DLACTIVEXCTLS, true, true, true, false, {}},
        {on & ~DLCTL_DLIMAGES, false, true, true, false, {Resource::Image}},
        {on & ~DLCTL_VIDEOS, true, true, true, false, {Resource::Media}},
        {on & ~DLCTL_BGSOUNDS, true, true, true, true, {}},
        {on | DLCTL_NO_SCRIPTS, true, false, true, false, scriptKinds},
        {on | DLCTL_NO_RUNACTIVEXCTLS, true, true, false, false, {Resource::Object, Resource::PluginResource}},
        // Everything off (the word of a page with all seven switches off).
        {0x780, false, false, false, true,
         QList<Resource>{Resource::Image, Resource::Media} + scriptKinds
             + QList<Resource>{Resource::Object, Resource::PluginResource}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dlctl);
        const DownloadControlPolicy p = downloadControlPolicy(c.dlctl);
        EXPECT_EQ(p.autoLoadImages, c.images);
        EXPECT_EQ(p.javascriptEnabled, c.scripts);
        EXPECT_EQ(p.pluginsEnabled, c.plugins);
        EXPECT_EQ(p.playbackRequiresUserGesture, c.gesture);
        EXPECT_EQ(p.blocked, c.blocked);
        // Pages, frames, style sheets and fonts are never switched off.
        for (Resource r : {Resource::MainFrame, Resource::SubFrame, Resource::Stylesheet, Resource::Font})
            EXPECT_FALSE(p.blocks(r));
    }
}

TEST(webctlRequests, VerdictOrderOfflineThenDownloadControl)
{
    // This policy blocks images and the next one lets them through; a case picks between them by
    // its images field.
    const DownloadControlPolicy noImages = downloadControlPolicy(DLCTL_VIDEOS | DLCTL_BGSOUNDS);
    const DownloadControlPolicy all = downloadControlPolicy(0x70);
    struct Case {
        const char* url;
        Resource kind;
        bool offline;
        bool images;
        RequestVerdict verdict;
    };
    // The picture with images switched off appears twice and fixes the order: online it is blocked
    // by download control, offline the answer is BlockedOffline, so the offline check has to come
    // first.
    const Case cases[] = {
        {"http://a.example/x.png", Resource::Image, false, true, RequestVerdict::Allow},
        {"http://a.example/x.png", Resource::Image, false, false, RequestVerdict::BlockedByDownloadControl},
        {"http://a.example/", Resource::MainFrame, false, false, RequestVerdict::Allow},
        {"https://a.example/", Resource::MainFrame, true, true, RequestVerdict::BlockedOffline},
        {"ftp://a.example/f", Resource::SubResource, true, true, RequestVerdict::BlockedOffline},
        {"http://a.example/x.png", Resource::Image, true, false, RequestVerdict::BlockedOffline},
        // What needs no network stays while offline.
        {"file:///tmp/a.html", Resource::MainFrame, true, true, RequestVerdict::Allow},
        {"data:text/html,hi", Resource::MainFrame, true, true, RequestVerdict::Allow},
        {"about:blank", Resource::MainFrame, true, true, RequestVerdict::Allow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(decideRequest(c.images ? all : noImages, c.kind, QUrl(c.url), c.offline), c.verdict);
    }
}

TEST(webctlOffline, PageShowsTheAddressAsTextOnly)
{
    // The address tries to close an attribute with a quote and to bring in a script and a bold
    // tag. It must still be shown, so the page has to escape it, not drop it.
    const QString html =
        OfflinePageHtml(QUrl(QStringLiteral("http://a.cn/?x=1&y=\"><script>alert(1)</script><b>")));
    EXPECT_TRUE(html.contains(QStringLiteral("浏览器正在脱机工作")));
    EXPECT_TRUE(html.contains(QStringLiteral("“文件”菜单中单击“脱机工作”")));
    EXPECT_TRUE(html.contains(QStringLiteral("x=1&amp;y=")));
    // No markup but the page's own: three paragraphs, one heading, no
    // script, no bold.
    EXPECT_EQ(html.count(QStringLiteral("<p")), 3);
    EXPECT_FALSE(html.contains(QStringLiteral("<script")));
    EXPECT_FALSE(html.contains(QStringLiteral("<b>")));
    EXPECT_FALSE(html.contains(QStringLiteral("Chromium")));
    // A huge address is cut.
    const QString cut = OfflinePageHtml(QUrl(QStringLiteral("http://a.cn/") + QString(3000, QChar(0x4E2D))));
    // The limit holds for the whole page with its markup, so the address has to be cut well below
    // its 3000 characters. Percent-encoded, each of them would take nine, 27000 in all.
    EXPECT_LT(cut.size(), 3000);
    EXPECT_TRUE(cut.contains(QStringLiteral("…")));
}

// Types without a code of their own here share ERROR_INTERNET_SEC_CERT_ERRORS. The sweep from -300
// to -1 also takes in numbers that are not in the table, so an error type the mapping does not
// know must still give a positive code.
TEST(webctlCertificates, EveryEngineErrorGivesAProblemCode)
{
    struct Case {
        QWebEngineCertificateError::Type type;
        int code;
    };
    const Case cases[] = {
        {QWebEngineCertificateError::CertificateAuthorityInvalid, ERROR_INTERNET_INVALID_CA},
        {QWebEngineCertificateError::CertificateCommonNameInvalid, ERROR_INTERNET_SEC_CERT_CN_INVALID},
        {QWebEngineCertificateError::CertificateDateInvalid, ERROR_INTERNET_SEC_CERT_DATE_INVALID},
        {QWebEngineCertificateError::CertificateRevoked, ERROR_INTERNET_SEC_CERT_REVOKED},
        {QWebEngineCertificateError::CertificateInvalid, ERROR_INTERNET_SEC_INVALID_CERT},
        {QWebEngineCertificateError::SslObsoleteVersion, ERROR_INTERNET_SEC_CERT_ERRORS},
        {QWebEngineCertificateError::SslPinnedKeyNotInCertificateChain, ERROR_INTERNET_SEC_CERT_ERRORS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(certificateProblemCode(c.type), c.code) << int(c.type);
    // The page host marks a page whose problem code is above 0.
    for (int t = -300; t < 0; ++t)
        EXPECT_GT(certificateProblemCode(t), 0);
}

// A filled-in problem gives the refusal with its description, address and code. With a
// default-built problem the scheme of the address decides: https reports that no certificate fault
// was found, http that the connection is not a secure one.
TEST(webctlCertificate, SecurityReportSaysWhatTheEngineSaid)
{
    const CertificateProblem problem{QStringLiteral("https://127.0.0.1:4433/secure"),
                                     QStringLiteral("The certificate is not trusted."), ERROR_INTERNET_INVALID_CA};
    const QString refused = SecurityReportText(problem.url, problem);
    EXPECT_TRUE(refused.contains(problem.description));
    EXPECT_TRUE(refused.contains(problem.url));
    EXPECT_TRUE(refused.contains(QString::number(ERROR_INTERNET_INVALID_CA)));
    EXPECT_TRUE(refused.contains(QStringLiteral("已拒绝")));
    // A secure page, and a plain one: nothing reported wrong.
    const QString secure = SecurityReportText(QStringLiteral("https://a.cn/"), CertificateProblem());
    EXPECT_TRUE(secure.contains(QStringLiteral("没有发现证书问题")));
    EXPECT_FALSE(secure.contains(QStringLiteral("已拒绝")));
    EXPECT_TRUE(SecurityReportText(QStringLiteral("http://a.cn/"), CertificateProblem()).contains(QStringLiteral("不是安全连接")));
}

// The user reads what is wrong with the certificate, by the engine's error
// type: not trusted, expired, for another site; the page shows the address
// as text only.
TEST(webctlCertificate, PageSaysWhatIsWrongWithTheCertificate)
{
    struct Case {
        QWebEngineCertificateError::Type type;
        const char16_t* says;
    };
    // The two name errors share one wording, that the certificate was issued for another site. An
    // obsolete protocol gets the general text, that the secure connection has a problem.
    const Case cases[] = {
        {QWebEngineCertificateError::CertificateAuthorityInvalid, u"不受信任"},
        {QWebEngineCertificateError::CertificateDateInvalid, u"已过期"},
        {QWebEngineCertificateError::CertificateCommonNameInvalid, u"为其他网站颁发"},
        {QWebEngineCertificateError::CertificateNonUniqueName, u"为其他网站颁发"},
        {QWebEngineCertificateError::CertificateRevoked, u"吊销"},
        {QWebEngineCertificateError::CertificateInvalid, u"无效"},
        {QWebEngineCertificateError::SslObsoleteVersion, u"安全连接有问题"},
    };
    const QUrl address(QStringLiteral("https://a.cn/?q=\"><script>alert(1)</script>"));
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.type));
        const QString html = CertificatePageHtml(address, certificateProblemCode(c.type));
        EXPECT_TRUE(html.contains(QString::fromUtf16(c.says))) << html.toStdString();
        EXPECT_TRUE(html.contains(QStringLiteral("浏览器没有打开此网页")));
        // The word means "for the time being": the page must not describe a refused certificate as
        // a passing fault.
        EXPECT_FALSE(html.contains(QStringLiteral("暂时")));
        EXPECT_FALSE(html.contains(QStringLiteral("<script")));
        // The report is built from the same problem code as the page and has to use the same words
        // for it.
        EXPECT_TRUE(SecurityReportText(address.toString(), {address.toString(), QStringLiteral("x"),
                                                            certificateProblemCode(c.type)})
                        .contains(QString::fromUtf16(c.says)));
    }
}

// The page is saved as the type chosen; an archive's extension decides.
TEST(webctlSavePage, KindByExtensionAndChosenType)
{
    struct Case {
        const char* path;
        int filter;
        PageSaveKind kind;
    };
    // The extension is looked at first: an .mht name gives an archive even with filter 3, and
    // capitals do not matter. For the .html and .htm names filter 3 gives the HTML alone, while 0,
    // 1 and 2 give the complete page.
    const Case cases[] = {
        {"/a/p.mht", 1, PageSaveKind::Archive},     {"/a/p.MHTML", 2, PageSaveKind::Archive},
        {"/a/p.html", 1, PageSaveKind::Complete},   {"/a/p.htm", 2, PageSaveKind::Complete},
        {"/a/p.html", 3, PageSaveKind::HtmlOnly},   {"/a/p.html", 0, PageSaveKind::Complete},
        {"/a/p.mht", 3, PageSaveKind::Archive},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageSaveKind(QString::fromLatin1(c.path), c.filter), c.kind) << c.path << " " << c.filter;
    // Three Chinese pairs, the archive first.
    const QStringList pairs = PageSaveFilter().split(QLatin1Char('|'));
    // Labels and patterns alternate in one string, so three pairs split into six parts with the
    // labels at the even places. This is an ASSERT because the lines below index into the list.
    ASSERT_EQ(pairs.size(), 6);
    EXPECT_EQ(pairs.at(1), QStringLiteral("*.mht"));
    for (int i = 0; i < pairs.size(); i += 2)
        EXPECT_TRUE(pairs.at(i).contains(QStringLiteral("网页")) || pairs.at(i).contains(QStringLiteral("档案")));
}

TEST(webctlTextSize, SizesMapToZoomAndBack)
{
    // Sizes run from 0 to 4, and size 2 leaves the page unscaled. A size outside the range gives
    // 0, which is no usable zoom, so a caller can tell it from a real one.
    EXPECT_EQ(textSizeZoom(2), 1.0);
    EXPECT_LT(textSizeZoom(0), textSizeZoom(1));
    EXPECT_LT(textSizeZoom(3), textSizeZoom(4));
    EXPECT_EQ(textSizeZoom(-1), 0);
    EXPECT_EQ(textSizeZoom(5), 0);
    // Each size must be found again from its own zoom, so no two sizes may share a factor.
    for (int s = 0; s <= 4; ++s)
        EXPECT_EQ(textSizeFromZoom(textSizeZoom(s)), s);
    // A zoom that is no size's own still gives a valid size: 3.0 goes to the largest and 0.1 to
    // the smallest.
    EXPECT_EQ(textSizeFromZoom(3.0), 4);
    EXPECT_EQ(textSizeFromZoom(0.1), 0);
}

// The keys the control handles itself, and which modifiers leave them to
// others; the wheel with Ctrl steps the text size within its five sizes.
TEST(webctlControlKeys, KeysAndModifiers)
{
    const Qt::KeyboardModifiers none;
    // Modifiers have to match exactly, except that the keypad flag is ignored, because Qt can set
    // it for arrow keys and Alt+Left must still go back. An added Shift or Ctrl mostly makes
    // another shortcut, which gives None. Backspace has results of its own, since the key alone
    // cannot tell whether a field has the focus.
    const struct {
        int key;
        Qt::KeyboardModifiers modifiers;
        ControlKey expected;
    } cases[] = {
        {Qt::Key_Left, Qt::AltModifier, ControlKey::Back},
        {Qt::Key_Left, Qt::AltModifier | Qt::KeypadModifier, ControlKey::Back},
        {Qt::Key_Right, Qt::AltModifier, ControlKey::Forward},
        {Qt::Key_Left, none, ControlKey::None},
        {Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier, ControlKey::None},
        {Qt::Key_Right, Qt::ControlModifier, ControlKey::None},
        {Qt::Key_Backspace, none, ControlKey::BackOutsideField},
        {Qt::Key_Backspace, Qt::ShiftModifier, ControlKey::ForwardOutsideField},
        {Qt::Key_Backspace, Qt::ControlModifier, ControlKey::None},
        {Qt::Key_F5, none, ControlKey::Refresh},
        {Qt::Key_F5, Qt::ControlModifier, ControlKey::RefreshCompletely},
        {Qt::Key_F5, Qt::AltModifier, ControlKey::None},
        {Qt::Key_Escape, none, ControlKey::Stop},
        {Qt::Key_Escape, Qt::ShiftModifier, ControlKey::None},
        {Qt::Key_F, Qt::ControlModifier, ControlKey::Find},
        {Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier, ControlKey::None},
        {Qt::Key_A, Qt::ControlModifier, ControlKey::None},
        {Qt::Key_C, Qt::ControlModifier, ControlKey::None},
    };
    for (const auto& c : cases)
        EXPECT_EQ(controlKeyOf(c.key, c.modifiers), c.expected) << c.key << " " << int(c.modifiers);

    // The second argument is a number of steps, and the sum is kept within 0 to 4: 4 plus 3 stays
    // 4, and 0 minus 2 stays 0.
    EXPECT_EQ(textSizeAfterWheel(2, 1), 3);
    EXPECT_EQ(textSizeAfterWheel(2, -1), 1);
    EXPECT_EQ(textSizeAfterWheel(4, 3), 4);
    EXPECT_EQ(textSizeAfterWheel(0, -2), 0);
    EXPECT_EQ(textSizeAfterWheel(3, 0), 3);
}

TEST(webctlUndeclaredEncoding, SecondReadOnlyWhereTheEngineGuessedAnotherEncoding)
{
    // A loaded http page that declares nothing, as the engine read it in
    // windows-1252; each case changes one fact.
    const auto page = [](auto change) {
        // The fields not set here keep their defaults, which must describe a page that qualifies:
        // nothing chosen or declared, no error page, not read again before, still at its address.
        // The first row fails if one of those defaults changes.
        LoadedDocumentEncoding d;
        d.scheme = QStringLiteral("http");
        d.type = QStringLiteral("text/html");
        d.inForce = QStringLiteral("windows-1252");
        change(d);
        return d;
    };
    using D = LoadedDocumentEncoding&;
    // Each false row spoils one condition of a page that would otherwise be read again, so a
    // failure points at the condition. Encoding names are matched without regard to case, as UTF-8
    // and utf-8 show.
    const struct {
        const char* what;
        LoadedDocumentEncoding d;
        bool expected;
    } cases[] = {
        {"guessed legacy encoding", page([](D) {}), true},
        {"https, plain text", page([](D d) { d.scheme = QStringLiteral("https"); d.type = QStringLiteral("text/plain"); }), true},
        {"Big5 guessed", page([](D d) { d.inForce = QStringLiteral("Big5"); }), true},
        // Read as UTF-8: valid UTF-8, and every page all in ASCII.
        {"read as UTF-8", page([](D d) { d.inForce = QStringLiteral("UTF-8"); }), false},
        {"read as utf-8", page([](D d) { d.inForce = QStringLiteral("utf-8"); }), false},
        {"read as GBK", page([](D d) { d.inForce = QStringLiteral("GBK"); }), false},
        {"read as gb18030", page([](D d) { d.inForce = QStringLiteral("gb18030"); }), false},
        {"the user chose", page([](D d) { d.userChoseEncoding = true; }), false},
        {"declared by a meta", page([](D d) { d.declaredInDocument = true; }), false},
        {"error page", page([](D d) { d.failedPageShown = true; }), false},
        {"gone on", page([](D d) { d.stillAtAddress = false; }), false},
        {"shown again before", page([](D d) { d.readAgainBefore = true; }), false},
        {"a file", page([](D d) { d.scheme = QStringLiteral("file"); }), false},
        {"an image", page([](D d) { d.type = QStringLiteral("image/png"); }), false},
        {"XHTML", page([](D d) { d.type = QStringLiteral("application/xhtml+xml"); }), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NeedsSecondRead(c.d), c.expected) << c.what;
}

TEST(webctlUndeclaredEncoding, WhatTheSecondReadDecides)
{
    using O = SecondReadOutcome;
    // Both arrays hold the same two characters. The first is not valid UTF-8 because C4 opens a
    // two-byte sequence and E3 is no continuation byte (80 to BF), so the bytes alone tell the
    // encodings apart.
    const QByteArray gbk("\xC4\xE3\xBA\xC3"); // 你好 in GBK, not UTF-8
    const QByteArray utf8("\xE4\xBD\xA0\xE5\xA5\xBD");
    // The default outcome means that nothing is to be done. ASCII bytes read the same in
    // windows-1252 and UTF-8, so that page is not shown again and UTF-8 is only noted. A charset
    // in the type or a byte-order mark is a declaration and settles the matter, whatever the bytes
    // look like.
    const struct {
        const char* what;
        QString type;
        QByteArray body;
        QString inForce;
        O expected;
    } cases[] = {
        {"GBK bytes read as windows-1252", "text/html", gbk, "windows-1252", {O::ShowAgain, "GBK"}},
        {"UTF-8 bytes read as windows-1252", "text/html", utf8, "windows-1252", {O::ShowAgain, "UTF-8"}},
        {"ASCII read as windows-1252", "text/html", "<p>plain</p>", "windows-1252", {O::NoteUtf8, "UTF-8"}},
        {"UTF-8 bytes read as UTF-8", "text/html", utf8, "UTF-8", {}},
        {"GBK bytes read as gbk", "text/html", gbk, "gbk", {}},
        {"the answer declares", "text/html; charset=big5", gbk, "Big5", {}},
        {"a byte-order mark", "text/html", "\xEF\xBB\xBFhi", "windows-1252", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AfterSecondRead(c.type, c.body, c.inForce), c.expected) << c.what;
}

TEST(webctlContextMenu, KindOfWhatLiesUnderThePointer)
{
    struct Case {
        bool image, media, link, selection, editable;
        int kind;
    };
    // The rows with two facts fix the order: a picture wins over its link, a link wins over a
    // selection, and a selection in an editable field gives the control kind, not the text one.
    const Case cases[] = {
        {false, false, false, false, false, CONTEXT_MENU_DEFAULT},
        {true, false, false, false, false, CONTEXT_MENU_IMAGE},
        {true, false, true, false, false, CONTEXT_MENU_IMAGE}, // a linked picture is a picture
        {false, false, true, false, false, CONTEXT_MENU_ANCHOR},
        {false, false, true, true, false, CONTEXT_MENU_ANCHOR},
        {false, false, false, true, false, CONTEXT_MENU_TEXTSELECT},
        {false, false, false, true, true, CONTEXT_MENU_CONTROL},
        {false, true, false, false, false, CONTEXT_MENU_UNKNOWN},
    };
    for (const Case& c : cases)
        EXPECT_EQ(contextMenuKind(c.image, c.media, c.link, c.selection, c.editable), c.kind);
}

TEST(webctlNavigate2, HeaderLinesAndNewWindowFlags)
{
    // Six lines go in and three come out: the blank one, the one without a colon and the one
    // without a name are dropped. The blank line does not end the headers, so Referer after it
    // still counts. A line is split at its first colon, which keeps the later colons in the
    // Referer value.
    const auto h = parseHeaderLines("Content-Type: application/x-www-form-urlencoded\r\n"
                                    "X-A:1\r\n\r\nbroken line\r\n: no name\r\nReferer: http://a/b:c\n");
    ASSERT_EQ(h.size(), 3);
    EXPECT_EQ(h[0], qMakePair(QByteArray("Content-Type"), QByteArray("application/x-www-form-urlencoded")));
    EXPECT_EQ(h[1], qMakePair(QByteArray("X-A"), QByteArray("1")));
    EXPECT_EQ(h[2], qMakePair(QByteArray("Referer"), QByteArray("http://a/b:c")));
    EXPECT_TRUE(parseHeaderLines({}).isEmpty());

    // The mask leaves newWindowFlags free to set other bits; the user-initiated bit alone must
    // follow the argument.
    EXPECT_EQ(newWindowFlags(true) & NWMF_USERINITIATED, NWMF_USERINITIATED);
    EXPECT_EQ(newWindowFlags(false) & NWMF_USERINITIATED, 0);
}

TEST(webctlFrameAgent, ReplyBecomesFrameResults)
{
    // An entry counts by having a path key, not by its content, so the empty path is kept. A frame
    // that did not answer and one whose script failed stay in the result too, in the order of the
    // reply.
    const QVariantList reply = {
        QVariantMap{{"path", ""}, {"answered", true}, {"value", 5}, {"error", ""}},
        QVariantMap{{"path", "0"}, {"answered", false}, {"value", QVariant()}, {"error", ""}},
        QVariantMap{{"path", "0.1"}, {"answered", true}, {"value", QVariant()}, {"error", "boom"}},
        QVariantMap{{"nopath", 1}}, // not a frame's answer: dropped
        QVariant(42),
    };
    const FrameResults r = frameResultsFromReply(reply);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].path, "");
    EXPECT_TRUE(r[0].answered);
    EXPECT_EQ(r[0].value.toInt(), 5);
    EXPECT_FALSE(r[1].answered);
    EXPECT_EQ(r[2].path, "0.1");
    EXPECT_EQ(r[2].error, "boom");
    // A reply that is no list (the agent went away) gives no frames.
    EXPECT_TRUE(frameResultsFromReply(QVariant()).isEmpty());
    EXPECT_TRUE(frameResultsFromReply(QVariant("x")).isEmpty());
}


// Redirects as the engine reports them: which go on with the navigation under
// way, which are a document's own navigation, and which are told by their
// request (the kind it carries is the kind of the navigation that began its
// chain).
TEST(webctlRedirects, ServerRedirectsFollowDocumentsNavigationsAreAsked)
{
    using S = RedirectStep;
    // The rows amount to an order of questions. The control's own scheme is followed whatever the
    // other facts. Then an address that is not http or https is a new navigation, even in a frame.
    // For the rest a frame is asked at the request, and the main frame only while a navigation is
    // under way.
    const struct {
        const char* url;
        bool mainFrame, underWay;
        RedirectStep step;
    } cases[] = {
        {"http://b.example/x", true, true, S::AskAtRequest},    // a 3xx, or a script of the old document
        {"https://b.example/x", true, false, S::NewNavigation}, // nothing under way: no server to redirect
        {"HTTP://b.example/x", true, false, S::NewNavigation},
        {"http://b.example/x", false, false, S::AskAtRequest},  // frames tell nothing of their own
        {"http://b.example/x", false, true, S::AskAtRequest},
        {"about:blank", true, true, S::NewNavigation},          // no server redirects there
        {"about:blank", false, true, S::NewNavigation},
        {"data:text/html,x", false, true, S::NewNavigation},
        {"file:///etc/passwd", true, true, S::NewNavigation},
        {"corvane-held:form", true, true, S::Follow},           // the control's own hold
        {"corvane-held:redirect", false, false, S::Follow},
    };
    for (const auto& c : cases)
        EXPECT_EQ(classifyRedirect(QUrl(QString::fromLatin1(c.url)), c.mainFrame, c.underWay), c.step)
            << c.url << " main " << c.mainFrame << " under way " << c.underWay;

    // A chain begun by a document's navigation, and only that, is new.
    EXPECT_TRUE(redirectRequestIsNew(NAVKIND_REDIRECT));
    // A redirect that carries one of these kinds belongs to a navigation that began otherwise, so
    // taking it as new would count one navigation twice.
    for (int begun : {NAVKIND_LINK, NAVKIND_TYPED, NAVKIND_FORM, NAVKIND_BACKFORWARD, NAVKIND_RELOAD, NAVKIND_OTHER})
        EXPECT_FALSE(redirectRequestIsNew(begun)) << begun;
}
