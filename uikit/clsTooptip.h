// A balloon tooltip with a bold title for one window (an edit field of the
// address or search box, an input field of the options pages). Set
// ParentHwnd, ToolTipTitle and ToolTipText, then call Create; the tip's hot
// area is the window's client rectangle as it was at Create.
#pragma once
#include "platform/comctl_tooltip.h"

#include <QPointer>
#include <QString>
#include <memory>

class clsTooptip {
public:
    clsTooptip() = default;
    ~clsTooptip();
    clsTooptip(const clsTooptip&) = delete;
    clsTooptip& operator=(const clsTooptip&) = delete;

    // Makes the tooltip window and registers the tool; a second call
    // replaces the earlier tooltip window.
    bool Create();
    void setParentHwnd(QWidget* parent) { m_parent = parent; }
    // Also sent to an existing tooltip window.
    void setToolTipTitle(const QString& title);
    void setToolTipText(const QString& text);

    // The tooltip window; null before Create.
    ToolTipControl* hwnd() const { return m_tip; }

private:
    void destroyTip();

    QPointer<QWidget> m_parent;
    QString m_title;
    QString m_text;
    QPointer<ToolTipControl> m_tip;
};
