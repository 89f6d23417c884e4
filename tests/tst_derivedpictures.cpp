// The pressed and disabled looks that the drawn buttons derive from their normal picture.
#include "platform/Picture.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"

#include <QtTest>

namespace {
// Returns a new picture of w by h filled with one opaque colour; its Transparent starts at 0, as
// the pressed case checks.
std::unique_ptr<Picture> filled(int w, int h, QRgb rgb)
{
    auto p = std::make_unique<Picture>(w, h);
    p->image.fill(QColor::fromRgb(rgb));
    return p;
}

// Grey level of one pixel of a derived picture's mask: in these cases 255 means left out and 125
// means drawn at half strength.
int mask(const Picture& p, int x, int y)
{
    return qGray(p.mask->image.pixel(x, y));
}
} // namespace

class TestDerivedPictures : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void pressedDarkensByValue_data();
    void pressedDarkensByValue();
    void disabledMasksNonWhite_data();
    void disabledMasksNonWhite();
    void resultHasTheControlsSize_data();
    void resultHasTheControlsSize();
    void disabledMarksSourceTransparent();
    void gradientPressedWithStartX();
    void derivedPicturesAreNewObjects();
    void sourceMaskIsHonoured();
    void hiResLooksAreDerivedToo();
};

// Pressed lowers the colour's value by 0.2 and keeps its hue: grey 0x80 has value 128/255 ≈ 0.50,
// and 0.30 × 255 ≈ 77 = 0x4d; pure white is kept, and a value under 0.2, such as 0x20, gives
// black.
void TestDerivedPictures::pressedDarkensByValue_data()
{
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<QRgb>("expected");
    QTest::newRow("white stays") << QRgb(0xffffff) << QRgb(0xffffff);
    QTest::newRow("almost white darkens") << QRgb(0xfeffff) << QRgb(0xcbcccc);
    QTest::newRow("orange") << QRgb(0xc86432) << QRgb(0x954a25);
    QTest::newRow("grey") << QRgb(0x808080) << QRgb(0x4d4d4d);
    QTest::newRow("value below 0.2 gives black") << QRgb(0x200000) << QRgb(0x000000);
    QTest::newRow("black stays black") << QRgb(0x000000) << QRgb(0x000000);
}

void TestDerivedPictures::pressedDarkensByValue()
{
    QFETCH(QRgb, source);
    QFETCH(QRgb, expected);
    AutoButton button;
    button.resize(4, 3);
    auto src = filled(4, 3, source);
    const auto pressed = button.makePressedIcon(*src);
    // The pressed look marks its own white as transparent.
    QCOMPARE(pressed->Transparent, 1);
    const QRgb got = pressed->image.pixel(2, 1);
    // Allows one step per channel for rounding, and prints the colour received when it fails.
    QVERIFY2(qAbs(qRed(got) - qRed(expected)) <= 1 && qAbs(qGreen(got) - qGreen(expected)) <= 1
                 && qAbs(qBlue(got) - qBlue(expected)) <= 1,
             qPrintable(QString::number(got & 0xffffff, 16)));
    // The source itself is left as it was.
    QCOMPARE(src->image.pixel(2, 1) & 0xffffff, source);
    QCOMPARE(src->Transparent, 0);
}

void TestDerivedPictures::disabledMasksNonWhite_data()
{
    QTest::addColumn<QRgb>("source");
    QTest::addColumn<int>("maskLevel");
    // Only pure white is left out; even 0xfeffff is masked at half.
    QTest::newRow("white is transparent") << QRgb(0xffffff) << 255;
    QTest::newRow("almost white is half") << QRgb(0xfeffff) << 125;
    QTest::newRow("black is half") << QRgb(0x000000) << 125;
    QTest::newRow("colour is half") << QRgb(0x66ccff) << 125;
}

void TestDerivedPictures::disabledMasksNonWhite()
{
    QFETCH(QRgb, source);
    QFETCH(int, maskLevel);
    AutoButton button;
    button.resize(5, 5);
    auto src = filled(5, 5, source);
    const auto disabled = button.makeDisabledIcon(*src);
    QCOMPARE(mask(*disabled, 3, 3), maskLevel);
    // The picture's own pixels are not changed; only the mask tells the look.
    QCOMPARE(disabled->image.pixel(3, 3) & 0xffffff, source);
    const QImage drawn = disabled->composed();
    // A mask grey of 125 composes to alpha 255 − 125 = 130, and the white of a mask gives alpha 0.
    QCOMPARE(qAlpha(drawn.pixel(3, 3)), maskLevel == 255 ? 0 : (255 * 130) / 255);
}

void TestDerivedPictures::resultHasTheControlsSize_data()
{
    QTest::addColumn<QSize>("control");
    QTest::addColumn<QSize>("source");
    QTest::newRow("larger source is cut") << QSize(16, 16) << QSize(40, 30);
    QTest::newRow("smaller source is padded white") << QSize(16, 16) << QSize(8, 4);
}

void TestDerivedPictures::resultHasTheControlsSize()
{
    QFETCH(QSize, control);
    QFETCH(QSize, source);
    AutoButton button;
    button.resize(control);
    auto src = filled(source.width(), source.height(), 0x336699);
    const auto pressed = button.makePressedIcon(*src);
    const auto disabled = button.makeDisabledIcon(*src);
    QCOMPARE(pressed->image.size(), control);
    QCOMPARE(disabled->image.size(), control);
    QCOMPARE(disabled->mask->image.size(), control);
    const QPoint outside(control.width() - 1, control.height() - 1);
    const bool covered = source.width() >= control.width() && source.height() >= control.height();
    // The corner lies outside a source smaller than the control, so there it must be the white
    // padding.
    QCOMPARE(pressed->image.pixel(outside) == 0xffffffff, !covered);
    QCOMPARE(mask(*disabled, outside.x(), outside.y()), covered ? 125 : 255);
    // The button's disabled look is white-transparent too; the gradient control's is not (below).
    QCOMPARE(disabled->Transparent, 1);
}

