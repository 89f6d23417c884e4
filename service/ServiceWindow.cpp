/*
 * Builds and runs the single service center window. A source list on the left switches a stacked
 * panel among a logo page, a bug report form, a feedback form and the release notes. instance()
 * creates and shows the window only when none is held in a guarded pointer, and closeEvent clears
 * that pointer. The constructor places every control at fixed window coordinates made relative to
 * its container. It then runs the open handlers, which fill captions, menus, the prefilled name
 * and email, the versions and the send buttons, and places the window from stored preferences or
 * centred. Moves by the user are written back to preferences, and a sender socket passes each
 * send's outcome to the sending window.
 */
#include "service/ServiceWindow.h"
#include "controls/AccessibleControls.h"
#include "controls/NativeButton.h"
#include "platform/Picture.h"
#include "controls/KeyboardAccess.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "controls/SourceList.h"
#include "controls/SpellCheckArea.h"
#include "core/AppInfo.h"
#include "platform/WindowMenuBar.h"
#include "core/Pictures.h"
#include "core/Preferences.h"
#include "platform/ScreenPlacement.h"
#include "platform/SystemInformation.h"
#include "platform/TextEquality.h"
#include "service/ServiceLang.h"
#include "service/ZOKASenderButton.h"
#include "core/ZOKASenderSocket.h"
#include "service/sendingWindow.h"
#include "service/applicationInfos.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMoveEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include <limits>

namespace {
// Holds the one open window. QPointer turns null once the window is destroyed, and closeEvent
// clears it earlier, so existing() returns null as soon as closing starts.
QPointer<ServiceWindow> g_window;

// Window positions of the containers that controls are placed in (the page panel's pages, the frames
// and the side panels); a control's place is given in window coordinates and made relative here.
const QPoint kPage(249, -1);
// Containers are created at these same window positions. As a result, a frame placed relative to
// kPage lands at 267-249=18, 131-(-1)=132 inside its page.
const QPoint kPersonalFrame(267, 131);
const QPoint kMessageFrame(267, 259);
const QPoint kSidePanel(658, 131);

// The side panel's fill and outline, fixed rather than taken from the palette; fixInk keeps the
// text drawn on it black.
const QColor kSidePanelColour(218, 223, 230);
// The release notes background, pinned together with black text so that both hold under any
// desktop theme.
const QColor kNotesBackground(237, 237, 237);

// Sets the object name and a geometry given in window coordinates, shifted by the container's
// origin. For example, a field at 406,145 in the personal frame at 267,131 sits at 139,14 inside
// it.
template <class W>
W* place(W* widget, const char* name, QPoint origin, int x, int y, int w, int h)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(x - origin.x(), y - origin.y(), w, h);
    return widget;
}

// Sets the size in pixels rather than points. Boldness is always set, so a call without the flag
// clears any bold the font had.
void setPixelSize(QWidget* widget, int size, bool bold = false)
{
    QFont f = widget->font();
    f.setPixelSize(size);
    f.setBold(bold);
    widget->setFont(f);
}

// Black text on the fixed backgrounds (side panels, release notes), whatever the desktop's theme.
void fixInk(QWidget* widget, const QColor& background = QColor())
{
    // The background is pinned only when a valid colour is given. The default QColor() is invalid,
    // so callers that pass none keep their own background.
    PinnedColours::pinText(widget, Qt::black, PinnedColours::WhenDisabled::Same);
    if (background.isValid())
        PinnedColours::pinBackground(widget, background);
}

// The horizontal alignment given is always combined with vertical centring; sideText later
// replaces this with top alignment.
QLabel* label(QWidget* parent, const char* name, QPoint origin, int x, int y, int w, int h, const QString& text,
              int size, Qt::Alignment align)
{
    auto* l = place(new PlainLabel(text, parent), name, origin, x, y, w, h);
    l->setAlignment(align | Qt::AlignVCenter);
    setPixelSize(l, size);
    return l;
}

// Every field is 224 by 20 and lives in a personal-info frame, so its coordinates are taken
// relative to kPersonalFrame.
QLineEdit* field(QWidget* parent, const char* name, int x, int y)
{
    auto* f = place(new QLineEdit(parent), name, kPersonalFrame, x, y, 224, 20);
    setPixelSize(f, 12);
    // QLineEdit's default maximum length is 32767; raising it to int's maximum keeps long typed or
    // pasted text from being cut.
    f->setMaxLength(std::numeric_limits<int>::max()); // no limit of its own
    return f;
}

