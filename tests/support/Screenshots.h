#pragma once
#include <QImage>
#include <QRect>
#include <QString>

// What the X server shows in an area of the screen, as the user would see it.
QImage grabScreen(const QRect& area);
// With RESTOLO_SCREENSHOT_DIR set, saves the image there as <name>.png for a person to look at.
void saveShot(const QImage& image, const QString& name);
