#pragma once
#include <QByteArray>
#include <QImage>

// The pictures the release notes carry, decoded within one budget for the whole notes.
namespace NotePictures {

// What the pictures of one page of notes may take in all, at four bytes a pixel: the view is
// 560 x 238 at first, so 8 MiB holds a picture of a whole 1920 x 1080 screen, or fifteen as large
// as the view, while the notes' pictures stay well inside the few tens of MiB the window may take.
// A picture past what is left is not decoded and shows as nothing.
constexpr qint64 kBudget = 8 * 1024 * 1024;

// The picture these bytes hold, when it fits what is left of the budget; every attempt is charged
// to left. A null picture when it is refused.
QImage decode(const QByteArray& bytes, qint64& left);

} // namespace NotePictures
