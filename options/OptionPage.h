// What every page of the options dialog shares: the page interface, the
// pattern of its save and second buttons (a page's save writes what its
// own code lists, tells the user and closes the dialog; cancel closes it and
// writes nothing), the one settings save they all go through, and the
// picture boxes painted as captioned frames.
#pragma once
#include <QMessageBox>
#include "options/IOptionForm.h"
#include "platform/SaveResult.h"
#include "platform/profile.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QLineEdit;
class QPushButton;

// The longest value the settings file reads back (its read buffer less
// the terminating character).
inline constexpr int kLongestIniValue = 1023;

class OptionPage : public QWidget, public IOptionForm {
    Q_OBJECT
public:
    // A hidden top-level window until the frame sites it.
    OptionPage();

    void ShowWindow(bool bShow, int iTab) override;
    void SetSite(QWidget* hParent) override;
    void Move2(int x, int y, int width, int height, int bRepaint) override;
    QWidget* PageWindow() override { return this; }

    // The title of the program's message boxes.
    static QString Title();

protected:
    // Unloads this page, then the frame (which unloads every page).
    void UnloadDialog();
    // The settings save of the program (options' explicit save). When it
    // was not whole the user is told why ("设置没有保存：" and the reason),
    // the failure is logged with the label, and false comes back: nothing
    // is reported as saved.
    // pageKeys: keys of the page's own that go into the same replacement of
    // tarnwick.ini as the settings.
    bool RunSettingsSave(const QString& label, const QList<profile::ProfileEdit>& pageKeys = {});
    // Runs a save and handles what it did as RunSettingsSave does; a
    // failure it raises (AppError) counts as not whole.
    bool RunSave(const QString& label, const std::function<SaveResult()>& save);
    // Runs a step that writes and raises AppError when it fails; handled as
    // RunSave.
    bool RunWrite(const QString& label, const std::function<void()>& write);
    // A list this run could not read from `file` is neither changed nor
    // saved: the user is told why in a message box (nothing says it was
    // saved), and Error.Log has a line under label.
    void TellListNotRead(const QString& label, const QString& list, const QString& file);
    // "设置成功" (or the text given) in a message box with an OK button.
    void ShowSaved(const QString& text = QString());
    // The options' boxes that tell how a step went (saved, not saved, and
    // why): wide enough for their caption.
    void Tell(QMessageBox::Icon icon, const QString& text);

    // Controls named as the page's code names them.
    static QPushButton* Button(const char* name, const QString& caption);
    static QCheckBox* CheckBox(const QString& name, const QString& caption);
    static QLineEdit* LineEdit(const char* name);
    // A picture box that paints itself as an etched frame with the caption.
    QWidget* CaptionBox(const QString& caption, const QString& objectName);
    // The row of the save and second buttons at the page's bottom right.
    QBoxLayout* ButtonRow(QPushButton* save, QPushButton* second);
    // Room the frame leaves: the page reaches 5 pixels past the right edge
    // and 10 past the bottom of the frame's client area.
    void SetPageMargins(QBoxLayout* layout);

    bool eventFilter(QObject* watched, QEvent* event) override;
};
