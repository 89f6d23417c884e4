#include "controls/PinnedColours.h"

#include <QPalette>
#include <QWidget>

namespace PinnedColours {

QColor dimmed(const QColor& ink)
{
    // Half way to the light panel grey the windows put it on (#e3e3e3).
    return QColor((ink.red() + 0xe3) / 2, (ink.green() + 0xe3) / 2, (ink.blue() + 0xe3) / 2);
}

void pinText(QWidget* widget, const QColor& ink)
{
    QPalette palette = widget->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, ink);
        palette.setColor(group, QPalette::Text, ink);
    }
    palette.setColor(QPalette::Disabled, QPalette::WindowText, dimmed(ink));
    palette.setColor(QPalette::Disabled, QPalette::Text, dimmed(ink));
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
