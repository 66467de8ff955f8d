// The etched group frame with a caption that the options pages and the
// toolbar customising window paint into picture boxes in place of a frame
// control: the frame line runs through the middle of the caption's line and
// is erased behind the caption with a margin of 3 pixels.
#pragma once
#include <QString>

class QPainter;
class QWidget;

// Paints the frame and the caption with the painter, over the whole box, in
// the box's font. Call it from the box's paint handling.
void DrawCaptionFrame(QPainter& painter, const QWidget& box, const QString& caption);

// The frame line's distance from the top for a caption line of height h:
// h / 2 rounded half to even.
int CaptionFrameTop(int captionHeight);
