// Favgrab: fetches the site icon of a page and stores it in the icon cache of
// the program folder as Favicon/<host>.ico.
//
// Arguments: the page address and the icon address (may be empty or absent);
// a single argument of the form <page>OJ829<icon> is accepted as well. With
// no icon address the site's /favicon.ico is fetched. The answer must be an
// HTTP 200 whose body decodes as an image; anything else writes nothing.
#include <QCoreApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>
#include <cstdio>

namespace {

constexpr qint64 kMaxIconBytes = 1024 * 1024;

int fail(const char* why)
{
    std::fprintf(stderr, "Favgrab: %s\n", why);
    return 1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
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

    QNetworkAccessManager nam;
    QNetworkRequest request(icon);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = nam.get(request);
    int result = 1;
    QObject::connect(reply, &QNetworkReply::finished, &app, [&]() {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = reply->read(kMaxIconBytes + 1);
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            fail("the icon could not be downloaded");
        } else if (body.isEmpty() || body.size() > kMaxIconBytes) {
            fail("the icon is empty or too large");
        } else {
            QBuffer buffer;
            buffer.setData(body);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            QImage image = reader.read();
            if (image.isNull()) {
                fail("the answer is not an image");
            } else {
                const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/Favicon");
                QDir().mkpath(dir);
                QSaveFile out(dir + QLatin1Char('/') + host + QStringLiteral(".ico"));
                if (out.open(QIODevice::WriteOnly)) {
                    bool ok;
                    if (reader.format() == "ico") {
                        ok = out.write(body) == body.size();
                    } else {
                        if (image.width() > 256 || image.height() > 256)
                            image = image.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
                        QImageWriter writer(&out, "ico");
                        ok = writer.write(image);
                    }
                    if (ok && out.commit())
                        result = 0;
                    else
                        fail("the icon file could not be written");
                } else {
                    fail("the icon file could not be written");
                }
            }
        }
        reply->deleteLater();
        app.quit();
    });
    app.exec();
    return result;
}
