// The program folder the build made (build/bin), copied for a test or a
// benchmark that starts from the shipped state. Needs CORVANE_BINARY_DIR.
#pragma once
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <utility>

// Copies a folder tree with the files' permissions; false when a file could
// not be copied.
inline bool copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + file.mid(from.size());
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (!QFile::copy(file, target))
            return false;
        QFile::setPermissions(target, QFileInfo(file).permissions());
    }
    return true;
}

// Makes `to` a fresh program folder from the one the build made: every
// folder of it (resources and the pictures rendered at build time), the
// default settings and, with withPrograms, the programs. What a run of the
// browser writes beside the programs (its settings, record store and logs)
// is left out, so that a browser started by hand from the build does not
// change what the tests see.
inline bool copyProgramFolder(const QString& to, bool withPrograms)
{
    const QDir bin(QStringLiteral(CORVANE_BINARY_DIR "/bin"));
    QDir().mkpath(to);
    for (const QFileInfo& f : bin.entryInfoList(QDir::Files)) {
        const bool program = f.isExecutable();
        if (program ? !withPrograms : !f.fileName().startsWith(QStringLiteral("def_")))
            continue;
        const QString target = to + QLatin1Char('/') + f.fileName();
        if (!QFile::copy(f.filePath(), target))
            return false;
        QFile::setPermissions(target, f.permissions());
    }
    for (const QString& sub : bin.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        if (!copyFolder(bin.filePath(sub), to + QLatin1Char('/') + sub))
            return false;
    return true;
}

// The environment of a browser an end-to-end test starts from a program
// folder in `folder`: everything it keeps of the user's (its endpoint,
// registry, record store and favourites) inside that folder, the engine
// without its sandbox, graphics card or calls home, on the X display.
template <class Env>
void setBrowserEnvironment(Env& env, const QDir& folder)
{
    const std::pair<const char*, const char*> places[] = {{"CORVANE_INSTANCE_ENDPOINT", "endpoint"},
                                                          {"CORVANE_REGISTRY_DIR", "registry"},
                                                          {"CORVANE_STATE_DIR", "state"},
                                                          {"CORVANE_FAVORITES_DIR", "Favorites"}};
    for (const auto& [name, place] : places)
        env.set(name, QFile::encodeName(folder.filePath(QString::fromLatin1(place))));
    env.set("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.set("QT_QPA_PLATFORM", "xcb");
    env.set("QTWEBENGINE_CHROMIUM_FLAGS",
            "--disable-gpu --no-sandbox --disable-background-networking --disable-component-update");
}
