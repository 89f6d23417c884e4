/*
 * Builds the single About window and keeps it in a guarded pointer, so instance() reuses an open
 * box and existing() never creates one. The constructor sets up a fixed-size content area, places
 * every control at fixed coordinates, fills in the icon, name and version, and then asks the
 * native host for its view, the Close button. That button's action closes the box through
 * instance(). The two link labels open the website and help-desk addresses on a mouse press. The
 * icon is drawn twice from the resource file, once as opaque colours and once as an inverted-alpha
 * grey mask, and the two are combined into one picture; closing clears the pointer and the window
 * deletes itself.
 */
#include "service/ZOKAAboutBox.h"
#include "platform/DesktopOpener.h"
#include "platform/Picture.h"
#include "core/AppState.h"
#include "controls/AccessibleControls.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "core/AppInfo.h"
#include "platform/WindowMenuBar.h"
#include "platform/AppFolders.h"
#include "service/ZOKAAboutBoxLang.h"
#include "controls/KeyboardAccess.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QVBoxLayout>

namespace {
// Null while no box is open; the QPointer also turns null once the widget is deleted, so a deleted
// box is never handed out.
QPointer<ZOKAAboutBox> g_window;

// Shared setup for each fixed label: it reparents the label to the content area, places it at
// absolute pixel geometry, centres the text and sets a pixel font size, then returns the same
// pointer so the result can be assigned directly.
QLabel* aboutLabel(QLabel* l, QWidget* parent, const char* name, int x, int y, int w, int h, int size, bool bold = false)
{
    l->setParent(parent);
    l->setObjectName(QLatin1String(name));
    l->setGeometry(x, y, w, h);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    QFont f = l->font();
    f.setPixelSize(size);
    f.setBold(bold);
    l->setFont(f);
    return l;
}

// The address itself is the shown text, underlined, and also the accessible description; the click
// is connected separately in CreateControls.
void makeLink(LinkLabel* link, const QString& address)
{
    link->setText(address);
    QFont f = link->font();
    f.setUnderline(true);
    link->setFont(f);
    link->setAccessibleDescription(address);
}
} // namespace

void ZOKAAboutBoxCloseButton::Event_Action()
{
    // Closes through instance(), which would first create and show a box if none were open.
    ZOKAAboutBox::instance()->Close();
}

ZOKAAboutBox* ZOKAAboutBox::instance()
{
    // Creates and shows a box only when none is open; an open box is returned as it is, without
    // being raised, which Show() does.
    if (!g_window) {
        g_window = new ZOKAAboutBox();
        g_window->show();
    }
    return g_window;
}

ZOKAAboutBox* ZOKAAboutBox::existing()
{
    return g_window;
}

ZOKAAboutBox::ZOKAAboutBox()
{
    AccessibleControls::install();
    // Deleted on close; closeEvent clears g_window first.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("About ZOKA Restolo"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    KeyboardAccess::installWindowKeys(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The window is fixed to the layout's size hint, which is built around the content area of
    // kWidth by kHeight, so it cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_content = new QWidget(this);
    m_content->setFixedSize(kWidth, kHeight);
    column->addWidget(m_content);
    WindowMenuBar::addTo(this);
    // The controls must exist before the _Open handlers fill them, and GetView is assigned inside
    // CreateControls before openView below.
    CreateControls();
    Canvas1_Open();
    lAboutAppName_Open();
    Label1_Open();
    CocoaControlMBS1->openView();

    // Centred on the main screen.
    if (const QScreen* main = QGuiApplication::primaryScreen()) {
        const QRect area = main->availableGeometry();
        // Example: an available area of 1920 by 1080 at 0,0 places the box at (679, 395). The
        // content size is used, not the frame size.
        move(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2);
    }
}

void ZOKAAboutBox::CreateControls()
{
    Canvas1 = aboutLabel(new PlainLabel, m_content, "Canvas1", 20, 14, 256, 256, 11);
    lAboutAppName = aboutLabel(new PlainLabel, m_content, "lAboutAppName", 288, 14, 254, 34, 24, true);
    Label1 = aboutLabel(new PlainLabel, m_content, "Label1", 288, 46, 254, 20, 11);
    Label1->setEnabled(false);
    // Dimmed as secondary, yet readable in light and dark themes alike.
    PinnedColours::showAsSecondary(Label1);
    Label2 = aboutLabel(new PlainLabel(ZOKAAboutBoxLang::label_description_text()), m_content, "Label2", 288, 73, 254, 60, 11);
    Label2->setWordWrap(true);
    Label3 = aboutLabel(new PlainLabel(ZOKAAboutBoxLang::label_website_caption()), m_content, "Label3", 288, 131, 254, 20, 11, true);
    // aboutLabel returns a QLabel*, so the cast restores the LinkLabel type the label was created
    // with.
    Label4 = static_cast<LinkLabel*>(aboutLabel(new LinkLabel, m_content, "Label4", 288, 145, 254, 20, 11));
    makeLink(Label4, AppState::websiteAddress());
    Label5 = aboutLabel(new PlainLabel(ZOKAAboutBoxLang::label_support_caption()), m_content, "Label5", 288, 169, 254, 20, 11, true);
    Label6 = static_cast<LinkLabel*>(aboutLabel(new LinkLabel, m_content, "Label6", 288, 184, 254, 20, 11));
    makeLink(Label6, AppState::helpdeskAddress());
    Label7 = aboutLabel(new PlainLabel(ZOKAAboutBoxLang::label_copyright_text()), m_content, "Label7", 288, 216, 254, 20, 11);
    Label7->setEnabled(false);
    PinnedColours::showAsSecondary(Label7);
    CocoaControlMBS1 = new NativeViewHost(m_content);
    CocoaControlMBS1->setObjectName(QStringLiteral("CocoaControlMBS1"));
    CocoaControlMBS1->setGeometry(365, 248, 100, 22);
    // Set here so the host can ask for the Close button once the constructor calls openView.
    CocoaControlMBS1->GetView = [this](NativeViewHost* host) { return CocoaControlMBS1_GetView(host); };
    connect(Label4, &LinkLabel::MouseDown, this, [this] { Label4_MouseDown(); });
    connect(Label6, &LinkLabel::MouseDown, this, [this] { Label6_MouseDown(); });
}

