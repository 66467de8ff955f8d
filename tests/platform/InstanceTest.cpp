#include "platform/instance.h"
#include "support/Wait.h"

#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QEventLoop>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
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
    EXPECT_TRUE(WaitFor([&] { return executed.size() == 1 && front.size() == 1 && close.size() == 1; }));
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
    ASSERT_TRUE(WaitFor([&] { return acted.size() == expected.size(); }, 10000));
    EXPECT_EQ(acted, expected);
    EXPECT_EQ(actedIn.count(actedIn.first()), actedIn.size());

    // A later request is acted on by itself, after the gap.
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("later")); }));
    ASSERT_TRUE(WaitFor([&] { return acted.size() == expected.size() + 1; }, 10000));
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
    EXPECT_TRUE(WaitFor([&] { return acted == 1; }));
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("second")); }));
    EXPECT_TRUE(WaitFor([&] { return acted == 2; }));
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
}

// Giving a page to an automation client may open one or tell the user (a
// dialog's own loop): it runs from the event loop, not inside the read of the
// request. A client that gave up meanwhile is gone when the answer is ready
// (its connection deleted in that loop); the server goes on answering.
TEST_F(InstanceTest, AnAutomationRequestAnsweredAfterADialogsLoopOutlivesItsConnection)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    int asked = 0;
    server.ApplicationObjectHandler = [&] {
        QEventLoop dialog;
        QTimer::singleShot(600, &dialog, &QEventLoop::quit);
        dialog.exec();
        ++asked;
        return 5;
    };
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(100); }), -1);
    EXPECT_TRUE(WaitFor([&] { return asked == 1; }));
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(); }), 5);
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

// Where a start goes for each state of the user's browser, with one
// browser allowed (OnlyOne=0) and with several (OnlyOne=1).
TEST(DecideStart, Table)
{
    using instance::Holder;
    using instance::StartRoad;
    const struct {
        Holder holder;
        StartRoad one;
        StartRoad several;
    } cases[] = {
        {Holder::None, StartRoad::Listen, StartRoad::Listen},
        {Holder::Dead, StartRoad::Listen, StartRoad::Listen},
        {Holder::Closing, StartRoad::WaitForEnd, StartRoad::WaitForEnd},
        {Holder::Slow, StartRoad::Ask, StartRoad::Beside},
        {Holder::Silent, StartRoad::BesideUnanswered, StartRoad::Beside},
        {Holder::Took, StartRoad::End, StartRoad::End},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.holder));
        EXPECT_EQ(instance::DecideStart(c.holder, false), c.one);
        EXPECT_EQ(instance::DecideStart(c.holder, true), c.several);
    }
}

