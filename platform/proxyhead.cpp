/*
 * Takes an HTTP/1.x proxy request head out of the bytes received so far, rewrites it for the next
 * hop, and then measures how much of what follows is that request's body. ReadRequestHead finds
 * the blank line and hands over to parse, which checks line ends, request line, address, fields
 * and framing in turn, and only then writes the outgoing heads. A refusal passes up as false, with
 * its reason in why. BodyReader starts from the finished head and keeps its place between calls,
 * so it must get the bytes in order, each once.
 */
#include "platform/proxyhead.h"
#include "platform/numbertext.h"

#include <QList>

namespace proxyhead {

namespace {

// The result is false in every case, so a check can refuse and leave its function in one return
// statement. A null why just drops the reason.
bool refuse(QString* why, const char* reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    return false;
}

bool isTokenChar(char c)
{
    // The ranges are spelled out so that only ASCII letters and digits pass; bytes from 0x80 up
    // fall through to the switch and are turned down.
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    switch (c) {
    case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+':
    case '-': case '.': case '^': case '_': case '`': case '|': case '~':
        return true;
    default:
        return false;
    }
}

bool isToken(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (!isTokenChar(c))
            return false;
    return true;
}

bool equalNoCase(QByteArrayView a, QByteArrayView b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// "host", "host:port", "[v6]" or "[v6]:port". A port is required when
// `defaultPort` is 0. The host is lower-cased.
bool readAuthority(QByteArrayView text, quint16 defaultPort, QString& host, quint16& port, QString* why)
{
    // The text is first split into name and portText, then each part is checked. host and port are
    // written only after the last check that can refuse, so a refusal leaves both as they were.
    QByteArrayView name;
    QByteArrayView portText;
    bool v6 = false;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return refuse(why, "unclosed IPv6 address");
        // For "[::1]:8080" close is 4, so name becomes "::1" and rest is ":8080".
        name = text.sliced(1, close - 1);
        const QByteArrayView rest = text.sliced(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(':'))
                return refuse(why, "text after an IPv6 address");
            portText = rest.sliced(1);
            if (portText.isEmpty())
                return refuse(why, "empty port");
        }
        v6 = true;
    } else {
        // An IPv6 address without brackets does not get through here: "::1" splits at its last
        // colon into ":" and "1", and the character check below refuses a colon in such a name.
        const qsizetype colon = text.lastIndexOf(':');
        if (colon >= 0) {
            name = text.first(colon);
            portText = text.sliced(colon + 1);
            if (portText.isEmpty())
                return refuse(why, "empty port");
        } else {
            name = text;
        }
    }
    if (name.isEmpty() || name.size() > 255)
        return refuse(why, "no host or a host too long");
    for (char c : name) {
        const bool ok = v6 ? (isHex(c) || c == ':' || c == '.')
                           : ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                              || c == '.' || c == '_');
        if (!ok)
            return refuse(why, "a character no host name holds");
    }
    if (v6 && !name.contains(':'))
        return refuse(why, "not an IPv6 address");
    // Empty can only mean that no colon was given: a colon with nothing after it was refused
    // above.
    if (portText.isEmpty()) {
        if (defaultPort == 0)
            return refuse(why, "no port");
        port = defaultPort;
    } else {
        if (portText.size() > 5)
            return refuse(why, "port out of range");
        const qint64 number = numbertext::DigitsOnly(portText, 5);
        if (number < 0)
            return refuse(why, "port is not a number");
        // Port 0 is refused along with 65536 and up, which also makes the cast to quint16 below
        // lossless.
        if (number < 1 || number > 65535)
            return refuse(why, "port out of range");
        port = quint16(number);
    }
    host = QString::fromLatin1(name.data(), name.size()).toLower();
    return true;
}

// Both views point into the bytes given to ReadRequestHead and own nothing, so a Field must not
// outlive that buffer. What parse stores in RequestHead is copied instead.
struct Field {
    QByteArrayView name;
    QByteArrayView value;
};

