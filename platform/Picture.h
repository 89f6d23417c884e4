#pragma once
#include <QIcon>
#include <QImage>
#include <QString>
#include <memory>

// A picture as the windows use it: an image, an optional grey mask and the "white is see-through" switch.
// New pictures start white. Shared by pointer: every holder sees the same object.
class Picture {
public:
    Picture(int width, int height);
    explicit Picture(const QImage& image);

    // Reads an image file; nullptr when it is missing or no picture Qt can read. A "name@2x.ext" beside
    // it, exactly twice the size, becomes the picture's hi-res form.
    static std::unique_ptr<Picture> open(const QString& path);

    int Width() const { return image.width(); }
    int Height() const { return image.height(); }

    // What is drawn: the image with white pixels cleared when Transparent is 1, and the mask applied
    // (a mask pixel of grey value v gives opacity (255 - v) / 255).
    QImage composed() const;
    // The same at a device pixel ratio: the hi-res form, composed with the mask's own hi-res form, on
    // screens of ratio above 1 where both are there; otherwise composed().
    QImage composedAt(qreal devicePixelRatio) const;
    // Both forms as an icon.
    QIcon toIcon() const;
    bool hasHiRes() const { return !image2x.isNull(); }

    // Gives the picture a mask that it owns from now on.
    void setOwnedMask(std::unique_ptr<Picture> newMask);
    // The picture's own mask, made (white, the size of the picture) on the first call.
    Picture* ownMask();

    QImage image;
    // Twice the width and height of image, or null; derived pictures carry one when their source does.
    QImage image2x;
    int Transparent = 0;
    // Not owned unless set through setOwnedMask or ownMask: masks of loaded pictures come from the
    // picture cache and live for the whole run.
    Picture* mask = nullptr;

private:
    std::unique_ptr<Picture> m_ownedMask;
};
