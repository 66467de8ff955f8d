// Tooltips of the strip: one slot per screen position, whose rectangle is the
// hit rectangle of the button standing there and whose text is its tip text
// wrapped into short lines.
#include "uikit/cButtonBar.h"
#include "platform/codepage.h"

#include <QHelpEvent>
#include <QToolTip>

namespace {

// Width of one character in the tip's line budget: 1 for a character that is
// one byte in code page 936, 2 for a double-byte one and for NUL.
int AnsiCharWidth(QChar ch)
{
    if (ch.unicode() == 0)
        return 2;
    return codepage::ansiLength(QString(ch)) == 1 ? 1 : 2;
}

QRect ToQRect(const gdi::Rect& inclusive)
{
    return QRect(QPoint(inclusive.left, inclusive.top), QPoint(inclusive.right, inclusive.bottom));
}

} // namespace

QString cButtonBar::splitb(const QString& text)
{
    constexpr int kLineWidth = 50, kTotalWidth = 200;
    static const QString kBreak = QStringLiteral("\r\n");
    QString result;
    int total = 0, line = 0;
    for (const QChar ch : text) {
        const int w = AnsiCharWidth(ch);
        total += w;
        line += w;
        if (total > kTotalWidth)
            break;
        if (line < kLineWidth) {
            result += ch;
        } else if (line == kLineWidth) {
            result += ch;
            result += kBreak;
            line = 0;
        } else {
            // A double-width character that would end past the line starts
            // the next one.
            result += kBreak;
            result += ch;
            line = 2;
            total += 1;
        }
    }
    return result;
}

void cButtonBar::ActiveTip(long nActive)
{
    m_tipsActive = nActive != 0;
    if (!m_tipsActive)
        QToolTip::hideText();
}

void cButtonBar::CreateTipWindow()
{
    m_tips.clear();
    m_tipWindow = true;
    m_tipsActive = true;
}

void cButtonBar::AddTipTool(long id, const QString& text, const gdi::Rect& rect)
{
    if (m_tipWindow)
        m_tips.insert(id, TipTool{text, rect});
}

void cButtonBar::DeleteTipTool(long id)
{
    m_tips.remove(id);
}

void cButtonBar::SetTipToolRect(long id, const gdi::Rect& rect)
{
    auto it = m_tips.find(id);
    if (it != m_tips.end())
        it->rect = rect;
}

void cButtonBar::UpdateButtonTip(long id, const QString& text)
{
    auto it = m_tips.find(id);
    if (it != m_tips.end())
        it->text = splitb(text);
}

void cButtonBar::RefreshAllTips()
{
    for (const cButtonRef& b : m_buttons)
        UpdateButtonTip(b->index, b->GetCombinTipText());
}

void cButtonBar::RefreshAllTipRects()
{
    if (!m_tipWindow)
        return;
    for (const cButtonRef& b : m_buttons)
        SetTipToolRect(b->index, b->GetButtonLprect());
}

QString cButtonBar::TipToolText(long id) const
{
    return m_tips.value(id).text;
}

gdi::Rect cButtonBar::TipToolRect(long id) const
{
    return m_tips.value(id).rect;
}

QString cButtonBar::TipTextAt(const QPoint& pos) const
{
    if (!m_tipWindow || !m_tipsActive)
        return QString();
    for (auto it = m_tips.constBegin(); it != m_tips.constEnd(); ++it)
        if (ToQRect(it->rect).contains(pos))
            return it->text;
    return QString();
}

bool cButtonBar::event(QEvent* e)
{
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const QString text = TipTextAt(help->pos());
        if (text.isEmpty()) {
            QToolTip::hideText();
        } else {
            QRect area;
            for (auto it = m_tips.constBegin(); it != m_tips.constEnd(); ++it)
                if (ToQRect(it->rect).contains(help->pos()))
                    area = ToQRect(it->rect);
            QToolTip::showText(help->globalPos(), text, this, area);
        }
        return true;
    }
    return QWidget::event(e);
}
