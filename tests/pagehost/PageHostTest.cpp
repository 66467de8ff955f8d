// Page windows against the real engine, hosted in a double of the main window
// and loading pages from the local test server.
#include "PageHostFixture.h"
#include "support/Wait.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "pagehost/cFiltratePages.h"
#include "pagehost/PagehostGlobals.h"
#include "pagehost/ShellSettings.h"
#include "uikit/cPopMenu.h"
#include "support/EngineEnv.h"
#include "support/DialogDriver.h"
#include "support/HttpTestServer.h"
#include "support/QStringPrinter.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>
#include <memory>

using namespace webctl;


// Title, address, status text, progress and back/forward state of the active
// page reach the main window; the tab shows the title.
TEST_F(PageHostTest, PageStateReachesTheMainWindow)
{
    // A progress picture, so that the progress box is drawn.
    QDir(dir.path()).mkpath("inc");
    QImage picture(100, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(dir.filePath("inc/Progress.bmp")));

    const int slot = open("/page/first");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(page);
    EXPECT_EQ(mainGlobals().gActivePage, slot);
    ASSERT_TRUE(WaitFor([&] { return main->captions.contains("Page first"); }, kWait));
    EXPECT_EQ(page->GetWebTitle(), "Page first");
    EXPECT_EQ(page->GetWebUrl(), url("/page/first"));
    EXPECT_EQ(main->entry(slot)->TabBtn->Caption(), "Page first");
    EXPECT_EQ(main->entry(slot)->TabBtn->tiptext(), url("/page/first"));
    // Taken off the strip and put back, the tab shows the page's title again.
    main->entry(slot)->setHided(true);
    main->entry(slot)->setHided(false);
    EXPECT_EQ(main->entry(slot)->TabBtn->Caption(), "Page first");
    EXPECT_EQ(main->combo->currentText(), url("/page/first"));
    EXPECT_TRUE(WaitFor([&] { return !main->progress->isVisible(); }, kWait)); // hidden once complete
    EXPECT_FALSE(main->mainBar.enabled.value(102, true));

    // A second navigation: back becomes available.
    page->Navigate(url("/links"));
    ASSERT_TRUE(waitFor(slot, url("/links")));
    ASSERT_TRUE(WaitFor([&] { return main->mainBar.enabled.value(102); }, kWait));
    EXPECT_TRUE(page->mCanBack);
    EXPECT_FALSE(main->mainBar.enabled.value(103, true));
    cPopMenu history;
    history.Create(0);
    page->SetHistoryButton(16, history); // the entries behind: the first page
    EXPECT_EQ(history.GetItemCount(), 1);
    page->SetHistoryButton(32, history); // none ahead
    EXPECT_EQ(history.GetItemCount(), 0);

    // Status text of the active page: the hovered link.
    main->window.activateWindow();
    for (int i = 0; i < 20 && !main->statusTexts.contains(url("/page/linked")); ++i) {
        QTest::mouseMove(page->webMe()->InputWidget(), QPoint(50 + i, 50));
        if (WaitFor([&] { return main->statusTexts.contains(url("/page/linked")); }, 500))
            break;
    }
    EXPECT_TRUE(main->statusTexts.contains(url("/page/linked")));
    EXPECT_EQ(main->entry(slot)->StatusText, main->statusTexts.last());

    // Back: forward becomes available and the address returns.
    page->callGo(-1);
    ASSERT_TRUE(waitFor(slot, url("/page/first")));
    ASSERT_TRUE(WaitFor([&] { return main->mainBar.enabled.value(103); }, kWait));
    EXPECT_EQ(main->locations.last(), url("/page/first"));
    // Nothing behind, and a number that is no step: neither navigates nor
    // fails (a failed step would leave a line in Error.Log); the one step
    // forward after them is the only navigation.
    appGlobals().gErrorLog.setLogFile(dir.filePath("Error.Log"));
    const qsizetype before = main->locations.size();
    page->callGo(-1);
    page->callGo(2);
    page->callGo(1);
    ASSERT_TRUE(waitFor(slot, url("/links")));
    ASSERT_GT(main->locations.size(), before);
    for (const QString& location : main->locations.mid(before))
        EXPECT_EQ(location, url("/links"));
    EXPECT_FALSE(QFile::exists(dir.filePath("Error.Log")));
    appGlobals().gErrorLog.setLogFile(QString());

    // A page that never finishes: the progress box stays up with the
    // progress drawn, and the browser goes on working.
    page->Navigate(url("/never"));
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/never") && main->progress->isVisible(); }, kWait));
    EXPECT_TRUE(page->webMe()->Busy());
    EXPECT_TRUE(WaitFor([&] { return main->progress->property("progressText").toString().endsWith('%'); },
                                kWait));
    const int slot2 = open("/page/second");
    EXPECT_EQ(mainGlobals().gActivePage, slot2);
    EXPECT_TRUE(main->captions.contains("Page second"));

    // Activating the first page again pushes its state; activating it twice
    // pushes nothing more.
    main->mdi->setActiveSubWindow(qobject_cast<QMdiSubWindow*>(page->FrameWindow()));
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gActivePage == slot; }, kWait));
    EXPECT_EQ(main->checkedTabs.last(), main->entry(slot)->TabBtn->index);
    EXPECT_EQ(main->captions.last(), page->GetWebTitle());
    const int captionsBefore = int(main->captions.size());
    page->FormActive();
    EXPECT_EQ(main->captions.size(), captionsBefore);
}

