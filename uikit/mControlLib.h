// The one way the program makes toolbars, rebars, status bars, trees,
// check-box lists and tab controls: by class id, from the control library
// of the program folder.
#pragma once
#include "platform/cmnctrl.h"
#include <QObject>
#include <QString>

// The object of that class id, or null when it cannot be made (the caller's
// first call then fails). The object has no parent until its Create.
QObject* CreateControlLibObject(const QString& clsid);

// The same, typed: null when the object is not a T (it is then deleted).
template <class T>
T* CreateControlLibObjectAs(const QString& clsid)
{
    QObject* obj = CreateControlLibObject(clsid);
    T* typed = qobject_cast<T*>(obj);
    if (!typed) delete obj;
    return typed;
}
