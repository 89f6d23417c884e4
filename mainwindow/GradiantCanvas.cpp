/*
 * Draws a gradient control that is either one push button or, when its caption holds several names
 * separated by carriage returns, a row of tabs. Event_Open splits the caption and lays out the
 * tabs. Refresh rebuilds the picture with its gradient, border, text and mask, and SetEnabled
 * hands that picture, or a disabled copy, to the canvas as its backdrop. The mouse handlers track
 * the pressed tab in TabPressed and the chosen one in TabSelected, both counted from 1. While
 * pState is 1, Event_Paint draws a pressed overlay, and any change of state rebuilds the picture.
 */
#include "mainwindow/GradiantCanvas.h"
#include "controls/Picture.h"
#include "mainwindow/DerivedPictures.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>

namespace {
// The size that "System" at size 0 stands for.
constexpr int kDefaultTextSize = 13;

QColor colour(QRgb rgb)
{
    // These QRgb values carry no alpha byte (0x3c3c3c and the like), so the top byte is forced to
    // 0xff to make the colour opaque.
    return QColor::fromRgb(rgb | 0xff000000);
}

// A horizontal line from x1 to x2, both included, cut to the picture.
void drawRow(QImage& image, int y, int x1, int x2, QRgb rgb)
{
    // Rows outside the image are skipped and x is clamped on both sides, so callers may pass
    // negative starts or ends past the width.
    if (y < 0 || y >= image.height())
        return;
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    const int from = qMax(x1, 0);
    const int to = qMin(x2, image.width() - 1);
    for (int x = from; x <= to; ++x)
        line[x] = rgb | 0xff000000;
}

// Gives one colour channel at bit position shift, mixed as start * b + end * a. The weights sum to
// 1, so a = 0 gives the start colour's channel.
int channel(QRgb start, QRgb end, int shift, double a, double b)
{
    return int(double((start >> shift) & 0xff) * b + double((end >> shift) & 0xff) * a);
}
} // namespace

GradiantCanvas::GradiantCanvas(QWidget* parent)
    : Canvas(parent)
{
}

GradiantCanvas::~GradiantCanvas() = default;

