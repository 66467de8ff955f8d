#include "uikit/cNumberTextBox.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <limits>

qint32 cNumberTextBox::ValueOf(const QString& text)
{
    // Leading blanks and blanks between digits are skipped, as the number
    // reader of the settings does; the first other character ends it.
    qint64 v = 0;
    bool negative = false;
    int i = 0;
    while (i < text.size() && text[i].isSpace()) ++i;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) continue;
        if (c < u'0' || c > u'9') break;
        v = qMin<qint64>(v * 10 + (c.unicode() - '0'), qint64(std::numeric_limits<qint32>::max()) + 1);
    }
    if (negative) v = -v;
    return qint32(qBound(qint64(std::numeric_limits<qint32>::min()), v, qint64(std::numeric_limits<qint32>::max())));
}

void cNumberTextBox::setNumberTextBox(QLineEdit* box)
{
    if (mTextBox) {
        mTextBox->removeEventFilter(this);
        disconnect(mTextBox, nullptr, this, nullptr);
    }
    mTextBox = box;
    if (!box) return;
    box->installEventFilter(this);
    connect(box, &QLineEdit::textChanged, this, [this](const QString& t) { m_value = ValueOf(t); });
    box->setText(QStringLiteral("1"));
    m_value = ValueOf(box->text());
}

bool cNumberTextBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != mTextBox) return false;
    if (event->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent*>(event)->text();
        if (t.isEmpty()) return false;  // navigation keys type nothing
        // Tab, Enter and Esc keep their work: leaving the box, the default
        // and the cancel button.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Return || key == Qt::Key_Enter
            || key == Qt::Key_Escape)
            return false;
        for (QChar c : t)
            if (!(c >= u'0' && c <= u'9') && c != QChar(8)) return true;
        return false;
    }
    if (event->type() == QEvent::FocusIn) {
        // After the click that gave the focus has placed the cursor.
        QTimer::singleShot(0, mTextBox, [box = mTextBox] {
            if (box) box->selectAll();
        });
    }
    return false;
}
