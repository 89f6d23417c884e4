// Draws the program's pictures into the folder given as the first argument.
//
// Conventions the loaders expect:
// - masks are grey: black shows the picture, white hides it, greys in between
//   give the anti-aliased edge;
// - picture buttons and the tray icon treat pure white as see-through, so their
//   backgrounds are exactly white and no drawn pixel is.

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QString>
#include <QtMath>

#include <cstdio>
#include <functional>

namespace {

using Draw = std::function<void(QPainter &)>;

QString outDir;
bool failed = false;
// Every picture is drawn in the same logical coordinates at each scale: 1 for "name.png", 2 for
// "name@2x.png", which Qt-aware code picks on scaled screens.
int scale = 1;

QString scaledName(const QString &name)
{
    if (scale == 1)
        return name;
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QStringLiteral("@%1x").arg(scale) + name.mid(dot);
}

void save(const QImage &image, const QString &name, const char *format = "png")
{
    QImageWriter writer(QDir(outDir).filePath(scaledName(name)), format);
    if (QByteArray(format) == "png")
        writer.setQuality(0); // smallest file: Qt maps quality 0 to the strongest zlib level
    else
        writer.setCompression(1); // LZW for TIFF
    if (!writer.write(image)) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(name),
                     qPrintable(writer.errorString()));
        failed = true;
    }
}

QImage render(int w, int h, const Draw &draw, QColor background = Qt::transparent)
{
    QImage image(w * scale, h * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    p.scale(scale, scale);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    draw(p);
    return image;
}

// Grey mask of a shape: black inside, white outside, grey along the edge.
QImage maskOf(int w, int h, const QPainterPath &shape)
{
    QImage image = render(w, h, [&](QPainter &p) { p.fillPath(shape, Qt::black); }, Qt::white);
    return image.convertToFormat(QImage::Format_Grayscale8);
}

// Outside the mask the picture becomes exactly white; inside, no pixel may be
// exactly white, or a white-transparent loader would punch a hole there.
QImage finishAgainstMask(const QImage &picture, const QImage &mask)
{
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const uchar *m = mask.constScanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            if (m[x] == 255)
                line[x] = qRgb(255, 255, 255);
            else if ((line[x] & 0xffffff) == 0xffffff)
                line[x] = qRgb(254, 254, 254);
        }
    }
    return out;
}

// A picture-button image: drawn over the colour of the panel it sits on, so the
// anti-aliased rim blends into that panel, then every untouched pixel is made
// pure white (see-through for the button).
QImage buttonImage(int w, int h, QColor panel, const Draw &draw)
{
    const QImage shape = render(w, h, draw);
    QImage out(shape.size(), QImage::Format_RGB32);
    out.fill(panel);
    {
        QPainter p(&out);
        p.drawImage(0, 0, shape);
    }
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        const auto *src = reinterpret_cast<const QRgb *>(shape.constScanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (qAlpha(src[x]) == 0)
                line[x] = qRgb(255, 255, 255);
            else if ((line[x] & 0xffffff) == 0xffffff)
                line[x] = qRgb(254, 254, 254);
        }
    }
    return out;
}

