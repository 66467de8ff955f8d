// The theme of the main window's toolbars: theme/<name>/skin.ini in the
// program folder names image strips for the main, window and search
// toolbars and for the menu icons. Read once, at main window load.
#pragma once
#include "uikit/cODToolbar.h"
#include <QImage>
#include <QString>
#include <memory>

class cTheme {
public:
    cTheme();

    std::shared_ptr<cODToolbar> OD_MainTbr;
    std::shared_ptr<cODToolbar> OD_WinTbr;
    std::shared_ptr<cODToolbar> OD_SearchTbr;
    qint32 menuicon_cx = 0;
    qint32 menuicon_cy = 0;
    qint32 menubicon_cx = 0;
    qint32 menubicon_cy = 0;

    // Reads the theme's skin.ini into the three skins; false when no theme
    // is wanted or the file is missing. Throws AppError when reading fails.
    bool Init(const QString& sThemeName);
    // The small menu icon strip (a new image each call), or null.
    QImage GetMenuIcon();
    // The large menu icon strip, loaded once and kept by the theme, or null.
    QImage GetBigMenuIcon();

    bool UseTheme = false;
    QString ThemeName() const { return m_name; }
    // Writing the name stores nothing: only Init does.
    void SetThemeName(const QString&) {}

    // Path of the theme's skin.ini.
    QString SkinFile() const;

private:
    QImage loadMenuStrip(const QString& section, qint32& cx, qint32& cy);

    QString m_name;
    QString m_skinFile;
    QImage m_bigMenuIcon;
};