// Shift+Return ends a line like Return, so that every line end typed is sent as one; a line separator
// character pasted into the text stays what it is.
class PlainLineEnds : public QObject {
public:
    using QObject::QObject;

protected:
    // Must only be installed on a QPlainTextEdit, because the watched object is cast to that type
    // without a check; textArea is where it is installed.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // Takes Return or Enter with Shift held, whatever other modifiers are also down. Plain
        // Return passes on to the editor's own handling.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) || !(key->modifiers() & Qt::ShiftModifier))
            return false;
        // For Shift+Return the editor would otherwise insert a line separator inside the same
        // block, which typedText would keep within one line. Inserting "\n" starts a new block
        // instead.
        static_cast<QPlainTextEdit*>(watched)->insertPlainText(QStringLiteral("\n"));
        // Consuming the key keeps the editor from inserting its own break as well.
        return true;
    }
};

// Message areas sit in the message frame. The filter is parented to the area, so it is deleted
// along with it.
QPlainTextEdit* textArea(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* area = place(new QPlainTextEdit(parent), name, kMessageFrame, x, y, w, h);
    area->installEventFilter(new PlainLineEnds(area));
    SpellCheckArea::enable(area);
    // Tab moves focus instead of typing a tab character, so the form can be left by keyboard.
    area->setTabChangesFocus(true);
    // No scroll bars ever show; the default wrap to the widget's width keeps the lines inside the
    // area.
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setPixelSize(area, 12);
    return area;
}

// Frames are children of a page, so their window coordinates are made relative to kPage.
QGroupBox* frame(QWidget* page, const char* name, QPoint at, int w, int h)
{
    auto* box = place(new QGroupBox(page), name, kPage, at.x(), at.y(), w, h);
    box->setFlat(false);
    return box;
}

// The side panel of a form: a rounded panel in a fixed colour behind the two boxes, their explanations,
// the report-viewer button and the send button.
class SidePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Insetting the rectangle by half a pixel puts the antialiased one-pixel outline on whole
    // pixels, so it is not clipped at the widget's edges.
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(kSidePanelColour);
        g.setBrush(kSidePanelColour);
        // Arcs 15 wide and high: corner radii of 7.5.
        g.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7.5, 7.5);
    }
};

// Breaks a caption into lines at blanks so that each fits the width in the given font.
QString wrapped(const QString& text, const QFont& font, int width)
{
    // Wraps greedily: each word joins the current line unless the result would be wider than the
    // width. A word wider than the width on its own still gets a line to itself and is never
    // split. For example, with "a bb ccc" measuring 110 against a width of 100, the result is "a
    // bb\nccc".
    const QFontMetrics metrics(font);
    QStringList lines;
    QString line;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // Testing for a non-empty line keeps an over-wide first word from producing an empty line
        // before it.
        if (!line.isEmpty() && metrics.horizontalAdvance(longer) > width) {
            lines << line;
            line = word;
        } else {
            line = longer;
        }
    }
    // The last line is always added, so an empty text yields an empty string rather than nothing.
    lines << line;
    return lines.join(QLatin1Char('\n'));
}

// A check box of the side panel; a caption too long for one line takes the box's second line.
QCheckBox* sideBox(QWidget* panel, const char* name, int y, const QString& text)
{
    auto* box = place(new QCheckBox(panel), name, kSidePanel, 674, y, 168, 37);
    setPixelSize(box, 11);
    // The box itself white, as on the light panel it sits on.
    fixInk(box, Qt::white);
    const QStyle* style = box->style();
    // Caption room is the box width less the style's indicator width and label spacing, less 4
    // more pixels. For example, an indicator of 16 and a spacing of 6 leave 168-16-6-4 = 142.
    const int room = box->width() - style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box)
        - style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box) - 4;
    box->setText(wrapped(text, box->font(), room));
    // The accessible name is the unwrapped caption, so the inserted line breaks are not part of
    // what is announced.
    box->setAccessibleName(text);
    return box;
}

// An explanation of the side panel: wrapped, and as tall as its text needs up to the next control
// below it (never shorter than laid out).
QLabel* sideText(QWidget* panel, const char* name, int y, int h, int roomBelow, const QString& text)
{
    QLabel* l = label(panel, name, kSidePanel, 674, y, 168, h, text, 11, Qt::AlignHCenter);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    l->setWordWrap(true);
    fixInk(l);
    // The height is what word wrap needs at this width, held between the laid-out h and roomBelow.
    // For Label2, h is 79 and roomBelow is 397-301-2 = 94: a text needing 120 is cut to 94, and
    // one needing 50 stays at 79.
    l->resize(l->width(), qBound(h, l->heightForWidth(l->width()), roomBelow));
    return l;
}

