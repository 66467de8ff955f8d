// The side panel's floating window "收藏夹": a sizable tool window owned by
// the main window that holds the panel's content while it floats, with the
// menu "透明度". Closing it only hides the panel; it goes with the main
// window.
#pragma once
#include <QPointer>
#include <QWidget>

class IMainForm;
class QMenu;

class frmFloatFavorite : public QWidget {
    Q_OBJECT
public:
    explicit frmFloatFavorite(IMainForm* owner);

    // Puts the main window's panel content over the window's inner area and
    // stretches the panel toolbar's gap button.
    void resizeFramFravorite(IMainForm* oParent);
    // The first time: the window at x, y with cx by cy (screen pixels, moved
    // onto a screen when it would not show). Later: only the content fitted.
    void InitSize(int x, int y, int cx, int cy);
    // The window's place and size once InitSize placed it; else the
    // arguments stay as they are.
    void GetMeSize(int& left, int& top, int& w, int& h) const;
    // Where the panel content goes.
    QWidget* Client() const { return m_client; }
    QMenu* OpacityMenu() const { return m_alpha; }
    bool Placed() const { return mPlaced; }
    // The outer width the window takes for an outer width asked for.
    int ClampedWidth(int width) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The main window while it exists, else null.
    IMainForm* owner() const { return m_ownerWindow ? m_owner : nullptr; }
    IMainForm* m_owner = nullptr;
    QPointer<QWidget> m_ownerWindow;
    QWidget* m_client = nullptr;
    QMenu* m_alpha = nullptr;
    bool mPlaced = false;
    bool m_resizing = false;
};
