/*
 * Gives a frameless, always-on-top tool window the shape of a picture. shapeWindow composes the
 * picture with its mask into pic, plus a double-resolution copy when one exists. It sizes the
 * window to that image, cuts the window to the image's alpha when no X11 compositing manager runs,
 * and centres it. paintEvent then draws whichever image suits the screen's pixel ratio.
 */
#include "mainwindow/PictureWindow.h"
#include "controls/AccessibleControls.h"
#include "platform/Picture.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <xcb/xcb.h>

PictureWindow::PictureWindow(int layoutWidth, int layoutHeight)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    AccessibleControls::install();
    setAttribute(Qt::WA_TranslucentBackground);
    // Each window is deleted once it has been closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(layoutWidth, layoutHeight);
}

// Asks the X server whether a compositing manager holds its selection for the default screen.
bool PictureWindow::compositorRunning()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Without an X11 connection compositing is assumed, so no window mask is set.
    if (!x11 || !x11->connection())
        return true;
    xcb_connection_t* connection = x11->connection();
    const int screen = 0;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, quint16(name.size()), name.constData()), nullptr);
    if (!atom)
        return false;
    const xcb_atom_t selection = atom->atom;
    free(atom);
    if (selection == XCB_ATOM_NONE)
        return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool running = owner && owner->owner != XCB_WINDOW_NONE;
    free(owner);
    return running;
}

void PictureWindow::shapeWindow(Picture* picture, Picture* mask)
{
    p = picture;
    if (p) {
        Picture shaped(p->image);
        shaped.image2x = p->image2x;
        shaped.Transparent = p->Transparent;
        shaped.mask = mask;
        pic = shaped.composed().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage big = shaped.composedAt(2.0);
        // A pixel ratio of 1 means there is no hi-res picture, and m_pic2x stays null.
        m_pic2x = big.devicePixelRatio() > 1.0 ? big.convertToFormat(QImage::Format_ARGB32_Premultiplied) : QImage();
    } else {
        pic = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        pic.fill(Qt::transparent);
        QPainter g(&pic);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(QColor(0x9a, 0x9a, 0x9a));
        g.setBrush(QColor(0xe3, 0xe3, 0xe3));
        g.drawRoundedRect(QRectF(pic.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
    // The image's size replaces the layout size given to the constructor.
    setFixedSize(pic.size());

    if (!compositorRunning()) {
        // Without compositing every pixel of the window is opaque: cut the window to the picture.
        setMask(QBitmap::fromImage(pic.createAlphaMask(Qt::ThresholdAlphaDither | Qt::MonoOnly)));
    }
    centreOnScreen();
}

void PictureWindow::centreOnScreen()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // For example, an area of 1920 x 1040 at the origin and a 358 x 220 window give a top left
    // corner of (781, 410).
    move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
}

void PictureWindow::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // The surface is first cleared to full transparency, so pixels from an earlier paint do not
    // stay under the picture's transparent parts.
    g.setCompositionMode(QPainter::CompositionMode_Source);
    g.fillRect(rect(), Qt::transparent);
    g.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // On scaled screens the hi-res picture, drawn at the same logical size.
    if (devicePixelRatioF() > 1.0 && !m_pic2x.isNull())
        g.drawImage(0, 0, m_pic2x);
    else if (!pic.isNull())
        g.drawImage(0, 0, pic);
    else if (p)
        g.drawImage(0, 0, p->image);
}