// The page's address is that of the navigation that completed last: a page
// sent elsewhere while its first "about:blank" is still loading ends up with
// the new address, not the blank one, in the page, the tab and the address
// box; navigations inside the document (a fragment, history.pushState, back
// over them) change the address as well.
TEST_F(PageHostTest, AddressFollowsTheNavigationThatCompletedLast)
{
    // A new blank page sent on while the blank page loads, as an address
    // typed into a fresh blank page is.
    const int slot = main->NewWebbrowser("about:blank", nullptr, back, false, -1, false);
    ASSERT_GT(slot, 0);
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(page);
    QObject::connect(page->webMe(), &WebBrowserControl::ProgressChange, page,
                     [&] { page->Navigate(url("/page/first")); }, Qt::SingleShotConnection);
    ASSERT_TRUE(waitFor(slot, url("/page/first")));
    EXPECT_TRUE(WaitFor([&] { return page->GetWebUrl() == url("/page/first"); }, kWait))
        << page->GetWebUrl().toStdString();
    EXPECT_EQ(main->combo->currentText(), url("/page/first"));
    EXPECT_EQ(main->entry(slot)->TabBtn->tiptext(), url("/page/first"));

    // In-page navigations: the address follows each; the document stays.
    struct Step {
        const char* what;
        std::function<void()> go;
        QString address;
    };
    const QString first = url("/page/first");
    const std::vector<Step> steps = {
        {"fragment", [&] { page->Navigate(first + "#part"); }, first + "#part"},
        {"script fragment", [&] { page->webMe()->ExecScript("location.hash = 'other'"); }, first + "#other"},
        {"pushState", [&] { page->webMe()->ExecScript("history.pushState({}, '', '/pushed/state')"); },
         url("/pushed/state")},
        {"blank", [&] { page->Navigate("about:blank"); }, "about:blank"},
        {"blank fragment", [&] { page->Navigate("about:blank#x"); }, "about:blank#x"},
    };
    for (const Step& step : steps) {
        step.go();
        EXPECT_TRUE(WaitFor(
            [&] { return page->GetWebUrl() == step.address && page->webMe()->LocationURL() == step.address; },
            kWait))
            << step.what << ": " << page->GetWebUrl().toStdString();
        EXPECT_EQ(main->locations.last(), step.address) << step.what;
        EXPECT_EQ(main->entry(slot)->TabBtn->tiptext(), step.address) << step.what;
    }
    EXPECT_FALSE(server->wasRequested("/pushed/state"));
}

