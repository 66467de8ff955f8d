#include "uikit/mMessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QWidget>

QMessageBox* OpenMessageBox(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text)
{
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to its window where it has one; open() never runs a loop.
    box->open();
    return box;
}

void KeepCaptionWhole(QMessageBox& box)
{
    // A window manager's title font may be larger and bold; its buttons
    // and the window's icon stand beside the caption.
    constexpr int kTitleBarExtras = 140;
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int caption = QFontMetrics(titleFont).horizontalAdvance(box.windowTitle()) * 5 / 4 + kTitleBarExtras;
    // The box sizes itself to its text: a spacer across its grid holds the
    // width where a minimum width would be overridden.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(caption, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
}
