#include "platform/proxyhead.h"

#include <QList>

namespace proxyhead {

namespace {

bool refuse(QString* why, const char* reason)
{
    if (why)
        *why = QString::fromLatin1(reason);
    return false;
}

bool isTokenChar(char c)
{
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
    QByteArrayView name;
    QByteArrayView portText;
    bool v6 = false;
    if (text.startsWith('[')) {
        const qsizetype close = text.indexOf(']');
        if (close < 0)
            return refuse(why, "unclosed IPv6 address");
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
    if (portText.isEmpty()) {
        if (defaultPort == 0)
            return refuse(why, "no port");
        port = defaultPort;
    } else {
        if (portText.size() > 5)
            return refuse(why, "port out of range");
        int number = 0;
        for (char c : portText) {
            if (c < '0' || c > '9')
                return refuse(why, "port is not a number");
            number = number * 10 + (c - '0');
        }
        if (number < 1 || number > 65535)
            return refuse(why, "port out of range");
        port = quint16(number);
    }
    host = QString::fromLatin1(name.data(), name.size()).toLower();
    return true;
}

struct Field {
    QByteArrayView name;
    QByteArrayView value;
};

bool parse(QByteArrayView bytes, RequestHead& head, QString* why)
{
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
    if (sp1 <= 0 || sp2 <= sp1 + 1 || requestLine.indexOf(' ', sp2 + 1) >= 0)
        return refuse(why, "not a request line");
    const QByteArrayView method = requestLine.first(sp1);
    const QByteArrayView target = requestLine.sliced(sp1 + 1, sp2 - sp1 - 1);
    const QByteArrayView version = requestLine.sliced(sp2 + 1);
    if (!isToken(method))
        return refuse(why, "not a method");
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return refuse(why, "not HTTP/1.x");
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
        if (!readAuthority(authority, 0, head.host, head.port, why))
            return false;
    } else {
        static constexpr QByteArrayView scheme("http://");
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
        if (!isToken(name))
            return refuse(why, "not a field name");
        QByteArrayView value = line.sliced(colon + 1);
        for (char c : value)
            if ((c < 0x20 && c != '\t') || c == 0x7f)
                return refuse(why, "a control character in a field");
        value = value.trimmed();
        if (fields.size() >= kMaxFields)
            return refuse(why, "too many fields");
        fields.append({name, value});
    }

    // The Host field names the target: the one the engine sent goes, the
    // target's own takes its place (a server reached directly must see the
    // host it was reached for).
    QByteArray hostField = "Host: ";
    if (head.host.contains(QLatin1Char(':')))
        hostField += '[' + head.host.toLatin1() + ']';
    else
        hostField += head.host.toLatin1();
    if (!(head.port == 80 && !head.tunnel))
        hostField += ':' + QByteArray::number(head.port);
    hostField += "\r\n";

    const auto forward = [&](QByteArrayView line, bool toProxy) {
        QByteArray out;
        out.reserve(text.size() + 64);
        out += line;
        out += "\r\n";
        out += hostField;
        for (const Field& f : fields) {
            if (equalNoCase(f.name, "host") || equalNoCase(f.name, "connection")
                || equalNoCase(f.name, "proxy-connection") || equalNoCase(f.name, "keep-alive"))
                continue;
            if (!toProxy && equalNoCase(f.name, "proxy-authorization"))
                continue;
            out += f.name;
            out += ": ";
            out += f.value;
            out += "\r\n";
        }
        if (!head.tunnel)
            out += "Connection: close\r\n";
        out += "\r\n";
        return out;
    };
    if (head.tunnel) {
        head.toProxy = forward(requestLine, true);
    } else {
        QByteArray originLine = method.toByteArray() + ' ';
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
    head = RequestHead{};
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
    head = RequestHead{};
    return HeadStatus::Refused;
}

QByteArray TunnelOpenAnswer() { return QByteArrayLiteral("HTTP/1.1 200 Connection established\r\n\r\n"); }

QByteArray BadRequestAnswer()
{
    return QByteArrayLiteral("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

QByteArray BadGatewayAnswer()
{
    return QByteArrayLiteral("HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
}

} // namespace proxyhead
