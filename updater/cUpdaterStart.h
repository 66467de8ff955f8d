// The update program's start: reads the server's version and tag texts,
// records the check in tarnwick.ini and then offers the update, asks, tells
// the user there is nothing to do, or ends.
#pragma once
#include "updater/mUpdate.h"

#include <QObject>
#include <QPointer>

namespace updater {

class cUpdaterStart : public QObject {
    Q_OBJECT
public:
    cUpdaterStart(const QString& appPath, const QString& commandLine, QObject* parent = nullptr);

    // What the update program's process needs before its start: the
    // toolkit's own texts (the message boxes' buttons) in Chinese, loaded as
    // the browser loads them, and no end of the program when a message box
    // closes before a window is open.
    static void PrepareApplication();

    // Starts the fetches; Done follows once the start has decided.
    void Run();

    StartAction Action() const { return m_action; }
    QString ServerVersion() const { return m_serverVersion; }

signals:
    // window: the prompt or download window left open, or null when the
    // program has nothing more to do.
    void Done(QWidget* window);

private:
    void OnVersion(const net::FetchResult& result);
    void OnTag(const net::FetchResult& result);

    QString m_appPath;
    QString m_commandLine;
    QString m_serverVersion;
    StartAction m_action = StartAction::Nothing;
};

} // namespace updater
