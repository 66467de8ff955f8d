/*
 * Accepts client connections on one thread and serves each on a worker thread of its own: the
 * worker reads the request head, records its first line, connects to the destination and then
 * relays bytes until both directions have ended. The recorded lines and the list of open sockets
 * are shared between the threads under one mutex. A byte written to a pipe ends the accept loop,
 * and shutting down the listed sockets unblocks workers waiting on them, which is how the
 * destructor gets its threads back.
 */
#include "TestProxy.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// One send may take only part of the data, so the loop moves on by what was accepted. MSG_NOSIGNAL
// turns a peer that has gone into a false result instead of a SIGPIPE that would end the test
// process. A size of 0 sends nothing and counts as success.
bool SendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

namespace {

// A connection to `authority`'s port on its IPv4 address, or on 127.0.0.1
// when it names a host.
int connectTo(const QByteArray& authority, quint16 port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // The host is what precedes the last colon: "example.test:8080" gives "example.test", which
    // inet_pton refuses, so the loopback address is used.
    const int colon = authority.lastIndexOf(':');
    const QByteArray host = colon < 0 ? authority : authority.left(colon);
    if (inet_pton(AF_INET, host.constData(), &to.sin_addr) != 1)
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        close(fd);
        return -1;
    }
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// "host:port" (or "host") with the port, or 0 when there is none.
quint16 portOf(const QByteArray& authority, quint16 fallback)
{
    const int colon = authority.lastIndexOf(':');
    // With a fallback of 80, "a" gives 80, "a:8080" gives 8080 and "a:70000" gives 0. A closing
    // bracket at the end means the last colon belongs to an IPv6 literal and no port follows.
    if (colon < 0 || authority.endsWith(']'))
        return fallback;
    bool ok = false;
    const int port = authority.mid(colon + 1).toInt(&ok);
    return ok && port > 0 && port < 65536 ? quint16(port) : 0;
}

// Both ways until both ends have closed their side.
void pipeBoth(int a, int b)
{
    char buffer[64 * 1024];
    bool open[2] = {true, true};
    const int fds[2] = {a, b};
    while (open[0] || open[1]) {
        pollfd p[2] = {{a, short(open[0] ? POLLIN : 0), 0}, {b, short(open[1] ? POLLIN : 0), 0}};
        if (poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            if (!open[i] || !(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t n = recv(fds[i], buffer, sizeof buffer, 0);
            if (n <= 0 || !SendAll(fds[1 - i], buffer, size_t(n))) {
                open[i] = false;
                // Passes the end of one direction on as a half-close, so the other direction can
                // still finish, such as a reply to a client that has stopped sending. The
                // descriptors themselves stay open for the caller to close.
                shutdown(fds[1 - i], SHUT_WR);
                if (n < 0)
                    return;
            }
        }
    }
}

} // namespace

TestProxy::~TestProxy()
{
    if (m_listen < 0)
        return;
    const char stop = 1;
    [[maybe_unused]] const ssize_t n = write(m_stop[1], &stop, 1);
    // The acceptor is joined first, so no worker or client can be added while the steps below go
    // through the lists.
    m_acceptor.join();
    {
        // Only shut down here, since each worker closes its own descriptors. The lock must be
        // released before the joins, because a worker needs it to finish.
        std::lock_guard lock(m_mutex);
        for (int fd : m_open)
            shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : m_workers)
        t.join();
    close(m_listen);
    close(m_stop[0]);
    close(m_stop[1]);
}

bool TestProxy::start() { return start(QHostAddress(QHostAddress::LocalHost)); }

bool TestProxy::start(const QHostAddress& address)
{
    m_listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(address.toIPv4Address());
    socklen_t length = sizeof at;
    // The port in the address is still zero, so the system picks a free one and getsockname reads
    // it back.
    if (bind(m_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(m_listen, 64) != 0
        || getsockname(m_listen, reinterpret_cast<sockaddr*>(&at), &length) != 0 || pipe2(m_stop, O_CLOEXEC) != 0) {
        close(m_listen);
        m_listen = -1;
        return false;
    }
    m_port = ntohs(at.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

QList<QByteArray> TestProxy::requestLines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool TestProxy::saw(const QByteArray& text) const
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const QByteArray& l) { return l.contains(text); });
}

void TestProxy::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

void TestProxy::acceptLoop()
{
    for (;;) {
        pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop[0], POLLIN, 0}};
        if (poll(p, 2, -1) < 0 && errno == EINTR)
            continue;
        // Checked before the listener, so a stop wins over a connection that is also waiting.
        if (p[1].revents)
            return;
        const int client = accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        const int one = 1;
        setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // Held across both additions, so the worker cannot reach its own clean-up, which takes
        // this lock, before the socket and the thread are listed.
        std::lock_guard lock(m_mutex);
        m_open.push_back(client);
        m_workers.emplace_back([this, client] { serve(client); });
    }
}

void TestProxy::serve(int client)
{
    QByteArray head;
    char buffer[8192];
    int end = -1;
    while (end < 0 && head.size() < 65536) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        head.append(buffer, n);
        // Searches the whole head again, as the blank line may be split between two reads.
        end = head.indexOf("\r\n\r\n");
    }
    int server = -1;
    if (end >= 0) {
        const int lineEnd = head.indexOf("\r\n");
        const QByteArray line = head.left(lineEnd);
        {
            // Recorded before any connection is tried, so requests answered with 502 are listed
            // too.
            std::lock_guard lock(m_mutex);
            m_lines.append(line);
        }
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && parts[0] == "CONNECT") {
            server = connectTo(parts[1], portOf(parts[1], 0));
            if (server >= 0) {
                static const char ok[] = "HTTP/1.1 200 Connection established\r\n\r\n";
                SendAll(client, ok, sizeof ok - 1);
                // Bytes that arrived together with the head are already out of the socket, so the
                // relay would not see them; they are sent on first.
                const QByteArray rest = head.mid(end + 4);
                SendAll(server, rest.constData(), size_t(rest.size()));
            }
        } else if (parts.size() == 3 && parts[1].startsWith("http://")) {
            const QByteArray target = parts[1].mid(7);
            const int slash = target.indexOf('/');
            const QByteArray authority = slash < 0 ? target : target.left(slash);
            server = connectTo(authority, portOf(authority, 80));
            if (server >= 0) {
                const QByteArray forwarded = parts[0] + ' ' + (slash < 0 ? QByteArray("/") : target.mid(slash)) + ' '
                    + parts[2] + head.mid(lineEnd);
                SendAll(server, forwarded.constData(), size_t(forwarded.size()));
            }
        }
        if (server < 0) {
            static const char bad[] = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            SendAll(client, bad, sizeof bad - 1);
        }
    }
    if (server >= 0) {
        {
            std::lock_guard lock(m_mutex);
            m_open.push_back(server);
        }
        pipeBoth(client, server);
    }
    // Unlisting and closing happen under one lock: a closed number can be reused at once, and the
    // destructor must not shut down an unrelated descriptor.
    std::lock_guard lock(m_mutex);
    for (int fd : {client, server})
        if (fd >= 0) {
            m_open.erase(std::remove(m_open.begin(), m_open.end(), fd), m_open.end());
            close(fd);
        }
}
