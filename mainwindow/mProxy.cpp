/*
 * Turns the two proxy settings and the proxy list into menu marks, the setting to put in force and
 * the rows of a choice list, and takes server texts apart. A useProxy of exactly 1 switches
 * proxies on; any other value means a direct connection. Index 0 then stands for the system's
 * settings and 1 to count for the list entries, so slot 0 of the list is never read. The functions
 * keep no state and can be called in any order.
 */
#include "mainwindow/mProxy.h"

#include <QHostAddress>

namespace proxy {

MenuState MenuStateFor(int16_t useProxy, int16_t index, int32_t count)
{
    MenuState s;
    const bool on = useProxy == 1;
    s.noProxyChecked = !on;
    s.listEnabled = on;
    if (on) {
        // An index outside 0..count leaves checkedId at 0: the list is enabled but no item is
        // marked. With count 5, index 3 gives 203 and index 9 gives 0.
        if (index == 0)
            s.checkedId = kSystemProxyItem;
        else if (index >= 1 && index <= count)
            s.checkedId = kFirstListItem + index;
    }
    return s;
}

int16_t IndexAfterRebuild(int16_t index, int32_t count)
{
    if (count > 0 && index >= 0 && index <= count)
        return index;
    return 0;
}

QString BypassText(const ProxyEntry& entry)
{
    if (entry.ByPass != 1)
        return QStringLiteral("<local>");
    // Semicolons become blanks before the line breaks go, so "a;\r\nb" ends as "<local> a b" with
    // the two names still apart.
    QString text = QStringLiteral("<local> ") + entry.ByPassList.trimmed().replace(QLatin1Char(';'), QLatin1Char(' '));
    return text.remove(QStringLiteral("\r\n"));
}

std::optional<Setting> SettingFor(int16_t useProxy, int16_t index, const QList<ProxyEntry>& list, int32_t count)
{
    Setting s;
    if (useProxy != 1) {
        s.access = Access::Direct;
        return s;
    }
    if (index == 0) {
        s.access = Access::System;
        return s;
    }
    // The list's size counts the unused slot 0, so its last valid index is size - 1; this also
    // covers a count larger than the list.
    if (index < 1 || index > count || index >= list.size())
        return std::nullopt;
    const ProxyEntry& e = list.at(index);
    s.access = Access::Named;
    s.server = e.Address.trimmed() + QLatin1Char(':') + e.Port.trimmed();
    s.bypass = BypassText(e);
    return s;
}

std::optional<Server> ParseServer(const QString& text)
{
    // The last colon is the one before the port, since an IPv6 host has colons of its own:
    // "[::1]:8080" splits into "[::1]" and "8080". Without brackets such a host fails the
    // character check below.
    const int colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return std::nullopt;
    QString host = text.left(colon);
    const QString port = text.mid(colon + 1);
    // Five digits are enough for 65535 and keep toInt far from overflow.
    if (port.isEmpty() || port.size() > 5)
        return std::nullopt;
    for (QChar c : port)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    const int number = port.toInt();
    if (number < 1 || number > 65535)
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']'))) {
        QHostAddress address;
        if (!address.setAddress(host.mid(1, host.size() - 2)) || address.protocol() != QAbstractSocket::IPv6Protocol)
            return std::nullopt;
        return Server{host.mid(1, host.size() - 2), quint16(number)};
    }
    for (QChar c : host) {
        const bool ok = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') || c == QLatin1Char('-')
            || c == QLatin1Char('_');
        if (!ok)
            return std::nullopt;
    }
    if (host.startsWith(QLatin1Char('.')) || host.startsWith(QLatin1Char('-')) || host.contains(QStringLiteral("..")))
        return std::nullopt;
    return Server{host, quint16(number)};
}

QString MenuText(const ProxyEntry& entry)
{
    QString name = entry.Name;
    while (!name.isEmpty() && name.back() == QLatin1Char(' '))
        name.chop(1);
    return name;
}

int ChoiceRow(int16_t useProxy, int16_t index, int32_t count)
{
    if (useProxy != 1)
        return 0;
    return index >= 1 && index <= count ? index + 1 : 1;
}

Choice ChoiceOfRow(int row, int32_t count)
{
    if (row <= 0)
        return {0, 0};
    // A row past the list falls back to the system's settings: with count 5, row 6 is entry 5 and
    // row 7 gives {1, 0}.
    if (row == 1 || row - 1 > count)
        return {1, 0};
    return {1, int16_t(row - 1)};
}

} // namespace proxy
