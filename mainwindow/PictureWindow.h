#pragma once
#include <QImage>
#include <QWidget>

class Picture;

// A frameless window, in front of other windows, whose whole surface is a picture with a mask: what the
// mask hides shows the desktop behind. Without a compositing manager the window is cut to the shape of
// the mask instead, since the desktop cannot show through.
class PictureWindow : public QWidget {
    Q_OBJECT
public:
    // The window image: the window picture with its mask applied (for the screenshots and the tests).
    const QImage& windowImage() const { return pic; }
    const QImage& hiResWindowImage() const { return m_pic2x; }
    Picture* windowPicture() const { return p; }

protected:
    PictureWindow(int layoutWidth, int layoutHeight);

    // The shaping at the start of the window's open handling: transparent background, the window image
    // built once from picture and mask, the window sized to the picture and centred on the main screen.
    // A picture that cannot be loaded leaves a plain rounded panel of the layout size.
    void shapeWindow(Picture* picture, Picture* mask);

    void paintEvent(QPaintEvent* event) override;

private:
    static bool compositorRunning();
    void centreOnScreen();

    Picture* p = nullptr;
    QImage pic;
    // The hi-res window image (device pixel ratio 2), or null.
    QImage m_pic2x;
};
