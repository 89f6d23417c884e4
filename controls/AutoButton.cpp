/*
 * Runs a drawn button whose look is its backdrop picture, swapped between normal, pressed and
 * disabled pictures. At open, the given backdrop becomes the normal picture and the other two are
 * derived from it and owned here. Mouse down, drag and up move the backdrop between normal and
 * pressed and raise the signals. A release inside raises Action, and a toggle button keeps its
 * pressed look while it is on.
 */
#include "controls/AutoButton.h"
#include "controls/AccessibleControls.h"
#include "platform/Picture.h"
#include "controls/DerivedPictures.h"
#include "controls/KeyboardAccess.h"

#include <QKeyEvent>
#include <QLabel>

AutoButton::AutoButton(QWidget* parent)
    : Canvas(parent)
{
    // The accessible factory is installed before the button can be seen, so assistive tools meet
    // it as a button.
    AccessibleControls::install();
    setFocusPolicy(Qt::TabFocus);
}

void AutoButton::press()
{
    if (isEnabled())
        Q_EMIT Action(this);
}

AutoButton::~AutoButton() = default;

void AutoButton::Event_Open()
{
    if (Picture* picture = Backdrop()) {
        // The raw picture pointers point into m_disabled and m_pressed, which keep them alive.
        // They are derived at the size the button has now.
        enabledIcon = picture;
        m_disabled = makeDisabledIcon(*picture);
        disabledIcon = m_disabled.get();
        m_pressed = makePressedIcon(*picture);
        pressedIcon = m_pressed.get();
        if (!isEnabled())
            setBackdrop(disabledIcon);
    }
    Q_EMIT open(this);
}

bool AutoButton::Event_KeyDown(const QString&)
{
    // The default handles no key, so Space or Enter still falls through to press. A subclass
    // returns true to take the key instead.
    return false;
}

void AutoButton::keyPressEvent(QKeyEvent* event)
{
    if (Event_KeyDown(event->text()))
        return;
    if (KeyboardAccess::isPressKey(event))
        press();
    else
        Canvas::keyPressEvent(event);
}

void AutoButton::disableMe()
{
    setBackdrop(disabledIcon);
    setEnabled(false);
    if (myText)
        myText->setEnabled(false);
}

void AutoButton::enableMe()
{
    setBackdrop(enabledIcon);
    setEnabled(true);
    if (myText)
        myText->setEnabled(true);
}

std::unique_ptr<Picture> AutoButton::makeDisabledIcon(Picture& source)
{
    auto result = DerivedPictures::disabled(source, width(), height());
    result->Transparent = 1;
    return result;
}

std::unique_ptr<Picture> AutoButton::makePressedIcon(Picture& source)
{
    return DerivedPictures::pressed(source, height(), 0, width());
}

// A button without a picture derives its pressed look from an empty white picture of its own size.
void AutoButton::ensurePressedIcon()
{
    // The pressed picture is made on the first mouse event when open set none. It is owned by
    // m_pressed even when derived from a temporary picture.
    if (pressedIcon)
        return;
    if (enabledIcon) {
        m_pressed = makePressedIcon(*enabledIcon);
    } else {
        Picture empty(width(), height());
        m_pressed = makePressedIcon(empty);
    }
    pressedIcon = m_pressed.get();
}

void AutoButton::captionBold(bool bold)
{
    if (!myText)
        return;
    QFont font = myText->font();
    font.setBold(bold);
    myText->setFont(font);
    if (!bold)
        myText->update();
}

bool AutoButton::Event_MouseDown(int, int)
{
    // The toggle state flips before the look is tested. A toggle showing its pressed look goes
    // back to normal and raises MouseDown and MouseUp together.
    if (Toggle)
        toggleOn = !toggleOn;
    ensurePressedIcon();
    if (Backdrop() == enabledIcon && enabledIcon) {
        captionBold(true);
        setBackdrop(pressedIcon);
        Q_EMIT MouseDown(this);
        return true;
    }
    if (Toggle) {
        captionBold(false);
        setBackdrop(enabledIcon);
        Q_EMIT MouseDown(this);
        Q_EMIT MouseUp(this);
        return false;
    }
    return false;
}

void AutoButton::Event_MouseDrag(int x, int y)
{
    ensurePressedIcon();
    const auto leave = [this] {
        captionBold(false);
        setBackdrop(enabledIcon);
        dragOutside = true;
        toggleOn = false;
    };
    // Dragging past any edge drops the pressed look and marks the drag as outside. Coming back
    // strictly inside restores it, so x = 0 or y = 0 changes neither.
    if (Backdrop() == pressedIcon) {
        if (x < 0 || x > width())
            leave();
        if (y < 0 || y > height())
            leave();
    }
    if (Backdrop() == enabledIcon && x > 0 && x < width() && y > 0 && y < height()) {
        captionBold(true);
        setBackdrop(pressedIcon);
        dragOutside = false;
        toggleOn = true;
    }
}

void AutoButton::Event_MouseUp(int x, int y)
{
    if (x > 0 && x < width() && y > 0 && y < height()) {
        // Only an enabled push button goes back to normal here; paintIcon settles the rest.
        if (isEnabled() && !Toggle) {
            setBackdrop(enabledIcon);
            captionBold(false);
        }
        Q_EMIT Action(this);
    }
    // After a drag left the button, MouseUp is skipped once and the flag is cleared for the next
    // press.
    if (!dragOutside)
        Q_EMIT MouseUp(this);
    else
        dragOutside = false;
    paintIcon();
}

void AutoButton::paintIcon()
{
    if (Toggle && toggleOn)
        return;
    setBackdrop(isEnabled() ? enabledIcon : disabledIcon);
}
