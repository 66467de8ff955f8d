// The URL slider: a small borderless tool window for walking through
// numbered pages. The user writes an address with "(*)" where the page
// number goes, sets the current number, the step and the number of digits,
// and steps back and forth with "<<" and ">>"; the current page goes to each
// address. It shrinks to the two step buttons, moves when its frame is
// dragged, and has a right-click menu with "透明度", "设置(&S)" and
// "隐藏(&H)". It keeps nothing on disk.
#pragma once
#include <QPoint>
#include <QString>
#include <QWidget>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class cNumberTextBox;

// The number as the slider writes it: at least len digits, padded with
// zeros, a negative number with its "-" in front; len 0 the plain number.
QString SlideNumberText(qint64 n, int len);

// One step: the address for position pos + gap x dir, and that position.
// Ok is false (and nothing is to be done) when the template holds no "(*)"
// or the number leaves the 32-bit range.
struct SlideStep {
    bool Ok = false;
    QString Address;
    qint32 NewPos = 0;
    QString Problem; // for the user, when not Ok
};
SlideStep SlideTo(const QString& tmpl, qint32 pos, qint32 gap, qint32 len, int dir);

// "&Auto": the selection (start, length) of the template becomes "(*)";
// the length is the selection's length and the position the value of its
// leading number. Nothing (Ok false) for an empty selection.
struct SlideMark {
    bool Ok = false;
    QString Template;
    qint32 Len = 0;
    qint32 Pos = 0;
};
SlideMark SlideAutoFill(const QString& tmpl, int selStart, int selLength);

class frmSlide : public QWidget {
    Q_OBJECT
public:
    explicit frmSlide(QWidget* owner = nullptr);

    void cmdPre_Click() { step(-1); }
    void cmdNext_Click() { step(1); }
    void cmdGo_Click() { step(0); }
    void cmdUrl_Click();
    void cmdAtuoFill_Click();
    void cmdHideSetup_Click() { ShowSetup(false); }
    void mnuPopMainSetup_Click() { ShowSetup(true); }
    void mnuPopMainHide_Click() { hide(); }
    void ShowSetup(bool show);

    QLineEdit* txtSlideUrl() const { return m_url; }
    QLineEdit* txtPos() const { return m_pos; }
    QLineEdit* txtGap() const { return m_gap; }
    QLineEdit* txtLen() const { return m_len; }
    QMenu* PopMenu() const { return m_pop; }
    bool Compact() const { return m_compact; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void step(int dir);
    QFrame* m_frame = nullptr;
    QLineEdit* m_url = nullptr;
    QLineEdit* m_pos = nullptr;
    QLineEdit* m_gap = nullptr;
    QLineEdit* m_len = nullptr;
    cNumberTextBox* m_posBox = nullptr;
    cNumberTextBox* m_gapBox = nullptr;
    cNumberTextBox* m_lenBox = nullptr;
    QPushButton* m_pre = nullptr;
    QPushButton* m_next = nullptr;
    QMenu* m_pop = nullptr;
    QAction* m_setup = nullptr;
    QList<QWidget*> m_setupOnly;
    QPoint m_down;
    bool m_dragging = false;
    bool m_compact = false;
};
