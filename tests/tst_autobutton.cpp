// The picture button: its three looks and its events over a click, driven with real mouse events.
#include "platform/Picture.h"
#include "controls/AutoButton.h"

#include <QtTest>
#include <memory>

namespace {
// A 16 x 16 picture: a red disc-ish square on white.
std::unique_ptr<Picture> buttonPicture()
{
    // Paints the square from 3 to 12 on both axes, so the pixel (8, 8) that the drawing test
    // samples is qRgb(200, 40, 40).
    auto p = std::make_unique<Picture>(16, 16);
    for (int y = 3; y < 13; ++y)
        for (int x = 3; x < 13; ++x)
            p->image.setPixel(x, y, qRgb(200, 40, 40));
    return p;
}

// The picture is declared before the button, so it is built before the button and destroyed after
// it, while the button still points at it.
struct Fixture {
    std::unique_ptr<Picture> picture = buttonPicture();
    AutoButton button;
    QStringList events;

    explicit Fixture(bool toggle = false, bool enabled = true)
    {
        button.resize(16, 16);
        button.setBackdrop(picture.get());
        button.Toggle = toggle;
        button.setEnabled(enabled);
        // The connections are made before Event_Open, so the open signal it emits is the first
        // event recorded.
        QObject::connect(&button, &AutoButton::Action, [this] { events << QStringLiteral("Action"); });
        QObject::connect(&button, &AutoButton::MouseDown, [this] { events << QStringLiteral("MouseDown"); });
        QObject::connect(&button, &AutoButton::MouseUp, [this] { events << QStringLiteral("MouseUp"); });
        QObject::connect(&button, &AutoButton::open, [this] { events << QStringLiteral("open"); });
        // The button's looks are derived here from the backdrop set above.
        button.Event_Open();
    }

    // Names the look by comparing the shown picture's pointer with the three icons, and returns
    // "none" if it matches none of them.
    QString look() const
    {
        const Picture* shown = button.Backdrop();
        if (shown == button.enabledIcon)
            return QStringLiteral("enabled");
        if (shown == button.pressedIcon)
            return QStringLiteral("pressed");
        if (shown == button.disabledIcon)
            return QStringLiteral("disabled");
        return QStringLiteral("none");
    }

    // 'p' press, 'm' move, 'r' release, each with "x,y".
    void run(const QStringList& steps)
    {
        for (const QString& step : steps) {
            // The text after the letter is split on the comma: "m-1,8" gives the point (-1, 8).
            const QStringList xy = step.mid(1).split(QLatin1Char(','));
            const QPoint at(xy.at(0).toInt(), xy.at(1).toInt());
            // Steps starting with any other letter are ignored.
            switch (step.at(0).toLatin1()) {
            case 'p': QTest::mousePress(&button, Qt::LeftButton, {}, at); break;
            case 'm': QTest::mouseMove(&button, at); break;
            case 'r': QTest::mouseRelease(&button, Qt::LeftButton, {}, at); break;
            }
        }
    }
};
} // namespace

class TestAutoButton : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void openDerivesLooks();
    void openDisabledShowsDisabled();
    void pushClicks_data();
    void pushClicks();
    void toggleClicks();
    void actionHandlerThatDisablesTheButton();
    void keysAreNotHandled();
    void drawnLooks();
};

void TestAutoButton::openDerivesLooks()
{
    Fixture f;
    QCOMPARE(f.events, QStringList{"open"});
    // The enabled look reuses the given picture; the other two looks only need to exist.
    QCOMPARE(f.button.enabledIcon, f.picture.get());
    QVERIFY(f.button.pressedIcon && f.button.disabledIcon);
    QCOMPARE(f.look(), QStringLiteral("enabled"));
    // Deriving the disabled look makes the normal picture white-transparent for good.
    QCOMPARE(f.picture->Transparent, 1);
}

void TestAutoButton::openDisabledShowsDisabled()
{
    Fixture f(false, false);
    QCOMPARE(f.look(), QStringLiteral("disabled"));
}

