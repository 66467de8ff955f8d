#include "platform/crcom.h"

#include <QFileInfo>
#include <QHash>
#include <dlfcn.h>

namespace {
QHash<QString, CrComFactory>& builtins()
{
    static QHash<QString, CrComFactory> table;
    return table;
}
}  // namespace

void CrComRegisterBuiltin(const QString& fileName, CrComFactory factory)
{
    builtins().insert(fileName.toLower(), std::move(factory));
}

QObject* CrComObj2(const QString& libraryPath, const QString& clsid, int)
{
    const QString name = QFileInfo(libraryPath).fileName().toLower();
    const auto it = builtins().constFind(name);
    if (it != builtins().constEnd()) return (*it)(clsid);

    // A library handle stays open for the life of the process: objects it
    // made may live until the end.
    void* lib = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) return nullptr;
    using Factory = QObject* (*)(const char*);
    auto create = reinterpret_cast<Factory>(dlsym(lib, "CrComCreateObject"));
    if (!create) return nullptr;
    return create(clsid.toUtf8().constData());
}
