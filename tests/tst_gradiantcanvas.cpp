// The gradient button and tab bar: its geometry, its picture pixel by pixel and its mouse rules, driven
// with real mouse events.
#include "platform/Picture.h"
#include "controls/GradiantCanvas.h"

#include <QFontMetricsF>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

namespace {
// Carriage return, which separates tab captions: a caption with n separators has n + 1 tabs.
const QChar kCr(13);

// A control laid out like the main window's action bar (or button), opened.
std::unique_ptr<GradiantCanvas> makeCanvas(const QString& caption, int width = 316, int height = 22, int corner = 8,
                                           bool border = true)
{
    // The colours match the action bar. Event_Open comes last so that the picture is built from
    // them; the tests then read controlPicture directly.
    auto c = std::make_unique<GradiantCanvas>();
    c->resize(width, height);
    c->setCaption(caption);
    c->TextSize = 11;
    c->TextColor = 0x3c3c3c;
    c->StartColor = 0xfefefe;
    c->EndColor = 0xdfdfdf;
    c->HasBorder = border;
    c->BorderColor = 0xb2b2b2;
    c->Corner = corner;
    c->SelectForeColor = 0x66ccff;
    c->SelectMask = 0xcccccc;
    c->Event_Open();
    return c;
}

QRgb rgbAt(const GradiantCanvas& c, int x, int y)
{
    // Drops the alpha byte so pixels compare against plain 0xRRGGBB values. It reads the unmasked
    // image, so corners still show the background colour.
    return c.controlPicture()->image.pixel(x, y) & 0xffffff;
}

int alphaAt(const GradiantCanvas& c, int x, int y)
{
    // Reads the composed picture, where the mask has been applied, so alpha 0 marks see-through
    // pixels.
    return qAlpha(c.controlPicture()->composed().pixel(x, y));
}

QString tabs(int n)
{
    // For example, tabs(3) gives "T1\rT2\rT3": one tab per name.
    QStringList names;
    for (int i = 1; i <= n; ++i)
        names << QStringLiteral("T%1").arg(i);
    return names.join(kCr);
}

int brightness(QRgb rgb)
{
    // Ranges from 0 for black to 765 for white; used to tell darker pixels and ink from the pale
    // gradient.
    return qRed(rgb) + qGreen(rgb) + qBlue(rgb);
}
} // namespace

// Slots are declared here and defined below. Each _data slot feeds the test of the same name with
// its rows.
class TestGradiantCanvas : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tabGeometry_data();
    void tabGeometry();
    void gradientRows_data();
    void gradientRows();
    void defaultColours();
    void squareCorners();
    void outlineAndMask_data();
    void outlineAndMask();
    void highlightBlendsOverSelectedTab();
    void separatorsOnlyAroundInnerTabs_data();
    void separatorsOnlyAroundInnerTabs();
    void captionDrawnAtOpeningOffset();
    void disabledLookAfterRefresh();
    void pressedOverlayDarkens();
    void mouseRules_data();
    void mouseRules();
    void buttonRaisesActionOnEveryReleaseInside();
    void disabledIgnoresMouse();
};

void TestGradiantCanvas::tabGeometry_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<int>("width");
    QTest::newRow("action bar") << QStringLiteral("Shutdown\rRestart\rSleep\rLog Out") << 316;
    QTest::newRow("button") << QStringLiteral("  Start Restolo") << 120;
    QTest::newRow("two tabs") << QStringLiteral("Left\rRight") << 101;
    // The measured texts exceed 60, so the offset comes out negative and tabs overlap their
    // padding instead of being trimmed.
    QTest::newRow("texts wider than the control") << QStringLiteral("A rather long caption\rAnother long one") << 60;
    // Splitting an empty caption gives one empty string, so there is one tab, and its offset is
    // half the width.
    QTest::newRow("empty caption is one empty tab") << QString() << 80;
}

