#include "controls/PinnedColours.h"

#include <QPalette>
#include <QWidget>

namespace PinnedColours {

QColor dimmed(const QColor& ink)
{
    // Half way to the light panel grey the windows put it on (#e3e3e3).
    return QColor((ink.red() + 0xe3) / 2, (ink.green() + 0xe3) / 2, (ink.blue() + 0xe3) / 2);
}

void pinText(QWidget* widget, const QColor& ink, WhenDisabled disabled)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
    }
    const QColor disabledInk = disabled == WhenDisabled::Dimmed ? dimmed(ink) : ink;
    palette.setColor(QPalette::Disabled, QPalette::WindowText, disabledInk);
    palette.setColor(QPalette::Disabled, QPalette::Text, disabledInk);
    widget->setPalette(palette);
}

void pinBackground(QWidget* widget, const QColor& background)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, background);
        palette.setColor(group, QPalette::Base, background);
    }
    widget->setPalette(palette);
}

void pinWhiteField(QWidget* widget)
{
    pinText(widget, Qt::black);
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Base, Qt::white);
    widget->setPalette(palette);
}

} // namespace PinnedColours
