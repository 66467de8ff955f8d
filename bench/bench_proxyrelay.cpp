// The program's proxy relay against the proxy alone, in the same run: a
// 100 MB answer fetched straight through a local forwarding proxy and through
// the relay in front of that proxy (the relay's whole cost: one more hop, its
// head reading, its owner check and its buffers), and the time to the first
// byte of a small answer both ways (what the relay adds to each request).
// The runs alternate, so that a slow moment of the machine falls on both.
// Prints the medians and the ratios; the targets are at most 1.15 times the
// time for the large answer and under 2 ms added to the first byte.
#include "platform/proxyrelay.h"
#include "tests/support/TestProxy.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// A site on 127.0.0.1 whose answer to "/<n>" is n bytes.
class Site {
public:
    Site()
    {
        m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof at;
        if (bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(m_listen, 64) != 0
            || getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length) != 0) {
            std::fprintf(stderr, "the site cannot listen\n");
            std::exit(1);
        }
        port = ntohs(at.sin_port);
        std::thread([this] {
            for (;;) {
                const int c = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0)
                    std::thread([c] { serve(c); }).detach();
            }
        }).detach();
    }
    quint16 port = 0;

private:
    static void serve(int c)
    {
        const int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = recv(c, buffer, sizeof buffer, 0);
            if (n <= 0) {
                close(c);
                return;
            }
            head.append(buffer, size_t(n));
        }
        const size_t slash = head.find(" /");
        const long long size = slash == std::string::npos ? 0 : std::atoll(head.c_str() + slash + 2);
        const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size)
            + "\r\nConnection: close\r\n\r\n";
        SendAll(c, answer.data(), answer.size());
        static const std::vector<char> block(256 * 1024, 'z');
        for (long long left = size; left > 0;) {
            const size_t n = size_t(std::min<long long>(left, (long long)block.size()));
            if (!SendAll(c, block.data(), n))
                break;
            left -= (long long)n;
        }
        shutdown(c, SHUT_WR);
        while (recv(c, buffer, sizeof buffer, 0) > 0) {
        }
        close(c);
    }
    int m_listen = -1;
};

struct Fetch {
    double firstByteMs = 0;
    double totalMs = 0;
    long long bytes = 0;
};

// GET of `url` through the proxy on `port`, read to the end.
Fetch fetch(quint16 port, const std::string& url)
{
    Fetch out;
    QElapsedTimer clock;
    clock.start();
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return out;
    }
    const std::string request = "GET " + url + " HTTP/1.1\r\nHost: x\r\nProxy-Connection: keep-alive\r\n\r\n";
    SendAll(fd, request.data(), request.size());
    static std::vector<char> buffer(256 * 1024);
    for (;;) {
        const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0)
            break;
        if (out.bytes == 0)
            out.firstByteMs = double(clock.nsecsElapsed()) / 1e6;
        out.bytes += n;
    }
    out.totalMs = double(clock.nsecsElapsed()) / 1e6;
    close(fd);
    return out;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const bool smoke = qEnvironmentVariableIsSet("CORVANE_BENCH_SMOKE");
    const long long bigBytes = smoke ? 4LL << 20 : 100LL << 20;
    const int bigRuns = smoke ? 1 : 7;
    const int smallRuns = smoke ? 10 : 400;

    Site site;
    TestProxy upstream;
    proxyrelay::ProxyRelay relay;
    if (!upstream.start() || !relay.start()) {
        std::fprintf(stderr, "the proxy or the relay cannot listen\n");
        return 1;
    }
    relay.setResolver([](const QString&) { return QStringLiteral("127.0.0.1"); });
    relay.setRoute(proxyrelay::Route{QStringLiteral("127.0.0.1"), upstream.port(), QStringLiteral("<local> direct.example")});
    const std::string site_ = "http://via.example:" + std::to_string(site.port) + "/";
    const std::string big = site_ + std::to_string(bigBytes);
    const std::string small = site_ + "16";

    // One of each first, not counted: the threads and connections warm.
    fetch(upstream.port(), small);
    fetch(relay.port(), small);

    std::vector<double> bigProxy, bigRelay;
    for (int i = 0; i < bigRuns; ++i) {
        for (bool throughRelay : {false, true}) {
            const Fetch f = fetch(throughRelay ? relay.port() : upstream.port(), big);
            if (f.bytes < bigBytes) {
                std::fprintf(stderr, "a large answer came short: %lld of %lld bytes\n", f.bytes, bigBytes);
                return 1;
            }
            (throughRelay ? bigRelay : bigProxy).push_back(f.totalMs);
        }
    }
    std::vector<double> firstProxy, firstRelay, added;
    for (int i = 0; i < smallRuns; ++i) {
        const Fetch p = fetch(upstream.port(), small);
        const Fetch r = fetch(relay.port(), small);
        if (p.bytes == 0 || r.bytes == 0) {
            std::fprintf(stderr, "a small answer did not come\n");
            return 1;
        }
        firstProxy.push_back(p.firstByteMs);
        firstRelay.push_back(r.firstByteMs);
        added.push_back(r.firstByteMs - p.firstByteMs);
    }
    const double mbProxy = median(bigProxy), mbRelay = median(bigRelay);
    std::printf("%lld MB straight through the proxy     median %8.1f ms  (%d runs)\n", bigBytes >> 20, mbProxy, bigRuns);
    std::printf("%lld MB through the relay and the proxy median %8.1f ms\n", bigBytes >> 20, mbRelay);
    std::printf("ratio relay / proxy alone: %.3f (target at most 1.15)\n", mbRelay / mbProxy);
    std::printf("first byte of a small answer: proxy alone median %.3f ms, through the relay %.3f ms (%d runs)\n",
                median(firstProxy), median(firstRelay), smallRuns);
    std::printf("added by the relay, median of the paired differences: %.3f ms (target under 2 ms)\n", median(added));
    return 0;
}