// A start that has taken the endpoint's name holds it while it loads,
// before it listens: another start finds it alive (not a dead browser's
// leftover socket, which stands there still) and neither listens on the
// name nor removes what stands there.
TEST_F(InstanceTest, AClaimedNameIsNeitherTakenNorClearedUntilItsHolderListens)
{
    const QByteArray path = instance::EndpointName().toUtf8();
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    memcpy(addr.sun_path, path.constData(), size_t(path.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    EXPECT_EQ(instance::client::LookAtHolder(), instance::Holder::Dead);

    auto first = std::make_unique<instance::InstanceServer>();
    ASSERT_TRUE(first->Claim());
    EXPECT_EQ(instance::client::LookAtHolder(), instance::Holder::Slow);
    instance::InstanceServer second;
    EXPECT_FALSE(second.Claim());
    EXPECT_FALSE(second.Listen());
    EXPECT_FALSE(second.IsListening());
    EXPECT_TRUE(QFileInfo::exists(QString::fromUtf8(path)));
    EXPECT_EQ(instance::client::AskHolder({instance::RequestOp::Ping, {}, -1}, 300), instance::client::Delivery::NotSent);

    // The holder listens: the leftover goes, and the holder answers.
    ASSERT_TRUE(first->Listen());
    EXPECT_EQ(Call([] { return instance::client::AskHolder({instance::RequestOp::Ping, {}, -1}, 2000); }),
              instance::client::Delivery::Taken);
    first.reset();
    EXPECT_EQ(instance::client::LookAtHolder(), instance::Holder::None);
    EXPECT_TRUE(second.Listen());
}

// A browser whose window's thread is busy (the page loads of many starts)
// still takes every start at once, from the endpoint's own thread, and
// keeps its name; each line is acted on once, when the thread is free.
TEST_F(InstanceTest, ABusyOwnerStillTakesStartsAndActsOnEachLineOnceItIsFree)
{
    QThread thread;
    instance::InstanceServer* first = ListenInThread(thread);
    ASSERT_TRUE(first);
    QStringList acted; // in this thread
    QObject receiver;
    QObject::connect(first, &instance::InstanceServer::ExecuteReceived, &receiver,
                     [&](const QString& line) { acted.append(line); });
    const QString name = instance::EndpointName();
    struct stat before {};
    ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &before), 0);

    // The owning thread is busy until told.
    std::atomic<bool> busy{true};
    QMetaObject::invokeMethod(first, [&busy] {
        while (busy)
            QThread::msleep(5);
    });
    using instance::client::Delivery;
    QStringList lines;
    for (int i = 0; i < 6; ++i)
        lines.append(QStringLiteral("http://127.0.0.1/busy?n=%1").arg(i));
    std::vector<std::future<Delivery>> starts;
    for (const QString& line : lines)
        starts.push_back(std::async(std::launch::async, [line] {
            return instance::client::AskHolder({instance::RequestOp::Execute, line, -1}, 3000);
        }));
    for (size_t i = 0; i < starts.size(); ++i)
        EXPECT_EQ(starts[i].get(), Delivery::Taken) << i;
    EXPECT_EQ(instance::client::AskHolder({instance::RequestOp::Front, {}, -1}, 3000), Delivery::Taken);
    EXPECT_TRUE(instance::client::IsRunning(3000));
    EXPECT_EQ(instance::client::LookAtHolder(), instance::Holder::Slow);
    instance::InstanceServer second;
    EXPECT_FALSE(second.Listen());
    struct stat after {};
    ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the busy holder's socket was replaced";
    EXPECT_TRUE(acted.isEmpty());

    busy = false;
    // A last line after the others: once it is in, every earlier one is.
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("last")); }));
    ASSERT_TRUE(WaitFor([&] { return acted.contains(QStringLiteral("last")); }, 10000));
    // Each once (the starts came together, in any order), and before the last.
    ASSERT_EQ(acted.size(), lines.size() + 1) << acted.join(u' ').toStdString();
    EXPECT_EQ(acted.last(), QStringLiteral("last"));
    QStringList each = acted.mid(0, lines.size());
    each.sort();
    EXPECT_EQ(each, lines);
    QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}

// The hand-over at the level of its lines, as starts of each version send
// them: a line asked to be committed is acted on only once its commit came;
// one without (older starts) once its "taken" was written. Whatever else
// comes commits nothing.
TEST_F(InstanceTest, ALineIsActedOnOnlyWhenItsStartCommittedIt)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    QStringList acted;
    QObject::connect(&server, &instance::InstanceServer::ExecuteReceived, &server,
                     [&](const QString& line) { acted.append(line); });
    const struct {
        const char* name;
        QByteArrayList sent;
        bool acted;
    } cases[] = {
        {"committed", {R"({"op":"execute","text":"committed","commit":true})", R"({"op":"commit"})"}, true},
        {"uncommitted", {R"({"op":"execute","text":"uncommitted","commit":true})"}, false},
        {"other line", {R"({"op":"execute","text":"other line","commit":true})", R"({"op":"ping"})", R"({"op":"commit"})"}, false},
        {"commit first", {R"({"op":"commit"})", R"({"op":"execute","text":"commit first","commit":true})"}, false},
        {"older start", {R"({"op":"execute","text":"older start"})"}, true},
        {"commit not bool", {R"({"op":"execute","text":"commit not bool","commit":1})", R"({"op":"commit"})"}, false},
    };
    QStringList expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each line is sent once the answer to the one before came (a
        // commit gets none).
        const bool exchanged = Call([&] {
            QLocalSocket s;
            s.connectToServer(instance::EndpointName());
            if (!s.waitForConnected(5000))
                return false;
            for (const QByteArray& line : c.sent) {
                s.write(line + '\n');
                if (!s.waitForBytesWritten(5000))
                    return false;
                if (line.contains("\"commit\"}"))
                    continue;
                if (!s.canReadLine() && !s.waitForReadyRead(5000))
                    return false;
                s.readLine();
            }
            s.disconnectFromServer();
            return true;
        });
        EXPECT_TRUE(exchanged);
        if (c.acted)
            expected.append(QLatin1String(c.name));
    }
    // A last line through the client: once it is in, every earlier one is.
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("last")); }));
    ASSERT_TRUE(WaitFor([&] { return acted.contains(QStringLiteral("last")); }, 10000));
    EXPECT_EQ(acted, expected + QStringList{QStringLiteral("last")});
}

