// What the update program does outside its own windows: message boxes,
// starting programs and talking to the running browsers. Tests replace these.
#include "updater/mUpdate.h"

#include "platform/failurereason.h"
#include "platform/instance.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>

namespace updater {

Hooks& hooks()
{
    static Hooks h{
        [](QWidget* parent, const QString& title, const QString& text) {
            return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No)
                == QMessageBox::Yes;
        },
        [](QWidget* parent, const QString& title, const QString& text) {
            QMessageBox::information(parent, title, failure::UserReason(text), QMessageBox::Ok);
        },
        [](const QString& program) {
            return QProcess::startDetached(program, {}, QFileInfo(program).absolutePath());
        },
        [] { instance::client::RequestCloseAll(3000); },
        [] { return instance::client::AnyRunning(300); },
    };
    return h;
}

} // namespace updater
