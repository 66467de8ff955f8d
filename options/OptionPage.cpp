/*
 * Carries the behaviour the option pages have in common. Saves go through RunSave, which turns a
 * raised AppError into a failed result, logs a failure and tells the user; RunWrite and
 * RunSettingsSave wrap their work for it. Its return value tells a page whether it may report
 * success and unload. Captioned boxes are plain widgets marked with a property, and the page's
 * event filter does their painting.
 */
#include "options/OptionPage.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "app/mMainSettings.h"
#include "app/mSettingIO.h"
#include "platform/AppError.h"
#include "uikit/mDrawFrame.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLineEdit>
#include <QEvent>
#include <QMessageBox>
#include "uikit/mMessageBox.h"
#include <QPainter>
#include <QPushButton>

namespace {
// Holds the caption text and also marks the box: eventFilter paints only widgets that carry this
// property.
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
    // setParent() hides a widget, so the visibility is read before it and put back after it. The
    // explicit hide also keeps an unshown page out of sight when the frame itself is shown.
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
    // With WA_DeleteOnClose the page is deleted later, from the event loop, so this method can
    // still go on to close the frame. A page without a parent closes only itself.
    close();
    if (frame)
        frame->close();
}

bool OptionPage::RunSave(const QString& label, const std::function<SaveResult()>& save)
{
    SaveResult result;
    try {
        // Only AppError becomes a failed result; another kind of exception passes through to the
        // caller.
        result = save();
    } catch (const AppError& e) {
        result = SaveResult::Failed(e.Description);
    }
    if (result.ok)
        return true;
    LogSaveResult(label, result);
    Tell(QMessageBox::Warning, SaveFailureText(result));
    return false;
}

bool OptionPage::RunWrite(const QString& label, const std::function<void()>& write)
{
    return RunSave(label, [&write] {
        // A write that returns without raising counts as a full success.
        write();
        return SaveResult::Ok();
    });
}

bool OptionPage::RunSettingsSave(const QString& label, const QList<profile::ProfileEdit>& pageKeys)
{
    return RunSave(label, [&pageKeys] {
        // The page's keys are settings too: none is written while the
        // settings file was not read (the save below says why).
        if (pageKeys.isEmpty() || appGlobals().gSettingsFileUnread)
            return SaveSettingsToIni(false);
        // The batch is opened before the first write and committed after the last, so the page's
        // keys and the settings reach the file together. A failed step does not skip the later
        // ones; the results are combined into the one returned.
        cINIBatch batch(TarnwickIniPath());
        cINIFile ini;
        ini.IniFile = TarnwickIniPath();
        SaveResult result = ini.WriteEdits(pageKeys);
        result &= SaveSettingsToIni(false);
        result &= batch.Commit();
        return result;
    });
}

void OptionPage::TellListNotRead(const QString& label, const QString& list, const QString& file)
{
    LogSettingsFailure(QStringLiteral("%1: the list was not read in this run (%2); nothing is changed or saved").arg(label, file));
    Tell(QMessageBox::Warning, ListNotReadText(list, file));
}

void OptionPage::ShowSaved(const QString& text)
{
    Tell(QMessageBox::Information, text.isEmpty() ? QStringLiteral("设置成功") : text);
}

void OptionPage::Tell(QMessageBox::Icon icon, const QString& text)
{
    QMessageBox box(icon, Title(), text, QMessageBox::Ok, this);
    KeepCaptionWhole(box);
    // Returns once the user has dismissed the box, so a page that unloads after ShowSaved stays
    // open until then.
    box.exec();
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
    // The stretch pushes the buttons to the right; a null button is left out of the row.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    if (save)
        row->addWidget(save);
    if (second)
        row->addWidget(second);
    return row;
}

// The right and bottom margins are the part of the page outside the frame plus the gap that is
// seen: 5 + 8 = 13 and 10 + 6 = 16 pixels.
void OptionPage::SetPageMargins(QBoxLayout* layout) { layout->setContentsMargins(6, 6, 5 + 8, 10 + 6); }

bool OptionPage::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        auto* box = qobject_cast<QWidget*>(watched);
        const QVariant caption = box ? box->property(kCaptionProperty) : QVariant();
        if (caption.isValid()) {
            QPainter painter(box);
            DrawCaptionFrame(painter, *box, caption.toString());
            // Returning true keeps the paint event from the box's own handler, so nothing is drawn
            // over the frame.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