// A holder that gives a connection up while its "taken" waits for the
// commit (its close begins, or the start let the commit wait too long)
// never acts on that line, and the start learns it: its commit cannot be
// written. One committed before is still acted on.
TEST_F(InstanceTest, ACommitAfterTheHolderGaveTheConnectionUpFails)
{
    auto server = std::make_unique<instance::InstanceServer>();
    ASSERT_TRUE(server->Listen());
    QStringList acted;
    QObject::connect(server.get(), &instance::InstanceServer::ExecuteReceived, server.get(),
                     [&](const QString& line) { acted.append(line); });
    const auto taken = [](QLocalSocket& s, const QByteArray& text) {
        s.connectToServer(instance::EndpointName());
        if (!s.waitForConnected(5000))
            return false;
        s.write(R"({"op":"execute","text":")" + text + R"(","commit":true})" "\n");
        return s.waitForBytesWritten(5000) && (s.canReadLine() || s.waitForReadyRead(5000))
            && s.readLine().contains("true");
    };
    // The starts' sockets live in a thread of their own: both have their
    // "taken", the early one commits; the late one commits once the holder
    // has given up.
    std::promise<bool> bothTaken;
    std::promise<void> givenUp;
    auto lateCommitted = std::async(std::launch::async, [&] {
        QLocalSocket early, late;
        const bool ok = taken(early, "early") && taken(late, "late");
        if (ok) {
            early.write(R"({"op":"commit"})" "\n");
            early.waitForBytesWritten(5000);
        }
        bothTaken.set_value(ok);
        givenUp.get_future().wait();
        if (!ok)
            return true;
        late.write(R"({"op":"commit"})" "\n");
        late.flush();
        if (late.bytesToWrite() > 0)
            late.waitForBytesWritten(5000);
        return late.bytesToWrite() == 0 && late.state() == QLocalSocket::ConnectedState;
    });
    auto ready = bothTaken.get_future();
    ASSERT_TRUE(WaitFor([&] { return ready.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 20000));
    const bool bothWereTaken = ready.get();
    server->Close();
    givenUp.set_value();
    ASSERT_TRUE(bothWereTaken);
    EXPECT_FALSE(lateCommitted.get()) << "the late start's commit was written to a holder that gave it up";
    ASSERT_TRUE(WaitFor([&] { return acted.contains(QStringLiteral("early")); }, 10000));
    EXPECT_EQ(acted, QStringList{QStringLiteral("early")});
    server.reset();
    EXPECT_EQ(acted, QStringList{QStringLiteral("early")});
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

// An instance allowed to run beside the endpoint's holder answers every
// request as the holder does: the update program closes both, and once the
// holder has ended, a new start's hand-over and automation clients reach the
// one still running.
TEST_F(InstanceTest, AnInstanceBesideTheHolderAnswersEverythingAndOutlivesIt)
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
    beside.NavigateHandler = [](int id, const QString&) { return id == 3; };
    EXPECT_EQ(instance::client::Endpoints(),
              (QStringList{instance::EndpointName(), instance::EndpointName() + QLatin1Char('.')
                                                         + QString::number(QCoreApplication::applicationPid())}));

    EXPECT_TRUE(Call([] { return instance::client::AnyRunning(); }));
    EXPECT_TRUE(Call([] { return instance::client::RequestCloseAll(); }));
    EXPECT_TRUE(WaitFor([&] { return firstClose.size() == 1 && besideClose.size() == 1; }, 5000));

    // The holder ends: the one beside it takes what a new start hands over.
    QMetaObject::invokeMethod(first, [first] { delete first; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(300); }));
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("http://127.0.0.1/x")); }));
    EXPECT_TRUE(Call([] { return instance::client::BringToFront(); }));
    EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(); }), 3);
    EXPECT_TRUE(Call([] { return instance::client::Navigate(3, QStringLiteral("http://127.0.0.1/y")); }));
    EXPECT_TRUE(WaitFor([&] { return besideExecute.size() == 1 && besideFront.size() == 1; }, 5000));
    EXPECT_EQ(besideExecute.value(0).value(0).toString(), QStringLiteral("http://127.0.0.1/x"));
    beside.Close();
    EXPECT_FALSE(Call([] { return instance::client::AnyRunning(300); }));
}

