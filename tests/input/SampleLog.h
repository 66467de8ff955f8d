// What a sample plug-in library loaded from `path` has been asked so far.
#pragma once
#include <QFile>
#include <QString>
#include <dlfcn.h>

inline QString SamplePluginLog(const QString& path)
{
    void* lib = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (!lib) return QStringLiteral("(not loaded)");
    auto fn = reinterpret_cast<const char* (*)()>(dlsym(lib, "TWSampleLog"));
    const QString text = fn ? QString::fromUtf8(fn()) : QString();
    dlclose(lib);
    return text;
}
