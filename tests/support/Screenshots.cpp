/*
 * Grabs part of the screen as an RGB32 image, and writes images to a folder only when the
 * screenshot variable names one.
 */
#include "support/Screenshots.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

QImage grabScreen(const QRect& area)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage()
        .convertToFormat(QImage::Format_RGB32);
}

void saveShot(const QImage& image, const QString& name)
{
    const QString folder = qEnvironmentVariable("RESTOLO_SCREENSHOT_DIR");
    // When the variable is unset or empty nothing is written, so ordinary runs leave no files
    // behind.
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}
