// The relay's reader of request heads over arbitrary connection bytes.
// Contracts: a head is read only when its blank line came within the limit,
// and it ends there; the bytes after it do not change what is read, and no
// shorter start of it reads as a head; what the relay forwards is one clean
// head (lines ended by CRLF and nothing else, no NUL, one Host field naming
// the target, "Connection: close" for a plain request, no proxy fields to a
// server, the target's host in it); the host is a host and the port a port.
#include "FuzzSupport.h"
#include "platform/proxyhead.h"

using namespace proxyhead;

namespace {

void checkForwarded(const QByteArray& out, const RequestHead& head, bool toServer)
{
    FUZZ_CHECK(out.endsWith("\r\n\r\n"), "a forwarded head does not end with a blank line");
    FUZZ_CHECK(out.indexOf("\r\n\r\n") == out.size() - 4, "a forwarded head has a blank line inside");
    for (qsizetype i = 0; i < out.size(); ++i) {
        const char c = out[i];
        FUZZ_CHECK(c != '\0', "NUL in a forwarded head");
        if (c == '\r')
            FUZZ_CHECK(i + 1 < out.size() && out[i + 1] == '\n', "CR without LF in a forwarded head");
        if (c == '\n')
            FUZZ_CHECK(i > 0 && out[i - 1] == '\r', "LF without CR in a forwarded head");
    }
    const QList<QByteArray> lines = out.left(out.size() - 4).split('\n');
    int hosts = 0, closes = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0).toLower();
        if (line.startsWith("host:")) {
            ++hosts;
            FUZZ_CHECK(line.contains(head.host.toLatin1()), "the Host field does not name the target");
        }
        if (line == "connection: close")
            ++closes;
        FUZZ_CHECK(!line.startsWith("proxy-connection:") && !line.startsWith("keep-alive:"),
                   "a hop-by-hop field is forwarded");
        if (toServer)
            FUZZ_CHECK(!line.startsWith("proxy-authorization:"), "the proxy's credentials go to a server");
    }
    FUZZ_CHECK(hosts == 1, "not one Host field");
    FUZZ_CHECK(closes == (head.tunnel ? 0 : 1), "not one Connection: close on a plain request");
    FUZZ_CHECK(out.startsWith(head.method + ' '), "the method changed");
    if (toServer)
        FUZZ_CHECK(out.startsWith(head.method + " /"), "a server gets no path in origin form");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    RequestHead head;
    const HeadStatus status = ReadRequestHead(bytes, head);
    const qsizetype blank = bytes.left(kMaxHead).indexOf("\r\n\r\n");
    if (status == HeadStatus::Incomplete) {
        FUZZ_CHECK(blank < 0 && bytes.size() < kMaxHead, "incomplete although the head is there");
        return 0;
    }
    if (status == HeadStatus::Refused) {
        FUZZ_CHECK(head.host.isEmpty() && head.toServer.isEmpty() && head.toProxy.isEmpty(),
                   "a refused head leaves something to forward");
        return 0;
    }
    FUZZ_CHECK(blank >= 0 && head.length == blank + 4, "the head does not end at its blank line");
    FUZZ_CHECK(head.length <= kMaxHead, "the head is longer than the limit");
    FUZZ_CHECK(!head.host.isEmpty() && head.port > 0, "no host or port");
    for (QChar c : head.host)
        FUZZ_CHECK(c.isDigit() || (c >= u'a' && c <= u'z') || c == u'.' || c == u'-' || c == u'_' || c == u':',
                   "a character no host holds");
    FUZZ_CHECK(head.tunnel == (head.method == "CONNECT"), "a tunnel that is not a CONNECT");
    FUZZ_CHECK(head.tunnel == head.toServer.isEmpty(), "a server head for a tunnel, or none for a request");
    checkForwarded(head.toProxy, head, false);
    if (!head.tunnel)
        checkForwarded(head.toServer, head, true);

    // The bytes after the head change nothing; a shorter start is no head.
    RequestHead alone;
    FUZZ_CHECK(ReadRequestHead(bytes.left(head.length), alone) == HeadStatus::Ok, "the head alone does not read");
    FUZZ_CHECK(alone.toProxy == head.toProxy && alone.toServer == head.toServer && alone.host == head.host
                   && alone.port == head.port,
               "the bytes after the head changed it");
    RequestHead shorter;
    FUZZ_CHECK(ReadRequestHead(bytes.left(head.length - 1), shorter) == HeadStatus::Incomplete,
               "a shorter start reads as something");
    return 0;
}
