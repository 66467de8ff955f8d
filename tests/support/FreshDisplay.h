// A new X display of the test's own (Xvfb), made the process's DISPLAY for
// as long as the object lives, so that the programs the test starts (a
// window manager, the browser, xdotool) and the connections it opens after
// meet a server no other program has used yet, as in a user's session where
// the window manager is the first program on the display. The test
// program's own toolkit stays on the display it started on.
#pragma once
#include <QByteArray>
#include <QProcess>
#include <QStringList>

#include "support/ScopedEnv.h"
#include "support/Wait.h"

class FreshDisplay {
public:
    FreshDisplay()
    {
        // The server picks a free number itself and writes it, with a new
        // line, once it accepts clients.
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                               QStringLiteral("tcp"), QStringLiteral("-noreset")});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return;
        QByteArray out;
        (void)WaitFor(
            [&] {
                out += m_server.readAllStandardOutput();
                return out.contains('\n') || m_server.state() == QProcess::NotRunning;
            },
            30000);
        const QByteArray number = out.left(out.indexOf('\n')).trimmed();
        if (number.isEmpty())
            return;
        m_name = ':' + number;
        m_env.set("DISPLAY", m_name);
    }
    ~FreshDisplay()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000))
                m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    FreshDisplay(const FreshDisplay&) = delete;
    FreshDisplay& operator=(const FreshDisplay&) = delete;

    // Its name (":N"); empty when it could not be started.
    QByteArray name() const { return m_name; }

private:
    QProcess m_server;
    QByteArray m_name;
    ScopedEnv m_env;
};