QLinearGradient vertical(qreal top, qreal bottom, QColor from, QColor to)
{
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

QPen roundPen(QColor colour, qreal width)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QPainterPath roundedRect(const QRectF &r, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// Power symbol: an open ring with a bar through the gap at the top.
void drawPowerGlyph(QPainter &p, QPointF c, qreal r, const QPen &pen)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    QPainterPath ring;
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    ring.arcMoveTo(box, 128);
    ring.arcTo(box, 128, 284);
    p.drawPath(ring);
    p.drawLine(QPointF(c.x(), c.y() - r * 1.2), QPointF(c.x(), c.y() - r * 0.2));
}

// The emblem: a round badge with a countdown arc around a power symbol.
// `lit` is the highlighted form the tray shows while its menu is open.
void drawBadge(QPainter &p, const QRectF &box, bool lit)
{
    const QPointF c = box.center();
    const qreal R = box.width() / 2;
    const qreal s = box.width();

    QRadialGradient disc(c.x(), c.y() - R * 0.5, R * 1.6);
    if (lit) {
        disc.setColorAt(0, QColor(0xff, 0xb0, 0x5a));
        disc.setColorAt(1, QColor(0xe2, 0x62, 0x12));
    } else {
        disc.setColorAt(0, QColor(0x4a, 0x54, 0x62));
        disc.setColorAt(1, QColor(0x1c, 0x21, 0x28));
    }
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(c, R, R);

    const qreal ringWidth = s * 0.12;
    const qreal ringRadius = R - ringWidth / 2 - s * 0.045;
    const QRectF ringBox(c.x() - ringRadius, c.y() - ringRadius, 2 * ringRadius, 2 * ringRadius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(lit ? QColor(0xb8, 0x4a, 0x08) : QColor(0x12, 0x16, 0x1b), ringWidth));
    p.drawEllipse(ringBox);
    // Three quarters left: the arc runs clockwise from twelve to nine o'clock.
    p.setPen(QPen(lit ? QColor(0xfd, 0xf6, 0xec) : QColor(0xff, 0x9a, 0x2e), ringWidth,
                  Qt::SolidLine, Qt::FlatCap));
    p.drawArc(ringBox, 90 * 16, -270 * 16);

    drawPowerGlyph(p, QPointF(c.x(), c.y() + s * 0.02), R * 0.40,
                   roundPen(QColor(0xf6, 0xf6, 0xf4), s * 0.095));
}

// --- main timer window -------------------------------------------------------

constexpr int mainW = 358, mainH = 220;
const QColor mainPanel(0xe3, 0xe3, 0xe3); // flat under the controls

QPainterPath mainShape()
{
    return roundedRect(QRectF(0, 0, mainW, mainH), 14);
}

// An engraved line between two groups of controls.
void groove(QPainter &p, qreal x1, qreal x2, qreal y)
{
    QLinearGradient dark(x1, 0, x2, 0), light(x1, 0, x2, 0);
    const QColor d(0xb4, 0xb6, 0xba), l(0xf7, 0xf7, 0xf8);
    for (auto [g, col] : {std::pair{&dark, d}, std::pair{&light, l}}) {
        QColor clear = col;
        clear.setAlpha(0);
        g->setColorAt(0, clear);
        g->setColorAt(0.15, col);
        g->setColorAt(0.85, col);
        g->setColorAt(1, clear);
    }
    p.setPen(Qt::NoPen);
    p.fillRect(QRectF(x1, y, x2 - x1, 1), dark);
    p.fillRect(QRectF(x1, y + 1, x2 - x1, 1), light);
}

void makeMainWindow()
{
    const QPainterPath shape = mainShape();
    const QImage mask = maskOf(mainW, mainH, shape);
    const QImage picture = render(mainW, mainH, [&](QPainter &p) {
        // Body: a light sheen above the label, flat where the controls sit
        // (rows 13 to 197), a slight shade below the fields.
        QLinearGradient body(0, 0, 0, mainH);
        body.setColorAt(0, QColor(0xf6, 0xf6, 0xf7));
        body.setColorAt(12.0 / mainH, mainPanel);
        body.setColorAt(200.0 / mainH, mainPanel);
        body.setColorAt(1, QColor(0xd2, 0xd3, 0xd6));
        p.fillPath(roundedRect(QRectF(1, 1, mainW - 2, mainH - 2), 13), body);

        // Light inner rim, strongest at the top, for a slightly raised panel.
        QLinearGradient rim(0, 0, 0, mainH);
        rim.setColorAt(0, QColor(255, 255, 255, 230));
        rim.setColorAt(0.5, QColor(255, 255, 255, 70));
        rim.setColorAt(1, QColor(255, 255, 255, 20));
        p.setPen(QPen(QBrush(rim), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(1.5, 1.5, mainW - 3, mainH - 3), 12.5, 12.5);

        // Grooves in the free rows between display and tabs, tabs and pop-ups.
        groove(p, 30, mainW - 30, 89);
        groove(p, 30, mainW - 30, 125);
    }, QColor(0x7c, 0x80, 0x87)); // the background is the border colour: the mask cuts it to a rim
    save(finishAgainstMask(picture, mask), "main_window.png");
    save(mask, "main_window_mask.png");
}

// --- notification window -----------------------------------------------------

constexpr int notW = 555, notH = 180;

void makeNotificationWindow()
{
    const QPainterPath shape = roundedRect(QRectF(0, 0, notW, notH), 20);
    const QImage mask = maskOf(notW, notH, shape);
    const QImage picture = render(notW, notH, [&](QPainter &p) {
        p.fillPath(roundedRect(QRectF(1, 1, notW - 2, notH - 2), 19),
                   vertical(0, notH, QColor(0x3b, 0x41, 0x4a), QColor(0x1f, 0x23, 0x29)));
        p.setPen(QPen(QColor(255, 255, 255, 46), 1));
        p.drawLine(QPointF(20, 1.5), QPointF(notW - 20, 1.5));

        // A faint rule between the title line (to 55) and the time (from 67).
        QLinearGradient rule(60, 0, notW - 60, 0);
        rule.setColorAt(0, QColor(255, 255, 255, 0));
        rule.setColorAt(0.5, QColor(255, 255, 255, 38));
        rule.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(60, 61, notW - 120, 1), rule);

        // Accent below the time (which ends at 160): the emblem's countdown colour.
        QLinearGradient accent(notW / 2.0 - 60, 0, notW / 2.0 + 60, 0);
        accent.setColorAt(0, QColor(0xff, 0x9a, 0x2e, 0));
        accent.setColorAt(0.5, QColor(0xff, 0x9a, 0x2e));
        accent.setColorAt(1, QColor(0xff, 0x9a, 0x2e, 0));
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(notW / 2.0 - 60, 166, 120, 3), 1.5, 1.5);
    }, QColor(0x12, 0x14, 0x18));
    save(finishAgainstMask(picture, mask), "not_window.png");
    save(mask, "not_window_mask.png");
}

