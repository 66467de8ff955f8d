// Internet shortcut (.url) files over arbitrary bytes. Contracts: reading
// never fails; an address stored reads back, and the rest of the file (other
// sections and keys) reads as before.
#include "FuzzSupport.h"
#include "platform/profile.h"
#include "platform/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QString url = QStringLiteral("http://") + in.Text(24, false) + QStringLiteral("/a?b=c#d");
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + QStringLiteral("page.url");
    fuzz::WriteFile(path, bytes);

    const QString before = shell::ReadInternetShortcut(path);
    QChar other[256];
    const quint32 n = profile::GetPrivateProfileStringW(QStringLiteral("Other"), QStringLiteral("Key"),
                                                        QStringLiteral("none"), other, 256, path);
    const QString otherBefore(other, n);
    if (!shell::WriteInternetShortcut(path, url))
        return 0;
    FUZZ_CHECK(shell::ReadInternetShortcut(path) == url, "a stored address does not read back");
    const quint32 m = profile::GetPrivateProfileStringW(QStringLiteral("Other"), QStringLiteral("Key"),
                                                        QStringLiteral("none"), other, 256, path);
    FUZZ_CHECK(QString(other, m) == otherBefore, "storing the address changed another key");
    Q_UNUSED(before);
    return 0;
}