// The caption starts as the first row. For an empty list, value(0) gives an empty string, so the
// caption is blank.
void fillClassification(PillButton* pill, const QList<QString>& rows)
{
    pill->setHasMenu(true);
    pill->setCaption(rows.value(0));
    for (const QString& row : rows)
        pill->AddRow(row);
}

void prefillEmail(QLineEdit* field)
{
    // Nothing to take is no failure: the field stays empty.
    const QStringList addresses = SystemInformation::EmailAddresses();
    if (!addresses.isEmpty())
        field->setText(addresses.first());
}

// A send button filling its host, with the textured rounded bezel (11).
ZOKASenderButton* senderButton(NativeViewHost* host, qint32 type, const QString& title)
{
    // Placed at 0,0 with the host's own size, so it fills the host. In this file SenderType 1
    // marks the feedback button and 0 the bug report button.
    auto* button = new ZOKASenderButton(0, 0, host->width(), host->height());
    button->SenderType = type;
    button->setTitle(title);
    button->setBezelStyle(11);
    return button;
}

// A null picture gives a null QImage, so the pixmap or icon stays empty instead of the null
// pointer being used.
QImage pictureImage(Picture* picture)
{
    return picture ? picture->composed() : QImage();
}
} // namespace

// Creates and shows a window only when none is held. Later calls return the same window without
// showing it again; Show() brings it forward.
ServiceWindow* ServiceWindow::instance()
{
    if (!g_window) {
        g_window = new ServiceWindow();
        g_window->show();
    }
    return g_window;
}

// Returns null while no window is open and never creates one.
ServiceWindow* ServiceWindow::existing()
{
    return g_window;
}

ServiceWindow::ServiceWindow()
{
    AccessibleControls::install();
    // The window is deleted once closed, and g_window then reads null through QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("ZOKA Software - Service Center"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The fixed-size constraint keeps the window at its content's fixed kWidth by kHeight, so it
    // cannot be resized.
    column->setSizeConstraint(QLayout::SetFixedSize);
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("content"));
    m_content->setFixedSize(kWidth, kHeight);
    column->addWidget(m_content);
    WindowMenuBar::addTo(this);
    // Controls must exist before the open handlers fill them. Event_Open places the window while
    // it is still hidden, and instance() shows it only after construction.
    CreateControls();
    runOpenHandlers();
    Event_Open();
    // The form's own order first; the list, pop-ups, boxes and buttons follow in reading order.
    KeyboardAccess::completeTabChain(this, {tFeedbackDiscription, tFeedbackName, tFeedbackCompany, tFeedbackEmail,
                                            tBugName, tBugCompany, tBugEmail, tBugDiscription, tBugSteps});
    KeyboardAccess::installWindowKeys(this);
}

void ServiceWindow::CreateControls()
{
    // The list spans x -1 to 248 and the panel starts at 249, the kPage origin. This is why
    // coordinates made relative to kPage line up with the panel's pages.
    CenterList = place(new SourceList(m_content), "CenterList", QPoint(), -1, -1, 250, 571);
    SourceListScroller1 = CenterList->scroller();
    CenterList->setAccessibleName(QStringLiteral("Service Center"));
    CenterPanel = place(new QStackedWidget(m_content), "CenterPanel", QPoint(), 249, -1, 629, 571);
    // Pages by index: 0 holds the logo, 1 the bug report, 2 the feedback form, 3 the release
    // notes. CenterList_ItemSelected relies on these indexes.
    QWidget* pages[4];
    for (QWidget*& page : pages) {
        page = new QWidget;
        CenterPanel->addWidget(page);
    }
    Canvas1 = place(new PlainLabel(pages[0]), "Canvas1", kPage, 313, 217, 500, 94);
    // The pages are built out of index order, but each builder is handed its own page, so the
    // order does not matter.
    createFeedbackPage(pages[2]);
    createBugreportPage(pages[1]);
    createReleaseNotesPage(pages[3]);
    // Starts on the logo page until an item of the list is picked.
    CenterPanel->setCurrentIndex(0);
    testSenderSocket = new ZOKASenderSocket(this);
    testSenderSocket->setObjectName(QStringLiteral("testSenderSocket"));
    connect(testSenderSocket, &ZOKASenderSocket::outcome, this,
            [this](bool delivered) { sendingWindow::instance()->showOutcome(testSenderSocket->type, delivered); });

    connect(CenterList, &SourceList::ItemSelected, this, &ServiceWindow::CenterList_ItemSelected);
    connect(PFeedbackClassification, &PillButton::MenuAction, this,
            [this](const QString& text) { PFeedbackClassification_MenuAction(text); });
    connect(PBugClassification, &PillButton::MenuAction, this,
            [this](const QString& text) { PBugClassification_MenuAction(text); });
    connect(PillButton3, &PillButton::MenuAction, this, [this](const QString& text) { PillButton3_MenuAction(text); });
    connect(PillButton1, &PillButton::ButtonAction, this, &ServiceWindow::PillButton1_ButtonAction);
    connect(PillButton2, &PillButton::ButtonAction, this, &ServiceWindow::PillButton2_ButtonAction);
    // Both callbacks are set here, before runOpenHandlers calls openView on the two hosts.
    CocoaControlMBS2->GetView = [this](NativeViewHost* host) { return CocoaControlMBS2_GetView(host); };
    CocoaControlMBS1->GetView = [this](NativeViewHost* host) { return CocoaControlMBS1_GetView(host); };
}

