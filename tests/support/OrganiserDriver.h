// Drives the organise-favourites dialog as a user making a new folder: with
// ModalSequence, presses 创建文件夹, types the name, keeps the text of the
// message that follows and closes the dialog. Other windows go to `other`.
#pragma once
#include "support/DialogDriver.h"

#include <QDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

inline std::function<void(QWidget*)> newFolderInOrganiser(const QString& name, QStringList& told,
                                                          std::function<void(QWidget*)> other = {})
{
    auto organiser = std::make_shared<QPointer<QDialog>>();
    return [name, &told, other, organiser](QWidget* shown) {
        if (shown->objectName() == QLatin1String("frmOrganizeFav")) {
            *organiser = qobject_cast<QDialog*>(shown);
            auto* button = shown->findChild<QPushButton*>(QStringLiteral("cmdNewFolder"));
            QMetaObject::invokeMethod(button, [button] { button->click(); }, Qt::QueuedConnection);
        } else if (auto* input = qobject_cast<QInputDialog*>(shown)) {
            QMetaObject::invokeMethod(
                input,
                [input, name] {
                    input->setTextValue(name);
                    input->accept();
                },
                Qt::QueuedConnection);
        } else if (auto* box = qobject_cast<QMessageBox*>(shown)) {
            told << box->text();
            box->accept();
            if (QDialog* dialog = *organiser)
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->accept(); }, Qt::QueuedConnection);
        } else if (other) {
            other(shown);
        }
    };
}
