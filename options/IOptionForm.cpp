/*
 * Supplies the default behaviour of an options page: sizing and moving act on the widget
 * PageWindow() returns, and the other operations do nothing.
 */
#include "options/IOptionForm.h"

#include <QString>
#include <QWidget>

void IOptionForm::LoadSettingFromFile(const QString&) {}

void IOptionForm::LoadSetting() {}

void IOptionForm::IniControl() {}

void IOptionForm::ApplyChange() {}

void IOptionForm::ResizeForm(int width, int height)
{
    PageWindow()->resize(width, height);
}

void IOptionForm::MoveForm(int x, int y)
{
    PageWindow()->move(x, y);
}

void IOptionForm::CloseForm() {}
