#include "options/OptionPage.h"

#include "app/AppGlobals.h"
#include "app/mMainSettings.h"
#include "platform/AppError.h"
#include "uikit/mDrawFrame.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QEvent>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>

namespace {
const char* kCaptionProperty = "captionFrame";
} // namespace

OptionPage::OptionPage() : QWidget(nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    hide();
}

QString OptionPage::Title() { return QStringLiteral("澜钧浏览器"); }

void OptionPage::ShowWindow(bool bShow, int) { setVisible(bShow); }

void OptionPage::SetSite(QWidget* hParent)
{
    const bool shown = isVisible();
    setParent(hParent, Qt::Widget);
    setVisible(shown);
}

void OptionPage::Move2(int x, int y, int width, int height, int bRepaint)
{
    setGeometry(x, y, width, height);
    if (bRepaint)
        update();
}

void OptionPage::UnloadDialog()
{
    QWidget* frame = parentWidget();
    close();
    if (frame)
        frame->close();
}

bool OptionPage::RunWrite(const QString& label, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const AppError& e) {
        appGlobals().gErrorLog.AddLog(label + QStringLiteral(" ") + QString::number(e.Number) +
                                          QStringLiteral(" ") + e.Description,
                                      true);
        QMessageBox::warning(this, Title(), QStringLiteral("设置没有保存：") + e.Description);
        return false;
    }
}

bool OptionPage::RunSettingsSave(const QString& label)
{
    return RunWrite(label, [] { SaveSettingsToIni(false); });
}

void OptionPage::ShowSaved(const QString& text)
{
    QMessageBox::information(this, Title(), text.isEmpty() ? QStringLiteral("设置成功") : text, QMessageBox::Ok);
}

QPushButton* OptionPage::Button(const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

QCheckBox* OptionPage::CheckBox(const QString& name, const QString& caption)
{
    auto* b = new QCheckBox(caption);
    b->setObjectName(name);
    return b;
}

QLineEdit* OptionPage::LineEdit(const char* name)
{
    auto* e = new QLineEdit;
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QWidget* OptionPage::CaptionBox(const QString& caption, const QString& objectName)
{
    auto* box = new QWidget(this);
    box->setObjectName(objectName);
    box->setProperty(kCaptionProperty, caption);
    box->installEventFilter(this);
    return box;
}

QBoxLayout* OptionPage::ButtonRow(QPushButton* save, QPushButton* second)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (save)
        row->addWidget(save);
    if (second)
        row->addWidget(second);
    return row;
}

void OptionPage::SetPageMargins(QBoxLayout* layout) { layout->setContentsMargins(6, 6, 5 + 8, 10 + 6); }

bool OptionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        auto* box = qobject_cast<QWidget*>(watched);
        const QVariant caption = box ? box->property(kCaptionProperty) : QVariant();
        if (caption.isValid()) {
            QPainter painter(box);
            DrawCaptionFrame(painter, *box, caption.toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