// A connection that sends more than a request may hold without a line end
// is dropped; the server goes on answering.
TEST_F(InstanceTest, AnOverlongRequestIsDropped)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    QSignalSpy executed(&server, &instance::InstanceServer::ExecuteReceived);
    const bool dropped = Call([] {
        QLocalSocket s;
        s.connectToServer(instance::EndpointName());
        if (!s.waitForConnected(2000))
            return false;
        const QByteArray junk(instance::kMaxRequestBytes + 4096, 'x');
        s.write(junk);
        s.waitForBytesWritten(5000);
        return s.waitForDisconnected(5000);
    });
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
    EXPECT_EQ(executed.size(), 0);
}

// Which folders may hold the endpoints: the user's own, a real folder, mode
// 0700.
TEST_F(InstanceTest, OnlyAPrivateFolderOfTheUserIsUsed)
{
    using V = instance::FolderVerdict;
    const QString base = dir.path();
    QDir().mkdir(base + QStringLiteral("/private"));
    QFile::setPermissions(base + QStringLiteral("/private"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDir().mkdir(base + QStringLiteral("/open"));
    ::chmod(QFile::encodeName(base + QStringLiteral("/open")).constData(), 0755);
    QDir().mkdir(base + QStringLiteral("/sticky"));
    ::chmod(QFile::encodeName(base + QStringLiteral("/sticky")).constData(), 01700);
    QFile::link(base + QStringLiteral("/private"), base + QStringLiteral("/link"));
    QFile file(base + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const struct {
        const char* name;
        V verdict;
    } cases[] = {
        {"private", V::Private}, {"open", V::OpenToOthers}, {"sticky", V::OpenToOthers},
        {"link", V::SymbolicLink}, {"file", V::NotAFolder}, {"missing", V::Missing},
    };
    for (const auto& c : cases)
        EXPECT_EQ(instance::CheckPrivateFolder(base + QLatin1Char('/') + QLatin1String(c.name), ::geteuid()), c.verdict)
            << c.name;
    EXPECT_EQ(instance::CheckPrivateFolder(base + QStringLiteral("/private"), ::geteuid() + 1), V::OtherOwner);

    // An endpoint named in a folder that is not private is not used: the
    // server listens in a fresh private folder, where clients find it.
    qputenv("CORVANE_INSTANCE_ENDPOINT", (base + QStringLiteral("/open/endpoint")).toUtf8());
    qputenv("TMPDIR", QFile::encodeName(base + QStringLiteral("/private")));
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    EXPECT_FALSE(QFile::exists(base + QStringLiteral("/open/endpoint")));
    const QString fresh = QFileInfo(server.ListeningName()).absolutePath();
    EXPECT_TRUE(fresh.startsWith(base + QStringLiteral("/private/CorvaneIE-"))) << fresh.toStdString();
    EXPECT_EQ(instance::CheckPrivateFolder(fresh, ::geteuid()), V::Private);
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(); }));
    server.Close();
    EXPECT_FALSE(QFileInfo::exists(fresh));
    qunsetenv("TMPDIR");
}

