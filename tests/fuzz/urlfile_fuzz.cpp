// Internet shortcut (.url) files over arbitrary bytes. Contracts: reading
// never fails, and gives either an address or the reason there is none
// (never both, never neither); an address stored reads back with no
// reason, in a file only its user can read, and the rest of the file
// (other sections and keys) reads as before.
#include "FuzzSupport.h"
#include "platform/profile.h"
#include "platform/shell.h"

#include <QFile>
#include <sys/stat.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::Input in(data, size);
    const QString url = QStringLiteral("http://") + in.Text(24, false) + QStringLiteral("/a?b=c#d");
    const QByteArray bytes = in.Rest();
    const QString path = fuzz::Folder() + QStringLiteral("page.url");
    fuzz::WriteFile(path, bytes);

    const shell::InternetShortcutRead before = shell::ReadInternetShortcutFile(path);
    FUZZ_CHECK(before.url.isEmpty() != before.problem.isEmpty(), "a read gives an address or a reason, one of them");
    QChar other[256];
    const quint32 n = profile::GetPrivateProfileStringW(QStringLiteral("Other"), QStringLiteral("Key"),
                                                        QStringLiteral("none"), other, 256, path);
    const QString otherBefore(other, n);
    if (!shell::WriteInternetShortcut(path, url))
        return 0;
    const shell::InternetShortcutRead after = shell::ReadInternetShortcutFile(path);
    FUZZ_CHECK(after.url == url && after.problem.isEmpty(), "a stored address does not read back");
    struct stat st {};
    FUZZ_CHECK(::stat(QFile::encodeName(path).constData(), &st) == 0 && (st.st_mode & 077) == 0,
               "a stored shortcut can be read by others");
    const quint32 m = profile::GetPrivateProfileStringW(QStringLiteral("Other"), QStringLiteral("Key"),
                                                        QStringLiteral("none"), other, 256, path);
    FUZZ_CHECK(QString(other, m) == otherBefore, "storing the address changed another key");
    return 0;
}
