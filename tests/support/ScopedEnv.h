// Sets or removes environment variables for as long as the object lives and
// puts the earlier values back afterwards.
#pragma once
#include <QByteArray>
#include <QtGlobal>
#include <map>
#include <string>
#include <utility>

class ScopedEnv {
public:
    ScopedEnv() = default;
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    ~ScopedEnv()
    {
        for (const auto& [name, old] : m_saved) {
            if (old.first)
                qputenv(name.c_str(), old.second);
            else
                qunsetenv(name.c_str());
        }
    }

    void set(const char* name, const QByteArray& value)
    {
        remember(name);
        qputenv(name, value);
    }
    void unset(const char* name)
    {
        remember(name);
        qunsetenv(name);
    }

private:
    void remember(const char* name)
    {
        if (!m_saved.count(name))
            m_saved[name] = {qEnvironmentVariableIsSet(name), qgetenv(name)};
    }
    std::map<std::string, std::pair<bool, QByteArray>> m_saved;
};