// --- picture buttons (16 x 16) -----------------------------------------------

void makeCloseButton()
{
    // It sits at 5,5 on the main window, where the sheen is fading into the panel.
    const QImage image = buttonImage(16, 16, QColor(0xea, 0xea, 0xeb), [](QPainter &p) {
        const QPointF c(8, 8);
        p.setPen(QPen(QColor(0xc0, 0x39, 0x32), 1));
        p.setBrush(vertical(1, 15, QColor(0xff, 0x74, 0x6a), QColor(0xe2, 0x43, 0x3b)));
        p.drawEllipse(c, 6.5, 6.5);
        p.setPen(roundPen(QColor(0x8e, 0x1c, 0x15), 1.4));
        const qreal d = 2.4;
        p.drawLine(c + QPointF(-d, -d), c + QPointF(d, d));
        p.drawLine(c + QPointF(-d, d), c + QPointF(d, -d));
    });
    save(image, "close_button.tiff", "tiff");
}

// A circular arrow, open at the top right, its head pointing clockwise.
void drawCircularArrow(QPainter &p, QPointF c, qreal r, const QPen &pen, QColor head)
{
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF box(c.x() - r, c.y() - r, 2 * r, 2 * r);
    p.drawArc(box, 60 * 16, 270 * 16);
    // Head at the arc's end (60 degrees), pointing along the clockwise tangent.
    const qreal a = qDegreesToRadians(60.0);
    const QPointF tip(c.x() + r * qCos(a), c.y() - r * qSin(a));
    const QPointF along(qSin(a), qCos(a)); // clockwise tangent in screen space
    const QPointF across(qCos(a), -qSin(a));
    const qreal len = pen.widthF() * 2.2, half = pen.widthF() * 1.7;
    QPainterPath arrow;
    arrow.moveTo(tip + along * len);
    arrow.lineTo(tip + across * half);
    arrow.lineTo(tip - across * half);
    arrow.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(head);
    p.drawPath(arrow);
}

void makeReloadButton()
{
    const QColor ink(0x4f, 0x58, 0x63);
    const QImage image = buttonImage(16, 16, mainPanel, [&](QPainter &p) {
        drawCircularArrow(p, QPointF(7.6, 8.4), 5.0, QPen(ink, 1.7, Qt::SolidLine, Qt::FlatCap), ink);
    });
    save(image, "reload.png");
}

// --- tray icon -----------------------------------------------------------------

void makeTrayIcon()
{
    constexpr int size = 22;
    const QRectF box(0.5, 0.5, size - 1, size - 1);
    QPainterPath disc;
    disc.addEllipse(box);
    const QImage mask = maskOf(size, size, disc);
    // The picture is drawn a little larger than the mask so the mask alone
    // shapes the edge and no light fringe shows on dark panels.
    const QRectF bleed = box.adjusted(-0.6, -0.6, 0.6, 0.6);
    for (bool lit : {false, true}) {
        const QImage picture = render(size, size, [&](QPainter &p) { drawBadge(p, bleed, lit); }, Qt::white);
        save(finishAgainstMask(picture, mask), lit ? "app_icon_hit.png" : "app_icon.png");
    }
    save(mask, "app_icon_mask.png");
}

// --- 32 x 32 icons ---------------------------------------------------------------

