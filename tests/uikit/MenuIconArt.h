// The artwork of the menu icon strips (menus/108.png "def" and 109.png
// "plugin"), drawn with QPainter: 16 x 16 cells on magenta.
#pragma once
#include <QImage>

QImage DrawMenuIconStrip(int id);