// BeforeNavigate2 cancels navigations through the page rules: an outside
// program takes the address (started with an argument list), the page stays;
// a missing program cancels all the same; links of a page whose links all
// open new pages go to a new page.
TEST_F(PageHostTest, NavigationsCancelledBeforeTheyStart)
{
    // The outside program: a script that writes its arguments to a file.
    const QString out = dir.filePath("args.txt");
    const QString script = dir.filePath("take.sh");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> '%1'; done\n").arg(out).toUtf8());
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    PageRuleEntry exe = Rule(1, url("/page/OUTSIDE"));
    exe.ExePath = script;
    exe.Params = "--open %url% ;touch x";
    addRule(exe);
    PageRuleEntry missing = Rule(1, url("/page/missing"));
    missing.ExePath = dir.filePath("no-such-program");
    missing.Params = "%url%";
    addRule(missing);

    const int slot = open("/");
    frmBrowser* page = main->page(slot);

    // Navigate without outside programs: the page loads the address.
    page->Navigate(url("/page/outside"), false);
    ASSERT_TRUE(waitFor(slot, url("/page/outside")));
    EXPECT_FALSE(QFile::exists(out));

    // With them: the program gets the address as given, the page stays.
    server->clearRequests();
    page->Navigate(url("/page/Outside?Q=1"), true);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(out); }, kWait));
    QFile f(out);
    ASSERT_TRUE(WaitFor([&] { return f.open(QIODevice::ReadOnly) && f.readAll().count('\n') >= 3; }, kWait));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QStringList args = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(args, (QStringList{"--open", url("/page/Outside?Q=1"), ";touch"}) << "x");
    EXPECT_FALSE(QFile::exists(dir.filePath("x")));
    EXPECT_EQ(page->webMe()->LocationURL(), url("/page/outside"));

    // The navigation-started flag stays set, so the next navigation skips
    // the rules once; the one after it is checked again in BeforeNavigate2.
    page->webMe()->Navigate(url("/page/missing"));
    ASSERT_TRUE(waitFor(slot, url("/page/missing")));
    server->clearRequests();
    QSignalSpy asked(page->webMe(), &WebBrowserControl::BeforeNavigate2);
    page->webMe()->Navigate(url("/page/missing?again"));
    ASSERT_TRUE(WaitFor([&] { return !asked.isEmpty(); }, kWait));
    EXPECT_EQ(asked.first().at(1).toString(), url("/page/missing?again"));
    page->webMe()->Navigate(url("/page/after"));
    ASSERT_TRUE(waitFor(slot, url("/page/after")));
    EXPECT_FALSE(server->wasRequested("/page/missing"));

    // Every link to a new page: the click opens a page, the current stays.
    page->IsAllOpenNew = 1;
    page->Navigate(url("/links"));
    ASSERT_TRUE(waitFor(slot, url("/links")));
    const int before = mainGlobals().gPageCount;
    ASSERT_TRUE(clickUntil(page, [&] { return mainGlobals().gPageCount > before; }));
    EXPECT_EQ(main->newPages.last().url, url("/page/linked"));
    EXPECT_EQ(page->webMe()->LocationURL(), url("/links"));
    // A script's navigation of the loaded page moves too; the page stays.
    const int beforeScript = mainGlobals().gPageCount;
    page->webMe()->ExecScript(QStringLiteral("location.href = '/page/scripted';"));
    ASSERT_TRUE(WaitFor([&] { return mainGlobals().gPageCount > beforeScript; }, kWait));
    EXPECT_EQ(main->newPages.last().url, url("/page/scripted"));
    EXPECT_EQ(page->webMe()->LocationURL(), url("/links"));
}

// A window that the program's own script opens passes the pop-up filter,
// in the page and in a frame of a run in every frame; the same page's own
// script, later, is blocked.
TEST_F(PageHostTest, TheProgramsScriptsOpenWindowsPastTheFilter)
{
    server->setPage("/framed", "<html><head><title>Framed</title></head><body>"
                               "<iframe src=\"/page/inner\"></iframe></body></html>");
    const int slot = open("/framed");
    frmBrowser* page = main->page(slot);
    page->mPvnPop = 3;
    ASSERT_TRUE(server->wasRequested("/page/inner"));
    const struct {
        const char* target;
        int runType;
        const char* code;
    } cases[] = {
        {"/page/fromtop", 0, "window.open('/page/fromtop')"},
        {"/page/fromframe", 1, "if (window !== window.top) window.open('/page/fromframe')"},
    };
    for (const auto& c : cases) {
        const int pages = mainGlobals().gPageCount;
        const int blocked = gFiltratePages().count();
        page->RunScript(QString::fromLatin1(c.code), QStringLiteral("javascript"), c.runType);
        EXPECT_TRUE(WaitFor([&] { return mainGlobals().gPageCount == pages + 1; }, kWait)) << c.target;
        EXPECT_TRUE(WaitFor([&] { return server->wasRequested(c.target); }, kWait)) << c.target;
        EXPECT_EQ(gFiltratePages().count(), blocked) << c.target;
        // The mark clears when the run's answer is back, which may come
        // after the window it opened.
        EXPECT_TRUE(WaitFor([&] { return !page->newInSelfScript; }, kWait)) << c.target;
    }
    // The page's own script opening a window from a timer: blocked.
    const int blocked = gFiltratePages().count();
    page->webMe()->ExecScript(QStringLiteral("setTimeout(function() { window.open('/page/ownlater'); }, 10)"));
    EXPECT_TRUE(WaitFor([&] { return gFiltratePages().count() == blocked + 1; }, kWait));
    EXPECT_FALSE(server->wasRequested("/page/ownlater"));
}