void ServiceWindow::createFeedbackPage(QWidget* page)
{
    // GroupBox1 sits at the message frame's window position 267,259. The text area inside it, at
    // 294,288, lands at 27,29 within it.
    GroupBox1 = frame(page, "GroupBox1", kMessageFrame, 379, 291);
    tFeedbackDiscription = textArea(GroupBox1, "tFeedbackDiscription", 294, 288, 336, 249);
    Label3 = label(GroupBox1, "Label3", kMessageFrame, 294, 267, 100, 20, ServiceLang::service_label_feedback(), 12, Qt::AlignLeft);
    GroupBox2 = frame(page, "GroupBox2", kPersonalFrame, 379, 116);
    tFeedbackName = field(GroupBox2, "tFeedbackName", 406, 145);
    Label4 = label(GroupBox2, "Label4", kPersonalFrame, 294, 146, 100, 20, ServiceLang::service_label_name(), 12, Qt::AlignRight);
    Label5 = label(GroupBox2, "Label5", kPersonalFrame, 294, 177, 100, 20, ServiceLang::service_label_company(), 12, Qt::AlignRight);
    tFeedbackCompany = field(GroupBox2, "tFeedbackCompany", 406, 177);
    tFeedbackEmail = field(GroupBox2, "tFeedbackEmail", 406, 211);
    Label6 = label(GroupBox2, "Label6", kPersonalFrame, 294, 211, 100, 20, ServiceLang::service_label_email(), 12, Qt::AlignRight);
    PFeedbackClassification = place(new PillButton(page), "PFeedbackClassification", kPage, 565, 104, 150, 19);
    Label7 = label(page, "Label7", kPage, 403, 103, 150, 20, ServiceLang::service_label_classification(), 12, Qt::AlignRight);
    Label8 = label(page, "Label8", kPage, 403, 81, 150, 20, ServiceLang::service_label_version(), 12, Qt::AlignRight);
    LFeedbackVersion = label(page, "LFeedbackVersion", kPage, 565, 81, 150, 20, QStringLiteral("Untitled"), 12, Qt::AlignLeft);
    lFeedbackProduct = label(page, "lFeedbackProduct", kPage, 565, 57, 150, 20, QStringLiteral("Untitled"), 12, Qt::AlignLeft);
    Label9 = label(page, "Label9", kPage, 403, 57, 150, 20, ServiceLang::service_label_product(), 12, Qt::AlignRight);
    // The side panel is placed at kSidePanel's own window position, so its children, placed
    // relative to kSidePanel, land inside it. The first box, at 674,137, sits at 16,6.
    Canvas2 = place(new SidePanel(page), "Canvas2", kPage, 658, 131, 200, 419);
    checkFeedbackPersonalInfo = sideBox(Canvas2, "checkFeedbackPersonalInfo", 137, ServiceLang::service_chk_personal_infos());
    Label1 = sideText(Canvas2, "Label1", 176, 71, 259 - 176 - 2, ServiceLang::service_label_personal_text());
    checkFeedbackAppInfo = sideBox(Canvas2, "checkFeedbackAppInfo", 259, ServiceLang::service_chk_app_informations());
    Label2 = sideText(Canvas2, "Label2", 301, 79, 397 - 301 - 2, ServiceLang::service_label_app_text());
    PillButton1 = place(new PillButton(Canvas2), "PillButton1", kSidePanel, 674, 397, 168, 19);
    // Hosts the native send button, 168 by 22, which the button created by
    // CocoaControlMBS2_GetView fills.
    CocoaControlMBS2 = place(new NativeViewHost(Canvas2), "CocoaControlMBS2", kSidePanel, 674, 515, 168, 22);
    Label10 = label(page, "Label10", kPage, 406, 14, 312, 31, ServiceLang::service_label_feedback(), 20, Qt::AlignHCenter);

    // Fields and pop-ups are named by the captions beside them.
    Label3->setBuddy(tFeedbackDiscription);
    Label4->setBuddy(tFeedbackName);
    Label5->setBuddy(tFeedbackCompany);
    Label6->setBuddy(tFeedbackEmail);
    Label7->setBuddy(PFeedbackClassification);

    // Sets the tab order within the form; the constructor's completeTabChain continues from this
    // order.
    QWidget::setTabOrder(tFeedbackDiscription, tFeedbackName);
    QWidget::setTabOrder(tFeedbackName, tFeedbackCompany);
    QWidget::setTabOrder(tFeedbackCompany, tFeedbackEmail);
}

