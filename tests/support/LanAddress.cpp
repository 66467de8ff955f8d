/*
 * Takes the first match in the order Qt lists interfaces and their addresses, so a machine on
 * several networks gets just one of them.
 */
#include "LanAddress.h"

#include <QNetworkInterface>

QHostAddress LanAddress()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning)
            || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            // An interface with only IPv6 entries yields nothing here, and the search moves on to
            // the next one.
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a;
        }
    }
    return {};
}