// Pop-ups: one opened by a timer is blocked, recorded in the program-wide
// and the page's lists and announced; one opened by a click opens as a page
// right after its opener with the opener's download-control word and pop-up
// level. A page that opens 100 windows in a loop leaves the browser working.
TEST_F(PageHostTest, PopupsBlockedOrOpenedAfterTheirOpener)
{
    const int first = open("/page/x");
    const int slot = open("/popup-timer");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(WaitFor([&] { return gFiltratePages().count() > 0; }, kWait));
    EXPECT_EQ(gFiltratePages().Entries().first().Url, url("/page/timed"));
    EXPECT_EQ(gFiltratePages().Entries().first().ParentUrl, url("/popup-timer"));
    EXPECT_EQ(page->BlockedUrls(), QStringList{url("/page/timed")});
    EXPECT_TRUE(page->cmdInfo()->isVisible());
    EXPECT_EQ(page->cmdInfo()->text(), QStringLiteral("拦截了弹出页面 (左击关闭,右击显示列表)"));
    EXPECT_EQ(page->webMe()->geometry().top(), 24);
    EXPECT_FALSE(server->wasRequested("/page/timed"));
    page->cmdInfo_Click();
    EXPECT_FALSE(page->cmdInfo()->isVisible());
    EXPECT_EQ(page->webMe()->geometry().top(), 0);
    EXPECT_EQ(page->webMe()->width(), page->width() + 2);

    // A user's click: opens as a page after the opener's tab, inheriting.
    page->setDL_Image(false);
    page->mPvnPop = 3;
    page->Navigate(url("/popup-click"));
    ASSERT_TRUE(waitFor(slot, url("/popup-click")));
    const int pages = mainGlobals().gPageCount;
    ASSERT_TRUE(clickUntil(page, [&] { return mainGlobals().gPageCount > pages; }));
    int popped = 0;
    for (int i = 1; i <= kMaxPages; ++i)
        if (main->page(i) && i != first && i != slot)
            popped = i;
    ASSERT_GT(popped, 0);
    ASSERT_TRUE(waitFor(popped, url("/page/popped")));
    frmBrowser* child = main->page(popped);
    EXPECT_EQ(child->DownloadWord(), page->DownloadWord());
    EXPECT_FALSE(child->DL_Image());
    EXPECT_EQ(child->mPvnPop, 3);
    EXPECT_EQ(child->webMe()->DownloadControl(), page->DownloadWord());
    EXPECT_EQ(main->entry(popped)->TabBtn->index, main->entry(slot)->TabBtn->index + 1);
    EXPECT_TRUE(main->newPages.last().formGiven);
    EXPECT_TRUE(server->wasRequested("/page/popped"));

    // The same from a page of a local file: the window opens as one page of
    // its own, and the opener keeps its page (the button opens one window,
    // however often it is clicked).
    QTemporaryDir files;
    const auto writeFile = [&](const char* name, const QByteArray& html) {
        QFile f(files.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(html);
    };
    writeFile("opener.html", "<html><head><title>opener</title></head><body><button style=\"position:absolute;"
                             "left:0;top:0;width:400px;height:300px\" onclick=\"if (!window.opened)"
                             " window.opened = window.open('popped.html')\">x</button></body></html>");
    writeFile("popped.html", "<html><head><title>popped</title></head><body>popped</body></html>");
    const QString opener = QUrl::fromLocalFile(files.filePath(QStringLiteral("opener.html"))).toString();
    const QString poppedFile = QUrl::fromLocalFile(files.filePath(QStringLiteral("popped.html"))).toString();
    page->mPvnPop = 2;
    page->Navigate(opener);
    ASSERT_TRUE(waitFor(slot, opener));
    const int pagesBeforeFile = mainGlobals().gPageCount;
    ASSERT_TRUE(clickUntil(page, [&] { return mainGlobals().gPageCount > pagesBeforeFile; }));
    int fromFile = 0;
    for (int i = 1; i <= kMaxPages; ++i)
        if (main->page(i) && i != first && i != slot && i != popped)
            fromFile = i;
    ASSERT_GT(fromFile, 0);
    EXPECT_TRUE(waitFor(fromFile, poppedFile));
    EXPECT_EQ(page->webMe()->LocationURL(), opener);
    EXPECT_EQ(mainGlobals().gPageCount, pagesBeforeFile + 1);
    EXPECT_EQ(main->entry(fromFile)->TabBtn->index, main->entry(slot)->TabBtn->index + 1);

    // 100 windows from a timer loop: the first are blocked and recorded
    // (the page's list keeps each address once), then the engine refuses the
    // rest by itself; no page opens, nothing is requested, and the page goes
    // on navigating at once.
    server->setPage("/popup-loop", "<html><head><title>Loop</title></head><body><script>"
                                   "setTimeout(function(){ for (var i = 0; i < 100; i++)"
                                   " window.open('/page/loop' + (i % 5));"
                                   " document.title = 'looped'; }, 50);</script></body></html>");
    const int blockedBefore = gFiltratePages().count();
    const int pagesBefore = mainGlobals().gPageCount;
    page->Navigate(url("/popup-loop"));
    ASSERT_TRUE(WaitFor([&] { return page->GetWebTitle() == "looped"; }, kWait));
    EXPECT_EQ(gFiltratePages().count(), blockedBefore + 10);
    EXPECT_EQ(page->BlockedUrls().size(), 1 + 5);
    EXPECT_EQ(mainGlobals().gPageCount, pagesBefore);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(server->wasRequested(QByteArray("/page/loop") + QByteArray::number(i)));
    // A navigation inside the document does not give it its windows back.
    EXPECT_FALSE(page->webMe()->ScriptWindows());
    page->webMe()->ExecScript("location.hash = 'again'");
    ASSERT_TRUE(WaitFor([&] { return page->GetWebUrl() == url("/popup-loop") + "#again"; }, kWait));
    EXPECT_FALSE(page->webMe()->ScriptWindows());
    page->Navigate(url("/page/responsive"));
    EXPECT_TRUE(waitFor(slot, url("/page/responsive")));
    // The next document may ask for windows again.
    EXPECT_TRUE(page->webMe()->ScriptWindows());
}

// A page rule switches pictures and scripts off for a new page: the server
// never sees them; without the rule it does (so the check can fail).
TEST_F(PageHostTest, PageRulesAndDownloadSwitchesKeepRequestsFromTheServer)
{
    server->setPage("/both", "<html><head><title>Both</title><script src=\"/res/app.js\"></script></head>"
                             "<body><img src=\"/res/pic.png\"></body></html>");
    open("/both");
    EXPECT_TRUE(server->wasRequested("/res/pic.png"));
    EXPECT_TRUE(server->wasRequested("/res/app.js"));

    PageRuleEntry rule = Rule(0, url("/both"));
    rule.DlImage = 0;
    rule.DlScript = 0;
    rule.PopupLevel = 0;
    rule.OpenNew = -1;
    addRule(rule);
    server->clearRequests();
    const int slot = open("/both?ruled");
    frmBrowser* page = main->page(slot);
    EXPECT_FALSE(page->DL_Image());
    EXPECT_FALSE(page->DL_Script());
    EXPECT_EQ(page->DownloadWord(), 0x70 + 0x400 - 0x10 + 0x80);
    EXPECT_EQ(page->IsAllOpenNew, 1);
    EXPECT_EQ(page->mPvnPop, 0);
    EXPECT_EQ(main->popupButton.last(), 0);
    EXPECT_TRUE(main->smallBar.checked.value(108));
    EXPECT_TRUE(server->wasRequested("/both"));
    EXPECT_FALSE(server->wasRequested("/res/pic.png"));
    EXPECT_FALSE(server->wasRequested("/res/app.js"));

    // The unforced rule applied to the page's first address only. Switching
    // everything on or off holds for the page and for the program: new pages
    // start with everything off after "off".
    page->IsAllOpenNew = 0;
    appGlobals().gDlctlDlActiveX = 0;
    page->Dl_EnableAll(true);
    page->Navigate(url("/both?second"));
    ASSERT_TRUE(waitFor(slot, url("/both?second")));
    EXPECT_TRUE(page->DL_Image());
    EXPECT_TRUE(page->Dl_DlActiveX());
    EXPECT_EQ(page->DownloadWord(), 0x70);
    const AppGlobals& g = appGlobals();
    for (int16_t programWide : {g.gDlctlImage, g.gDlctlBgSound, g.gDlctlVideo, g.gDlctlScript, g.gDlctlActiveX,
                                g.gDlctlJavaApplet, g.gDlctlDlActiveX})
        EXPECT_NE(programWide, 0);
    page->Dl_EnableAll(false);
    EXPECT_EQ(page->DownloadWord(), 0x780);
    for (int16_t programWide : {g.gDlctlImage, g.gDlctlBgSound, g.gDlctlVideo, g.gDlctlScript, g.gDlctlActiveX,
                                g.gDlctlJavaApplet, g.gDlctlDlActiveX})
        EXPECT_EQ(programWide, 0);
    // A page no rule names: it starts from the program's switches.
    server->setPage("/fresh", "<html><head><script src=\"/res/app.js\"></script></head>"
                              "<body><img src=\"/res/pic.png\"></body></html>");
    server->clearRequests();
    frmBrowser* fresh = main->page(open("/fresh"));
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->DownloadWord(), 0x780);
    EXPECT_FALSE(server->wasRequested("/res/pic.png"));
    EXPECT_FALSE(server->wasRequested("/res/app.js"));
    page->Dl_EnableAll(true);
}