QImage icon32(const Draw &draw)
{
    return render(32, 32, draw);
}

// A closed polygon of `corners` evenly spaced directions around `c`, the first
// at angle `start`, corner i at distance radius(i).
QPainterPath polarPolygon(QPointF c, int corners, qreal start, const std::function<qreal(int)> &radius)
{
    QPainterPath path;
    for (int i = 0; i < corners; ++i) {
        const qreal a = start + i * 2 * M_PI / corners;
        const QPointF pt(c.x() + radius(i) * qCos(a), c.y() + radius(i) * qSin(a));
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

void dropShadow(QPainter &p, const QPainterPath &shape)
{
    p.save();
    p.translate(0, 1);
    p.fillPath(shape, QColor(0, 0, 0, 45));
    p.restore();
}

void makeGeneral()
{
    save(icon32([](QPainter &p) {
        const QPointF c(16, 16);
        // Eight teeth: two corners out, two in.
        QPainterPath gear = polarPolygon(c, 32, -M_PI / 32, [](int i) { return i % 4 < 2 ? 14.2 : 11.2; });
        QPainterPath hole;
        hole.addEllipse(c, 4.6, 4.6);
        gear = gear.subtracted(hole);
        dropShadow(p, gear);
        p.setPen(QPen(QColor(0x4a, 0x52, 0x5c), 1));
        p.setBrush(vertical(2, 30, QColor(0xb9, 0xc1, 0xcb), QColor(0x6c, 0x76, 0x83)));
        p.drawPath(gear);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 8.2, 8.2);
        p.setPen(QPen(QColor(0x4a, 0x52, 0x5c, 160), 1));
        p.drawEllipse(c, 4.6, 4.6);
    }), "general.png");
}

// A sheet of paper with a folded corner and a few text lines.
void drawPage(QPainter &p, const QRectF &r, int lines, QColor lineColour)
{
    const qreal fold = r.width() * 0.28;
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    dropShadow(p, page);
    p.setPen(QPen(QColor(0x8d, 0x95, 0xa0), 1));
    p.setBrush(vertical(r.top(), r.bottom(), QColor(0xfd, 0xfd, 0xfe), QColor(0xe6, 0xe9, 0xee)));
    p.drawPath(page);
    QPainterPath corner;
    corner.moveTo(r.right() - fold, r.top());
    corner.lineTo(r.right() - fold, r.top() + fold);
    corner.lineTo(r.right(), r.top() + fold);
    corner.closeSubpath();
    p.setBrush(QColor(0xd3, 0xd8, 0xdf));
    p.drawPath(corner);
    p.setPen(QPen(lineColour, 1.4, Qt::SolidLine, Qt::FlatCap));
    const qreal step = 3.2;
    for (int i = 0; i < lines; ++i) {
        const qreal y = r.top() + fold + 3 + i * step;
        const qreal right = r.right() - 4 - ((i % 3 == 2) ? r.width() * 0.25 : 0);
        p.drawLine(QPointF(r.left() + 4, y), QPointF(right, y));
    }
}

// A small clock face, hands at ten past ten.
void drawClockBadge(QPainter &p, QPointF c, qreal r)
{
    p.setPen(QPen(QColor(0xb3, 0x55, 0x0c), 1));
    p.setBrush(vertical(c.y() - r, c.y() + r, QColor(0xff, 0xae, 0x4c), QColor(0xe8, 0x72, 0x16)));
    p.drawEllipse(c, r, r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xfd, 0xfb, 0xf7));
    p.drawEllipse(c, r - 1.8, r - 1.8);
    p.setPen(roundPen(QColor(0x33, 0x38, 0x40), 1.3));
    p.drawLine(c, c + QPointF(0, -(r - 3.2)));
    p.drawLine(c, c + QPointF(r - 3.8, 0.6));
}

void makeTemplates()
{
    save(icon32([](QPainter &p) {
        const QColor lines(0xa9, 0xb3, 0xc0);
        drawPage(p, QRectF(8.5, 1.5, 18, 22), 4, lines);
        drawPage(p, QRectF(4.5, 5.5, 18, 22), 4, lines);
        drawClockBadge(p, QPointF(22.5, 22.5), 8);
    }), "templates.png");
}

