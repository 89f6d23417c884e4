/*
 * Draws a gradient button, or a row of tabs when the caption holds carriage returns, into the
 * picture _Pic that becomes the Canvas backdrop, or into a greyed copy while disabled. Event_Open
 * must run first: it splits the caption into tab names, measures tab widths and start points, and
 * calls Refresh to build the button or panel picture. A press records the tab under it and sets
 * state 1, so Event_Paint lays the pressed look over that tab. A release on the same tab selects
 * it and emits Action, and keys reach the same path through press and chooseTab.
 */
#include "controls/GradiantCanvas.h"
#include "controls/AccessibleControls.h"
#include "platform/Picture.h"
#include "controls/DerivedPictures.h"
#include "controls/KeyboardAccess.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>

namespace {
// The size that "System" at size 0 stands for.
constexpr int kDefaultTextSize = 13;

QColor colour(QRgb rgb)
{
    return QColor::fromRgb(rgb | 0xff000000);
}

// A horizontal line from x1 to x2, both included, cut to the picture.
void drawRow(QImage& image, int y, int x1, int x2, QRgb rgb)
{
    if (y < 0 || y >= image.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int from = qMax(x1, 0);
    // An x2 past the right edge is cut, so callers pass W for a W-wide picture and get columns 0
    // .. W - 1.
    const int to = qMin(x2, image.width() - 1);
    for (int x = from; x <= to; ++x)
        line[x] = rgb | 0xff000000;
}

int channel(QRgb start, QRgb end, int shift, double a, double b)
{
    // a weights the end colour and b the start colour: at y = 0 the row is StartColor, and at y =
    // ButtonHeight it is EndColor.
    return int(double((start >> shift) & 0xff) * b + double((end >> shift) & 0xff) * a);
}
} // namespace

GradiantCanvas::GradiantCanvas(QWidget* parent)
    : Canvas(parent)
{
    AccessibleControls::install();
    setFocusPolicy(Qt::TabFocus);
}

void GradiantCanvas::keyPressEvent(QKeyEvent* event)
{
    // A tab bar moves its choice with the arrows; a button is pressed.
    const int step = event->key() == Qt::Key_Left || event->key() == Qt::Key_Up ? -1
        : event->key() == Qt::Key_Right || event->key() == Qt::Key_Down         ? 1
                                                                                : 0;
    // Arrows only move a tab bar's choice; chooseTab ignores a step past either end, so Left on
    // tab 1 does nothing.
    if (NbTab > 1 && step != 0)
        chooseTab(TabSelected + step);
    else if (KeyboardAccess::isPressKey(event))
        press();
    else
        Canvas::keyPressEvent(event);
}

void GradiantCanvas::setCaption(const QString& caption)
{
    m_caption = caption;
    AccessibleControls::nameChanged(this);
}

void GradiantCanvas::press()
{
    if (!isEnabled())
        return;
    // On a tab bar this chooses the already selected tab, which chooseTab leaves unchanged.
    if (NbTab <= 1)
        Q_EMIT Action(this);
    else
        chooseTab(TabSelected);
}

void GradiantCanvas::chooseTab(int tab)
{
    if (!isEnabled() || tab < 1 || tab > NbTab)
        return;
    if (NbTab <= 1) {
        Q_EMIT Action(this);
        return;
    }
    if (tab == TabSelected)
        return;
    const int before = TabSelected;
    TabSelected = tab;
    // The panel is rebuilt before the notifications so listeners see the new selection drawn; the
    // accessibility call takes 0-based indices.
    BuildPicPanel();
    AccessibleControls::tabChosen(this, before - 1, tab - 1);
    Q_EMIT Action(this);
}

GradiantCanvas::~GradiantCanvas() = default;

void GradiantCanvas::Event_Open()
{
    Q_EMIT Open(this);
    ButtonHeight = height();
    // An empty caption splits into one empty name, so NbTab is at least 1 here.
    TabName = m_caption.split(QLatin1Char('\r'));
    NbTab = int(TabName.size());
    TabWidth.clear();
    TabStartPoint.clear();
    if (NbTab > 0) {
        // Measured in the font the captions are drawn in, so that they sit centred in their tabs
        // whatever the desktop's own font is.
        const QFontMetricsF metrics(captionFont());
        int sum = 0;
        for (const QString& name : TabName) {
            const int w = int(metrics.horizontalAdvance(name));
            TabWidth.append(w);
            sum += w;
        }
        // Spreads the free width as equal padding on both sides of each caption. Example: width
        // 301 and captions 40 and 60 wide give an offset of int(201 / 4) = 50 and tabs 140 and
        // 160; the last tab takes the spare pixel.
        TextOffset = int(double(width() - sum) / double(2 * NbTab));
        int total = 0;
        for (int& w : TabWidth) {
            w += 2 * TextOffset;
            total += w;
        }
        if (total < width())
            TabWidth.last() += width() - total;
        int start = 0;
        for (int i = 0; i < NbTab; ++i) {
            TabStartPoint.append(start);
            start += TabWidth.at(i);
        }
    }
    Refresh();
}

void GradiantCanvas::Refresh()
{
    if (NbTab <= 1)
        BuildPicButton();
    else
        BuildPicPanel();
}

void GradiantCanvas::setState(int value)
{
    if (value == pState)
        return;
    pState = value;
    Refresh();
}

void GradiantCanvas::CreateRadiant(QImage& image)
{
    const int H = ButtonHeight;
    const int W = image.width();
    const int C = Corner;
    // Walks H + 1 rows; row H lies below a picture ButtonHeight high, and drawRow drops it.
    for (int y = H; y >= 0; --y) {
        const double a = H > 0 ? double(y) / double(H) : 0.0;
        const double b = H > 0 ? double(H - y) / double(H) : 1.0;
        const QRgb rgb = qRgb(channel(StartColor, EndColor, 16, a, b), channel(StartColor, EndColor, 8, a, b),
                              channel(StartColor, EndColor, 0, a, b));
        if (C <= 0) {
            drawRow(image, y, 0, W, rgb);
        } else if (y < C) {
            // Top rows lose d pixels at the left and 2 * d at the right. Example with Corner 8: y
            // = 0 gives d = 2 and row 2 .. W - 4, and y = 1 gives d = 1. From y = 2 on, d is 0 or
            // less and the row spans the picture.
            const int d = int(double(C) / 4.0 - double(y));
            drawRow(image, y, d, W - 2 * d, rgb);
        } else if (y >= H - C) {
            const int e = H - y - 1;
            // e counts rows up from the bottom, so the bottom rows mirror the top inset, with the
            // right end moved out by e.
            const int d = int(double(C) / 4.0 - double(e));
            drawRow(image, y, d, W - 2 * d + e, rgb);
        } else {
            drawRow(image, y, 0, W, rgb);
        }
    }
}

QFont GradiantCanvas::captionFont() const
{
    QFont f = QApplication::font();
    if (TextFont.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0 && !TextFont.isEmpty())
        f.setFamily(TextFont);
    f.setPixelSize(TextSize > 0 ? TextSize : kDefaultTextSize);
    f.setBold(TextBold);
    f.setItalic(TextItalic);
    f.setUnderline(TextUnderline);
    return f;
}

int GradiantCanvas::baseline(const QFont& font) const
{
    const double ascent = QFontMetricsF(font).ascent();
    // Centres the ascent vertically: ButtonHeight 24 and ascent 12 give 12 + 6 - 1 = 17.
    return int(double(ButtonHeight) / 2.0 + ascent / 2.0 - 1.0);
}

// Whether pixel (x, y) lies in the rounded rectangle (0, 0, w, h) with corner ovals corner x corner:
// its centre inside the shape. corner <= 0 gives the plain rectangle.
bool GradiantCanvas::inShape(int x, int y, int w, int h) const
{
    if (x < 0 || y < 0 || x >= w || y >= h)
        return false;
    if (Corner <= 0)
        return true;
    const double r = Corner / 2.0;
    const double cx = x + 0.5;
    const double cy = y + 0.5;
    // dx and dy run from the pixel centre to the nearest corner circle's centre and are non-zero
    // only in the corner boxes. Example with Corner 8 (r = 4): pixel (0, 0) has dx = dy = 3.5, and
    // 24.5 > 16 puts it outside.
    const double dx = cx < r ? r - cx : (cx > w - r ? cx - (w - r) : 0.0);
    const double dy = cy < r ? r - cy : (cy > h - r ? cy - (h - r) : 0.0);
    return dx * dx + dy * dy <= r * r;
}

// Fill and outline share one pixel rule, so the outline is exactly the edge of the filled shape.
void GradiantCanvas::fillShape(QImage& image, int w, int h, QRgb rgb) const
{
    for (int y = 0; y < qMin(h, image.height()); ++y) {
        for (int x = 0; x < qMin(w, image.width()); ++x) {
            if (inShape(x, y, w, h))
                image.setPixel(x, y, rgb | 0xff000000);
        }
    }
}

void GradiantCanvas::outlineShape(QImage& image, int w, int h, QRgb rgb) const
{
    for (int y = 0; y < qMin(h, image.height()); ++y) {
        for (int x = 0; x < qMin(w, image.width()); ++x) {
            // An outline pixel is inside with at least one of its four neighbours outside; inShape
            // rejects coordinates past the edges, so the picture's border pixels count where the
            // shape reaches them.
            if (inShape(x, y, w, h)
                && (!inShape(x - 1, y, w, h) || !inShape(x + 1, y, w, h) || !inShape(x, y - 1, w, h)
                    || !inShape(x, y + 1, w, h)))
                image.setPixel(x, y, rgb | 0xff000000);
        }
    }
}

// The outline of the rectangle (x, y, w, h): its pixels x .. x + w - 1 and y .. y + h - 1.
void GradiantCanvas::outlineRect(QImage& image, int x, int y, int w, int h, QRgb rgb)
{
    drawRow(image, y, x, x + w - 1, rgb);
    drawRow(image, y + h - 1, x, x + w - 1, rgb);
    for (int row = y; row < y + h; ++row) {
        drawRow(image, row, x, x, rgb);
        drawRow(image, row, x + w - 1, x + w - 1, rgb);
    }
}

void GradiantCanvas::drawCaptionText(QImage& image, int x, const QString& text, QRgb textColor) const
{
    QPainter g(&image);
    const QFont f = captionFont();
    g.setFont(f);
    g.setPen(colour(textColor));
    g.drawText(QPointF(x, baseline(f)), text);
}

void GradiantCanvas::BuildPic(QImage& g, QRgb borderColor, QRgb textColor, bool isMask)
{
    const int W = g.width();
    const int H = ButtonHeight;
    if (isMask)
        fillShape(g, W, H, HasBorder ? borderColor : 0x000000);
    else if (HasBorder)
        outlineShape(g, W, H, borderColor);
    if (!m_caption.isEmpty())
        drawCaptionText(g, TextOffset, m_caption, textColor);
}

void GradiantCanvas::BuildPicButton()
{
    _Pic = std::make_unique<Picture>(width(), height());
    ButtonHeight = height();
    CreateRadiant(_Pic->image);
    BuildPic(_Pic->image, BorderColor, TextColor, false);
    _Pic->Transparent = 1;
    auto mask = std::make_unique<Picture>(width(), height());
    BuildPic(mask->image, 0x000000, 0x000000, true);
    _Pic->setOwnedMask(std::move(mask));
    SetEnabled();
}

void GradiantCanvas::BuildPicPanel()
{
    const int W = width();
    const int H = height();
    _Pic = std::make_unique<Picture>(W, H);
    ButtonHeight = H;
    QImage& g = _Pic->image;
    CreateRadiant(g);

    // TabSelected is 1-based; when it is out of range, no tab is highlighted.
    const int s = TabSelected - 1;
    if (s >= 0 && s < NbTab) {
        Picture highlight(W, H);
        // Without corners the highlight leaves a one-pixel frame: rows 1 .. H - 2 and columns 1 ..
        // W - 2.
        if (Corner > 0) {
            fillShape(highlight.image, W, H, SelectForeColor);
        } else {
            for (int y = 1; y < H - 1; ++y)
                drawRow(highlight.image, y, 1, W - 2, SelectForeColor);
        }
        fillShape(highlight.ownMask()->image, W, H, SelectMask);
        const QRect slice(TabStartPoint.at(s), 0, TabWidth.at(s), H);
        QPainter painter(&g);
        // The highlight covers the whole panel, but only the selected tab's slice of it, composed
        // through its mask, is drawn.
        painter.drawImage(slice, highlight.composed(), slice);
    }

    if (HasBorder) {
        outlineShape(g, W, H, BorderColor);
        // Only inner tabs get their own frame. It is one pixel wider so it shares the next tab's
        // first column, the end tabs rely on the outer outline, and two tabs get none.
        for (int i = 1; i <= NbTab - 2; ++i)
            outlineRect(g, TabStartPoint.at(i), 0, TabWidth.at(i) + 1, H, BorderColor);
    }

    if (!m_caption.isEmpty()) {
        for (int i = 0; i < NbTab; ++i)
            drawCaptionText(g, TabStartPoint.at(i) + TextOffset, TabName.at(i), TextColor);
    }

    _Pic->Transparent = 1;
    auto mask = std::make_unique<Picture>(W, H);
    fillShape(mask->image, W, H, 0x000000);
    _Pic->setOwnedMask(std::move(mask));
    SetEnabled();
}

void GradiantCanvas::SetEnabled()
{
    if (isEnabled()) {
        m_disabledPic.reset();
        setBackdrop(_Pic.get());
    } else {
        // Rebuilt on every call, and kept here because Canvas does not own its backdrop.
        m_disabledPic = makeDisabledIcon(*_Pic);
        setBackdrop(m_disabledPic.get());
    }
}

std::unique_ptr<Picture> GradiantCanvas::makeDisabledIcon(Picture& source)
{
    return DerivedPictures::disabled(source, width(), height());
}

std::unique_ptr<Picture> GradiantCanvas::makePressedIcon(Picture& source, int startX, int endX)
{
    // An endX of 0 stands for the full width.
    if (endX == 0)
        endX = width();
    return DerivedPictures::pressed(source, height(), startX, endX);
}

int GradiantCanvas::tabAt(int x) const
{
    // Gives the 1-based tab holding x for x > 0. With starts 0 and 140, x = 100 and x = 140 give 1
    // and x = 200 gives 2, so a pixel on a start belongs to the tab on its left.
    for (int i = 0; i < NbTab; ++i) {
        if (x <= TabStartPoint.at(i))
            return i;
    }
    return NbTab;
}

bool GradiantCanvas::inside(int x, int y) const
{
    // Strict bounds: column 0 and row 0 count as outside, and the height is ButtonHeight, not
    // height().
    return x > 0 && x < width() && y > 0 && y < ButtonHeight;
}

bool GradiantCanvas::Event_MouseDown(int x, int y)
{
    if (!isEnabled() || !inside(x, y))
        return false;
    TabPressed = tabAt(x);
    // State 1 rebuilds the picture through Refresh and makes Event_Paint draw the pressed look.
    setState(1);
    return true;
}

void GradiantCanvas::Event_MouseDrag(int x, int y)
{
    // Dragging onto another tab or out of the control shows the resting look; coming back to the
    // pressed tab shows the pressed look again.
    if (x > 0 && x < width() && y > 0 && y < height())
        setState(tabAt(x) == TabPressed ? 1 : 0);
    else
        setState(0);
}

void GradiantCanvas::Event_MouseUp(int x, int y)
{
    if (!isEnabled() || !inside(x, y))
        return;
    const int before = TabSelected;
    const int k = tabAt(x);
    if (k == TabPressed) {
        TabSelected = k;
        TabPressed = -1;
    }
    setState(0);
    // A button raises Action on every release inside it; a tab bar raises it only when the
    // selection changed.
    if (NbTab <= 1) {
        Q_EMIT Action(this);
    } else if (TabSelected != before) {
        BuildPicPanel();
        AccessibleControls::tabChosen(this, before - 1, TabSelected - 1);
        Q_EMIT Action(this);
    }
}

void GradiantCanvas::Event_Paint(QPainter& g)
{
    if (pState != 1 || !_Pic)
        return;
    const auto pressed = makePressedIcon(*_Pic, 0, 0);
    const QImage drawn = pressed->composed();
    if (NbTab <= 1) {
        g.drawImage(0, 0, drawn);
        return;
    }
    const int p = TabPressed - 1;
    if (p < 0 || p >= NbTab)
        return;
    const QRect slice(TabStartPoint.at(p), 0, TabWidth.at(p), ButtonHeight);
    g.drawImage(slice, drawn, slice);
}