// The URL filter judges new windows only: the page added to it and the
// pictures of a filtered address still load; a pop-up of a filtered address
// is blocked and never requested.
TEST_F(PageHostTest, UrlFilterJudgesNewWindowsOnly)
{
    server->setPage("/listed", "<html><head><title>Listed</title></head><body><p>listed</p></body></html>");
    const int slot = open("/listed");
    frmBrowser* page = main->page(slot);
    page->AddToUrlFilter(); // the current address, lower-cased
    page->AddToUrlFilter(); // twice: two equal entries
    EXPECT_EQ(appGlobals().gUrlFilterCount, 2);
    EXPECT_EQ(appGlobals().gUrlFilters.value(1), url("/listed").toLower());
    EXPECT_EQ(appGlobals().gUrlFilters.value(2), url("/listed").toLower());
    server->clearRequests();
    page->RefreshWeb();
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/listed"); }, kWait));
    ASSERT_TRUE(waitFor(slot, url("/listed")));
    frmBrowser* again = main->page(open("/listed"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->GetWebUrl(), url("/listed"));

    server->setPage("/filtered-popup",
                    "<html><head><title>F</title></head><body><img src=\"/ads/pic.png\">"
                    "<button style=\"position:absolute;left:0;top:0;width:400px;height:300px\""
                    " onclick=\"window.open('/ads/window')\">x</button></body></html>");
    appGlobals().gUrlFilters.append(url("/ads/"));
    appGlobals().gUrlFilterCount = 3;
    server->clearRequests();
    page->Navigate(url("/filtered-popup"));
    ASSERT_TRUE(waitFor(slot, url("/filtered-popup")));
    EXPECT_TRUE(server->wasRequested("/ads/pic.png"));
    ASSERT_TRUE(clickUntil(page, [&] { return !page->BlockedUrls().isEmpty(); }));
    EXPECT_EQ(page->BlockedUrls(), QStringList{url("/ads/window")});
    EXPECT_FALSE(server->wasRequested("/ads/window"));
    EXPECT_TRUE(server->wasRequested("/filtered-popup"));
}

// Bad input: blank, "javascript:" and scheme-less addresses, a certificate
// error; and a page closed by its own script leaves the tab strip.
TEST_F(PageHostTest, BadAddressesCertificateErrorsAndScriptClose)
{
    const int slot = open("/page/start");
    frmBrowser* page = main->page(slot);
    for (const QString& bad : {QString(), QStringLiteral("   "), QStringLiteral("javascript:document.title='ran'")}) {
        page->Navigate(bad);
        ASSERT_TRUE(WaitForPostedEvents());
    }
    page->Navigate("  " + url("/page/trimmed") + "  ");
    ASSERT_TRUE(waitFor(slot, url("/page/trimmed")));
    EXPECT_NE(page->GetWebTitle(), "ran");
    QString noScheme = url("/page/noscheme");
    noScheme.remove("http://");
    page->Navigate(noScheme);
    ASSERT_TRUE(waitFor(slot, url("/page/noscheme")));

    if (server->startTls()) {
        const int drawsBefore = main->urlIconDraws;
        page->Navigate(server->tlsUrl("/secure").toString());
        ASSERT_TRUE(WaitFor([&] { return page->SSLErrorProblem > 0; }, kWait));
        EXPECT_EQ(main->entry(slot)->TabBtn->SSLErrorProblem, page->SSLErrorProblem);
        EXPECT_GT(main->urlIconDraws, drawsBefore);
        EXPECT_FALSE(server->wasRequested("/secure"));
        // The next navigation clears the mark.
        page->Navigate(url("/page/after-tls"));
        ASSERT_TRUE(waitFor(slot, url("/page/after-tls")));
        EXPECT_EQ(page->SSLErrorProblem, 0);
        EXPECT_EQ(main->entry(slot)->TabBtn->SSLErrorProblem, 0);
    }

    // window.close() of a page removes it like a user's close.
    const int closing = open("/page/closing");
    const long tabs = main->tabs->count();
    QPointer<frmBrowser> closingPage = main->page(closing);
    closingPage->webMe()->ExecScript("window.close()");
    ASSERT_TRUE(WaitFor([&] { return main->unloads.contains(closing); }, kWait));
    EXPECT_EQ(main->tabs->count(), tabs - 1);
    EXPECT_FALSE(main->entry(closing));
    EXPECT_TRUE(WaitFor([&] { return closingPage.isNull(); }, kWait));

    // Closed through the main window: no call back.
    const int unloads = int(main->unloads.size());
    main->UnloadBrowser(slot);
    EXPECT_EQ(main->unloads.size(), unloads + 1);
    EXPECT_EQ(mainGlobals().gPageCount, 0);
    EXPECT_EQ(mainGlobals().gActivePage, 0);
    EXPECT_FALSE(mainGlobals().gClosingPage);
}

// [Visual] Font sets the text font of every frame's document once it is
// complete; a page opened while the key is empty keeps the page's own font.
TEST_F(PageHostTest, DocumentFontFromTheSettingsInEveryFrame)
{
    FrameAgent::registerOperation(QStringLiteral("test.bodyFont"),
                                  QStringLiteral("function() { return document.body ? document.body.style.fontFamily : null; }"));
    auto bodyFonts = [](frmBrowser* page) {
        QStringList fonts;
        bool done = false;
        page->webMe()->RunAgent(QStringLiteral("test.bodyFont"), QVariant(), [&](const FrameResults& results) {
            for (const FrameResult& r : results)
                fonts << (r.answered ? r.value.toString().remove(u'"') : QStringLiteral("<no answer>"));
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return fonts;
    };
    const QString ini = dir.filePath("tarnwick.ini");
    const int plain = open("/frames");
    EXPECT_EQ(bodyFonts(main->page(plain)), QStringList(4, QString()));

    cINIFile settings;
    settings.IniFile = ini;
    ASSERT_TRUE(settings.WriteKey("Visual", "Font", u"  AR PL UMing CN "_qs));
    const int slot = open("/frames");
    frmBrowser* page = main->page(slot);
    EXPECT_TRUE(WaitFor([&] { return bodyFonts(page) == QStringList(4, "AR PL UMing CN"); }, kWait))
        << bodyFonts(page).join(", ").toStdString();
}

// The page as a picture: the visible part and the whole page are saved in
// the extension's format; a file name without an extension saves nothing and
// tells the user. The source opens as a page right after its page.
TEST_F(PageHostTest, PagePictureAndSourceView)
{
    server->setPage("/tall", "<html><head><title>Tall</title></head>"
                             "<body style=\"margin:0\"><div style=\"height:3000px;background:#208040\"></div></body></html>");
    const int slot = open("/tall");
    frmBrowser* page = main->page(slot);
    const QString visible = dir.filePath("visible.png");
    const QString whole = dir.filePath("whole.jpg");
    // The page's first frame may reach the view after its document is
    // complete (later still on a busy machine): what the page shows is
    // taken once it shows the page.
    ASSERT_TRUE(WaitFor(
        [&] {
            const QImage now = page->webMe()->CaptureVisibleArea();
            return !now.isNull() && QColor(now.pixel(10, 10)) == QColor(0x20, 0x80, 0x40);
        },
        kWait));
    page->SaveWebAsPic(visible, true);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(visible); }, kWait));
    QImage shot(visible);
    EXPECT_EQ(shot.height(), page->webMe()->InputWidget()->height());
    EXPECT_EQ(QColor(shot.pixel(10, 10)), QColor(0x20, 0x80, 0x40));
    page->SaveWebAsPic(whole, false);
    ASSERT_TRUE(WaitFor([&] { return QFile::exists(whole); }, kWait));
    EXPECT_EQ(QImageReader(whole).format(), "jpeg");
    EXPECT_GE(QImage(whole).height(), 3000);

    // The picture of a whole page that fits its view arrives in the engine's
    // answer: the failure is told in a box that leaves the engine free
    // (while it waits for the user, the page still answers the program).
    // Either way the user is told.
    frmBrowser* fits = main->page(open("/page/fits"));
    ASSERT_TRUE(fits);
    for (const bool visibleOnly : {true, false}) {
        frmBrowser* shot = visibleOnly ? page : fits;
        QString told;
        bool answeredMeanwhile = false;
        answerNextModal<QMessageBox>([&](QMessageBox* box) {
            told = box->windowTitle() + "|" + box->text();
            auto answered = std::make_shared<bool>(false);
            QVariantMap word;
            word["word"] = QStringLiteral("x");
            shot->webMe()->RunAgent(QStringLiteral("pagehost.findAll"), word,
                                    [answered](const FrameResults& r) { *answered = !r.isEmpty(); });
            answeredMeanwhile = WaitFor([&] { return *answered; }, kWait);
            box->accept();
        });
        shot->SaveWebAsPic(dir.filePath("no-extension"), visibleOnly);
        EXPECT_TRUE(WaitFor([&] { return !told.isEmpty(); }, kWait)) << visibleOnly;
        EXPECT_EQ(told, QStringLiteral("错误|发生错误，没有完成网页截图……\r\n很可能是当前页不是网页。"));
        EXPECT_TRUE(answeredMeanwhile) << visibleOnly;
        EXPECT_FALSE(QFile::exists(dir.filePath("no-extension")));
    }

    open("/page/other"); // the source page goes between the two
    page->ViewSource();
    const QString source = "view-source:" + url("/tall");
    EXPECT_EQ(main->newPages.last().url, source);
    EXPECT_EQ(main->newPages.last().tabIndex, main->entry(slot)->TabBtn->index + 1);
    EXPECT_TRUE(WaitFor(
        [&] {
            for (int i = 1; i <= kMaxPages; ++i)
                if (main->page(i) && main->page(i)->webMe()->LocationURL() == source && !main->page(i)->webMe()->Busy())
                    return true;
            return false;
        },
        kWait));
}

