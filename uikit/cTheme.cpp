/*
 * Finds a theme's skin.ini and loads toolbar skins and menu icon strips from it. UseTheme must be
 * set before Init, which stores the path that the menu icon methods later read. Each toolbar
 * section stands alone, so one can fall back to its built-in look while the others are themed.
 */
#include "uikit/cTheme.h"

#include "app/AppGlobals.h"
#include "app/cINIFile.h"
#include "uikit/mAlphaToolbar.h"

#include <QFileInfo>

cTheme::cTheme()
    : OD_MainTbr(std::make_shared<cODToolbar>()),
      OD_WinTbr(std::make_shared<cODToolbar>()),
      OD_SearchTbr(std::make_shared<cODToolbar>())
{
}

QString cTheme::SkinFile() const
{
    return m_skinFile;
}

bool cTheme::Init(const QString& sThemeName)
{
    if (!UseTheme) return false;
    m_name = sThemeName;
    QString app = appGlobals().gAppPath;
    if (!app.isEmpty() && !app.endsWith(u'/')) app += u'/';
    // With the program folder /opt/app and the name blue this gives /opt/app/theme/blue/skin.ini;
    // an empty folder gives a relative path.
    m_skinFile = app + QStringLiteral("theme/") + sThemeName + QStringLiteral("/skin.ini");
    if (!QFileInfo::exists(m_skinFile)) return false;
    const std::pair<cODToolbar*, const char*> skins[] = {
        {OD_MainTbr.get(), "tbrmain"}, {OD_WinTbr.get(), "tbrwindow"}, {OD_SearchTbr.get(), "tbrsearch"}};
    for (const auto& [skin, section] : skins) {
        // The flag ends up true only for a skin whose two images both loaded.
        skin->UseTheme = true;
        if (skin->LoadImage(m_skinFile, QString::fromLatin1(section)) != 0) skin->UseTheme = false;
    }
    return true;
}

// Returns a null image when the theme is off, the file is gone, or the section keeps the default
// or names no image. The sizes are written only once the section has opted in, so before that cx
// and cy keep their old values.
QImage cTheme::loadMenuStrip(const QString& section, qint32& cx, qint32& cy)
{
    if (!UseTheme || m_skinFile.isEmpty() || !QFileInfo::exists(m_skinFile)) return {};
    cINIFile ini;
    ini.IniFile = m_skinFile;
    if (ini.ReadInt(section, QStringLiteral("usedefault"), 1) != 0) return {};
    const QString file = ini.ReadKey(section, QStringLiteral("imgnormal"), QString());
    cx = ini.ReadInt(section, QStringLiteral("btcx"), 0);
    cy = ini.ReadInt(section, QStringLiteral("btcy"), 0);
    if (file.isEmpty()) return {};
    return LoadAlphaBitmapFile(QFileInfo(m_skinFile).absolutePath() + u'/' + file);
}

QImage cTheme::GetMenuIcon()
{
    return loadMenuStrip(QStringLiteral("menuicon"), menuicon_cx, menuicon_cy);
}

QImage cTheme::GetBigMenuIcon()
{
    // Only a loaded strip is kept; after a failure the next call reads the file again.
    if (m_bigMenuIcon.isNull())
        m_bigMenuIcon = loadMenuStrip(QStringLiteral("menuiconbig"), menubicon_cx, menubicon_cy);
    return m_bigMenuIcon;
}
