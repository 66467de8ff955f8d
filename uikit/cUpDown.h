// An up-down (spin) control attached to a buddy text box. The properties
// keep the values last given to them; Pos is not read back from the control.
#pragma once
#include <QPointer>
#include <QWidget>

class cUpDown {
public:
    // Up-down styles.
    static constexpr int UDS_SETBUDDYINT = 0x2;
    static constexpr int UDS_ALIGNRIGHT = 0x4;
    static constexpr int UDS_ARROWKEYS = 0x20;

    cUpDown() = default;
    ~cUpDown();
    cUpDown(const cUpDown&) = delete;
    cUpDown& operator=(const cUpDown&) = delete;

    void Destroy();
    void setPos(qint32 v);
    qint32 Pos() const { return m_pos; }
    void setLower(qint32 v);
    qint32 Lower() const { return m_lower; }
    void setUpper(qint32 v);
    qint32 Upper() const { return m_upper; }
    void sethParent(QWidget* w) { m_parent = w; }
    QWidget* hParent() const { return m_parent; }
    void sethBuddy(QWidget* w);
    QWidget* hBuddy() const { return m_buddy; }
    // The control, null when there is none.
    QWidget* hwnd() const;
    // The position the control shows (changed by its arrows).
    qint32 ControlPos() const;

    // Creates the control. custom false: the stored properties replace the
    // arguments and are written back into them; custom true: the arguments
    // are used as they are.
    void Create(bool custom, QWidget*& hWin, QWidget*& hBuddy, qint32& dwStyle, qint32& nUpper,
                qint32& nLower, qint32& nPos);
    void SetRage(qint32 nUpper, qint32 nLower);

private:
    QPointer<QWidget> m_control;
    QPointer<QWidget> m_parent;
    QPointer<QWidget> m_buddy;
    qint32 m_upper = 0;
    qint32 m_lower = 0;
    qint32 m_pos = 0;
};
