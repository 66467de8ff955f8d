// Shows a file's properties or opens the file.
#pragma once
#include <QString>

class QWidget;

class cShowFilePropertyWindow {
public:
    // nVerb 0: the file's properties; any other value opens the file with
    // the desktop's program for it. A failure is not reported.
    void ShowProps(const QString& FileName, qint32 nVerb, QWidget* OwnerhWnd);
    // The lines the properties window shows.
    static QString PropertiesText(const QString& FileName);
};