void TestAutoButton::pushClicks_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("lookDuring");
    QTest::addColumn<QString>("lookAfter");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<bool>("dragOutsideAfter");
    QTest::newRow("click inside") << QStringList{"p8,8", "r8,8"} << "pressed" << "enabled"
                                  << QStringList{"MouseDown", "Action", "MouseUp"} << false;
    // A release on an edge line (x 0, y 0, or x 16 of the 16-wide button) ends the press but
    // raises no Action. A drag onto those same lines, however, keeps the pressed look, as the
    // border row below shows.
    QTest::newRow("release at x 0") << QStringList{"p8,8", "r0,8"} << "pressed" << "enabled"
                                    << QStringList{"MouseDown", "MouseUp"} << false;
    QTest::newRow("release at y 0") << QStringList{"p8,8", "r8,0"} << "pressed" << "enabled"
                                    << QStringList{"MouseDown", "MouseUp"} << false;
    QTest::newRow("release at x width") << QStringList{"p8,8", "r16,8"} << "pressed" << "enabled"
                                        << QStringList{"MouseDown", "MouseUp"} << false;
    // Dragging out to x -1 shows the enabled look at once, and the release outside raises nothing,
    // not even MouseUp.
    QTest::newRow("drag out, release outside") << QStringList{"p8,8", "m-1,8", "r-1,8"} << "enabled" << "enabled"
                                               << QStringList{"MouseDown"} << false;
    QTest::newRow("drag out and back, release inside")
        << QStringList{"p8,8", "m30,8", "m8,8", "r8,8"} << "pressed" << "enabled"
        << QStringList{"MouseDown", "Action", "MouseUp"} << false;
    QTest::newRow("drag on the border line keeps pressed") << QStringList{"p8,8", "m0,8", "m16,8"} << "pressed"
                                                           << "pressed" << QStringList{"MouseDown"} << false;
    // Here the last step is the move itself, so lookAfter and dragOutsideAfter describe the button
    // while it is still held. One pixel past the edge, at x 17 or y 17, drops the pressed look and
    // sets isDraggedOutside.
    QTest::newRow("drag just past the border") << QStringList{"p8,8", "m17,8"} << "pressed" << "enabled"
                                               << QStringList{"MouseDown"} << true;
    QTest::newRow("drag below") << QStringList{"p8,8", "m8,17"} << "pressed" << "enabled"
                                << QStringList{"MouseDown"} << true;
}

void TestAutoButton::pushClicks()
{
    QFETCH(QStringList, steps);
    Fixture f;
    f.events.clear();
    // All but the last step, the look then, the last step, the look after.
    f.run(steps.mid(0, steps.size() - 1));
    QTEST(f.look(), "lookDuring");
    f.run(steps.mid(steps.size() - 1));
    QTEST(f.look(), "lookAfter");
    QTEST(f.events, "events");
    QTEST(f.button.isDraggedOutside(), "dragOutsideAfter");
}

void TestAutoButton::toggleClicks()
{
    Fixture f(true);
    f.events.clear();
    f.run({"p8,8", "r8,8"});
    // The first click turns a toggle on and leaves it showing pressed.
    QCOMPARE(f.look(), QStringLiteral("pressed"));
    QCOMPARE(f.button.toggleOn, true);
    QCOMPARE(f.events, (QStringList{"MouseDown", "Action", "MouseUp"}));

    // The second click switches it off at the press: no drag or release handling, no Action.
    f.events.clear();
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.look(), QStringLiteral("enabled"));
    QCOMPARE(f.button.toggleOn, false);
    QCOMPARE(f.events, (QStringList{"MouseDown", "MouseUp"}));
    QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.events, (QStringList{"MouseDown", "MouseUp"}));

    // Pressed, dragged out and released outside: off again.
    f.events.clear();
    // A fresh press, dragged out to x -3 and released outside, leaves the toggle off and records
    // only MouseDown.
    f.run({"p8,8", "m-3,8", "r-3,8"});
    QCOMPARE(f.look(), QStringLiteral("enabled"));
    QCOMPARE(f.button.toggleOn, false);
    QCOMPARE(f.events, QStringList{"MouseDown"});
}

void TestAutoButton::actionHandlerThatDisablesTheButton()
{
    Fixture f;
    // Disables the button from inside its own Action handler, while the release is still being
    // handled.
    QObject::connect(&f.button, &AutoButton::Action, &f.button, [&f] { f.button.setEnabled(false); });
    f.run({"p8,8", "r8,8"});
    // The disabled look stays, instead of the enabled look a release would otherwise bring back.
    QCOMPARE(f.look(), QStringLiteral("disabled"));
    // A disabled button declines presses.
    f.events.clear();
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(f.look(), QStringLiteral("disabled"));
    QVERIFY(f.events.isEmpty());
}

void TestAutoButton::keysAreNotHandled()
{
    Fixture f;
    // Key presses, both a letter and a space, are not handled: Event_KeyDown returns false for
    // each.
    QCOMPARE(f.button.Event_KeyDown(QStringLiteral("a")), false);
    QCOMPARE(f.button.Event_KeyDown(QStringLiteral(" ")), false);
}

void TestAutoButton::drawnLooks()
{
    Fixture f;
    // Samples the drawn centre pixel from a grab of the widget.
    const auto shown = [&f] { return f.button.grab().toImage().pixel(8, 8); };
    const QRgb normal = shown();
    // Only the colour bits are compared; the alpha byte is masked off.
    QCOMPARE(normal & 0xffffff, QRgb(qRgb(200, 40, 40) & 0xffffff));
    QTest::mousePress(&f.button, Qt::LeftButton, {}, QPoint(8, 8));
    // While pressed, the drawn red is lower than the picture's 200.
    QVERIFY(qRed(shown()) < 200);
    QTest::mouseRelease(&f.button, Qt::LeftButton, {}, QPoint(8, 8));
    QCOMPARE(shown(), normal);
    // disableMe and enableMe switch the look directly, without a mouse event.
    f.button.disableMe();
    QCOMPARE(f.look(), QStringLiteral("disabled"));
    f.button.enableMe();
    QCOMPARE(f.look(), QStringLiteral("enabled"));
}

QTEST_MAIN(TestAutoButton)
#include "tst_autobutton.moc"