// A field's value: visible characters, blanks and tabs, and the bytes
// 0x80-0xFF (text in other encodings, as a cookie may carry it); no other
// control character.
bool isFieldValue(QByteArrayView value)
{
    for (char c : value) {
        const uchar u = uchar(c);
        if ((u < 0x20 && u != '\t') || u == 0x7f)
            return false;
    }
    return true;
}

// "name: value" of a trailer: what a field line of the head may be.
bool isFieldLine(QByteArrayView line)
{
    const qsizetype colon = line.indexOf(':');
    return colon > 0 && isToken(line.first(colon)) && isFieldValue(line.sliced(colon + 1));
}

// The elements of a comma-separated field value, blanks around them removed.
QList<QByteArrayView> listElements(QByteArrayView value)
{
    // Empty elements are kept: "5, 5" gives "5" and "5", "5," gives "5" and "", and an empty value
    // gives one empty element. The caller decides what an empty element means.
    QList<QByteArrayView> out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype comma = value.indexOf(',', at);
        out.append(value.sliced(at, (comma < 0 ? value.size() : comma) - at).trimmed());
        if (comma < 0)
            return out;
        at = comma + 1;
    }
}

// How the body is framed: one Content-Length (repeated only with the same
// number), or Transfer-Encoding ending in chunked, never both. What two
// readers could frame two ways is refused.
bool readFraming(const QList<Field>& fields, bool http10, RequestHead& head, QString* why)
{
    // -1 stands for no Content-Length seen, which keeps it apart from a real length of 0 in the
    // checks below.
    qint64 length = -1;
    bool coded = false;
    QList<QByteArrayView> codings;
    for (const Field& f : fields) {
        if (equalNoCase(f.name, "content-length")) {
            for (QByteArrayView element : listElements(f.value)) {
                const qint64 number = numbertext::DigitsOnly(element, 15);
                if (number < 0)
                    return refuse(why, "an invalid Content-Length");
                // Repeats are compared across separate fields as well as within one list, because
                // length outlives both loops.
                if (length >= 0 && number != length)
                    return refuse(why, "Content-Lengths that differ");
                length = number;
            }
        } else if (equalNoCase(f.name, "transfer-encoding")) {
            // Set even when the list turns out empty, so a Transfer-Encoding field without a value
            // is refused below rather than taken for no body.
            coded = true;
            for (QByteArrayView element : listElements(f.value))
                if (!element.isEmpty())
                    codings.append(element);
        }
    }
    if (!coded) {
        head.contentLength = qMax<qint64>(length, 0);
        return true;
    }
    if (length >= 0)
        return refuse(why, "Content-Length with Transfer-Encoding");
    if (http10)
        return refuse(why, "Transfer-Encoding in an HTTP/1.0 request");
    if (codings.isEmpty() || !equalNoCase(codings.last(), "chunked"))
        return refuse(why, "a body coded without chunked at the end");
    // The last coding is left out of the loop, being the one allowed chunked: "gzip, chunked"
    // passes and "chunked, chunked" does not.
    for (qsizetype i = 0; i + 1 < codings.size(); ++i)
        if (equalNoCase(codings[i], "chunked"))
            return refuse(why, "chunked twice");
    head.chunked = true;
    return true;
}