void makeUpdates()
{
    save(icon32([](QPainter &p) {
        const QPointF c(16, 16);
        QPainterPath disc;
        disc.addEllipse(c, 14, 14);
        dropShadow(p, disc);
        p.setPen(QPen(QColor(0x1f, 0x6f, 0x3d), 1));
        p.setBrush(vertical(2, 30, QColor(0x5c, 0xd0, 0x83), QColor(0x25, 0x9a, 0x52)));
        p.drawPath(disc);
        // A downward arrow into a tray.
        const QColor ink(0xfc, 0xfd, 0xfc);
        p.setPen(roundPen(ink, 2.6));
        p.drawLine(QPointF(16, 7.5), QPointF(16, 18));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        QPainterPath head;
        head.moveTo(16, 21.5);
        head.lineTo(10.5, 15.5);
        head.lineTo(21.5, 15.5);
        head.closeSubpath();
        p.drawPath(head);
        p.setPen(roundPen(ink, 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath tray;
        tray.moveTo(9, 20);
        tray.lineTo(9, 23.5);
        tray.lineTo(23, 23.5);
        tray.lineTo(23, 20);
        p.drawPath(tray);
    }), "updates.png");
}

void makeBugreport()
{
    save(icon32([](QPainter &p) {
        const QColor dark(0x26, 0x29, 0x2e);
        // Legs and feelers first, the body covers their roots.
        p.setPen(roundPen(dark, 1.5));
        for (int side : {-1, 1}) {
            for (int i = 0; i < 3; ++i) {
                const qreal y = 13 + i * 5.5;
                p.drawLine(QPointF(16 + side * 6, y), QPointF(16 + side * 12.5, y - 3 + i * 3));
            }
            p.drawLine(QPointF(16 + side * 2, 6), QPointF(16 + side * 5.5, 1.5));
        }
        p.setPen(QPen(dark, 1));
        p.setBrush(dark);
        p.drawEllipse(QPointF(16, 8), 4.5, 3.8);
        QPainterPath body;
        body.addEllipse(QPointF(16, 18.5), 9, 11);
        p.setPen(QPen(QColor(0x8e, 0x14, 0x10), 1));
        QRadialGradient shell(13, 13, 14);
        shell.setColorAt(0, QColor(0xff, 0x6b, 0x5c));
        shell.setColorAt(1, QColor(0xc7, 0x22, 0x1a));
        p.setBrush(shell);
        p.drawPath(body);
        p.setPen(QPen(dark, 1.2));
        p.drawLine(QPointF(16, 8), QPointF(16, 29.5));
        p.setPen(Qt::NoPen);
        p.setBrush(dark);
        for (QPointF spot : {QPointF(11.5, 15), QPointF(20.5, 15), QPointF(12, 22.5), QPointF(20, 22.5)})
            p.drawEllipse(spot, 1.9, 1.9);
        p.setBrush(QColor(255, 255, 255, 110));
        p.drawEllipse(QPointF(12.5, 11.5), 1.8, 1.2);
    }), "bugreport.png");
}

void makeFeedback()
{
    save(icon32([](QPainter &p) {
        QPainterPath bubble = roundedRect(QRectF(2, 4, 28, 19), 7);
        QPainterPath tail;
        tail.moveTo(8, 20);
        tail.lineTo(7, 29);
        tail.lineTo(16, 21);
        tail.closeSubpath();
        bubble = bubble.united(tail);
        dropShadow(p, bubble);
        p.setPen(QPen(QColor(0x1d, 0x5f, 0xb0), 1));
        p.setBrush(vertical(4, 29, QColor(0x6a, 0xb4, 0xff), QColor(0x2a, 0x7b, 0xdc)));
        p.drawPath(bubble);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xfc, 0xfd, 0xff));
        for (qreal x : {9.5, 16.0, 22.5})
            p.drawEllipse(QPointF(x, 13.5), 2.2, 2.2);
    }), "feedback.png");
}