void TestGradiantCanvas::tabGeometry()
{
    QFETCH(QString, caption);
    QFETCH(int, width);
    auto c = makeCanvas(caption, width);
    const QStringList names = caption.split(kCr);
    QCOMPARE(c->tabCount(), names.size());
    // Measured in the font the captions are drawn in.
    const QFontMetricsF metrics(c->captionFont());
    int sum = 0;
    QList<int> measured;
    for (const QString& n : names) {
        measured << int(metrics.horizontalAdvance(n));
        sum += measured.last();
    }
    // Half of the space left over per tab, truncated by int(). For example, a width of 101 with
    // texts measuring 25 and 31 gives int(45 / 4) = 11, so the first tab is 25 + 22 = 47 and the
    // last takes 101 − 47 = 54.
    const int offset = int(double(width - sum) / double(2 * names.size()));
    QCOMPARE(c->textOffset(), offset);
    const QList<int> widths = c->tabWidths();
    int total = 0;
    for (int i = 0; i < names.size(); ++i) {
        const int expected = measured.at(i) + 2 * offset;
        // The last tab is left out of the per-tab check because it takes the remainder rather than
        // its text plus padding.
        if (i < names.size() - 1)
            QCOMPARE(widths.at(i), expected);
        total += widths.at(i);
    }
    // The last tab takes what is left; nothing is trimmed when the tabs are too wide.
    const int plain = sum + 2 * offset * int(names.size());
    // With a positive offset, truncation leaves plain at most width, and the last tab absorbs the
    // difference. With a negative one, plain exceeds width and is kept as it is.
    QCOMPARE(total, qMax(width, plain));
    const QList<int> starts = c->tabStartPoints();
    QCOMPARE(starts.first(), 0);
    for (int i = 1; i < starts.size(); ++i)
        QCOMPARE(starts.at(i), starts.at(i - 1) + widths.at(i - 1));
}

// Each row gives the gradient colour of one pixel row and the first and last x it covers. The
// corner of 8 narrows rows 0, 1, 20 and 21, where the pixels outside the run stay white.
void TestGradiantCanvas::gradientRows_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QRgb>("colour");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::newRow("row 0") << 0 << QRgb(0xfefefe) << 2 << 312;
    QTest::newRow("row 1") << 1 << QRgb(0xfcfcfc) << 1 << 314;
    QTest::newRow("row 2 full") << 2 << QRgb(0xfbfbfb) << 0 << 315;
    QTest::newRow("row 11") << 11 << QRgb(0xeeeeee) << 0 << 315;
    QTest::newRow("row 20") << 20 << QRgb(0xe1e1e1) << 1 << 315;
    QTest::newRow("row 21") << 21 << QRgb(0xe0e0e0) << 2 << 312;
}

void TestGradiantCanvas::gradientRows()
{
    QFETCH(int, row);
    QFETCH(QRgb, colour);
    QFETCH(int, from);
    QFETCH(int, to);
    // No border and no text, so only the gradient is in the picture.
    auto c = makeCanvas(QString(), 316, 22, 8, false);
    QCOMPARE(rgbAt(*c, from, row), colour);
    QCOMPARE(rgbAt(*c, to, row), colour);
    QCOMPARE(rgbAt(*c, (from + to) / 2, row), colour);
    // The pixels just outside the run must be background white; they are checked only where a
    // neighbour exists within 0..315.
    if (from > 0)
        QCOMPARE(rgbAt(*c, from - 1, row), QRgb(0xffffff));
    if (to < 315)
        QCOMPARE(rgbAt(*c, to + 1, row), QRgb(0xffffff));
}

void TestGradiantCanvas::defaultColours()
{
    // No colours are set, so the built-in gradient is drawn: 1840c0 on the top row and 127dd8 on
    // the bottom row.
    GradiantCanvas c;
    c.resize(50, 22);
    c.Event_Open();
    QCOMPARE(rgbAt(c, 25, 0), QRgb(0x1840c0));
    QCOMPARE(rgbAt(c, 25, 21), QRgb(0x127dd8));
}

void TestGradiantCanvas::squareCorners()
{
    // With a corner of 0, pixel (1,1) is already inside the border and shows row 1's colour
    // fcfcfc, as in gradientRows.
    auto c = makeCanvas(QString(), 100, 22, 0, true);
    // Lines span the width; outline and mask are square.
    QCOMPARE(alphaAt(*c, 0, 0), 255);
    QCOMPARE(rgbAt(*c, 0, 0), QRgb(0xb2b2b2));
    QCOMPARE(rgbAt(*c, 99, 21), QRgb(0xb2b2b2));
    QCOMPARE(rgbAt(*c, 1, 1), QRgb(0xfcfcfc));
    QCOMPARE(alphaAt(*c, 99, 21), 255);
}

void TestGradiantCanvas::outlineAndMask_data()
{
    QTest::addColumn<bool>("border");
    QTest::newRow("with border") << true;
    QTest::newRow("without border") << false;
}