void GradiantCanvas::Event_Open()
{
    // Emitted first so that a handler can set the caption, as QuorlinWindow's Open handlers do,
    // before it is split below.
    Q_EMIT Open(this);
    ButtonHeight = height();
    // A caption without a carriage return gives one name, and Refresh then builds a single button.
    TabName = m_caption.split(QLatin1Char('\r'));
    NbTab = int(TabName.size());
    TabWidth.clear();
    TabStartPoint.clear();
    if (NbTab > 0) {
        // Measured in the control's own default text settings, not in TextFont and TextSize.
        const QFontMetricsF metrics(font());
        int sum = 0;
        for (const QString& name : TabName) {
            const int w = int(metrics.horizontalAdvance(name));
            TabWidth.append(w);
            sum += w;
        }
        // The spare width is shared as padding on both sides of each name. Width 316 with names
        // 195 wide gives 121 / 8 = 15 for four tabs, so each tab widens by 30.
        TextOffset = int(double(width() - sum) / double(2 * NbTab));
        int total = 0;
        for (int& w : TabWidth) {
            w += 2 * TextOffset;
            total += w;
        }
        // Truncation can leave pixels over. In that example 195 + 120 = 315, so the last tab takes
        // the remaining 1.
        if (total < width())
            TabWidth.last() += width() - total;
        // Each tab's left edge is the running sum of the widths before it.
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
    // An unchanged state costs no rebuild, and mouse drags call this on every move.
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
    // Row y is weighted a = y / H toward EndColor, so row 0 has StartColor; row H lies below the
    // image and drawRow drops it. With Corner 8, row 0 spans x 2 to W - 4 and row 1 spans 1 to W -
    // 2. From row 2 on, d is zero or negative and the row fills the width. The last row again
    // spans 2 to W - 4.
    for (int y = H; y >= 0; --y) {
        const double a = H > 0 ? double(y) / double(H) : 0.0;
        const double b = H > 0 ? double(H - y) / double(H) : 1.0;
        const QRgb rgb = qRgb(channel(StartColor, EndColor, 16, a, b), channel(StartColor, EndColor, 8, a, b),
                              channel(StartColor, EndColor, 0, a, b));
        if (C <= 0) {
            drawRow(image, y, 0, W, rgb);
        } else if (y < C) {
            const int d = int(double(C) / 4.0 - double(y));
            drawRow(image, y, d, W - 2 * d, rgb);
        } else if (y >= H - C) {
            const int e = H - y - 1;
            const int d = int(double(C) / 4.0 - double(e));
            drawRow(image, y, d, W - 2 * d + e, rgb);
        } else {
            drawRow(image, y, 0, W, rgb);
        }
    }
}

QFont GradiantCanvas::textFont() const
{
    QFont f = QApplication::font();
    if (TextFont.compare(QLatin1String("System"), Qt::CaseInsensitive) != 0 && !TextFont.isEmpty())
        f.setFamily(TextFont);
    // A size of 0 or less stands for the default size, and "System" or an empty name keeps the
    // application's family.
    f.setPixelSize(TextSize > 0 ? TextSize : kDefaultTextSize);
    f.setBold(TextBold);
    f.setItalic(TextItalic);
    f.setUnderline(TextUnderline);
    return f;
}

int GradiantCanvas::baseline(const QFont& font) const
{
    const double ascent = QFontMetricsF(font).ascent();
    // Centres the ascent in the button: height 22 with ascent 10 puts the baseline at 11 + 5 - 1 =
    // 15.
    return int(double(ButtonHeight) / 2.0 + ascent / 2.0 - 1.0);
}

// The rounded rectangle (0, 0, width, height) with corner ovals Corner x Corner, or the plain rectangle.
void GradiantCanvas::fillShape(QPainter& g, int w, int h, QRgb rgb) const
{
    g.setPen(Qt::NoPen);
    g.setBrush(colour(rgb));
    if (Corner > 0)
        g.drawRoundedRect(QRectF(0, 0, w, h), Corner / 2.0, Corner / 2.0);
    else
        g.drawRect(QRect(0, 0, w, h));
    // The brush is reset so that later drawRect calls on the same painter draw outlines only.
    g.setBrush(Qt::NoBrush);
}

void GradiantCanvas::outlineShape(QPainter& g, int w, int h, QRgb rgb) const
{
    g.setPen(colour(rgb));
    g.setBrush(Qt::NoBrush);
    if (Corner > 0)
        g.drawRoundedRect(QRectF(0, 0, w - 1, h - 1), Corner / 2.0, Corner / 2.0);
    else
        g.drawRect(QRect(0, 0, w - 1, h - 1));
}

void GradiantCanvas::BuildPic(QPainter& g, QRgb borderColor, QRgb textColor, bool isMask)
{
    const int W = g.device()->width();
    const int H = ButtonHeight;
    // The mask pass fills the whole shape and then draws the caption in black on it; the picture
    // pass draws only the outline over the gradient.
    if (isMask) {
        fillShape(g, W, H, HasBorder ? borderColor : 0x000000);
    } else if (HasBorder) {
        outlineShape(g, W, H, borderColor);
    }
    if (!m_caption.isEmpty()) {
        const QFont f = textFont();
        g.setFont(f);
        g.setPen(colour(textColor));
        g.drawText(QPointF(TextOffset, baseline(f)), m_caption);
    }
}

void GradiantCanvas::BuildPicButton()
{
    // The old picture is replaced here, and SetEnabled at the end points the backdrop at the new
    // one.
    _Pic = std::make_unique<Picture>(width(), height());
    ButtonHeight = height();
    CreateRadiant(_Pic->image);
    {
        QPainter g(&_Pic->image);
        BuildPic(g, BorderColor, TextColor, false);
    }
    _Pic->Transparent = 1;
    // The mask is a second BuildPic pass with every colour black, and the picture then owns it.
    auto mask = std::make_unique<Picture>(width(), height());
    {
        QPainter g(&mask->image);
        BuildPic(g, 0x000000, 0x000000, true);
    }
    _Pic->setOwnedMask(std::move(mask));
    SetEnabled();
}

void GradiantCanvas::BuildPicPanel()
{
    const int W = width();
    const int H = height();
    _Pic = std::make_unique<Picture>(W, H);
    ButtonHeight = H;
    CreateRadiant(_Pic->image);
    QPainter g(&_Pic->image);

    // TabSelected counts from 1, so 0 or a value past NbTab draws no highlight.
    const int s = TabSelected - 1;
    if (s >= 0 && s < NbTab) {
        // The highlight is built for the whole control with the rounded mask, and only the
        // selected tab's slice is copied, so the end tabs keep their rounded corners.
        Picture highlight(W, H);
        {
            QPainter hg(&highlight.image);
            if (Corner > 0) {
                fillShape(hg, W, H, SelectForeColor);
            } else {
                hg.fillRect(QRect(1, 1, W - 2, H - 2), colour(SelectForeColor));
            }
        }
        {
            QPainter mg(&highlight.ownMask()->image);
            fillShape(mg, W, H, SelectMask);
        }
        const QRect slice(TabStartPoint.at(s), 0, TabWidth.at(s), H);
        g.drawImage(slice, highlight.composed(), slice);
    }

    if (HasBorder) {
        outlineShape(g, W, H, BorderColor);
        // The outline plus the rectangles of the inner tabs draw every divider. With four tabs,
        // the rectangles round tabs 1 and 2 (counted from 0) give the three lines between them.
        for (int i = 1; i <= NbTab - 2; ++i)
            g.drawRect(QRect(TabStartPoint.at(i), 0, TabWidth.at(i), H - 1));
    }

    if (!m_caption.isEmpty()) {
        const QFont f = textFont();
        g.setFont(f);
        g.setPen(colour(TextColor));
        const int y = baseline(f);
        for (int i = 0; i < NbTab; ++i)
            g.drawText(QPointF(TabStartPoint.at(i) + TextOffset, y), TabName.at(i));
    }
    // Painting on the image must end before the mask is attached and the picture becomes the
    // backdrop.
    g.end();

    _Pic->Transparent = 1;
    auto mask = std::make_unique<Picture>(W, H);
    {
        QPainter mg(&mask->image);
        fillShape(mg, W, H, 0x000000);
    }
    _Pic->setOwnedMask(std::move(mask));
    SetEnabled();
}

void GradiantCanvas::SetEnabled()
{
    // The disabled copy is kept in m_disabledPic because the backdrop only points at it; enabling
    // frees it.
    if (isEnabled()) {
        m_disabledPic.reset();
        setBackdrop(_Pic.get());
    } else {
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

// Finds the tab number, counted from 1, that holds x. With starts 0, 79, 158 and 237, x = 100
// first meets x <= 158 at index 2, which is tab 2 (79 to 157). A start point itself counts toward
// the tab on its left, and an x past the last start gives NbTab.
int GradiantCanvas::tabAt(int x) const
{
    for (int i = 0; i < NbTab; ++i) {
        if (x <= TabStartPoint.at(i))
            return i;
    }
    return NbTab;
}

bool GradiantCanvas::inside(int x, int y) const
{
    // The bounds are strict: edge pixels and anything from ButtonHeight down do not count as
    // inside.
    return x > 0 && x < width() && y > 0 && y < ButtonHeight;
}

bool GradiantCanvas::Event_MouseDown(int x, int y)
{
    // Returns false for a press it ignores; returning true claims the press.
    if (!isEnabled() || !inside(x, y))
        return false;
    TabPressed = tabAt(x);
    setState(1);
    return true;
}

void GradiantCanvas::Event_MouseDrag(int x, int y)
{
    // The tab shows pressed only while the pointer stays over the tab where the press began.
    if (x > 0 && x < width() && y > 0 && y < height())
        setState(tabAt(x) == TabPressed ? 1 : 0);
    else
        setState(0);
}

void GradiantCanvas::Event_MouseUp(int x, int y)
{
    if (!isEnabled() || !inside(x, y))
        return;
    // The selection changes only when the release lands on the pressed tab; a release elsewhere
    // keeps the old selection.
    const int before = TabSelected;
    const int k = tabAt(x);
    if (k == TabPressed) {
        TabSelected = k;
        TabPressed = -1;
    }
    setState(0);
    // A button reports every release inside it. A panel reports only a change of tab, and rebuilds
    // first so the highlight has already moved.
    if (NbTab <= 1) {
        Q_EMIT Action(this);
    } else if (TabSelected != before) {
        BuildPicPanel();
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
    // TabPressed counts from 1, so p is the tab's index into TabStartPoint and TabWidth.
    const int p = TabPressed - 1;
    if (p < 0 || p >= NbTab)
        return;
    const QRect slice(TabStartPoint.at(p), 0, TabWidth.at(p), ButtonHeight);
    g.drawImage(slice, drawn, slice);
}
