#pragma once
#include <memory>

class Picture;

// The pressed and disabled looks that the drawn buttons derive from their normal picture. Pure white
// (255, 255, 255 exactly) is background in both.
namespace DerivedPictures {

// A picture endX wide and height high, white, with source drawn at (startX, 0) with its own transparency
// and every non-white pixel of the columns startX .. endX - 1 darkened by 0.2 of HSV value. Marked
// white-transparent.
std::unique_ptr<Picture> pressed(Picture& source, int height, int startX, int endX);

// Marks source white-transparent, then gives a picture of width x height with source drawn at (0, 0)
// and a mask of grey 255 over white pixels and 125 over all others.
std::unique_ptr<Picture> disabled(Picture& source, int width, int height);

} // namespace DerivedPictures
