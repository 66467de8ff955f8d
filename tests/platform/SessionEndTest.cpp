// The session's end: real signals sent to this process reach the handler on
// the event loop, once; the session manager's request takes the same road.
#include "platform/sessionend.h"
#include "support/QStringPrinter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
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

TEST_F(SessionEndTest, TheSessionManagersRequestTakesTheSameRoad)
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "no GUI application in this test program";
    // What Qt runs when the session manager asks the program to save.
    QGuiApplicationPrivate::instance()->commitData();
    ASSERT_EQ(causes.size(), 1u);
    EXPECT_EQ(causes.front(), sessionend::Cause::SessionManager);
    // A signal after it is the second end.
    ASSERT_EQ(::kill(::getpid(), SIGTERM), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices.size() == 1; }, 10000));
    EXPECT_EQ(causes.size(), 1u);
}

} // namespace
