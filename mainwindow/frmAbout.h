// The about window: the product's name, version and date and three links,
// each of which opens its page in a new page and closes the window.
#pragma once
#include <QDialog>

class QLabel;

class frmAbout : public QDialog {
    Q_OBJECT
public:
    explicit frmAbout(QWidget* owner = nullptr);

    // The link labels: home page, feedback, customer service.
    QLabel* Label5() const { return m_links[0]; }
    QLabel* Label6() const { return m_links[1]; }
    QLabel* Label7() const { return m_links[2]; }
    // The address each link opens.
    static QString LinkTarget(int link);
    // Opens the link's page (a new page at the end of the tab strip) and
    // closes the window.
    void LinkClick(int link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void setLinkHot(int link, bool hot);
    QLabel* m_links[3] = {};
};
