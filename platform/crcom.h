// Makes an object of a control library from the library's path and a class
// id, without any registration. A library built into the program is named
// by its file name and answered in-process; any other path is loaded with
// dlopen and asked through its exported factory function
//   extern "C" QObject* CrComCreateObject(const char* clsid);
#pragma once
#include <QObject>
#include <QString>
#include <functional>

using CrComFactory = std::function<QObject*(const QString& clsid)>;

// Registers the in-process library answering for fileName (compared without
// case, e.g. "TCmnCtrl32.dll").
void CrComRegisterBuiltin(const QString& fileName, CrComFactory factory);

// The object of that class id from the library at libraryPath, or null when
// the library or the class cannot be found. flags is accepted and unused.
QObject* CrComObj2(const QString& libraryPath, const QString& clsid, int flags);

namespace tw {
struct ITWUnknown;
}
// A plug-in object: the library at libraryPath is loaded with dlopen and its
// exported
//   extern "C" tw::ITWUnknown* TWCreateObject(const char* classId);
// is asked for the class. Null when anything fails; *why (when given) then
// says what.
tw::ITWUnknown* CrComPluginObject(const QString& libraryPath, const QString& clsid, QString* why = nullptr);