// Making a disabled look sets Transparent on the source picture itself, from 0 to 1.
void TestDerivedPictures::disabledMarksSourceTransparent()
{
    AutoButton button;
    button.resize(4, 1);
    Picture src(4, 1);
    src.image.setPixel(0, 0, qRgb(10, 20, 30));
    QCOMPARE(src.Transparent, 0);
    button.makeDisabledIcon(src);
    QCOMPARE(src.Transparent, 1);
    // A pressed look made afterwards does not copy the source's white: it stays the new picture's white.
    const auto pressed = button.makePressedIcon(src);
    // Pixel 1 was never set, so it keeps the white of the new picture.
    QCOMPARE(pressed->image.pixel(1, 0), 0xffffffffu);
    QVERIFY(pressed->image.pixel(0, 0) != qRgb(10, 20, 30));
}

void TestDerivedPictures::gradientPressedWithStartX()
{
    GradiantCanvas canvas;
    canvas.resize(120, 6);
    auto src = filled(120, 6, 0x808080);
    // A third argument of 0 gives the control's full 120 columns; 50 below narrows the result to
    // 50.
    const auto whole = canvas.makePressedIcon(*src, 0, 0);
    QCOMPARE(whole->image.width(), 120);
    for (int x : {0, 60, 119})
        QCOMPARE(whole->image.pixel(x, 3) & 0xffffff, QRgb(0x4d4d4d));

    // A start of 10 leaves columns 0 to 9 white and begins the darkened source at column 10.
    const auto shifted = canvas.makePressedIcon(*src, 10, 0);
    QCOMPARE(shifted->image.width(), 120);
    for (int x = 0; x < 10; ++x)
        QCOMPARE(shifted->image.pixel(x, 3), 0xffffffffu);
    QCOMPARE(shifted->image.pixel(10, 3) & 0xffffff, QRgb(0x4d4d4d));

    const auto narrow = canvas.makePressedIcon(*src, 0, 50);
    QCOMPARE(narrow->image.width(), 50);
}

void TestDerivedPictures::derivedPicturesAreNewObjects()
{
    AutoButton button;
    button.resize(3, 3);
    auto src = filled(3, 3, 0x123456);
    const auto a = button.makePressedIcon(*src);
    const auto b = button.makePressedIcon(*src);
    // Each call builds its own picture, although their pixels are equal.
    QVERIFY(a.get() != b.get());
    QCOMPARE(a->image, b->image);
}

void TestDerivedPictures::sourceMaskIsHonoured()
{
    // A pixel that the source's mask leaves out stays white and counts as background.
    AutoButton button;
    button.resize(2, 1);
    auto src = filled(2, 1, 0x000000);
    // ownMask gives the source a mask; a white mask pixel leaves column 1 out, and black keeps
    // column 0 in.
    src->ownMask()->image.setPixel(1, 0, qRgb(255, 255, 255));
    src->mask->image.setPixel(0, 0, qRgb(0, 0, 0));
    const auto disabled = button.makeDisabledIcon(*src);
    QCOMPARE(mask(*disabled, 0, 0), 125);
    QCOMPARE(mask(*disabled, 1, 0), 255);
}

// A picture with a 2x form gives pressed and disabled looks with 2x forms, derived pixel by pixel the
// same way at twice every measure, so pressed and disabled buttons stay sharp on scaled screens.
void TestDerivedPictures::hiResLooksAreDerivedToo()
{
    AutoButton button;
    button.resize(4, 2);
    auto src = filled(4, 2, 0xffffff);
    src->image.setPixel(1, 0, qRgb(0x80, 0x80, 0x80));
    // The 2x form mirrors the 1x picture at double size: grey at (2, 0) matches grey at (1, 0).
    src->image2x = QImage(8, 4, QImage::Format_ARGB32);
    src->image2x.fill(Qt::white);
    src->image2x.setPixel(2, 0, qRgb(0x80, 0x80, 0x80));
    const auto pressed = button.makePressedIcon(*src);
    QCOMPARE(pressed->image2x.size(), QSize(8, 4));
    // The same value step applies at 2x: 0x80 becomes 0x4d.
    QCOMPARE(QColor(pressed->image2x.pixel(2, 0)), QColor(0x4d, 0x4d, 0x4d));
    QCOMPARE(pressed->image2x.pixel(3, 0), 0xffffffffu);
    const auto disabled = button.makeDisabledIcon(*src);
    QCOMPARE(disabled->image2x.size(), QSize(8, 4));
    QCOMPARE(qGray(disabled->mask->image2x.pixel(2, 0)), 125);
    QCOMPARE(qGray(disabled->mask->image2x.pixel(3, 0)), 255);
    // Composing at scale 2 uses the 8 by 4 form.
    QCOMPARE(disabled->composedAt(2.0).size(), QSize(8, 4));
    // Without a 2x form there is none to derive.
    auto plain = filled(4, 2, 0x336699);
    QVERIFY(!button.makePressedIcon(*plain)->hasHiRes());
}

QTEST_MAIN(TestDerivedPictures)
#include "tst_derivedpictures.moc"
