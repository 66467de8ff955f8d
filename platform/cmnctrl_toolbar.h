// The toolbar control: a row of buttons drawn by the control itself, with
// separators (whose image number is their width), check buttons, drop-down
// and whole drop-down buttons, text shown or kept as a tooltip, image lists
// for normal and disabled images, and a keyed store of objects (Tags).
// Buttons are addressed by command id; an id the toolbar does not hold is
// ignored by every setter.
#pragma once
#include "platform/cmnctrl.h"
#include "platform/comctl.h"
#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QVector>
#include <QWidget>

class CmnToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CmnToolbar(QWidget* parent = nullptr);

    // Puts the toolbar into parent with the size of one button image and
    // the toolbar styles. The two flags are accepted and have no effect.
    bool Create(QWidget* parent, bool flag1, bool flag2, int imageCx, int imageCy, int style,
                int exStyle);
    // Appends a button; a separator's image is its width in pixels.
    bool AddButton(int id, const QString& text, int image, int style);

    int ButtonCount() const { return int(m_buttons.size()); }
    // byId true: the index of the button with command id value (-1 none);
    // false: the command id of the button at index value (-1 none).
    int FindButton(int value, bool byId) const;
    // Moves the button at index from to index to; false when either is out
    // of range.
    bool MoveButton(int from, int to);
    void ShowButton(int id, bool visible);
    void EnableButton(int id, bool enable);
    void CheckButton(int id, bool checked);
    bool IsButtonChecked(int id) const;
    // The button's state bits (TBSTATE_*), -1 for an unknown id.
    int GetButtonState(int id) const;
    void SetButtonState(int id, int state);
    // A fixed width for the button (0 returns it to its measured width).
    void SetButtonWidth(int id, int width);
    void SetButtonText(int id, const QString& text);
    QString GetButtonText(int id) const;
    // Client rectangle of the button; empty for a hidden or unknown one.
    CmnRect GetButtonRect(int id) const;
    // Index of the visible button under the screen point, -1 when none.
    int HitTest(int screenX, int screenY) const;
    // The command id of the first visible button whose caption has key as
    // its accelerator letter ("&X"), 0 when none.
    int MapAccelerator(int key) const;
    // Width of all visible buttons and the button height.
    QSize GetIdealSize() const;
    void SetHotItem(int index);
    int GetHotItem() const { return m_hot; }
    // Cuts bitmap into cells of the image size; pixels of maskColor become
    // transparent. Sets the normal images.
    void SetBitmap(const QImage& bitmap, QRgb maskColor);
    // Sets the images of one kind (Tb::ImgNormal, ImgHot, ImgDisabled) from
    // a strip cut into cells of cx x cy (the toolbar's image size when 0).
    void SetImageList(int kind, const QImage& strip, int cx = 0, int cy = 0);
    // Sets the images of one kind from an image list.
    void SetImageList(int kind, HIMAGELIST list);
    // Image index of one kind, null when there is none.
    QImage GetImage(int kind, int index) const;
    // Fits the toolbar to its buttons' height and its parent's width.
    void AutoSize();
    int Width() const { return width(); }
    QWidget* hWnd() { return this; }
    CmnTags& Tags() { return m_tags; }

    QSize sizeHint() const override { return GetIdealSize(); }
    QSize minimumSizeHint() const override { return QSize(0, GetIdealSize().height()); }

signals:
    void ButtonClick(int id);
    // The button's rectangle in screen coordinates.
    void DropDown(int id, int bLeft, int bTop, int bRight, int bBottom);
    void OnSize(int cX, int cY);
    void RClick();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool event(QEvent*) override;

private:
    struct Button {
        int id = 0;
        QString text;
        int image = 0;
        int style = 0;
        int state = Tb::TBSTATE_ENABLED;
        int fixedWidth = 0;
        QRect rect;
        // The caption's width in the font of m_measuredFont, for the text
        // it was measured for: a bar of many buttons lays itself out again
        // at every button added.
        mutable int advance = -1;
        mutable QString advanceOf;
    };
    bool hasImage(const Button& b) const;
    bool textShown(const Button& b) const;
    bool hasArrow(const Button& b) const;
    int buttonHeight() const;
    int measure(const Button& b) const;
    void relayout();
    int indexOf(int id) const;
    int indexAt(const QPoint& p) const;
    QPixmap imageFor(const Button& b) const;

    QVector<Button> m_buttons;
    QFont m_measuredFont;
    QVector<QPixmap> m_images[3];
    CmnTags m_tags;
    QSize m_imageSize{16, 16};
    int m_style = 0;
    int m_exStyle = 0;
    int m_hot = -1;
    int m_pressed = -1;
};
