// The window that holds one page in the main window's area of pages. It
// follows its window state with its frame: maximised it has neither caption
// nor frame and fills the area; in the normal state, and minimised, it shows
// a caption with the page's title and the minimise, maximise and close
// buttons, and the user moves and sizes it with the mouse.
#pragma once
#include <QMdiSubWindow>

class PageSubWindow : public QMdiSubWindow {
public:
    // state: the state it will first be shown in.
    explicit PageSubWindow(Qt::WindowStates state);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The frame of the state it is in now (or about to take on).
    void followState();
};
