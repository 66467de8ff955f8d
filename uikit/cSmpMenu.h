// One menu item, by command id or by position, to enable and check.
#pragma once
#include "platform/menu.h"

class cSmpMenu {
public:
    void Ini(HMENU vHwnd, UINT vId, bool vBycommand);
    void ResetId(UINT vId, bool vBycommand);
    void ResetHwnd(HMENU vHwnd) { m_hMenu = vHwnd; }
    void EnableItem(bool vTrue);
    void CheckItem(bool vCheck);
    bool GetCheckState() const;

private:
    UINT flags() const { return m_byCommand ? MF_BYCOMMAND : MF_BYPOSITION; }
    HMENU m_hMenu = 0;
    UINT m_id = 0;
    bool m_byCommand = true;
};
