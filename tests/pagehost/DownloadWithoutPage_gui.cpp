// A download whose page is gone by the time the engine hands it over: the
// user closes the tab just as the file it went to turns into a download.
// The engine then delivers a request that has no page at all; the download
// is still asked about and saved whole.
#include "DownloadFolderFixture.h"

#include "platform/webctl.h"
#include "platform/webctl_Download.h"
#include "support/DialogDriver.h"
#include "support/Wait.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <algorithm>
#include <memory>
#include <vector>

using namespace webctl;

namespace {

class DownloadWithoutPageGui : public DownloadFolderTest {
protected:
    // A closed tab's page goes at once, as it would at the end of a run.
    void SetUp() override
    {
        m_keptMs = SetRetiredPageKeepMs(0);
        DownloadFolderTest::SetUp();
    }
    void TearDown() override
    {
        DownloadFolderTest::TearDown();
        SetRetiredPageKeepMs(m_keptMs);
    }
    int m_keptMs = 0;
};

// The tab goes a moment after its navigation stopped short of a document
// (the file became a download). Closed too soon, the engine drops the
// download; too late, it hands it over while the page is still there. In
// between, a few milliseconds wide, it hands over a request without a page.
// That moment depends on the engine's threads and the machine's load, so the
// tries close the tab later after each dropped download and sooner after
// each that came with its page, and so keep to the moment, until one
// download arrives without its page: that one is asked about and saved
// whole. The others are cancelled at the prompt.
TEST_F(DownloadWithoutPageGui, AFileWhosePageClosedAsItTurnedIntoADownloadIsStillAskedAboutAndSaved)
{
    const QByteArray body = QByteArray("orphan file ").repeated(5000);
    struct Try {
        QString name;
        QPointer<QWebEnginePage> page;
        bool delivered = false;
        bool pageless = false;
        bool prompted = false;
    };
    std::vector<std::unique_ptr<Try>> tries;
    auto tryOf = [&](const QString& name) -> Try* {
        for (const auto& t : tries)
            if (t->name == name)
                return t.get();
        return nullptr;
    };
    QWebEngineProfile* profile = nullptr;
    QMetaObject::Connection heard;
    // Prompts of deliveries that came with their page are cancelled; the
    // first without one is saved.
    ModalSequence sequence([&](QWidget* w) {
        if (auto* prompt = qobject_cast<DownloadPrompt*>(w)) {
            Try* t = tryOf(prompt->findChild<QLabel*>("fileName")->text());
            const char* button = t && t->pageless ? "save" : "cancel";
            if (t)
                t->prompted = true;
            QMetaObject::invokeMethod(
                prompt, [prompt, button] { QTest::mouseClick(prompt->findChild<QPushButton*>(button), Qt::LeftButton); },
                Qt::QueuedConnection);
        } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
            QMetaObject::invokeMethod(
                dialog,
                [dialog] { QTest::keyClick(dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")), Qt::Key_Return); },
                Qt::QueuedConnection);
        }
    });

    Try* pageless = nullptr;
    constexpr int kTries = 60;
    // Coarse steps until the first download that came with its page, then
    // single milliseconds about the moment.
    int delayMs = 0, stepMs = 3;
    for (int i = 0; i < kTries && !pageless; ++i) {
        const QByteArray path = "/dl/orphan-" + QByteArray::number(i) + ".bin";
        HttpTestServer::Response r;
        r.contentType = "application/octet-stream";
        r.body = body;
        server->setResponse(path, r);
        tries.push_back(std::make_unique<Try>());
        Try* t = tries.back().get();
        t->name = QString::fromLatin1(path.mid(4));

        bool back = false;
        const int slot = main->NewWebbrowser(url(path.constData()), nullptr, back, false, -1, false);
        ASSERT_GT(slot, 0);
        frmBrowser* page = main->page(slot);
        ASSERT_TRUE(page && page->webMe());
        WebBrowserControl* control = page->webMe();
        t->page = control->findChild<QWebEnginePage*>();
        ASSERT_TRUE(t->page);
        if (!profile) {
            profile = t->page->profile();
            // Heard after the browser's own handler has taken the request.
            heard = QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile,
                                     [&](QWebEngineDownloadRequest* request) {
                                         if (Try* to = tryOf(request->url().fileName())) {
                                             to->delivered = true;
                                             to->pageless = !to->page;
                                         }
                                     });
        }
        QObject::connect(control, &WebBrowserControl::NavigateStopped, &main->window, [this, slot, delayMs] {
            QTimer::singleShot(delayMs, &main->window, [this, slot] { main->UnloadBrowser(slot); });
        });
        // Handed over, or dropped with its page.
        ASSERT_TRUE(WaitFor([&] { return t->delivered || !t->page; }, kWait)) << "the page never closed";
        if (!t->delivered)
            (void)WaitFor([&] { return t->delivered; }, 3000);
        if (t->pageless) {
            pageless = t;
        } else if (t->delivered) {
            stepMs = 1;
            delayMs = std::max(0, delayMs - stepMs);
        } else {
            delayMs = std::min(delayMs + stepMs, 200);
        }
    }
    // The moment is the engine's: on some machines no try meets it, and
    // then there is no such download to ask about.
    if (!pageless)
        GTEST_SKIP() << "no download arrived without its page in " << kTries << " tries";
    // Asked about, and saved whole.
    ASSERT_TRUE(WaitFor([&] { return pageless->prompted; }, kWait)) << "no prompt";
    ASSERT_TRUE(WaitFor([&] { return QFileInfo::exists(QDir(folder).filePath(pageless->name)); }, kWait))
        << inFolder().join(',').toStdString();
    ASSERT_TRUE(WaitFor(
        [&] {
            const QList<DownloadWindow*> windows = Downloads::instance()->Windows();
            return !windows.isEmpty() && windows.last()->outcome() != DownloadWindow::Outcome::Running;
        },
        kWait));
    DownloadWindow* w = Downloads::instance()->Windows().last();
    EXPECT_EQ(w->outcome(), DownloadWindow::Outcome::Completed) << w->statusText().toStdString();
    QFile saved(QDir(folder).filePath(pageless->name));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_TRUE(saved.readAll() == body);
    QObject::disconnect(heard);
}

} // namespace