void TestGradiantCanvas::outlineAndMask()
{
    QFETCH(bool, border);
    auto c = makeCanvas(QString(), 120, 22, 8, border);
    // The mask cuts the rounded shape with or without a border: the corners are see-through.
    for (const QPoint& corner : {QPoint(0, 0), QPoint(119, 0), QPoint(0, 21), QPoint(119, 21)})
        QCOMPARE(alphaAt(*c, corner.x(), corner.y()), 0);
    QCOMPARE(alphaAt(*c, 60, 11), 255);
    QCOMPARE(alphaAt(*c, 0, 11), 255);
    // Without a border, the edge pixel at row 11 is the gradient's own row-11 colour, eeeeee.
    const QRgb edge = border ? QRgb(0xb2b2b2) : QRgb(0xeeeeee);
    QCOMPARE(rgbAt(*c, 0, 11), edge);
    QCOMPARE(rgbAt(*c, 119, 11), edge);
    // The top and bottom middle pixels are border grey only when the border is drawn.
    QCOMPARE(rgbAt(*c, 60, 0) == 0xb2b2b2, border);
    QCOMPARE(rgbAt(*c, 60, 21) == 0xb2b2b2, border);
    if (!border)
        return;
    // With a border, left and right edges are mirror images: the outline follows the mask exactly.
    for (int y = 0; y < 22; ++y) {
        // Six columns per side cover the corner curve of radius 8 across each row.
        for (int x = 0; x < 6; ++x)
            QCOMPARE(alphaAt(*c, x, y), alphaAt(*c, 119 - x, y));
    }
}

void TestGradiantCanvas::highlightBlendsOverSelectedTab()
{
    auto c = makeCanvas(tabs(4), 316, 22, 8, false);
    // TabSelected counts from 1: 2 is the second tab, which starts at tabStartPoints().at(1).
    c->TabSelected = 2;
    c->Refresh();
    const int x1 = c->tabStartPoints().at(1) + 5;
    const int x0 = c->tabStartPoints().at(0) + 5;
    // 20 % of 66ccff over the gradient (row 11: eeeeee).
    const QRgb blended = rgbAt(*c, x1, 11);
    // The expected value is a 51/255 blend. For red that is (238·204 + 102·51) / 255 = 53754 / 255
    // ≈ 210, allowing 1 for rounding.
    QVERIFY(qAbs(qRed(blended) - (0xee * 204 + 0x66 * 51) / 255) <= 1);
    QVERIFY(qAbs(qGreen(blended) - (0xee * 204 + 0xcc * 51) / 255) <= 1);
    QVERIFY(qAbs(qBlue(blended) - (0xee * 204 + 0xff * 51) / 255) <= 1);
    QCOMPARE(rgbAt(*c, x0, 11), QRgb(0xeeeeee));
    // The highlight covers its tab's slice exactly.
    QCOMPARE(rgbAt(*c, c->tabStartPoints().at(2), 11), QRgb(0xeeeeee));
    QVERIFY(rgbAt(*c, c->tabStartPoints().at(2) - 1, 11) != 0xeeeeee);
}

void TestGradiantCanvas::separatorsOnlyAroundInnerTabs_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<int>>("separatorTabs");
    QTest::newRow("two tabs: none") << 2 << QList<int>{};
    QTest::newRow("three tabs: both sides of the middle") << 3 << QList<int>{1, 2};
    QTest::newRow("four tabs") << 4 << QList<int>{1, 2, 3};
}

void TestGradiantCanvas::separatorsOnlyAroundInnerTabs()
{
    QFETCH(int, count);
    QFETCH(QList<int>, separatorTabs);
    auto c = makeCanvas(tabs(count), 300, 22, 8, true);
    c->TabSelected = 1;
    c->Refresh();
    const QList<int> starts = c->tabStartPoints();
    for (int i = 1; i < count; ++i)
        QCOMPARE(rgbAt(*c, starts.at(i), 11) == 0xb2b2b2, separatorTabs.contains(i));
}