void makeReleaseNotes()
{
    save(icon32([](QPainter &p) {
        drawPage(p, QRectF(5.5, 1.5, 21, 28), 6, QColor(0x9f, 0xaa, 0xb8));
        // A "new" star in the lower right corner.
        const QPainterPath star =
            polarPolygon(QPointF(23, 23), 10, -M_PI / 2, [](int i) { return i % 2 == 0 ? 7.5 : 3.4; });
        dropShadow(p, star);
        p.setPen(QPen(QColor(0xb8, 0x7a, 0x05), 1, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(vertical(15, 31, QColor(0xff, 0xde, 0x5a), QColor(0xf2, 0xaa, 0x10)));
        p.drawPath(star);
    }), "release_notes.png");
}

// --- service center logo (the 500 x 94 canvas of its first page) ---------------

void makeLogo()
{
    constexpr int w = 500, h = 94;
    save(render(w, h, [](QPainter &p) {
        // A light card so the logo reads on light and dark window themes alike.
        const QPainterPath card = roundedRect(QRectF(1.5, 1.5, w - 3, h - 4), 12);
        p.save();
        p.translate(0, 1.5);
        p.fillPath(card, QColor(0, 0, 0, 30));
        p.restore();
        p.setPen(QPen(QColor(0xc4, 0xc9, 0xd1), 1));
        p.setBrush(vertical(0, h, QColor(0xfb, 0xfc, 0xfd), QColor(0xe8, 0xec, 0xf1)));
        p.drawPath(card);

        drawBadge(p, QRectF(16, 11, 68, 68), false);

        QFont name(QStringLiteral("DejaVu Sans"));
        name.setPixelSize(34);
        name.setBold(true);
        name.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
        p.setFont(name);
        p.setPen(QColor(0x23, 0x28, 0x30));
        const QString maker = QStringLiteral("ZOKA ");
        p.drawText(QPointF(102, 45), maker);
        p.setPen(QColor(0xe0, 0x6c, 0x14));
        p.drawText(QPointF(102 + QFontMetricsF(name).horizontalAdvance(maker), 45),
                   QStringLiteral("Restolo"));

        QFont sub(QStringLiteral("DejaVu Sans"));
        sub.setPixelSize(17);
        sub.setLetterSpacing(QFont::AbsoluteSpacing, 2.5);
        p.setFont(sub);
        p.setPen(QColor(0x6a, 0x73, 0x80));
        p.drawText(QPointF(104, 75), QStringLiteral("SERVICE CENTER"));

        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xff, 0x9a, 0x2e));
        p.drawRoundedRect(QRectF(104, 52, 46, 3), 1.5, 1.5);
    }), "logo_servicecenter.png");
}

// --- application icon (the About box shows it at 256 x 256) --------------------

constexpr int appIconSide = 256;

// The program's icon in a 256 x 256 square: the badge with a soft shadow, so it stands off light and
// dark backgrounds alike. The theme icons and the About box's picture are all this drawing; the lit
// badge is the panel's highlighted icon while its menu is open.
void drawAppIcon(QPainter &p, bool lit = false)
{
    constexpr qreal side = appIconSide;
    QRadialGradient shadow(QPointF(side / 2.0, side / 2.0 + 6), side / 2.0);
    shadow.setColorAt(0.85, QColor(0, 0, 0, 70));
    shadow.setColorAt(1.0, QColor(0, 0, 0, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(shadow);
    p.drawEllipse(QPointF(side / 2.0, side / 2.0 + 6), side / 2.0, side / 2.0);
    drawBadge(p, QRectF(12, 8, side - 24, side - 24), lit);
}

void makeAppIcon()
{
    save(render(appIconSide, appIconSide, [](QPainter &p) { drawAppIcon(p); }), "zoka-restolo.png");
}

// The same icon for the desktop's icon theme (the menu entry names it), drawn afresh at each theme
// size rather than scaled down from one picture.
// Panels that take the icon by name find both forms there; the highlighted one only at panel sizes.
void makeProgramIcons()
{
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const QString folder = QStringLiteral("icons/hicolor/%1x%1/apps").arg(size);
        if (!QDir(outDir).mkpath(folder)) {
            failed = true;
            continue;
        }
        for (bool lit : {false, true}) {
            if (lit && size > 48)
                continue;
            save(render(size, size, [&](QPainter &p) {
                p.scale(qreal(size) / appIconSide, qreal(size) / appIconSide);
                drawAppIcon(p, lit);
            }), folder + (lit ? QStringLiteral("/zoka-restolo-highlighted.png") : QStringLiteral("/zoka-restolo.png")));
        }
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <resources folder>\n", argv[0]);
        return 2;
    }
    // Fonts are needed for the logo, a display is not.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    outDir = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(outDir)) {
        std::fprintf(stderr, "cannot create %s\n", argv[1]);
        return 1;
    }
    for (int s : {1, 2}) {
        scale = s;
        makeMainWindow();
        makeNotificationWindow();
        makeCloseButton();
        makeReloadButton();
        makeTrayIcon();
        makeGeneral();
        makeTemplates();
        makeUpdates();
        makeBugreport();
        makeFeedback();
        makeReleaseNotes();
        makeLogo();
        makeAppIcon();
    }
    scale = 1;
    makeProgramIcons();
    return failed ? 1 : 0;
}
