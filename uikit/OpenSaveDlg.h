// The Open and Save As file dialogs, with the filter written as
// "description|pattern|description|pattern".
#pragma once
#include <QString>
#include <QStringList>

class QWidget;

class OpenSaveDlg {
public:
    static constexpr qint32 OFN_OVERWRITEPROMPT = 0x2;
    static constexpr qint32 OFN_FILEMUSTEXIST = 0x1000;

    QString Filter;
    qint32 flags = 0;
    QString InitDir;
    // Empty: "保存" or "打开". Every call empties it.
    QString DialogTitle;
    // Out: the chosen file's name without its folder.
    QString FileTitle;
    // In: the suggested name; out: the chosen path.
    QString FileName;

    // True when the user chose a file; FileName and FileTitle are then set,
    // otherwise they keep their values.
    bool ShowSave(QWidget* hOwner);
    bool ShowOpen(QWidget* hOwner);

    // The dialog's filters from a filter text: "desc|pat|desc|pat" gives
    // "desc (pat)" per pair, ";"-separated patterns become blank-separated.
    static QStringList Filters(const QString& filter);

private:
    bool show(QWidget* owner, bool save);
};
