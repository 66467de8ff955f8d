#include "uikit/mMessageBox.h"

#include <QWidget>

QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its window where it has one; open() never runs a loop.
    box->open();
    return box;
}
