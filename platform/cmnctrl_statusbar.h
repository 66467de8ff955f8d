// The status bar control: panes given by their right edges, each with a
// text.
#pragma once
#include "platform/cmnctrl.h"
#include <QStringList>
#include <QVector>
#include <QWidget>

class CmnStatusBar : public QWidget {
    Q_OBJECT
public:
    explicit CmnStatusBar(QWidget* parent = nullptr);

    // Fills parent's width at its bottom. The flags are accepted and have no
    // further effect.
    bool Create(QWidget* parent, bool flag1, bool flag2);
    void SetMinHeight(int height);
    // Panes by right edge (pixels, -1 = to the end of the bar).
    void SetParts(int count, const QVector<int>& rightEdges);
    int PartCount() const { return int(m_edges.size()); }
    void SetText(int pane, const QString& text);
    QString GetText(int pane) const;
    // Places the bar; all zeros fit it to its parent's bottom edge.
    void Size(int x, int y, int cx, int cy);
    CmnRect GetPartRect(int pane) const;
    QWidget* hWnd() { return this; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QVector<int> m_edges;
    QStringList m_texts;
    int m_minHeight = 0;
};
