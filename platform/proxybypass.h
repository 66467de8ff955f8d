// Which requests go past the proxy: the exceptions of a proxy entry, in the
// text the entry gives ("<local>" and patterns separated by blanks or ";"),
// and the decision for one request's host and port. The relay asks this for
// every request while an entry is in force.
//
// A pattern is a host name or an address in which "*" stands for any run of
// characters (dots included): "*.corp", "intra*", "www.*.com", "10.0.*",
// "192.168.1.*". It is compared with the whole host, letters without regard
// to case, a final dot of the host dropped. A pattern may end with a port,
// "host:port" ("[v6]:port" for an IPv6 address, which is written in
// brackets); it then matches only requests to that port. Names are never
// resolved to compare them with addresses: "10.0.*" matches requests made
// to such an address, not names that lead there.
//
// "<local>" stands for the hosts of this machine and of the local network
// that are named without a domain: a plain host name without a dot
// ("intranet"), "localhost" and names below it, and the loopback addresses
// (127.0.0.0/8, ::1).
#pragma once
#include <QList>
#include <QString>

namespace proxybypass {

struct Rule {
    bool local = false; // "<local>"
    QString pattern;    // lower-case, brackets of an IPv6 address removed
    int port = 0;       // 0: any port
    bool operator==(const Rule&) const = default;
};

// The rules of an exception text; empty pieces are skipped.
QList<Rule> ParseBypass(const QString& text);

// This machine by its name or a loopback address: "localhost" and names
// below it, 127.0.0.0/8, ::1 (letters without regard to case).
bool IsLoopbackHost(const QString& host);

// True when a request to `host`:`port` goes direct, past the proxy.
bool GoesDirect(const QList<Rule>& rules, const QString& host, quint16 port);

} // namespace proxybypass