void ServiceWindow::createBugreportPage(QWidget* page)
{
    Label18 = label(page, "Label18", kPage, 403, 103, 150, 20, ServiceLang::service_label_classification(), 12, Qt::AlignRight);
    PBugClassification = place(new PillButton(page), "PBugClassification", kPage, 565, 104, 150, 19);
    lBugProduct = label(page, "lBugProduct", kPage, 565, 57, 150, 20, QStringLiteral("Untitled"), 12, Qt::AlignLeft);
    LBugVersion = label(page, "LBugVersion", kPage, 565, 81, 150, 20, QStringLiteral("Untitled"), 12, Qt::AlignLeft);
    Label19 = label(page, "Label19", kPage, 403, 81, 150, 20, ServiceLang::service_label_version(), 12, Qt::AlignRight);
    Label20 = label(page, "Label20", kPage, 403, 57, 150, 20, ServiceLang::service_label_product(), 12, Qt::AlignRight);
    Label21 = label(page, "Label21", kPage, 403, 14, 343, 31, ServiceLang::service_label_bugreport(), 20, Qt::AlignHCenter);
    GroupBox4 = frame(page, "GroupBox4", kPersonalFrame, 379, 116);
    tBugName = field(GroupBox4, "tBugName", 406, 145);
    Label15 = label(GroupBox4, "Label15", kPersonalFrame, 294, 146, 100, 20, ServiceLang::service_label_name(), 12, Qt::AlignRight);
    Label16 = label(GroupBox4, "Label16", kPersonalFrame, 294, 177, 100, 20, ServiceLang::service_label_company(), 12, Qt::AlignRight);
    tBugCompany = field(GroupBox4, "tBugCompany", 406, 177);
    tBugEmail = field(GroupBox4, "tBugEmail", 406, 211);
    Label17 = label(GroupBox4, "Label17", kPersonalFrame, 294, 211, 100, 20, ServiceLang::service_label_email(), 12, Qt::AlignRight);
    GroupBox3 = frame(page, "GroupBox3", kMessageFrame, 380, 291);
    // The bug form splits the message frame into a shorter description area and a taller steps
    // area, both placed relative to kMessageFrame.
    tBugDiscription = textArea(GroupBox3, "tBugDiscription", 294, 288, 337, 80);
    tBugSteps = textArea(GroupBox3, "tBugSteps", 297, 401, 334, 135);
    Label13 = label(GroupBox3, "Label13", kMessageFrame, 294, 267, 126, 20, ServiceLang::service_label_description(), 12, Qt::AlignLeft);
    Label14 = label(GroupBox3, "Label14", kMessageFrame, 297, 380, 123, 20, ServiceLang::service_label_steps(), 12, Qt::AlignLeft);
    Canvas3 = place(new SidePanel(page), "Canvas3", kPage, 658, 131, 200, 419);
    checkBugPersonalInfo = sideBox(Canvas3, "checkBugPersonalInfo", 137, ServiceLang::service_chk_personal_infos());
    Label11 = sideText(Canvas3, "Label11", 176, 71, 259 - 176 - 2, ServiceLang::service_label_personal_text());
    checkBugAppInfo = sideBox(Canvas3, "checkBugAppInfo", 259, ServiceLang::service_chk_app_informations());
    Label12 = sideText(Canvas3, "Label12", 301, 79, 397 - 301 - 2, ServiceLang::service_label_app_text());
    PillButton2 = place(new PillButton(Canvas3), "PillButton2", kSidePanel, 674, 397, 168, 19);
    CocoaControlMBS1 = place(new NativeViewHost(Canvas3), "CocoaControlMBS1", kSidePanel, 674, 515, 168, 22);

    Label13->setBuddy(tBugDiscription);
    Label14->setBuddy(tBugSteps);
    Label15->setBuddy(tBugName);
    Label16->setBuddy(tBugCompany);
    Label17->setBuddy(tBugEmail);
    Label18->setBuddy(PBugClassification);

    // Personal fields come before the text areas here, the reverse of the feedback page, matching
    // the list passed to completeTabChain.
    QWidget::setTabOrder(tBugName, tBugCompany);
    QWidget::setTabOrder(tBugCompany, tBugEmail);
    QWidget::setTabOrder(tBugEmail, tBugDiscription);
    QWidget::setTabOrder(tBugDiscription, tBugSteps);
}

