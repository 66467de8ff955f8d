#include "platform/instancefolder.h"
#include "platform/toldonce.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace instance {

namespace detail {

// ---- Notices ------------------------------------------------------------------

ToldOnce& notices()
{
    static ToldOnce told([](const QString& text) { qWarning("%s", qPrintable(text)); });
    return told;
}

void Notice(const QString& text) { notices().Tell(text); }

// ---- Who is on the other end ---------------------------------------------------

uid_t Me() { return ::geteuid(); }

// ---- Folders and names -----------------------------------------------------------

// The folder the main endpoint's name lies in, and whether it may be used.
QString MainFolder() { return QFileInfo(EndpointName()).absolutePath(); }
QString MainFileName() { return QFileInfo(EndpointName()).fileName(); }

// Fresh folders are made when the usual one is refused: in the temporary
// folder, named after the user and the main name, so that the user's other
// starts with the same main name find them.
QString FreshFolderPrefix()
{
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(EndpointName()), QCryptographicHash::Sha1)
                                .toHex()
                                .left(12);
    return QStringLiteral("CorvaneIE-%1-%2-").arg(Me()).arg(QString::fromLatin1(hash));
}

QStringList FreshFolders()
{
    const QDir temp(QDir::tempPath());
    QStringList out;
    const QString prefix = FreshFolderPrefix();
    for (const QString& name : temp.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::System,
                                              QDir::Name)) {
        const QString path = temp.filePath(name);
        if (CheckPrivateFolder(path, Me()) == FolderVerdict::Private)
            out.append(path);
    }
    return out;
}

QString MakeFreshFolder()
{
    QByteArray pattern = QFile::encodeName(QDir::tempPath() + QLatin1Char('/') + FreshFolderPrefix()) + "XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return QString();
    const QString path = QFile::decodeName(pattern);
    return CheckPrivateFolder(path, Me()) == FolderVerdict::Private ? path : QString();
}

// The folder for the main endpoint when it may be used; a folder the user
// should have and does not is made (0700) when `create`.
std::optional<QString> UsableMainFolder(bool create)
{
    const QString folder = MainFolder();
    FolderVerdict verdict = CheckPrivateFolder(folder, Me());
    if (verdict == FolderVerdict::Missing && create) {
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        // A folder made now is ours: its mode no longer depends on the umask.
        struct stat st {};
        if (::lstat(QFile::encodeName(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == Me())
            ::chmod(QFile::encodeName(folder).constData(), 0700);
        verdict = CheckPrivateFolder(folder, Me());
    }
    if (verdict == FolderVerdict::Private)
        return folder;
    if (verdict != FolderVerdict::Missing)
        Notice(QStringLiteral("Instance endpoint folder %1 refused: %2").arg(folder, FolderVerdictText(verdict)));
    return std::nullopt;
}

} // namespace detail

using namespace detail;

FolderVerdict CheckPrivateFolder(const QString& path, uid_t user)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return FolderVerdict::Missing;
    if (S_ISLNK(st.st_mode))
        return FolderVerdict::SymbolicLink;
    if (!S_ISDIR(st.st_mode))
        return FolderVerdict::NotAFolder;
    if (st.st_uid != user)
        return FolderVerdict::OtherOwner;
    if ((st.st_mode & 07777) != 0700)
        return FolderVerdict::OpenToOthers;
    return FolderVerdict::Private;
}

QString FolderVerdictText(FolderVerdict verdict)
{
    switch (verdict) {
    case FolderVerdict::Private: return QStringLiteral("private");
    case FolderVerdict::Missing: return QStringLiteral("missing");
    case FolderVerdict::SymbolicLink: return QStringLiteral("a symbolic link");
    case FolderVerdict::NotAFolder: return QStringLiteral("not a folder");
    case FolderVerdict::OtherOwner: return QStringLiteral("owned by another user");
    case FolderVerdict::OpenToOthers: return QStringLiteral("its mode is not 0700");
    }
    return QString();
}

QString EndpointName()
{
    const QString overridden = qEnvironmentVariable("CORVANE_INSTANCE_ENDPOINT");
    if (!overridden.isEmpty())
        return overridden;
    // The topic holds characters a socket name should not; its hash plus the
    // user id make the name unique per user.
    const QByteArray hash = QCryptographicHash::hash(QString::fromUtf16(kLinkTopic).toUtf8(),
                                                     QCryptographicHash::Sha1).toHex().left(12);
    const QString name = QStringLiteral("CorvaneIE-%1-%2").arg(Me()).arg(QString::fromLatin1(hash));
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        const FolderVerdict verdict = CheckPrivateFolder(runtime, Me());
        if (verdict == FolderVerdict::Private)
            return runtime + QLatin1Char('/') + name;
        if (verdict != FolderVerdict::Missing)
            Notice(QStringLiteral("XDG_RUNTIME_DIR %1 refused: %2").arg(runtime, FolderVerdictText(verdict)));
    }
    return QDir::tempPath() + QStringLiteral("/CorvaneIE-%1/").arg(Me()) + name;
}

QString PrivateFolder()
{
    if (const std::optional<QString> usual = UsableMainFolder(true))
        return *usual;
    const QStringList fresh = FreshFolders();
    return fresh.isEmpty() ? MakeFreshFolder() : fresh.first();
}

void SetNoticeSink(std::function<void(const QString&)> sink)
{
    notices().SetSink(std::move(sink));
}

} // namespace instance