bool parse(QByteArrayView bytes, RequestHead& head, QString* why)
{
    // The caller must have found the blank line already; with end at -1 the slices below would
    // make no sense.
    const qsizetype end = bytes.indexOf(QByteArrayView("\r\n\r\n"));
    head.length = end + 4;
    const QByteArrayView text = bytes.first(end + 2); // every line with its CRLF
    // Lines end with CRLF and nothing else: a lone CR or LF, or a NUL, in
    // the head is refused rather than read one way here and another way by
    // the next hop.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\0')
            return refuse(why, "NUL in the head");
        if (c == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return refuse(why, "CR without LF");
        if (c == '\n' && (i == 0 || text[i - 1] != '\r'))
            return refuse(why, "LF without CR");
    }
    qsizetype lineEnd = text.indexOf(QByteArrayView("\r\n"));
    const QByteArrayView requestLine = text.first(lineEnd);
    const qsizetype sp1 = requestLine.indexOf(' ');
    const qsizetype sp2 = sp1 < 0 ? -1 : requestLine.indexOf(' ', sp1 + 1);
    // This covers a missing or empty method, a missing or empty target, and a third space. With
    // exactly two spaces there is one way to split the line.
    if (sp1 <= 0 || sp2 <= sp1 + 1 || requestLine.indexOf(' ', sp2 + 1) >= 0)
        return refuse(why, "not a request line");
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    if (!isToken(method))
        return refuse(why, "not a method");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refuse(why, "not HTTP/1.x");
    // Bytes from 0x80 up are refused whether char is signed or not: they are negative and meet the
    // first test, or large and meet the second.
    for (char c : target)
        if (c <= 0x20 || c >= 0x7f)
            return refuse(why, "a character no target holds");

    head.method = method.toByteArray();
    head.tunnel = method == "CONNECT";
    QByteArrayView path;
    QByteArrayView authority;
    if (head.tunnel) {
        authority = target;
        if (authority.contains('/') || authority.contains('@'))
            return refuse(why, "not host:port");
        // A default port of 0 makes the port mandatory, as a CONNECT has no scheme to take one
        // from.
        if (!readAuthority(authority, 0, head.host, head.port, why))
            return false;
    } else {
        static constexpr QByteArrayView scheme("http://");
        // The size is tested first because first() must not be asked for more bytes than the
        // target has.
        if (target.size() < scheme.size() || !equalNoCase(target.first(scheme.size()), scheme))
            return refuse(why, "not an http address in absolute form");
        const QByteArrayView rest = target.sliced(scheme.size());
        qsizetype slash = rest.size();
        for (qsizetype i = 0; i < rest.size(); ++i)
            if (rest[i] == '/' || rest[i] == '?' || rest[i] == '#') {
                slash = i;
                break;
            }
        authority = rest.first(slash);
        path = rest.sliced(slash);
        if (authority.contains('@'))
            return refuse(why, "credentials in the address");
        if (path.contains('#'))
            return refuse(why, "a fragment in the address");
        if (!readAuthority(authority, 80, head.host, head.port, why))
            return false;
    }

    QList<Field> fields;
    qsizetype at = lineEnd + 2;
    while (at < text.size()) {
        lineEnd = text.indexOf(QByteArrayView("\r\n"), at);
        const QByteArrayView line = text.sliced(at, lineEnd - at);
        at = lineEnd + 2;
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return refuse(why, "not a header field");
        const QByteArrayView name = line.first(colon);
        // A blank is no token character, so this also refuses a space before the colon and a
        // folded line that begins with a blank.
        if (!isToken(name))
            return refuse(why, "not a field name");
        QByteArrayView value = line.sliced(colon + 1);
        if (!isFieldValue(value))
            return refuse(why, "a control character in a field");
        value = value.trimmed();
        if (fields.size() >= kMaxFields)
            return refuse(why, "too many fields");
        fields.append({name, value});
    }
    // Must come before the heads are written: forward takes the Content-Length it writes from
    // head.contentLength.
    if (!readFraming(fields, version == "HTTP/1.0", head, why))
        return false;

    // The Host field names the target: the one the engine sent goes, the
    // target's own takes its place (a server reached directly must see the
    // host it was reached for).
    QByteArray hostField = "Host: ";
    // Only an IPv6 host can hold a colon, and readAuthority took its brackets off, so they are put
    // back here: "::1" with port 8080 becomes "Host: [::1]:8080".
    if (head.host.contains(QLatin1Char(':')))
        hostField += '[' + head.host.toLatin1() + ']';
    else
        hostField += head.host.toLatin1();
    // The port is left out only for a plain request to port 80; a CONNECT to port 80 still names
    // it.
    if (!(head.port == 80 && !head.tunnel))
        hostField += ':' + QByteArray::number(head.port);
    hostField += "\r\n";

    // Builds one complete head from the given first line. Host comes right after it, and the
    // remaining fields keep their order and spelling, with the blanks around their values removed.
    const auto forward = [&](QByteArrayView line, bool toProxy) {
        QByteArray out;
        out.reserve(text.size() + 64);
        out += line;
        out += "\r\n";
        out += hostField;
        bool lengthWritten = false;
        for (const Field& f : fields) {
            if (equalNoCase(f.name, "host") || equalNoCase(f.name, "connection")
                || equalNoCase(f.name, "proxy-connection") || equalNoCase(f.name, "keep-alive"))
                continue;
            // A length given more than once goes on once, as the number.
            if (equalNoCase(f.name, "content-length")) {
                if (!lengthWritten)
                    out += "Content-Length: " + QByteArray::number(head.contentLength) + "\r\n";
                lengthWritten = true;
                continue;
            }
            // Proxy credentials are left out of the head meant for the destination server.
            if (!toProxy && equalNoCase(f.name, "proxy-authorization"))
                continue;
            out += f.name;
            out += ": ";
            out += f.value;
            out += "\r\n";
        }
        // A tunnel's connection has to stay open after the head, so a CONNECT is sent on without
        // this field.
        if (!head.tunnel)
            out += "Connection: close\r\n";
        out += "\r\n";
        return out;
    };
    if (head.tunnel) {
        head.toProxy = forward(requestLine, true);
    } else {
        QByteArray originLine = method.toByteArray() + ' ';
        // Origin form has to start with a slash: an empty path becomes "/" and "?q=1" becomes
        // "/?q=1".
        if (path.isEmpty() || path.startsWith('?'))
            originLine += '/';
        originLine += path.toByteArray() + ' ' + version.toByteArray();
        head.toServer = forward(originLine, false);
        head.toProxy = forward(requestLine, true);
    }
    return true;
}

} // namespace