void ServiceWindow::createReleaseNotesPage(QWidget* page)
{
    Label22 = label(page, "Label22", kPage, 403, 14, 343, 31, QStringLiteral("Release Notes"), 20, Qt::AlignHCenter);
    PillButton3 = place(new PillButton(page), "PillButton3", kPage, 499, 57, 150, 19);
    // It picks the version whose notes show, as the version line of the other pages says.
    PillButton3->setAccessibleName(ServiceLang::service_label_version());
    TextArea1 = place(new QTextEdit(page), "TextArea1", kPage, 275, 95, 583, 455);
    TextArea1->setReadOnly(true);
    Label22->setBuddy(TextArea1);
    // Read-only, but reached by Tab, with a caret the arrows move (not drawn, so that the notes look
    // as they do): a keyboard user scrolls them, a reader reads them line by line.
    TextArea1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    TextArea1->setCursorWidth(0);
    TextArea1->setFrameShape(QFrame::NoFrame);
    TextArea1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TextArea1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    fixInk(TextArea1, kNotesBackground);
    TextArea1->setAutoFillBackground(true);
    // A one-pixel grey rule under the version picker, drawn as a QFrame whose auto-filled window
    // colour is set in its palette.
    Line1 = place(new QFrame(page), "Line1", kPage, 275, 84, 581, 1);
    Line1->setAutoFillBackground(true);
    QPalette rule = Line1->palette();
    rule.setColor(QPalette::Window, QColor(127, 127, 127));
    Line1->setPalette(rule);
}

// Each control's open handler runs once, at construction. Initialise runs before Open, so the
// list's font, sizes and colours are set before any row is added.
void ServiceWindow::runOpenHandlers()
{
    CenterList_Initialise();
    CenterList_Open();
    Canvas1->setPixmap(QPixmap::fromImage(pictureImage(logo_servicecenter())));
    tFeedbackName_Open();
    tFeedbackEmail_Open();
    PFeedbackClassification_Open();
    LFeedbackVersion_Open();
    lFeedbackProduct_Open();
    PillButton1_Open();
    CocoaControlMBS2->openView();
    PBugClassification_Open();
    lBugProduct_Open();
    LBugVersion_Open();
    tBugName_Open();
    tBugEmail_Open();
    PillButton2_Open();
    CocoaControlMBS1->openView();
    PillButton3_Open();
    TextArea1_Open();
}

// --- the source list -----------------------------------------------------------------------------

void ServiceWindow::CenterList_Initialise()
{
    // The list uses the window's own font at 11 pixels.
    QFont small = font();
    small.setPixelSize(11);
    CenterList->font = small;
    CenterList->textSize = 0;
    CenterList->margin = 10;
    CenterList->indentAmount = 10;
    CenterList->rowHeight = 38;
    CenterList->dividerIndent = 8;
    CenterList->BackgroundColor = QColor(221, 227, 234);
    CenterList->BackgroundColorDisabled = QColor(237, 237, 237);
}

