// The tab skin: tabs.ini of a skin folder names, for the normal and the
// active tab, the base name of three bitmaps (left cap "_L.bmp", centre tile
// "_c.bmp", right cap "_r.bmp"), the widths of the caps and the insets of the
// band in which icon and caption are centred.
#include "uikit/cButtonBar.h"
#include "app/cINIFile.h"

void cButtonBar::ReadSkinSet(const QString& sPath, const QString& section, SkinSet& set)
{
    cINIFile ini;
    ini.IniFile = sPath + QStringLiteral("tabs.ini");
    const QString file = ini.ReadKey(section, QStringLiteral("file"), QString());
    set.lw = ini.ReadInt(section, QStringLiteral("lw"), 0);
    set.rw = ini.ReadInt(section, QStringLiteral("rw"), 0);
    set.tp = ini.ReadInt(section, QStringLiteral("tp"), 0);
    set.bp = ini.ReadInt(section, QStringLiteral("bp"), 0);
    // Each picture is kept as soon as it loads; a failure leaves the later
    // ones as they were.
    set.left = gdi::LoadBitmapFile(sPath + file + QStringLiteral("_L.bmp"));
    set.centre = gdi::LoadBitmapFile(sPath + file + QStringLiteral("_c.bmp"));
    set.right = gdi::LoadBitmapFile(sPath + file + QStringLiteral("_r.bmp"));
}

long cButtonBar::LoadSkin(const QString& sPath)
{
    ReadSkinSet(sPath, QStringLiteral("normal"), m_skinNormal);
    ReadSkinSet(sPath, QStringLiteral("active"), m_skinActive);
    return 0;
}

void cButtonBar::HandSkinTo(cButton& button)
{
    button.SetSkinImg(m_skinNormal.left, m_skinNormal.centre, m_skinNormal.right, m_skinNormal.lw,
                      m_skinNormal.rw, cButton::StateNormal, m_skinNormal.tp, m_skinNormal.bp);
    button.SetSkinImg(m_skinActive.left, m_skinActive.centre, m_skinActive.right, m_skinActive.lw,
                      m_skinActive.rw, cButton::StateCurrent, m_skinActive.tp, m_skinActive.bp);
}

long cButtonBar::RefreshSkin()
{
    for (const cButtonRef& b : m_buttons) {
        HandSkinTo(*b);
        b->Refresh();
    }
    return 0;
}

long cButtonBar::RefreshCloseSkin()
{
    return RefreshSkin();
}
