// A temporary home for tests that touch the user's folders: HOME,
// XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME point into a fresh
// temporary folder while the object lives, and are restored afterwards.
#pragma once
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <map>

class TempHome {
public:
    TempHome()
    {
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) {
            m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
        }
        QDir(m_dir.path()).mkpath(QStringLiteral(".config"));
        qputenv("HOME", m_dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_dir.path() + QStringLiteral("/.config")).toUtf8());
        qputenv("XDG_DATA_HOME", (m_dir.path() + QStringLiteral("/.local/share")).toUtf8());
        qputenv("XDG_CACHE_HOME", (m_dir.path() + QStringLiteral("/.cache")).toUtf8());
    }
    ~TempHome()
    {
        for (const auto& [name, value] : m_saved) {
            if (value.first)
                qputenv(name.c_str(), value.second);
            else
                qunsetenv(name.c_str());
        }
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return m_dir.path(); }

    // Names the desktop folder in user-dirs.dirs (relative to HOME) and,
    // when `create` is true, creates it. Returns its full path.
    QString setDesktopDir(const QString& relative, bool create = true)
    {
        QFile dirs(m_dir.path() + QStringLiteral("/.config/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            dirs.write("XDG_DESKTOP_DIR=\"$HOME/" + relative.toUtf8() + "\"\n");
            dirs.close();
        }
        const QString full = m_dir.path() + QLatin1Char('/') + relative;
        if (create)
            QDir().mkpath(full);
        return full;
    }

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::pair<bool, QByteArray>> m_saved;
};