void ServiceWindow::CenterList_Open()
{
    // Rows, in order: a title, release notes, a divider, a second title, then bug report and
    // feedback. Each item carries the tag that CenterList_ItemSelected matches.
    CenterList->AddTitle(SourceListTitle(CenterList, ServiceLang::service_list_titel_app(), false));
    CenterList->AddItem(ServiceLang::service_list_item_release_notes(), pictureImage(release_notes()),
                        QStringLiteral("releasenotes"));
    CenterList->AddDivider();
    CenterList->AddTitle(SourceListTitle(CenterList, ServiceLang::service_list_titel_service(), false));
    CenterList->AddItem(ServiceLang::service_list_item_bugreport(), pictureImage(bugreport()), QStringLiteral("bugreport"));
    CenterList->AddItem(ServiceLang::service_list_item_feddback(), pictureImage(feedback()), QStringLiteral("feedback"));
}

// A null item, or any tag other than the three, leaves the panel on its current page.
void ServiceWindow::CenterList_ItemSelected(SourceListRow* item)
{
    const QString tag = item ? item->rowTag() : QString();
    if (textEquals(tag, QStringLiteral("bugreport")))
        CenterPanel->setCurrentIndex(1);
    else if (textEquals(tag, QStringLiteral("feedback")))
        CenterPanel->setCurrentIndex(2);
    else if (textEquals(tag, QStringLiteral("releasenotes")))
        CenterPanel->setCurrentIndex(3);
}

// --- the two forms -------------------------------------------------------------------------------

QString ServiceWindow::typedText(const QPlainTextEdit* area)
{
    // Each line as it stands (no-break spaces and other separators included), the line ends as "\n".
    QStringList lines;
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    // A document always has at least one block, so an empty area gives an empty string. Text
    // ending in a line end gives a trailing "\n".
    return lines.join(QLatin1Char('\n'));
}

QString ServiceWindow::productName(const QString& applicationName)
{
    // Returns the part before the first dot, or the whole name when it has none. For example,
    // "Tool.app" gives "Tool" and "" gives "".
    return applicationName.section(QLatin1Char('.'), 0, 0);
}

void ServiceWindow::tFeedbackName_Open() { tFeedbackName->setText(SystemInformation::UserName()); }
void ServiceWindow::tFeedbackEmail_Open() { prefillEmail(tFeedbackEmail); }

void ServiceWindow::PFeedbackClassification_Open()
{
    fillClassification(PFeedbackClassification, {ServiceLang::service_pop_feedback1(), ServiceLang::service_pop_feedback2(),
                                                  ServiceLang::service_pop_feedback3()});
}

// The picked row becomes the caption, which is what shows the current choice.
void ServiceWindow::PFeedbackClassification_MenuAction(const QString& text) { PFeedbackClassification->setCaption(text); }
void ServiceWindow::LFeedbackVersion_Open() { LFeedbackVersion->setText(AppInfo::VersionLabelText()); }
void ServiceWindow::lFeedbackProduct_Open() { lFeedbackProduct->setText(productName(QCoreApplication::applicationName())); }
void ServiceWindow::PillButton1_Open() { PillButton1->setCaption(ServiceLang::service_button_app_infos()); }
// Both forms' buttons show the same applicationInfos window, asked for with this window.
void ServiceWindow::PillButton1_ButtonAction() { applicationInfos::instance(this)->Show(); }

QWidget* ServiceWindow::CocoaControlMBS2_GetView(NativeViewHost* host)
{
    // Any earlier button is deleted before a new one is made, so each request from the host
    // replaces the last one.
    delete FeedbackButton;
    FeedbackButton = senderButton(host, 1, ServiceLang::service_button_send_feedback());
    return FeedbackButton;
}

void ServiceWindow::PBugClassification_Open()
{
    fillClassification(PBugClassification,
                       {ServiceLang::service_pop_clasification1(), ServiceLang::service_pop_clasification2(),
                        ServiceLang::service_pop_clasification3(), ServiceLang::service_pop_clasification4(),
                        ServiceLang::service_pop_clasification5(), ServiceLang::service_pop_clasification6(),
                        ServiceLang::service_pop_clasification7(), ServiceLang::service_pop_clasification8(),
                        ServiceLang::service_pop_clasification9()});
}

void ServiceWindow::PBugClassification_MenuAction(const QString& text) { PBugClassification->setCaption(text); }
void ServiceWindow::lBugProduct_Open() { lBugProduct->setText(productName(QCoreApplication::applicationName())); }
void ServiceWindow::LBugVersion_Open() { LBugVersion->setText(AppInfo::VersionLabelText()); }
void ServiceWindow::tBugName_Open() { tBugName->setText(SystemInformation::UserName()); }
void ServiceWindow::tBugEmail_Open() { prefillEmail(tBugEmail); }
void ServiceWindow::PillButton2_Open() { PillButton2->setCaption(ServiceLang::service_button_app_infos()); }
void ServiceWindow::PillButton2_ButtonAction() { applicationInfos::instance(this)->Show(); }

