#include "controls/PinnedColours.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace PinnedColours {

QColor dimmed(const QColor& ink)
{
    // Toward the light panel grey the windows put it on (#e3e3e3), as far as it stays readable.
    return secondaryInk(ink, QColor(0xe3, 0xe3, 0xe3));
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

namespace {
double luminance(const QColor& colour)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

QColor readableOn(const QColor& ink, const QColor& background)
{
    constexpr double kLeast = 4.5;
    if (contrastRatio(ink, background) >= kLeast)
        return ink;
    // Toward white on a dark background, toward black on a light one; whole steps of the 8-bit
    // channels, since what is drawn is what must read.
    const QColor end = contrastRatio(Qt::white, background) >= contrastRatio(Qt::black, background) ? QColor(Qt::white)
                                                                                                      : QColor(Qt::black);
    const QColor from = ink.toRgb();
    for (int step = 1; step <= 100; ++step) {
        const auto mix = [step](int a, int b) { return a + ((b - a) * step + (b > a ? 99 : -99)) / 100; };
        const QColor mixed(mix(from.red(), end.red()), mix(from.green(), end.green()), mix(from.blue(), end.blue()));
        if (contrastRatio(mixed, background) >= kLeast)
            return mixed;
    }
    return end;
}

QColor secondaryInk(const QColor& ink, const QColor& background)
{
    // Well above the 4.5 that readability asks: the font smoothing lightens the thin strokes of small
    // text, and what counts is what reaches the screen.
    constexpr double kLeast = 7.0;
    // Half way to the background at most; back toward the ink until it reads.
    for (int towardBackground = 50; towardBackground > 0; towardBackground -= 2) {
        const double t = towardBackground / 100.0;
        const QColor mixed = QColor::fromRgbF(float(ink.redF() + (background.redF() - ink.redF()) * t),
                                              float(ink.greenF() + (background.greenF() - ink.greenF()) * t),
                                              float(ink.blueF() + (background.blueF() - ink.blueF()) * t));
        if (contrastRatio(mixed, background) >= kLeast)
            return mixed;
    }
    return ink;
}

namespace {
// Sets a colour role again when the desktop's palette changes; its own setting raises the event too.
class FollowedInk : public QObject {
public:
    using Ink = QColor (*)(const QPalette& fresh, QPalette::ColorGroup group);
    FollowedInk(QWidget* widget, QPalette::ColorRole role, Ink ink)
        : QObject(widget)
        , m_role(role)
        , m_ink(ink)
    {
        apply(widget);
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) && !m_applying)
            apply(static_cast<QWidget*>(watched));
        return false;
    }

private:
    void apply(QWidget* widget)
    {
        m_applying = true;
        // Only this colour is set, so that every other colour keeps following the theme.
        QPalette palette;
        // The palette's own colours, not the colour set here the last time.
        const QPalette fresh = QApplication::palette(widget);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            palette.setColor(group, m_role, m_ink(fresh, group));
        widget->setPalette(palette);
        m_applying = false;
    }
    QPalette::ColorRole m_role;
    Ink m_ink;
    bool m_applying = false;
};
} // namespace

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void showAsSecondary(QWidget* widget)
{
    new FollowedInk(widget, QPalette::WindowText, [](const QPalette& fresh, QPalette::ColorGroup group) {
        return secondaryInk(fresh.color(QPalette::Active, QPalette::WindowText), fresh.color(group, QPalette::Window));
    });
}

void readableLinks(QWidget* view)
{
    new FollowedInk(view, QPalette::Link, [](const QPalette& fresh, QPalette::ColorGroup group) {
        return readableOn(fresh.color(group, QPalette::Link), fresh.color(group, QPalette::Base));
    });
}

} // namespace PinnedColours