// The frame under a screen point, with the real engine: nested frames, the
// page itself, and a point outside the page.
TEST_F(PageHostTest, FindFrameFromPointGivesTheInnermostFrame)
{
    const char* frame = "position:absolute;border:0;";
    server->setPage("/fp/outer", QByteArray("<html><body style=\"margin:0\"><iframe style=\"") + frame
                                     + "left:100px;top:50px;width:400px;height:300px\" src=\"/fp/mid\"></iframe></body></html>");
    server->setPage("/fp/mid", QByteArray("<html><body style=\"margin:0\"><iframe style=\"") + frame
                                   + "left:20px;top:30px;width:100px;height:80px\" src=\"/fp/inner\"></iframe></body></html>");
    server->setPage("/fp/inner", "<html><body>inner</body></html>");
    const int slot = open("/fp/outer");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(WaitFor([&] { return server->wasRequested("/fp/inner"); }, kWait));
    auto frameAt = [&](QPoint viewPoint) {
        const QPoint screen = page->webMe()->InputWidget()->mapToGlobal(viewPoint);
        QString path = QStringLiteral("<no answer>");
        bool done = false;
        page->FindFrameFromPoint(screen.x(), screen.y(), [&](const QString& p) {
            // A frame is named with its document after its path.
            path = p.isNull() ? p : p.section(QLatin1Char('#'), 0, 0);
            done = true;
        });
        EXPECT_TRUE(WaitFor([&] { return done; }, kWait));
        return path;
    };
    EXPECT_TRUE(WaitFor([&] { return frameAt({130, 90}) == "0.0"; }, kWait)) << frameAt({130, 90}).toStdString();
    EXPECT_EQ(frameAt({300, 200}), "0");
    EXPECT_EQ(frameAt({50, 20}), "");
    EXPECT_TRUE(frameAt({-5, -5}).isNull());
}