HeadStatus ReadRequestHead(QByteArrayView bytes, RequestHead& head, QString* why)
{
    // Clears whatever an earlier call left, so an Incomplete result also comes with an empty head.
    head = RequestHead{};
    // A blank line that ends beyond kMaxHead is not seen, so such a head is refused as too long
    // even if all of it has arrived.
    const QByteArrayView window = bytes.first(qMin(bytes.size(), kMaxHead));
    if (window.indexOf(QByteArrayView("\r\n\r\n")) < 0) {
        if (window.size() >= kMaxHead) {
            if (why)
                *why = QStringLiteral("head too long");
            return HeadStatus::Refused;
        }
        return HeadStatus::Incomplete;
    }
    if (parse(window, head, why))
        return HeadStatus::Ok;
    // parse fills head as it goes; a refusal must not leave a half-filled one with the caller.
    head = RequestHead{};
    return HeadStatus::Refused;
}

BodyReader::BodyReader(const RequestHead& head)
{
    // The tunnel is tested first because a CONNECT may carry a length too, and its bytes still
    // have no end. A plain request with length 0 keeps the initial state, Done.
    if (head.tunnel) {
        m_state = State::Unbounded;
    } else if (head.chunked) {
        m_state = State::SizeLine;
    } else if (head.contentLength > 0) {
        m_state = State::Length;
        m_left = head.contentLength;
    }
}

