/*
 * Keeps a menu handle and one item's id or position, and passes enable and check requests to the
 * menu API with the matching flag.
 */
#include "uikit/cSmpMenu.h"

void cSmpMenu::Ini(HMENU vHwnd, UINT vId, bool vBycommand)
{
    m_hMenu = vHwnd;
    m_id = vId;
    m_byCommand = vBycommand;
}

void cSmpMenu::ResetId(UINT vId, bool vBycommand)
{
    m_id = vId;
    m_byCommand = vBycommand;
}

void cSmpMenu::EnableItem(bool vTrue) { EnableMenuItem(m_hMenu, m_id, flags() | (vTrue ? MF_ENABLED : MF_GRAYED)); }

void cSmpMenu::CheckItem(bool vCheck) { CheckMenuItem(m_hMenu, m_id, flags() | (vCheck ? MF_CHECKED : MF_UNCHECKED)); }

bool cSmpMenu::GetCheckState() const
{
    UINT s = GetMenuState(m_hMenu, m_id, flags());
    // A missing item reports all bits set, which would look checked, so that value is ruled out
    // first.
    return s != 0xFFFFFFFFu && (s & MF_CHECKED);
}