// Adding the page to a favourites folder given relative to the program
// folder: the dialog starts there with the title made fit for a file name
// and the chosen file becomes an Internet shortcut; a cancelled dialog
// writes nothing and tells nothing.
TEST_F(PageHostTest, AddToFavoriteWritesTheShortcutTheDialogNames)
{
    server->setPage("/fav", "<html><head><title>a:b/c</title></head><body>x</body></html>");
    const int slot = open("/fav");
    frmBrowser* page = main->page(slot);
    ASSERT_TRUE(WaitFor([&] { return page->GetWebTitle() == "a:b/c"; }, kWait));
    appGlobals().gFavUseDefaultPath = 0;
    appGlobals().gFavCustomPath = ".\\fav";
    QDir(dir.path()).mkpath("fav/news");

    QString offeredName;
    QStringList offeredFolders;
    answerNextModal<QDialog>([&](QDialog* d) {
        auto* name = d->findChild<QLineEdit*>("name");
        auto* folder = d->findChild<QComboBox*>("folder");
        if (!name || !folder)
            return d->reject();
        offeredName = name->text();
        for (int i = 0; i < folder->count(); ++i)
            offeredFolders << folder->itemData(i).toString();
        folder->setCurrentIndex(1);
        d->accept();
    });
    page->AddFavorite("http://elsewhere/", "ignored");
    EXPECT_EQ(offeredName, "abc");
    EXPECT_EQ(offeredFolders, (QStringList{dir.filePath("fav"), dir.filePath("fav/news")}));
    cINIFile shortcut;
    shortcut.IniFile = dir.filePath("fav/news/abc.url");
    EXPECT_EQ(shortcut.ReadKey("InternetShortcut", "URL", "<none>"), url("/fav"));

    bool dialogShown = false;
    answerNextModal<QDialog>([&](QDialog* d) {
        dialogShown = true;
        d->reject();
    });
    page->AddToFavorite();
    EXPECT_TRUE(dialogShown);
    EXPECT_EQ(QDir(dir.filePath("fav")).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(QApplication::activeModalWidget());
}
