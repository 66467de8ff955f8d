// What the update program's fuzz targets share: a small program folder made
// afresh for each input, and a picture of every file under a folder to tell
// what an install changed.
#pragma once
#include "FuzzSupport.h"
#include "updater/mUpdate.h"

#include <QDirIterator>
#include <QMap>

namespace fuzz {

// Every file below `root` (relative path → content), folders as "<dir>";
// the staging folder and the lock file of the program folder are left out.
inline QMap<QString, QByteArray> Picture(const QString& root)
{
    QMap<QString, QByteArray> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = path.mid(root.size());
        if (relative.contains(updater::kStagingFolder) || relative.endsWith(updater::kLockFile))
            continue;
        out.insert(relative, it.fileInfo().isDir() ? QByteArray("<dir>") : ReadFile(path));
    }
    return out;
}

// A fresh folder `<fuzz folder>/root/` holding a file outside the program
// folder and the program folder `app/` with its settings file (ver 1.0) and
// an old program; returns the program folder's path with a trailing "/".
inline QString FreshProgramFolder()
{
    const QString root = Folder() + QStringLiteral("root/");
    QDir(root).removeRecursively();
    FUZZ_CHECK(QDir().mkpath(root + QStringLiteral("app")), "cannot make the program folder");
    WriteFile(root + QStringLiteral("outside.txt"), "outside the program folder");
    const QString app = root + QStringLiteral("app/");
    WriteFile(app + QStringLiteral("tarnwick.ini"), "[General]\r\nver=1.0\r\n");
    WriteFile(app + QStringLiteral("x.exe"), "old program");
    return app;
}

inline QString Root() { return Folder() + QStringLiteral("root/"); }

} // namespace fuzz
