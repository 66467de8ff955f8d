// A small forwarding HTTP proxy for tests and benchmarks, on 127.0.0.1 (or
// another IPv4 address of this machine) and on threads of its own (so that
// it keeps forwarding while the test's thread waits): it takes CONNECT
// tunnels and plain requests in absolute form, connects to the port named
// on the IPv4 address named, or on 127.0.0.1 for any host name (the tests'
// names all lead to this machine), and carries the bytes both ways with
// blocking sockets. Every request line it receives is recorded.
#pragma once
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Writes all of `data` to the blocking socket `fd`; false when it could not.
bool SendAll(int fd, const char* data, size_t size);

class TestProxy {
public:
    TestProxy() = default;
    ~TestProxy();
    TestProxy(const TestProxy&) = delete;
    TestProxy& operator=(const TestProxy&) = delete;

    bool start();
    // Listens on `address` (IPv4) instead.
    bool start(const QHostAddress& address);
    quint16 port() const { return m_port; }
    // The request lines received, oldest first.
    QList<QByteArray> requestLines() const;
    // Whether a request line received contains `text`.
    bool saw(const QByteArray& text) const;
    void clear();

private:
    void acceptLoop();
    void serve(int client);

    int m_listen = -1;
    int m_stop[2] = {-1, -1};
    quint16 m_port = 0;
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<int> m_open;
    QList<QByteArray> m_lines;
};
