#include "platform/instance.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <future>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Each test gets its own endpoint in a temporary folder, so a browser running
// on the same machine is never disturbed.
class InstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        qputenv("CORVANE_INSTANCE_ENDPOINT", dir.filePath(QStringLiteral("endpoint")).toUtf8());
    }
    void TearDown() override { qunsetenv("CORVANE_INSTANCE_ENDPOINT"); }

    // Runs a blocking client call on another thread while this thread serves.
    template <typename F>
    auto Call(F f)
    {
        auto future = std::async(std::launch::async, f);
        while (future.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return future.get();
    }

    // A server listening on the endpoint from its own thread (started here),
    // as another process's would; null when it could not listen.
    static instance::InstanceServer* ListenInThread(QThread& thread)
    {
        thread.start();
        auto* server = new instance::InstanceServer;
        server->moveToThread(&thread);
        bool listening = false;
        QMetaObject::invokeMethod(server, [&] { listening = server->Listen(); }, Qt::BlockingQueuedConnection);
        return listening ? server : nullptr;
    }

    QTemporaryDir dir;
};

TEST_F(InstanceTest, NoInstanceMeansNoAnswer)
{
    EXPECT_FALSE(instance::client::IsRunning(200));
    EXPECT_FALSE(instance::client::Execute(QStringLiteral("x"), 200));
    EXPECT_EQ(instance::client::RequestApplicationObject(200), -1);
}

TEST_F(InstanceTest, RequestsReachTheRunningInstanceUnchanged)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    QSignalSpy executed(&server, &instance::InstanceServer::ExecuteReceived);
    QSignalSpy front(&server, &instance::InstanceServer::BringToFrontRequested);
    QSignalSpy close(&server, &instance::InstanceServer::CloseRequested);

    const QString commandLine = QStringLiteral("\"/home/用户/文档/页面 一.html\"");
    EXPECT_TRUE(Call([&] { return instance::client::Execute(commandLine); }));
    EXPECT_TRUE(Call([] { return instance::client::BringToFront(); }));
    EXPECT_TRUE(Call([] { return instance::client::RequestClose(); }));

    // Each request is acted on from the event loop, after its answer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return executed.size() == 1 && front.size() == 1 && close.size() == 1; }));
    ASSERT_EQ(executed.size(), 1);
    EXPECT_EQ(executed.at(0).at(0).toString(), commandLine);
    EXPECT_EQ(front.size(), 1);
    EXPECT_EQ(close.size(), 1);
}

// Requests that come close together (sixty second starts at once) are
// acted on together, in the order they came, in one turn of the event loop:
// the browser opens their pages without repainting between each two.
TEST_F(InstanceTest, RequestsThatComeTogetherAreActedOnTogetherInOrder)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    // Generous times, so that a busy machine does not split the requests.
    server.SetGatherTimes(2000, 30000);
    // A timer that fires once in every turn of the event loop.
    int turn = 0;
    QTimer turns;
    QObject::connect(&turns, &QTimer::timeout, [&] { ++turn; });
    turns.start(0);
    QStringList acted;
    QList<int> actedIn;
    const auto record = [&](const QString& what) {
        acted.append(what);
        actedIn.append(turn);
    };
    QObject::connect(&server, &instance::InstanceServer::ExecuteReceived, &server, record);
    QObject::connect(&server, &instance::InstanceServer::BringToFrontRequested, &server,
                     [&] { record(QStringLiteral("front")); });
    QObject::connect(&server, &instance::InstanceServer::CloseRequested, &server,
                     [&] { record(QStringLiteral("close")); });

    QStringList expected;
    EXPECT_TRUE(Call([&] {
        bool all = true;
        for (int n = 0; n < 10; ++n) {
            expected.append(QStringLiteral("page %1").arg(n));
            all = instance::client::Execute(expected.last()) && all;
        }
        return instance::client::BringToFront() && instance::client::RequestClose() && all;
    }));
    expected << QStringLiteral("front") << QStringLiteral("close");
    // Answered at once, acted on once the last has come.
    EXPECT_TRUE(acted.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() == expected.size(); }, 10000));
    EXPECT_EQ(acted, expected);
    EXPECT_EQ(actedIn.count(actedIn.first()), actedIn.size());

    // A later request is acted on by itself, after the gap.
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("later")); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return acted.size() == expected.size() + 1; }, 10000));
    EXPECT_EQ(acted.last(), QStringLiteral("later"));
    EXPECT_GT(actedIn.last(), actedIn.first());
}

// Acting on a request may run a dialog's own event loop (the page-limit
// message). The client has its answer and goes meanwhile; its connection is
// deleted in that loop, and the server goes on answering.
TEST_F(InstanceTest, ARequestActedOnInADialogsLoopOutlivesItsConnection)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    int acted = 0;
    QObject::connect(&server, &instance::InstanceServer::ExecuteReceived, &server, [&] {
        QEventLoop dialog;
        QTimer::singleShot(300, &dialog, &QEventLoop::quit);
        dialog.exec();
        ++acted;
    });
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("first")); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted == 1; }));
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("second")); }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return acted == 2; }));
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
}

