/*
 * Measures a list's texts and gives the rows that common width as their size hint, which sets how
 * far the view scrolls.
 */
#include "uikit/mListScroll.h"

#include <QFontMetrics>
#include <QListWidget>

qint32 GetListMaxItemWidth(QListWidget* list)
{
    if (!list) return 0;
    // An entry 120 pixels wide counts as 124; a null list gives 0.
    const QFontMetrics fm(list->font());
    qint32 widest = 0;
    for (int i = 0; i < list->count(); ++i)
        widest = qMax(widest, qint32(fm.horizontalAdvance(list->item(i)->text())) + 4);
    return widest;
}

void UpdateListHScroll(QListWidget* list)
{
    if (!list) return;
    const int extent = GetListMaxItemWidth(list);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Every row as wide as the extent: the view then scrolls exactly that far.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSizeHint(QSize(extent, list->sizeHintForRow(i)));
    // Redoes the layout at once, so that the scroll range follows the new hints.
    list->doItemsLayout();
}