// ---- Another user on the same machine (run as root, as CI does) ------------

// A process of user 65534 made with fork: it binds a listening socket at a
// path (making the folder first when asked, as its own), accepts every
// connection, reports each and the bytes it gets through a pipe, and
// answers whatever comes as a browser would.
class ForeignListener {
public:
    static constexpr uid_t kNobody = 65534;
    ForeignListener(const QString& path, const QString& makeFolder = {})
    {
        const QByteArray socketPath = QFile::encodeName(path);
        const QByteArray folder = QFile::encodeName(makeFolder);
        int ready[2], report[2];
        if (::pipe(ready) != 0 || ::pipe(report) != 0)
            return;
        m_pid = ::fork();
        if (m_pid == 0) {
            ::close(ready[0]);
            ::close(report[0]);
            if (::setresgid(kNobody, kNobody, kNobody) != 0 || ::setresuid(kNobody, kNobody, kNobody) != 0)
                ::_exit(1);
            if (!folder.isEmpty())
                ::mkdir(folder.constData(), 0700);
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            ::memcpy(addr.sun_path, socketPath.constData(), size_t(socketPath.size()));
            if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0)
                ::_exit(2);
            (void)!::write(ready[1], "R", 1);
            for (;;) {
                const int c = ::accept(fd, nullptr, nullptr);
                if (c < 0)
                    continue;
                (void)!::write(report[1], "C", 1);
                char buffer[256];
                pollfd p{c, POLLIN, 0};
                while (::poll(&p, 1, 2000) > 0) {
                    const ssize_t n = ::read(c, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    (void)!::write(report[1], "B", 1);
                    (void)!::write(c, "{\"ok\":true,\"page\":9}\n", 22);
                }
                ::close(c);
            }
        }
        ::close(ready[1]);
        ::close(report[1]);
        m_report = report[0];
        char r = 0;
        m_ready = ::read(ready[0], &r, 1) == 1;
        ::close(ready[0]);
        ::fcntl(m_report, F_SETFL, O_NONBLOCK);
    }
    ~ForeignListener()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_report >= 0)
            ::close(m_report);
    }
    bool Ready() const { return m_ready; }
    // What it has reported so far: "C" for each connection, "B" for each
    // piece of a request it read.
    QByteArray Reported()
    {
        char buffer[256];
        ssize_t n;
        while ((n = ::read(m_report, buffer, sizeof buffer)) > 0)
            m_seen.append(buffer, n);
        return m_seen;
    }

private:
    pid_t m_pid = -1;
    int m_report = -1;
    bool m_ready = false;
    QByteArray m_seen;
};

