// Tooltips of the strip: one slot per screen position, whose rectangle is the
// hit rectangle of the button standing there and whose text is its tip text
// wrapped into short lines.
#include "uikit/cButtonBar.h"
#include "platform/codepage.h"

#include <QEnterEvent>
#include <QMouseEvent>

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
    if (!m_tipsActive && m_balloon)
        m_balloon->Pop();
    m_balloonSlot = 0;
}

void cButtonBar::CreateTipWindow()
{
    delete m_balloon.data();
    m_tips.clear();
    // The project's balloon, as the other tips of the program show.
    m_balloon = new ToolTipControl(this, TTS_BALLOON);
    m_balloonSlot = 0;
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
    if (it == m_tips.end())
        return;
    it->text = splitb(text);
    if (m_balloon && id == m_balloonSlot)
        m_balloon->UpdateTipText(QString(it->text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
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

void cButtonBar::followPointer(const QPoint& pos)
{
    if (!m_balloon)
        return;
    long slot = 0;
    if (m_tipWindow && m_tipsActive)
        for (auto it = m_tips.constBegin(); it != m_tips.constEnd(); ++it)
            if (ToQRect(it->rect).contains(pos))
                slot = it.key();
    if (slot == m_balloonSlot)
        return;
    m_balloon->Pop();
    m_balloonSlot = slot;
    const TipTool tool = m_tips.value(slot);
    // A slot without a tip (or none under the pointer) gets no balloon: an
    // empty rectangle is never entered.
    m_balloon->AddTool(this, slot ? ToQRect(tool.rect) : QRect(),
                       QString(tool.text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), TTF_SUBCLASS);
}

bool cButtonBar::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ToolTip:
        // The balloon shows the tips; the toolkit's own tip stays away.
        return true;
    case QEvent::MouseMove:
        followPointer(static_cast<QMouseEvent*>(e)->position().toPoint());
        break;
    case QEvent::Enter:
        followPointer(static_cast<QEnterEvent*>(e)->position().toPoint());
        break;
    case QEvent::Leave:
        followPointer(QPoint(-1, -1));
        break;
    default:
        break;
    }
    return QWidget::event(e);
}
