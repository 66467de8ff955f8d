// The tooltip control of the common controls, in its balloon look: a window
// that belongs to an owner and shows a bold title over a text for one tool,
// a rectangle of a window. With TTF_SUBCLASS the control watches the tool
// window's mouse itself: resting the pointer in the rectangle for the
// initial delay shows the balloon, pointing at the pointer; leaving the
// rectangle, a button or a key, or the auto-pop time hides it.
#pragma once
#include <QPainterPath>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

inline constexpr quint32 TTS_BALLOON = 0x40;
inline constexpr quint32 TTF_SUBCLASS = 0x10;

class ToolTipControl : public QWidget {
    Q_OBJECT
public:
    // A hidden tooltip window owned by `owner`.
    explicit ToolTipControl(QWidget* owner, quint32 style = TTS_BALLOON);
    ~ToolTipControl() override;

    // The one tool: the rectangle `rect` of `window` (its client
    // coordinates) with its text. A tool added again replaces the earlier.
    bool AddTool(QWidget* window, const QRect& rect, const QString& text, quint32 flags = TTF_SUBCLASS);
    void UpdateTipText(const QString& text);
    // icon 0: no icon.
    void SetTitle(int icon, const QString& title);

    QString Title() const { return m_title; }
    QString Text() const { return m_text; }
    QRect ToolRect() const { return m_rect; }
    QWidget* ToolWindow() const { return m_tool; }
    // The pointer rests in the tool: the balloon shows when the initial
    // delay has passed.
    bool Pending() const { return m_initial.isActive(); }

    // Shows the balloon now, its tail at the global point; hides it.
    void Popup(const QPoint& globalTip);
    void Pop();

    // The standard delays: initial (the double-click time) and auto-pop
    // (ten times that).
    static int InitialDelay();
    static int AutoPopDelay() { return 10 * InitialDelay(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent*) override;

private:
    void layoutBalloon();
    QPainterPath balloonPath() const;

    QPointer<QWidget> m_tool;
    QRect m_rect;
    QString m_title;
    QString m_text;
    bool m_balloon = true;
    QTimer m_initial;
    QTimer m_autoPop;
    QPoint m_lastPos;
    QPoint m_tipPos;
    bool m_tailUp = true;
    QRect m_body;
};
