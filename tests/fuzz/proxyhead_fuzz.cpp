// The relay's reader of request heads over arbitrary connection bytes.
// Contracts: a head is read only when its blank line came within the limit,
// and it ends there; the bytes after it do not change what is read, and no
// shorter start of it reads as a head; what the relay forwards is one clean
// head (lines ended by CRLF and nothing else, no NUL, one Host field naming
// the target, "Connection: close" for a plain request, no proxy fields to a
// server, the target's host in it, one Content-Length at most and never
// with Transfer-Encoding); the host is a host and the port a port; what is
// forwarded to a proxy reads again as the same request; of the bytes after
// the head, the body takes at most all of them, the same however they are
// split, and a length takes exactly its number when they hold it.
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
    int hosts = 0, closes = 0, lengths = 0, codings = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0).toLower();
        if (line.startsWith("host:")) {
            ++hosts;
            FUZZ_CHECK(line.contains(head.host.toLatin1()), "the Host field does not name the target");
        }
        if (line == "connection: close")
            ++closes;
        if (line.startsWith("content-length:"))
            ++lengths;
        if (line.startsWith("transfer-encoding:"))
            ++codings;
        FUZZ_CHECK(!line.startsWith("proxy-connection:") && !line.startsWith("keep-alive:"),
                   "a hop-by-hop field is forwarded");
        if (toServer)
            FUZZ_CHECK(!line.startsWith("proxy-authorization:"), "the proxy's credentials go to a server");
    }
    FUZZ_CHECK(hosts == 1, "not one Host field");
    FUZZ_CHECK(lengths <= 1, "more than one Content-Length forwarded");
    FUZZ_CHECK(!(lengths && codings), "Content-Length forwarded with Transfer-Encoding");
    FUZZ_CHECK(!head.chunked || codings > 0, "a chunked body without its coding");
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
        FUZZ_CHECK(head.host.isEmpty() && head.toServer.isEmpty() && head.toProxy.isEmpty() && !head.chunked
                       && head.contentLength == 0,
                   "a refused head leaves something to forward");
        FUZZ_CHECK(BodyReader(head).take(bytes) == 0, "a refused head has a body");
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
    // What a proxy is sent reads again as the same request (unless the
    // Host and Connection fields it gained take it past the limits).
    RequestHead again;
    const bool withinLimits = head.toProxy.size() <= kMaxHead && head.toProxy.count("\r\n") - 2 <= kMaxFields;
    FUZZ_CHECK(ReadRequestHead(head.toProxy, again) == HeadStatus::Ok || !withinLimits,
               "the head for a proxy does not read");
    FUZZ_CHECK(!withinLimits || again.toProxy == head.toProxy && again.toServer == head.toServer && again.host == head.host
                   && again.port == head.port && again.chunked == head.chunked
                   && again.contentLength == head.contentLength,
               "the head for a proxy reads as another request");

    // The body: never more than what follows, the same in two pieces.
    const QByteArray rest = bytes.mid(head.length);
    BodyReader whole(head);
    const qsizetype own = whole.take(rest);
    FUZZ_CHECK(own >= -1 && own <= rest.size(), "the body is longer than what follows the head");
    FUZZ_CHECK((own < 0) == whole.failed(), "a failure not reported");
    if (head.tunnel)
        FUZZ_CHECK(own == rest.size(), "a tunnel does not carry everything");
    else if (!head.chunked)
        FUZZ_CHECK(own == qMin<qint64>(rest.size(), head.contentLength), "a length does not take its number");
    if (own >= 0 && own < rest.size())
        FUZZ_CHECK(whole.done(), "bytes left over before the body ended");
    BodyReader split(head);
    const qsizetype cut = rest.isEmpty() ? 0 : qsizetype(uchar(rest.back())) % (rest.size() + 1);
    const qsizetype first = split.take(QByteArrayView(rest).first(cut));
    const qsizetype second = first < 0 || first < cut ? 0 : split.take(QByteArrayView(rest).sliced(cut));
    const qsizetype total = first < 0 || second < 0 ? -1 : first + second;
    FUZZ_CHECK(total == own, "the body differs when its bytes come in two pieces");
    if (whole.done())
        FUZZ_CHECK(whole.take("x") == 0, "bytes taken after the end of the body");

    RequestHead shorter;
    FUZZ_CHECK(ReadRequestHead(bytes.left(head.length - 1), shorter) == HeadStatus::Incomplete,
               "a shorter start reads as something");
    return 0;
}
