// The tab skin: tabs.ini of a skin folder names, for the normal and the
// active tab, the base name of three bitmaps (left cap "_L.bmp", centre tile
// "_c.bmp", right cap "_r.bmp"), the widths of the caps and the insets of the
// band in which icon and caption are centred.
#include "uikit/cButtonBar.h"
#include "app/cINIFile.h"
#include "platform/AppError.h"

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
    m_skinFaceNormal.reset();
    m_skinFaceActive.reset();
    ReadSkinSet(sPath, QStringLiteral("normal"), m_skinNormal);
    ReadSkinSet(sPath, QStringLiteral("active"), m_skinActive);
    return 0;
}

cTabSkinFaceRef cButtonBar::SkinFaceFor(const SkinSet& set, cTabSkinFaceRef& made)
{
    if (!set.complete())
        throw AppError(AppError::ObjectVariableNotSet,
                       QStringLiteral("Object variable or With block variable not set"));
    const int w = int(m_ButtonWidth), h = int(m_ButtonHeight);
    if (!made || made->width() != w || made->height() != h || made->scale() != m_dc->scale)
        made = std::make_shared<cTabSkinFace>(set.left, set.centre, set.right, set.lw, set.rw, w, h, m_dc.get());
    return made;
}

void cButtonBar::HandSkinTo(cButton& button)
{
    // Every button of the strip has the strip's button size: one skin
    // picture per state serves them all.
    button.SetSkinFace(SkinFaceFor(m_skinNormal, m_skinFaceNormal), cButton::StateNormal, m_skinNormal.tp,
                       m_skinNormal.bp);
    button.SetSkinFace(SkinFaceFor(m_skinActive, m_skinFaceActive), cButton::StateCurrent, m_skinActive.tp,
                       m_skinActive.bp);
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
