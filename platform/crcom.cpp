#include "platform/crcom.h"
#include "platform/plainfile.h"

#include <QFileInfo>
#include <QHash>
#include <cctype>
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

namespace {
// The exported function `symbol` of the library, null when the library or
// the function cannot be had. A library handle stays open for the life of
// the process: objects it made may live until the end.
void* librarySymbol(const QString& libraryPath, const char* symbol, QString* why)
{
    // dlopen opens the name itself, and would wait on a FIFO for ever.
    if (plainfile::Refused(libraryPath)) {
        if (why) *why = QStringLiteral("%1 is not a plain file").arg(libraryPath);
        return nullptr;
    }
    void* lib = dlopen(QFile::encodeName(libraryPath).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        if (why) *why = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    void* found = dlsym(lib, symbol);
    if (!found && why) *why = QStringLiteral("%1 has no %2").arg(libraryPath, QLatin1String(symbol));
    return found;
}

// A class id as the libraries know them: hex digits and dashes in braces.
bool wellFormedClassId(const QString& clsid)
{
    if (clsid.size() != 38 || !clsid.startsWith(QLatin1Char('{')) || !clsid.endsWith(QLatin1Char('}')))
        return false;
    for (int i = 1; i < 37; ++i) {
        const QChar c = clsid[i];
        const bool dash = (i == 9 || i == 14 || i == 19 || i == 24);
        if (dash ? c != QLatin1Char('-') : !isxdigit(c.toLatin1())) return false;
    }
    return true;
}
} // namespace

QObject* CrComObj2(const QString& libraryPath, const QString& clsid, int)
{
    const QString name = QFileInfo(libraryPath).fileName().toLower();
    const auto it = builtins().constFind(name);
    if (it != builtins().constEnd()) return (*it)(clsid);

    using Factory = QObject* (*)(const char*);
    auto create = reinterpret_cast<Factory>(librarySymbol(libraryPath, "CrComCreateObject", nullptr));
    if (!create) return nullptr;
    return create(clsid.toUtf8().constData());
}

tw::ITWUnknown* CrComPluginObject(const QString& libraryPath, const QString& clsid, QString* why)
{
    if (!wellFormedClassId(clsid)) {
        if (why) *why = QStringLiteral("class id \"%1\" is not of the form {8-4-4-4-12}").arg(clsid);
        return nullptr;
    }
    using Factory = tw::ITWUnknown* (*)(const char*);
    auto create = reinterpret_cast<Factory>(librarySymbol(libraryPath, "TWCreateObject", why));
    if (!create) return nullptr;
    tw::ITWUnknown* made = nullptr;
    try {
        made = create(clsid.toUtf8().constData());
    } catch (...) {
        // Told to the caller, which logs it with the library's name.
        if (why) *why = QStringLiteral("TWCreateObject threw");
        return nullptr;
    }
    if (!made && why) *why = QStringLiteral("TWCreateObject made no object for %1").arg(clsid);
    return made;
}