QWidget* ServiceWindow::CocoaControlMBS1_GetView(NativeViewHost* host)
{
    delete BugreportButton;
    // SenderType 0 marks this as the bug report button, against 1 for feedback.
    BugreportButton = senderButton(host, 0, ServiceLang::service_button_send_bugreport());
    return BugreportButton;
}

// --- the release notes ---------------------------------------------------------------------------

void ServiceWindow::PillButton3_Open()
{
    PillButton3->setHasMenu(true);
    // The caption shows the single version, while the menu offers all versions, a divider and that
    // same version.
    PillButton3->setCaption(QStringLiteral("Version 1.0.0"));
    PillButton3->AddRow(ServiceLang::service_label_releasenote_all());
    PillButton3->AddDivider();
    PillButton3->AddRow(QStringLiteral("Version 1.0.0"));
}

// Only the caption changes; the notes shown stay the same whatever is picked.
void ServiceWindow::PillButton3_MenuAction(const QString& text) { PillButton3->setCaption(text); }

void ServiceWindow::TextArea1_Open()
{
    // The two lines are translated texts, with English defaults.
    fillReleaseNotes(TextArea1, ServiceLang::service_releasenote_line1(), ServiceLang::service_releasenote_line2());
}

void ServiceWindow::fillReleaseNotes(QTextEdit* area, const QString& line1, const QString& line2)
{
    area->setPlainText(line1 + QLatin1Char('\n') + line2);
    // A fixed run of 13 characters, kept inside the text.
    QTextCursor cursor(area->document());
    // characterCount includes the final paragraph separator, so subtracting one gives the text
    // length, and the run stops at 13 or at the text's end. "Version 1.0.0", the English first
    // line, is exactly 13 characters long, so only that line turns bold.
    const int end = qMin(13, area->document()->characterCount() - 1);
    cursor.setPosition(0);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    cursor.mergeCharFormat(bold);
}

// --- the window ----------------------------------------------------------------------------------

void ServiceWindow::Event_Open()
{
    // -100 marks a value that was never stored. Only top is tested for it, so a stored top with a
    // missing left gives left -100, which onAnyScreen then checks.
    const qint32 top = Preferences::prefData.value(QStringLiteral("service_window_top"), -100).toInt();
    const qint32 left = Preferences::prefData.value(QStringLiteral("service_window_left"), -100).toInt();
    // Never placed, or placed on a monitor that is gone: centre it on the main screen.
    const bool centre = top == -100 || !ScreenPlacement::onAnyScreen(left, top, QSize(kWidth, kHeight));
    if (centre) {
        const QScreen* main = QGuiApplication::primaryScreen();
        const QSize area = main ? main->availableGeometry().size() : QSize(0, 0);
        // Centres within the size of the available area, as offsets from 0,0 rather than from
        // where that area starts. For example, an area 1040 high and a window 560 high give y =
        // 520 - 280 = 240.
        const int y = int(double(area.height()) / 2.0 - kHeight / 2.0);
        const int x = int(double(area.width()) / 2.0 - kWidth / 2.0);
        // With no primary screen the size is zero, so the window goes to minus half its own size.
        move(x, y);
    } else {
        move(left, top);
    }
}

// Shows, raises and activates a window that already exists and may be hidden or behind others.
void ServiceWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void ServiceWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Placing the window before it is shown is not a move of the user's.
    if (isVisible() && event->pos() != event->oldPos())
        Event_Moved();
}

void ServiceWindow::Event_Moved()
{
    // Stores the frame position from x() and y(), the same kind of position move() takes in
    // Event_Open, so a stored place reopens where it was left.
    Preferences::setPrefIntegerValue(QStringLiteral("service_window_left"), x());
    Preferences::setPrefIntegerValue(QStringLiteral("service_window_top"), y());
}

void ServiceWindow::closeEvent(QCloseEvent* event)
{
    // Clearing the pointer here lets instance() build a fresh window right away, even before this
    // one's deletion. Accepting lets the close go ahead, and WA_DeleteOnClose then deletes the
    // window.
    g_window = nullptr;
    event->accept();
}