class ForeignUserTest : public InstanceTest {
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root, to act as a second user";
        InstanceTest::SetUp();
        instance::SetNoticeSink([this](const QString& text) { notices.append(text); });
        // A shared temporary folder as /tmp is, in which the other user may
        // make folders.
        ASSERT_TRUE(shared.isValid());
        ::chmod(QFile::encodeName(shared.path()).constData(), 01777);
    }
    void TearDown() override
    {
        instance::SetNoticeSink({});
        qunsetenv("TMPDIR");
        qunsetenv("XDG_RUNTIME_DIR");
        InstanceTest::TearDown();
    }
    // The socket file at path made the other user's: it names no live
    // listener (as a leftover of theirs would).
    static void ForeignDeadSocket(const QString& path)
    {
        const QByteArray p = QFile::encodeName(path);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ::memcpy(addr.sun_path, p.constData(), size_t(p.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ::close(fd);
        ASSERT_EQ(::lchown(p.constData(), ForeignListener::kNobody, ForeignListener::kNobody), 0);
    }
    QStringList notices;
    QTemporaryDir shared;
};

// Without XDG_RUNTIME_DIR the user's folder in the temporary folder has a
// predictable name: another user made it first and listens in it. The
// browser refuses it, says so, and is the first instance in a fresh private
// folder that the user's clients find; the other user hears nothing.
TEST_F(ForeignUserTest, AFolderMadeByAnotherUserIsRefused)
{
    qunsetenv("CORVANE_INSTANCE_ENDPOINT");
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    const QString name = instance::EndpointName();
    ASSERT_TRUE(name.startsWith(shared.path() + QStringLiteral("/CorvaneIE-0/"))) << name.toStdString();
    ForeignListener squatter(name, QFileInfo(name).absolutePath());
    ASSERT_TRUE(squatter.Ready());

    EXPECT_FALSE(Call([] { return instance::client::IsRunning(300); }));
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    EXPECT_TRUE(server.ListeningName().startsWith(shared.path() + QStringLiteral("/CorvaneIE-0-")))
        << server.ListeningName().toStdString();
    QSignalSpy executed(&server, &instance::InstanceServer::ExecuteReceived);
    EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("秘密的地址")); }));
    EXPECT_TRUE(WaitFor([&] { return executed.size() == 1; }));
    EXPECT_EQ(squatter.Reported(), QByteArray());
    EXPECT_FALSE(notices.filter(QStringLiteral("owned by another user")).isEmpty()) << notices.join(u'\n').toStdString();
    // A runtime folder that is not the user's is refused the same way.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(QFileInfo(name).absolutePath()));
    EXPECT_TRUE(instance::EndpointName().startsWith(shared.path() + QStringLiteral("/CorvaneIE-0/")));
    EXPECT_FALSE(notices.filter(QStringLiteral("XDG_RUNTIME_DIR")).isEmpty());
}

// In the user's own folder, the main name held by another user: a socket
// file of theirs (no listener), one of theirs with a listener, and a file
// of the user's on which another user's process answers. None is asked
// anything; the browser listens under a fresh name and is found there.
TEST_F(ForeignUserTest, ANameHeldByAnotherUserIsNeitherAskedNorWaitedFor)
{
    const QString name = instance::EndpointName();
    const QString elsewhere = shared.filePath(QStringLiteral("theirs"));
    enum Kind { DeadFile, TheirListener, OurFileTheirListener };
    for (Kind kind : {DeadFile, TheirListener, OurFileTheirListener}) {
        SCOPED_TRACE(int(kind));
        QFile::remove(name);
        QFile::remove(elsewhere);
        std::unique_ptr<ForeignListener> squatter;
        if (kind == DeadFile) {
            ForeignDeadSocket(name);
        } else {
            // Bound where that user may write, then moved in: the listener
            // answers at the new name.
            squatter = std::make_unique<ForeignListener>(elsewhere);
            ASSERT_TRUE(squatter->Ready());
            ASSERT_TRUE(QFile::rename(elsewhere, name));
            if (kind == OurFileTheirListener)
                ASSERT_EQ(::lchown(QFile::encodeName(name).constData(), 0, 0), 0);
        }
        EXPECT_FALSE(Call([] { return instance::client::IsRunning(300); }));
        EXPECT_EQ(Call([] { return instance::client::RequestApplicationObject(300); }), -1);

        instance::InstanceServer server;
        ASSERT_TRUE(server.Listen());
        EXPECT_EQ(server.ListeningName(), name + QLatin1Char('.') + QString::number(QCoreApplication::applicationPid()));
        EXPECT_TRUE(QFileInfo::exists(name));
        QSignalSpy executed(&server, &instance::InstanceServer::ExecuteReceived);
        EXPECT_TRUE(Call([] { return instance::client::Execute(QStringLiteral("秘密的地址")); }));
        EXPECT_TRUE(WaitFor([&] { return executed.size() == 1; }));
        // The other user's process was at most connected to (to learn who
        // it is), never sent a request.
        if (squatter)
            EXPECT_FALSE(squatter->Reported().contains('B')) << squatter->Reported().toStdString();
        if (kind == TheirListener)
            EXPECT_EQ(squatter->Reported(), QByteArray());
        server.Close();
    }
    // Said once (each notice is given once in a run).
    EXPECT_FALSE(notices.filter(QStringLiteral("is held by user 65534")).isEmpty()) << notices.join(u'\n').toStdString();
}

