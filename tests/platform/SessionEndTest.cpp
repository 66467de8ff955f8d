// The session's end: real signals sent to this process reach the handler on
// the event loop, once; the session manager's request to quit takes the same
// road, its checkpoint does not.
#include "platform/sessionend.h"
#include "support/QStringPrinter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vector>

namespace {

class SessionEndTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QString why;
        ASSERT_TRUE(sessionend::Install(&why)) << why.toStdString();
        sessionend::SetNoticeSink([this](const QString& text) { notices.append(text); });
        sessionend::SetHandler([this](sessionend::Cause cause) { causes.push_back(cause); });
    }
    void TearDown() override
    {
        sessionend::Uninstall();
        sessionend::SetHandler(nullptr);
        sessionend::SetCheckpointHandler(nullptr);
        sessionend::SetNoticeSink(nullptr);
        sessionend::ResetForTest();
    }
    std::vector<sessionend::Cause> causes;
    QStringList notices;
};

TEST_F(SessionEndTest, EachSignalReachesTheHandlerOnTheEventLoop)
{
    const struct {
        int signo;
        sessionend::Cause cause;
    } cases[] = {
        {SIGTERM, sessionend::Cause::Terminate},
        {SIGHUP, sessionend::Cause::HangUp},
        {SIGINT, sessionend::Cause::Interrupt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(sessionend::CauseText(c.cause).toStdString());
        causes.clear();
        sessionend::ResetForTest();
        ASSERT_EQ(::kill(::getpid(), c.signo), 0);
        // The process lives on, and nothing ran inside the signal handler.
        EXPECT_TRUE(causes.empty());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !causes.empty(); }, 10000));
        ASSERT_EQ(causes.size(), 1u);
        EXPECT_EQ(causes.front(), c.cause);
        EXPECT_TRUE(sessionend::Ending());
    }
}

TEST_F(SessionEndTest, ASecondSignalDuringTheCloseIsNotedAndGoesNoFurther)
{
    // The handler's close runs an event loop of its own (as a close that
    // waits for a dialog does) while more signals come.
    QStringList noticedDuringClose;
    bool closed = false;
    sessionend::SetHandler([&](sessionend::Cause cause) {
        causes.push_back(cause);
        ::kill(::getpid(), SIGTERM);
        ::kill(::getpid(), SIGINT);
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (notices.size() >= 2)
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        noticedDuringClose = notices;
        closed = true;
    });
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 20000));
    EXPECT_EQ(causes, std::vector<sessionend::Cause>{sessionend::Cause::Terminate});
    ASSERT_EQ(noticedDuringClose.size(), 2);
    EXPECT_TRUE(noticedDuringClose.at(0).contains(QStringLiteral("SIGTERM while the program closes: ignored")))
        << noticedDuringClose.at(0).toStdString();
    EXPECT_TRUE(noticedDuringClose.at(1).contains(QStringLiteral("SIGINT while the program closes: ignored")))
        << noticedDuringClose.at(1).toStdString();
    // And after the close, a signal still reaches nothing but the notices.
    ASSERT_EQ(::kill(::getpid(), SIGHUP), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 3; }, 10000));
    EXPECT_EQ(causes.size(), 1u);
}

// The session manager's request to save (a checkpoint, or the save before
// its end) makes the saves and leaves the program running; an end taken
// later is the first end. Once an end is under way a request to save goes
// no further: the close makes its own saves.
TEST_F(SessionEndTest, TheSessionManagersSaveIsACheckpointNotAnEnd)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "no GUI application in this test program";
    int checkpoints = 0;
    sessionend::SetCheckpointHandler([&] { ++checkpoints; });
    // What Qt runs when the session manager asks the program to save.
    for (int i = 1; i <= 2; ++i) {
        QGuiApplicationPrivate::instance()->commitData();
        EXPECT_EQ(checkpoints, i);
        EXPECT_TRUE(causes.empty());
        EXPECT_FALSE(sessionend::Ending());
    }
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !causes.empty(); }, 10000));
    EXPECT_EQ(causes, std::vector<sessionend::Cause>{sessionend::Cause::Terminate});
    QGuiApplicationPrivate::instance()->commitData();
    EXPECT_EQ(checkpoints, 2);
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("checkpoint while the program closes: ignored")))
        << notices.first().toStdString();
}

// Sees the quit events that reach the application past the session's end.
class QuitSeen : public QObject {
public:
    int seen = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
            return false;
        ++seen;
        // Taken here: the test program's own loop goes on.
        return true;
    }
};

// The session manager's request to quit reaches the application as a quit
// event: while a window shows it is the session's end, taken once, and Qt
// does not see it (it would close the windows itself); the quit Qt makes
// when no window shows any more passes on.
TEST_F(SessionEndTest, TheSessionManagersQuitWhileAWindowShowsIsTheEnd)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "no GUI application in this test program";
    // Filters see an event in the reverse order of their installation: this
    // one, installed first, sees what the session's end lets pass.
    sessionend::Uninstall();
    QuitSeen after;
    QCoreApplication::instance()->installEventFilter(&after);
    ASSERT_TRUE(sessionend::Install());
    const struct {
        bool windowShown;
        int causes;
        int passed;
    } cases[] = {
        {false, 0, 1},
        {true, 1, 0},
        // An end under way: a second quit is noted, and Qt still does not
        // see it while the window shows.
        {true, 1, 0},
    };
    // Windows other tests left shown are hidden for this one.
    QList<QWindow*> shown;
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->isVisible())
            shown.append(w);
    for (QWindow* w : shown)
        w->hide();
    QWindow window;
    window.resize(100, 100);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowShown);
        window.setVisible(c.windowShown);
        after.seen = 0;
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &quit);
        EXPECT_EQ(int(causes.size()), c.causes);
        EXPECT_EQ(after.seen, c.passed);
    }
    EXPECT_EQ(causes, std::vector<sessionend::Cause>{sessionend::Cause::SessionManager});
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.first().contains(QStringLiteral("session manager while the program closes: ignored")))
        << notices.first().toStdString();
    window.hide();
    QCoreApplication::instance()->removeEventFilter(&after);
    for (QWindow* w : shown)
        w->show();
}

} // namespace
