// Favgrab: fetches the site icon of a page and stores it in the icon cache of
// the program folder as Favicon/<host>.ico.
//
// Arguments: the way to take, then the page address and the icon address
// (may be empty or absent); a single argument of the form <page>OJ829<icon>
// is accepted as well. With no icon address the site's /favicon.ico is
// fetched. The way is the one the browser's pages take, handed over by the
// browser: "--proxy <host> <port>" (an HTTP proxy: the browser's relay on
// 127.0.0.1 while a proxy entry is in force), "--system" (the proxy the
// system's settings give for the icon's address) or "--direct"; without it
// the fetch goes direct. The answer must be an
// HTTP 200 of at most 1 MB whose body decodes as a picture (ICO, PNG, GIF,
// JPEG, SVG and the other kinds Qt reads), within the time
// limit (20 s, or CORVANE_FAVGRAB_TIMEOUT_MS milliseconds); anything else
// writes nothing and ends with exit code 1 and the reason on the error
// output.
#include "platform/net.h"
#include "platform/plainfile.h"
#include "platform/proxybypass.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

constexpr qint64 kMaxIconBytes = 1024 * 1024;
constexpr int kDefaultTimeoutMs = 20000;

int fail(const char* why)
{
    std::fprintf(stderr, "Favgrab: %s\n", why);
    return 1;
}

// Validates the answer as a picture and writes the host's icon file; the
// exit code.
int store(const QByteArray& body, const QString& host)
{
    if (body.isEmpty())
        return fail("the icon is empty");
    QBuffer buffer;
    buffer.setData(body);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The format as found before reading (the reader forgets it after).
    const QByteArray format = reader.format();
    if (format == "svg" || format == "svgz") {
        // A drawing has no pixels of its own: drawn at the icon's size.
        const QSize drawn = reader.size();
        reader.setScaledSize(drawn.isValid() && !drawn.isEmpty() ? drawn.scaled(32, 32, Qt::KeepAspectRatio)
                                                                 : QSize(32, 32));
    }
    QImage image = reader.read();
    if (image.isNull())
        return fail("the answer is not a picture");
    // The hosts visited are the user's alone: the folder 0700, its icons 0600.
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/Favicon");
    if (!plainfile::MakePrivateFolder(dir))
        return fail("the icon folder cannot be made");
    QByteArray bytes;
    bool ok = true;
    if (format == "ico") {
        bytes = body;
    } else {
        if (image.width() > 256 || image.height() > 256)
            image = image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QBuffer out(&bytes);
        out.open(QIODevice::WriteOnly);
        QImageWriter writer(&out, "ico");
        ok = writer.write(image);
    }
    if (!ok || !plainfile::WriteWhole(dir + QLatin1Char('/') + host + QStringLiteral(".ico"), bytes, plainfile::kUserFileMode,
                                              kMaxIconBytes))
        return fail("the icon file could not be written");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    enum class Way { Direct, System, Proxy } way = Way::Direct;
    QNetworkProxy proxy(QNetworkProxy::NoProxy);
    if (args.value(0) == QLatin1String("--direct")) {
        args.removeFirst();
    } else if (args.value(0) == QLatin1String("--system")) {
        way = Way::System;
        args.removeFirst();
    } else if (args.value(0) == QLatin1String("--proxy")) {
        bool ok = false;
        const uint port = args.value(2).toUInt(&ok);
        if (args.size() < 3 || args.at(1).isEmpty() || !ok || port == 0 || port > 65535)
            return fail("usage: Favgrab --proxy <host> <port> <page address> [<icon address>]");
        way = Way::Proxy;
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, args.at(1), quint16(port));
        args = args.mid(3);
    }
    if (args.size() == 1 && args.first().contains(QLatin1String("OJ829"))) {
        const QString joined = args.first();
        const int at = joined.indexOf(QLatin1String("OJ829"));
        args = {joined.left(at), joined.mid(at + 5)};
    }
    if (args.isEmpty())
        return fail("usage: Favgrab <page address> [<icon address>]");

    const QUrl page(args.value(0));
    if (!page.isValid() || page.host().isEmpty()
        || (page.scheme() != QLatin1String("http") && page.scheme() != QLatin1String("https")))
        return fail("the page address is not an http or https address");

    QUrl icon(args.value(1));
    if (args.value(1).isEmpty()) {
        icon = page;
        icon.setPath(QStringLiteral("/favicon.ico"));
        icon.setQuery(QString());
        icon.setFragment(QString());
    } else if (icon.isRelative()) {
        icon = page.resolved(icon);
    }
    if (icon.scheme() != QLatin1String("http") && icon.scheme() != QLatin1String("https"))
        return fail("the icon address is not an http or https address");

    // The host name becomes a file name: keep it to characters a host may have.
    const QString host = page.host();
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-')))
            return fail("the host name cannot be a file name");
    }
    if (host.startsWith(QLatin1Char('.')))
        return fail("the host name cannot be a file name");

    // Under the system's settings: the first proxy they name for the icon's
    // address that a fetch can go through; none: direct. This machine's own
    // addresses go direct, as the engine takes them.
    if (way == Way::System && !proxybypass::IsLoopbackHost(icon.host())) {
        for (const QNetworkProxy& p : QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(icon))) {
            if (p.type() == QNetworkProxy::HttpProxy || p.type() == QNetworkProxy::Socks5Proxy) {
                proxy = p;
                break;
            }
            if (p.type() == QNetworkProxy::NoProxy)
                break;
        }
    }

    bool ok = false;
    const int limit = qEnvironmentVariableIntValue("CORVANE_FAVGRAB_TIMEOUT_MS", &ok);
    const int timeoutMs = ok && limit > 0 ? limit : kDefaultTimeoutMs;
    int result = 1;
    // The whole fetch, also an answer that trickles in, ends within the limit.
    QTimer::singleShot(timeoutMs, &app, [&] {
        result = fail("no icon within the time limit");
        app.exit(result);
    });
    net::FetchText(icon, kMaxIconBytes, &app, [&](const net::FetchResult& r) {
        if (!r.ok())
            result = fail("the icon could not be downloaded");
        else if (r.truncated)
            result = fail("the icon is larger than 1 MB");
        else
            result = store(r.body, host);
        app.exit(result);
    }, timeoutMs, proxy);
    return app.exec();
}
