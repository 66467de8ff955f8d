// The private folders of the user's endpoints and the endpoint module's
// notices: what the endpoint and the locks of other modules (a private lock
// for a file system that cannot keep a file private) both need, apart from
// the endpoint's server so that it can be used without it.
#pragma once
#include "platform/instance.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <sys/types.h>

class ToldOnce;

namespace instance::detail {

ToldOnce& notices();
// Gives a notice once per process (SetNoticeSink says where).
void Notice(const QString& text);
uid_t Me();
// The folder and file name of the main endpoint.
QString MainFolder();
QString MainFileName();
// Fresh folders are made when the usual one is refused: in the temporary
// folder, named after the user and the main name.
QString FreshFolderPrefix();
QStringList FreshFolders();
QString MakeFreshFolder();
// The folder for the main endpoint when it may be used; a folder the user
// should have and does not is made (0700) when `create`.
std::optional<QString> UsableMainFolder(bool create);

} // namespace instance::detail
