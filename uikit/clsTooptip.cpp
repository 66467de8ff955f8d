/*
 * Holds a balloon tip's title and text until Create hands them to a new window for the parent.
 */
#include "uikit/clsTooptip.h"

clsTooptip::~clsTooptip() { destroyTip(); }

void clsTooptip::destroyTip()
{
    delete m_tip.data();
    m_tip = nullptr;
}

bool clsTooptip::Create()
{
    // Goes before the parent test, so a failed Create leaves no old tip either.
    destroyTip();
    if (!m_parent)
        return false;
    m_tip = new ToolTipControl(m_parent, TTS_BALLOON);
    m_tip->AddTool(m_parent, m_parent->rect(), m_text, TTF_SUBCLASS);
    m_tip->SetTitle(0, m_title);
    return true;
}

void clsTooptip::setToolTipTitle(const QString& title)
{
    m_title = title;
    if (m_tip)
        m_tip->SetTitle(0, title);
}

void clsTooptip::setToolTipText(const QString& text)
{
    m_text = text;
    if (m_tip)
        m_tip->UpdateTipText(text);
}
