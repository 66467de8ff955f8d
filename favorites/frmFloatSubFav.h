// The folder links panel: a small tool window, titled with a folder's name,
// that lists the links of that folder level (a copy taken when it was made)
// so that the user can open them one by one. Clicking a link counts a visit
// and opens it in a new page at the end of the tab strip; the panel stays.
#pragma once
#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include "platform/cmnctrl_views.h"

struct SubFavLink {
    QString Title;
    QString Url;
    QString FilePath; // the favourite's file, read again when it is opened
};

class frmFloatSubFav : public QWidget {
    Q_OBJECT
public:
    explicit frmFloatSubFav(QWidget* owner = nullptr);
    ~frmFloatSubFav() override;

    void AddButton(const QString& nTitle, const QString& nUrl, const QString& nFilePath);
    // Fits the window's height to its items (at most the screen less 100
    // pixels).
    void Resize();
    // Puts the window's corner at the point, moved back onto the screen.
    void SetPos(QPoint at);

    void m_cTvw_Click(qintptr item, int x, int y);
    void m_cTvw_SetTip(qintptr item, QString& vTip);

    CmnTreeView* List() const { return m_cTvw; }
    const QList<SubFavLink>& Links() const { return mLinks; }

    // Where a window of that size goes for the point: kept inside the
    // screen, never left of or above its origin.
    static QPoint KeepOnScreen(QPoint at, QSize window, QSize screen);
    // The list height for n items of that height on a screen that high.
    static int ListHeight(int items, int itemHeight, int screenHeight);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointer<CmnTreeView> m_cTvw;
    QList<SubFavLink> mLinks;
};