void TestGradiantCanvas::captionDrawnAtOpeningOffset()
{
    // The text offset is fixed at Event_Open from the long caption. After setCaption and Refresh,
    // the short "X" must start there and not be centred again.
    auto c = makeCanvas(QStringLiteral("  A much longer caption"), 200, 22, 8, false);
    const QImage before = c->controlPicture()->image;
    c->setCaption(QStringLiteral("X"));
    // Nothing changes until Refresh.
    QCOMPARE(c->controlPicture()->image, before);
    c->Refresh();
    // The short text starts where the long one did: not re-centred.
    int firstInk = -1;
    const QImage& after = c->controlPicture()->image;
    for (int x = 0; x < 200 && firstInk < 0; ++x) {
        for (int y = 3; y < 19; ++y) {
            // Ink is any pixel in rows 3..18 darker than 3·0xa0 = 480; the gradient is far
            // brighter than that.
            if (brightness(after.pixel(x, y)) < 3 * 0xa0) {
                firstInk = x;
                break;
            }
        }
    }
    QVERIFY(firstInk >= c->textOffset() && firstInk <= c->textOffset() + 3);
}

void TestGradiantCanvas::disabledLookAfterRefresh()
{
    auto c = makeCanvas(QStringLiteral("  Start Restolo"), 120);
    // While enabled, Backdrop is the control's own picture. Disabling takes effect only after the
    // next Refresh.
    QCOMPARE(c->Backdrop(), c->controlPicture());
    c->setEnabled(false);
    // The look changes at the next Refresh only.
    QCOMPARE(c->Backdrop(), c->controlPicture());
    c->Refresh();
    Picture* disabled = c->Backdrop();
    QVERIFY(disabled != c->controlPicture());
    const QImage drawn = disabled->composed();
    // The disabled picture is see-through, with alpha 130 inside and 0 at the masked corner.
    // Enabling again and refreshing returns the ordinary picture.
    QCOMPARE(qAlpha(drawn.pixel(60, 3)), 130);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
    c->setEnabled(true);
    c->Refresh();
    QCOMPARE(c->Backdrop(), c->controlPicture());
}

void TestGradiantCanvas::pressedOverlayDarkens()
{
    auto c = makeCanvas(tabs(3), 300, 22, 8, true);
    const QList<int> starts = c->tabStartPoints();
    // grab renders the whole widget, pressed overlay included, which controlPicture alone does not
    // show.
    const QImage rest = c->grab().toImage();
    QTest::mousePress(c.get(), Qt::LeftButton, {}, QPoint(starts.at(1) + 10, 11));
    QCOMPARE(c->State(), 1);
    const QImage pressed = c->grab().toImage();
    const int inPressed = starts.at(1) + 20;
    const int inOther = starts.at(2) + 20;
    QVERIFY(brightness(pressed.pixel(inPressed, 11)) < brightness(rest.pixel(inPressed, 11)));
    // Only the pressed tab darkens; the other tab's pixel is unchanged both while pressed and
    // after release.
    QCOMPARE(pressed.pixel(inOther, 11), rest.pixel(inOther, 11));
    QTest::mouseRelease(c.get(), Qt::LeftButton, {}, QPoint(starts.at(1) + 10, 11));
    QCOMPARE(c->State(), 0);
    QCOMPARE(c->grab().toImage().pixel(inOther, 11), rest.pixel(inOther, 11));
}

// Each step: 'p' press, 'm' move, 'r' release at x (y 11 unless given as "x,y").
void TestGradiantCanvas::mouseRules_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("selectedAfter");
    // -1 means no tab is held pressed.
    QTest::addColumn<int>("pressedAfter");
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("stateAfter");
    // Tabs of the bar below: starts 0, 100, 200; widths 100 each (see mouseRules).
    QTest::newRow("click tab 2") << QStringList{"p150", "r150"} << 2 << -1 << 1 << 0;
    QTest::newRow("click the selected tab") << QStringList{"p50", "r50"} << 1 << -1 << 0 << 0;
    QTest::newRow("press tab 2, release on tab 3") << QStringList{"p150", "m250", "r250"} << 1 << 2 << 0 << 0;
    // x 100 maps exactly onto the second tab's start, which counts as the first tab. The first tab
    // is already selected, so releasing anywhere gives nothing.
    QTest::newRow("press on a boundary is the tab to its left") << QStringList{"p100", "r60"} << 1 << -1 << 0 << 0;
    QTest::newRow("boundary press then release in tab 1") << QStringList{"p100", "r100"} << 1 << -1 << 0 << 0;
    // A press at x 0 is ignored, so the later release on tab 2 selects nothing.
    QTest::newRow("press at x 0 is not taken") << QStringList{"p0", "r150"} << 1 << -1 << 0 << 0;
    QTest::newRow("press at y 0 is not taken") << QStringList{"p150,0", "r150"} << 1 << -1 << 0 << 0;
    // Leaving and coming back keeps tab 2 pressed and returns State to 1, since no release
    // happened yet.
    QTest::newRow("drag out and back in") << QStringList{"p150", "m150,40", "m160"} << 1 << 2 << 0 << 1;
    QTest::newRow("drag out, release outside") << QStringList{"p150", "m150,40", "r150,40"} << 1 << 2 << 0 << 0;
    // m-5 is outside the control (map leaves it at -5). Releasing back inside tab 2 still selects
    // it and raises one action.
    QTest::newRow("drag out and back, release inside") << QStringList{"p150", "m-5", "m170", "r170"} << 2 << -1 << 1 << 0;
}