void ZOKAAboutBox::Canvas1_Open()
{
    // m_icon keeps the picture as a member. When no icon can be loaded, the canvas stays empty.
    m_icon = GetIcon(256, 256);
    Canvas1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    if (m_icon)
        Canvas1->setPixmap(QPixmap::fromImage(m_icon->composed()));
}

void ZOKAAboutBox::lAboutAppName_Open()
{
    lAboutAppName->setText(QCoreApplication::applicationName());
}

void ZOKAAboutBox::Label1_Open()
{
    Label1->setText(AppInfo::VersionLabelText());
}

bool ZOKAAboutBox::Label4_MouseDown()
{
    // The URL is built from the same address the label shows.
    DesktopOpener::openOrSay(QUrl(AppState::websiteAddress()));
    return false;
}

bool ZOKAAboutBox::Label6_MouseDown()
{
    DesktopOpener::openOrSay(QUrl(AppState::helpdeskAddress()));
    return false;
}

QWidget* ZOKAAboutBox::CocoaControlMBS1_GetView(NativeViewHost* host)
{
    // Each call replaces the previous button; deleting a null QPointer does nothing, so the first
    // call is harmless. The new button is sized to the host's current width and height.
    delete AbouCloseButton;
    AbouCloseButton = new ZOKAAboutBoxCloseButton(0, 0, host->width(), host->height());
    AbouCloseButton->setTitle(ZOKAAboutBoxLang::button_close_titel());
    AbouCloseButton->setBezelStyle(11);
    return AbouCloseButton;
}

QString ZOKAAboutBox::iconPath()
{
    const QString folder = AppFolders::resourcesFolder();
    // Empty when no resources folder is known, which GetIcon treats as having no icon.
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/zoka-restolo.png");
}

std::unique_ptr<Picture> ZOKAAboutBox::GetIcon(int width, int height)
{
    const QString path = iconPath();
    // A missing path, a missing file, a null icon or an icon with no sizes all give nullptr.
    if (path.isEmpty() || !QFileInfo::exists(path))
        return nullptr;
    const QIcon icon(path);
    if (icon.isNull() || icon.availableSizes().isEmpty())
        return nullptr;
    std::unique_ptr<Picture> image = GetIconImage(icon, width, height);
    std::unique_ptr<Picture> mask = GetIconMask(icon, width, height);
    // Without colours the result is nullptr; with colours but no mask, the picture is returned
    // without the mask painted in.
    if (image && mask) {
        // Paints the grey mask into the image of the picture's own mask, so the returned picture
        // carries the icon's transparency.
        QPainter g(&image->ownMask()->image);
        g.drawImage(0, 0, mask->image);
    }
    return image;
}

namespace {
QImage renderIcon(const QIcon& icon, int width, int height)
{
    // ARGB32 on a transparent fill, so the alpha channel records exactly where the icon covers;
    // the icon is scaled to fill width by height.
    QImage canvas(width, height, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    QPainter g(&canvas);
    icon.paint(&g, QRect(0, 0, width, height));
    return canvas;
}
} // namespace

std::unique_ptr<Picture> ZOKAAboutBox::GetIconImage(const QIcon& icon, int width, int height)
{
    // A zero or negative size gives nullptr rather than an empty image.
    if (width <= 0 || height <= 0)
        return nullptr;
    // The colours without the coverage: every pixel fully opaque.
    const QImage drawn = renderIcon(icon, width, height);
    // Alpha is dropped, so a half-transparent pixel keeps its drawn colour at full opacity.
    QImage colours(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(colours.scanLine(y));
        for (int x = 0; x < width; ++x)
            to[x] = qRgb(qRed(from[x]), qGreen(from[x]), qBlue(from[x]));
    }
    return std::make_unique<Picture>(colours);
}

std::unique_ptr<Picture> ZOKAAboutBox::GetIconMask(const QIcon& icon, int width, int height)
{
    if (width <= 0 || height <= 0)
        return nullptr;
    const QImage drawn = renderIcon(icon, width, height);
    QImage mask(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(drawn.constScanLine(y));
        QRgb* to = reinterpret_cast<QRgb*>(mask.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Inverted coverage: alpha 255 gives 0 (black, shown), alpha 0 gives 255 (white,
            // hidden), and alpha 64 gives 191.
            const int v = 255 - qAlpha(from[x]);
            to[x] = qRgb(v, v, v);
        }
    }
    return std::make_unique<Picture>(mask);
}

// Unlike instance(), this also raises and activates a box that is already open.
void ZOKAAboutBox::Show()
{
    show();
    raise();
    activateWindow();
}

void ZOKAAboutBox::Close()
{
    close();
}

void ZOKAAboutBox::closeEvent(QCloseEvent* event)
{
    // Cleared here so that existing() returns nullptr from the moment the box closes and the next
    // instance() builds a new one.
    g_window = nullptr;
    event->accept();
}
