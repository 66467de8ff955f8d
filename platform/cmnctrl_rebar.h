// The rebar control: bands in rows, each with an id, an optional child
// window, style bits (break, hidden, gripper, chevron), a width, an ideal
// width, a label and a minimum child size. A band with the break bit starts
// a new row; the last band of a row takes the rest of the row. The rebar
// sets its own height to its rows and reports changes.
#pragma once
#include "platform/cmnctrl.h"
#include <QPointer>
#include <QVector>
#include <QWidget>

// What NotifyMessage carries: the notification code and, for RBN_CHILDSIZE,
// the band and the new child and band rectangles (client coordinates).
struct CmnNotify {
    int code = 0;
    int bandIndex = -1;
    int bandId = 0;
    CmnRect child;
    CmnRect band;
};

Q_DECLARE_METATYPE(CmnNotify)

// What RB_SETBANDINFOA carries (lParam points to it): the fields named by
// fMask are set on the band. The child window (RBBIM_CHILD; a null child
// takes the band's child away) and the band id (RBBIM_ID) are read.
struct CmnBandInfo {
    int cbSize = 80;
    int fMask = 0;
    QWidget* hwndChild = nullptr;
    int wID = 0;
};

class CmnRebar : public QWidget {
    Q_OBJECT
public:
    explicit CmnRebar(QWidget* parent = nullptr);

    bool Create(QWidget* parent, int x, int y, int width, int height, int style);
    // Inserts a band at index (-1 appends). The child becomes the band's
    // window.
    bool InsertBand(int id, QWidget* child, int style, int width, int idealWidth,
                    const QString& text, int index = -1);
    bool DeleteBand(int index);
    // Minimum child size of the band with that id; -1 keeps a value.
    void SetBandChildSize(int id, int minCx, int minCy, int cyChild = -1, int cyMaxChild = -1,
                          int cyIntegral = -1, bool variableHeight = false);
    // Index of the band with that id, -1 when none.
    int IdToIndex(int id) const;
    // The child window of the band at index (null when none or no band).
    QWidget* BandChild(int index) const;
    int BandCount() const { return int(m_bands.size()); }
    // Shows or hides a band given by id (byId true) or by index.
    void ShowBand(int band, bool shown, bool byId = true);
    void SetBandWidth(int index, int width);
    int GetBandStyle(int index) const;
    void SetBandStyle(int index, int styleBit, bool on);
    void SetBandData(int id, qintptr value);
    qintptr GetBandData(int id) const;
    // RB_GETRECT (wParam index, lParam a CmnRect*), RB_MOVEBAND (from, to),
    // RB_GETBANDCOUNT, RB_SETBANDINFOA (wParam index, lParam a CmnBandInfo*);
    // other messages answer 0.
    qintptr SendRebarMessage(int message, qintptr wParam, qintptr lParam);
    qintptr SendMessage(int message, qintptr wParam, qintptr lParam)
    {
        return SendRebarMessage(message, wParam, lParam);
    }
    // Locked bands show no gripper and cannot be dragged.
    void Locked(bool locked);
    bool IsLocked() const { return m_locked; }
    // Follows the holder's width; the height is the rebar's own.
    void SetWidth(int width, int height = 0);
    // Lays the bands out again and repaints.
    void Refresh();
    QWidget* hWnd() { return this; }
    CmnTags& Tags() { return m_tags; }

    QSize sizeHint() const override { return QSize(width(), m_height); }

signals:
    // Screen rectangle of the chevron.
    void ChevronPushed(int id, int index, int cLeft, int cTop, int cRight, int cBottom);
    void HeightChange(int cY);
    void NotifyMessage(const CmnNotify& notify);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Band {
        int id = 0;
        QPointer<QWidget> child;
        int style = 0;
        int width = 0;
        int ideal = 0;
        QString text;
        int minCx = 0;
        int minCy = 0;
        qintptr data = 0;
        QRect rect;
        QRect childRect;
        QRect chevron;
        QRect gripper;
    };
    int headerWidth(const Band& b) const;
    int minWidth(const Band& b) const;
    int bandHeight(const Band& b) const;
    void relayout();
    // Moves the band at index into the row under pos (before the first band
    // whose middle lies right of pos), or into a new row above or below the
    // others; returns its new index.
    int moveBandToPoint(int index, const QPoint& pos);
    bool validIndex(int i) const { return i >= 0 && i < m_bands.size(); }

    QVector<Band> m_bands;
    CmnTags m_tags;
    int m_style = 0;
    int m_height = 0;
    bool m_locked = false;
    bool m_inLayout = false;
    int m_dragBand = -1;
    int m_dragX = 0;
};