TEST_F(InstanceTest, SecondServerIsRefusedWhileTheFirstLives)
{
    // The first instance serves from its own thread, as another process would.
    QThread thread;
    instance::InstanceServer* first = ListenInThread(thread);
    ASSERT_TRUE(first);

    instance::InstanceServer second;
    EXPECT_FALSE(second.Listen());
    EXPECT_TRUE(instance::client::IsRunning());

    QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

TEST_F(InstanceTest, StaleEndpointOfADeadInstanceIsReplaced)
{
    // A socket file nobody listens on, as a crashed instance leaves it.
    const QByteArray path = instance::EndpointName().toUtf8();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(size_t(path.size()), sizeof(addr.sun_path));
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(QString::fromUtf8(path)));

    instance::InstanceServer server;
    EXPECT_TRUE(server.Listen());
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
}

TEST_F(InstanceTest, AutomationRequestGetsAPageAndDrivesIt)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    // Refused while the browser offers no handler.
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(); }), -1);

    QString navigated;
    server.ApplicationObjectHandler = [] { return 7; };
    server.NavigateHandler = [&](int id, const QString& url) {
        if (id != 7)
            return false;
        navigated = url;
        return true;
    };
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(); }), 7);
    EXPECT_TRUE(Call([] { return instance::client::Navigate(7, QStringLiteral("http://127.0.0.1/中")); }));
    EXPECT_FALSE(Call([] { return instance::client::Navigate(3, QStringLiteral("http://127.0.0.1/")); }));
    EXPECT_EQ(navigated, QStringLiteral("http://127.0.0.1/中"));
}

// An instance allowed to run beside the endpoint's holder answers the update
// program (and nothing else), so the update's close request and its wait for
// the browsers to end cover it as well as the holder.
TEST_F(InstanceTest, AnInstanceBesideTheHolderAnswersTheUpdateProgram)
{
    QThread thread;
    instance::InstanceServer* first = ListenInThread(thread);
    ASSERT_TRUE(first);
    QSignalSpy firstClose(first, &instance::InstanceServer::CloseRequested);

    instance::InstanceServer beside;
    ASSERT_FALSE(beside.Listen());
    ASSERT_TRUE(beside.ListenBeside());
    QSignalSpy besideClose(&beside, &instance::InstanceServer::CloseRequested);
    QSignalSpy besideExecute(&beside, &instance::InstanceServer::ExecuteReceived);
    QSignalSpy besideFront(&beside, &instance::InstanceServer::BringToFrontRequested);
    beside.ApplicationObjectHandler = [] { return 3; };

    // Hand-overs and automation still reach only the holder's endpoint; the
    // instance beside it refuses them on its own.
    EXPECT_TRUE(Call([] { return instance::client::AnyRunning(); }));
    EXPECT_TRUE(Call([] { return instance::client::RequestCloseAll(); }));
    // Each answers in its own time: wait for both.
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstClose.size() == 1 && besideClose.size() == 1; }, 5000));
    EXPECT_EQ(firstClose.size(), 1);
    EXPECT_EQ(besideClose.size(), 1);
    EXPECT_EQ(besideExecute.size(), 0);
    EXPECT_EQ(besideFront.size(), 0);

    // The holder ends; the one beside it still keeps the update waiting
    // until it ends too.
    QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    EXPECT_FALSE(Call([] { return instance::client::IsRunning(300); }));
    EXPECT_TRUE(Call([] { return instance::client::AnyRunning(300); }));
    beside.Close();
    EXPECT_FALSE(Call([] { return instance::client::AnyRunning(300); }));
}

// The endpoint beside the holder refuses every request but the update
// program's, however it is reached.
TEST_F(InstanceTest, TheEndpointBesideTheHolderRefusesOtherRequests)
{
    instance::InstanceServer holder;
    ASSERT_TRUE(holder.Listen());
    holder.Close(); // the name is free again; the beside endpoint stays distinct
    instance::InstanceServer beside;
    ASSERT_TRUE(beside.ListenBeside());
    const QString endpoint = instance::EndpointName() + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid());
    ASSERT_TRUE(QFile::exists(endpoint));
    qputenv("CORVANE_INSTANCE_ENDPOINT", endpoint.toUtf8());
    QSignalSpy executed(&beside, &instance::InstanceServer::ExecuteReceived);
    EXPECT_FALSE(Call([] { return instance::client::Execute(QStringLiteral("http://127.0.0.1/")); }));
    EXPECT_FALSE(Call([] { return instance::client::BringToFront(); }));
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(); }), -1);
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
    EXPECT_EQ(executed.size(), 0);
}

} // namespace