// A state machine that may be fed pieces of any size. For "5", CRLF, "hello", CRLF, "0", CRLF,
// CRLF and then "GET", it passes SizeLine, Data, DataEnd, SizeLine and Trailer, reaches Done and
// returns 15, leaving "GET" out.
qsizetype BodyReader::take(QByteArrayView bytes)
{
    qsizetype at = 0;
    while (at < bytes.size()) {
        switch (m_state) {
        case State::Done:
            return at;
        case State::Failed:
            return -1;
        case State::Unbounded:
            return bytes.size();
        case State::Length:
        case State::Data: {
            // The minimum is taken in 64 bits, since m_left may exceed qsizetype on a 32-bit
            // system; the result is at most the bytes at hand, so the cast back fits.
            const qsizetype n = qsizetype(qMin<qint64>(m_left, bytes.size() - at));
            at += n;
            m_left -= n;
            // Both states are entered only with m_left above 0, so reaching 0 means the last byte
            // was just taken.
            if (m_left == 0)
                m_state = m_state == State::Length ? State::Done : State::DataEnd;
            break;
        }
        case State::DataEnd:
        case State::SizeLine:
        case State::Trailer: {
            // Lines are read a byte at a time up to their LF.
            const char c = bytes[at++];
            // m_line is kept between calls, so a line split over two reads is put together here.
            m_line += c;
            if (m_state == State::DataEnd) {
                // The CRLF that ends a chunk's data, and nothing else.
                if (m_line == "\r\n") {
                    m_line.clear();
                    m_state = State::SizeLine;
                } else if (m_line != "\r") {
                    // A lone CR is a CRLF half arrived and waits for its next byte; anything else
                    // fails at once.
                    m_state = State::Failed;
                }
            } else if (c == '\n') {
                // endOfLine picks the next state itself when it accepts the line. It reads a view
                // of m_line, so the line may be cleared only afterwards.
                if (!endOfLine(m_line))
                    m_state = State::Failed;
                m_line.clear();
            } else if (m_line.size() > (m_state == State::SizeLine ? kMaxLine : kMaxHead - m_trailer)) {
                m_state = State::Failed;
            }
            break;
        }
        }
    }
    // A failure on the very last byte ends the loop before the Failed case is reached, so it is
    // reported here.
    return m_state == State::Failed ? -1 : at;
}

bool BodyReader::endOfLine(QByteArrayView line)
{
    // CRLF ends it; no other CR, LF or NUL is in it.
    if (line.size() < 2 || line[line.size() - 2] != '\r')
        return false;
    const QByteArrayView text = line.first(line.size() - 2);
    if (text.contains('\r') || text.contains('\0'))
        return false;
    if (m_state == State::Trailer) {
        // Counted with the line's CRLF, over the whole section, so many short trailer lines meet
        // the same limit as one long one.
        m_trailer += line.size();
        if (text.isEmpty()) {
            m_state = State::Done;
            return true;
        }
        return m_trailer <= kMaxHead && isFieldLine(text);
    }
    // chunk-size [ chunk-ext ]: hex digits, then nothing or ";" after
    // optional blanks.
    qsizetype digits = 0;
    qint64 size = 0;
    while (digits < text.size() && isHex(text[digits])) {
        // Fifteen hex digits give at most 2^60 - 1, which fits qint64; a sixteenth is refused
        // before it could overflow. Leading zeros count too.
        if (digits == 15)
            return false;
        const char c = text[digits++];
        // Setting bit 0x20 turns "A" to "F" into lower case. For "1A" size goes from 1 to 1 * 16 +
        // 10 = 26.
        size = size * 16 + (c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    if (digits == 0)
        return false;
    const QByteArrayView extension = text.sliced(digits);
    qsizetype blank = 0;
    while (blank < extension.size() && (extension[blank] == ' ' || extension[blank] == '\t'))
        ++blank;
    // "5;x=1" and "5 ;x=1" pass, while "5 x" and a size followed only by blanks are refused.
    if (!extension.isEmpty() && (blank == extension.size() || extension[blank] != ';' || !isFieldValue(extension)))
        return false;
    // Any run of zeros is the last chunk. It has no data and no CRLF after data, so the trailer
    // comes next, not Data.
    if (size == 0) {
        m_state = State::Trailer;
    } else {
        m_state = State::Data;
        m_left = size;
    }
    return true;
}

// There is no length and no Connection field: whatever follows the blank line already belongs to
// the tunnel.
QByteArray TunnelOpenAnswer() { return QByteArrayLiteral("HTTP/1.1 200 Connection established\r\n\r\n"); }

QByteArray BadRequestAnswer()
{
    // The explicit zero length tells the client that the answer is complete without a body.
    return QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

QByteArray BadGatewayAnswer()
{
    return QByteArrayLiteral("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace proxyhead