void TestGradiantCanvas::mouseRules()
{
    QFETCH(QStringList, steps);
    GradiantCanvas c;
    c.resize(300, 22);
    c.setCaption(tabs(3));
    c.Event_Open();
    // Pin the geometry so that the table's coordinates hold whatever the font measures.
    QVERIFY(c.tabCount() == 3);
    QSignalSpy action(&c, &GradiantCanvas::Action);
    const QList<int> starts = c.tabStartPoints();
    // Boundaries map exactly onto starts and points outside pass through. Other points scale
    // within the real tab, never landing on its start: 150 maps to starts(1) + max(1, 50·w/100)
    // for tab width w.
    auto map = [&](int x) {
        // Table x in tabs of 100: map onto the real tab starts.
        const int tab = qBound(0, x / 100, 2);
        const int within = x - tab * 100;
        if (x == 100 || x == 200)
            return starts.at(x / 100);
        if (x < 0 || x >= 300)
            return x;
        const int width = tab < 2 ? starts.at(tab + 1) - starts.at(tab) : 300 - starts.at(2);
        return starts.at(tab) + qMax(1, within * width / 100);
    };
    for (const QString& step : steps) {
        const QStringList xy = step.mid(1).split(QLatin1Char(','));
        // A table x of 0 is not mapped, because map(0) would give max(1, 0) = 1 and the press
        // would no longer be at the edge.
        const int x = xy.at(0).toInt() == 0 ? 0 : map(xy.at(0).toInt());
        const QPoint at(x, xy.size() > 1 ? xy.at(1).toInt() : 11);
        switch (step.at(0).toLatin1()) {
        case 'p': QTest::mousePress(&c, Qt::LeftButton, {}, at); break;
        case 'm': QTest::mouseMove(&c, at); break;
        case 'r': QTest::mouseRelease(&c, Qt::LeftButton, {}, at); break;
        }
    }
    // QTEST compares each value against the current row's column of that name.
    QTEST(c.TabSelected, "selectedAfter");
    QTEST(c.tabPressed(), "pressedAfter");
    QTEST(int(action.count()), "actions");
    QTEST(c.State(), "stateAfter");
}

void TestGradiantCanvas::buttonRaisesActionOnEveryReleaseInside()
{
    // A plain button, with or without a caption, has no selection to stay on, so every release
    // inside raises an action, including repeated clicks.
    for (const QString& caption : {QStringLiteral("  Start Restolo"), QString()}) {
        auto c = makeCanvas(caption, 120);
        QSignalSpy action(c.get(), &GradiantCanvas::Action);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(c.get(), Qt::LeftButton, {}, QPoint(60, 11));
        QCOMPARE(action.count(), 3);
        QTest::mousePress(c.get(), Qt::LeftButton, {}, QPoint(60, 11));
        // The control is 22 high, so y 22 is just below it; releasing there gives no action.
        QTest::mouseRelease(c.get(), Qt::LeftButton, {}, QPoint(60, 22));
        QCOMPARE(action.count(), 3);
    }
}

void TestGradiantCanvas::disabledIgnoresMouse()
{
    auto c = makeCanvas(tabs(3), 300);
    c->setEnabled(false);
    c->Refresh();
    QSignalSpy action(c.get(), &GradiantCanvas::Action);
    // The click lands on the third tab, yet TabSelected stays at 1, its value after Event_Open,
    // and State stays 0.
    QTest::mouseClick(c.get(), Qt::LeftButton, {}, QPoint(250, 11));
    QCOMPARE(action.count(), 0);
    QCOMPARE(c->TabSelected, 1);
    QCOMPARE(c->State(), 0);
}

QTEST_MAIN(TestGradiantCanvas)
#include "tst_gradiantcanvas.moc"