// The server end: a process of another user that reaches the socket gets
// no answer and makes the browser do nothing.
TEST_F(ForeignUserTest, AConnectionOfAnotherUserIsRefused)
{
    instance::InstanceServer server;
    ASSERT_TRUE(server.Listen());
    QSignalSpy executed(&server, &instance::InstanceServer::ExecuteReceived);
    const QByteArray path = QFile::encodeName(server.ListeningName());
    int result[2];
    ASSERT_EQ(::pipe(result), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other user's id, with the file access of root so that the
        // private folder does not stop it first.
        if (::setresgid(65534, 65534, 0) != 0 || ::setresuid(65534, 65534, 0) != 0)
            ::_exit(1);
        ::setfsuid(0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
            ::_exit(2);
        const char request[] = "{\"op\":\"execute\",\"text\":\"http://127.0.0.1/\"}\n";
        (void)!::write(fd, request, sizeof request - 1);
        char reply[64];
        pollfd p{fd, POLLIN, 0};
        const ssize_t n = ::poll(&p, 1, 5000) > 0 ? ::read(fd, reply, sizeof reply) : -1;
        (void)!::write(result[1], n > 0 ? "A" : "N", 1);
        ::_exit(0);
    }
    ::close(result[1]);
    char answer = 0;
    // The child's read ends when the server has dropped it.
    const bool got = Call([&] { return ::read(result[0], &answer, 1) == 1; });
    ::close(result[0]);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(got);
    EXPECT_EQ(answer, 'N');
    EXPECT_TRUE(WaitFor([&] { return !notices.filter(QStringLiteral("refused a connection of user 65534")).isEmpty(); }));
    EXPECT_EQ(executed.size(), 0);
}

} // namespace

namespace {
// A start that sends its lines and goes before their answers are written:
// the endpoint learns it is gone while it writes, and serves every later
// start. Run in a child whose freed memory the allocator overwrites at once,
// where a connection used after it ended cannot go unnoticed.
TEST_F(InstanceTest, StartsThatGoBeforeTheirAnswersLeaveTheEndpointServing)
{
    if (!qEnvironmentVariableIsSet("CORVANE_TEST_GONE_STARTS")) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_TEST_GONE_STARTS"), QStringLiteral("1"));
        env.insert(QStringLiteral("GLIBC_TUNABLES"), QStringLiteral("glibc.malloc.tcache_count=0"));
        env.insert(QStringLiteral("MALLOC_PERTURB_"), QStringLiteral("165"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QStringLiteral("/proc/self/exe"),
                    {QStringLiteral("--gtest_filter=InstanceTest.StartsThatGoBeforeTheirAnswersLeaveTheEndpointServing")});
        ASSERT_TRUE(child.waitForFinished(120000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.exitCode(), 0);
        return;
    }
    QThread thread;
    instance::InstanceServer* server = ListenInThread(thread);
    ASSERT_TRUE(server);
    const QByteArray path = QFile::encodeName(instance::EndpointName());
    const QByteArray lines = QByteArray(R"({"op":"ping"})") + '\n' + R"({"op":"execute","text":"gone","commit":true})"
        + '\n' + R"({"op":"ping"})" + '\n';
    for (int i = 0; i < 200; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        ASSERT_LT(size_t(path.size()), sizeof addr.sun_path);
        std::memcpy(addr.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::send(fd, lines.constData(), size_t(lines.size()), MSG_NOSIGNAL), lines.size());
        ::close(fd);
    }
    EXPECT_TRUE(Call([] { return instance::client::IsRunning(5000); }));
    QMetaObject::invokeMethod(server, [server] { delete server; }, Qt::BlockingQueuedConnection);
    thread.quit();
    thread.wait();
}
} // namespace
