#include "service/applicationInfos.h"
#include "controls/AccessibleControls.h"
#include "controls/KeyboardAccess.h"
#include "controls/SpellCheckArea.h"
#include "service/ServiceLang.h"
#include "core/ZOKAServices.h"

#include <QCloseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace {
QPointer<applicationInfos> g_window;
}

applicationInfos* applicationInfos::instance(QWidget* owner)
{
    if (!g_window) {
        g_window = new applicationInfos(owner);
        if (owner) {
            QRect over(QPoint(), g_window->size());
            over.moveCenter(owner->window()->geometry().center());
            g_window->setGeometry(over);
        }
        g_window->show();
    }
    return g_window;
}

applicationInfos* applicationInfos::existing()
{
    return g_window;
}

applicationInfos::applicationInfos(QWidget* owner)
    : QWidget(owner ? owner->window() : nullptr)
{
    AccessibleControls::install();
    setAttribute(Qt::WA_DeleteOnClose);
    Layout();
    CreateControls();
    iDetails_Open();
    KeyboardAccess::installWindowKeys(this);
}

void applicationInfos::Layout()
{
    setWindowTitle(ServiceLang::service_appinfo_window_titel());
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
    setMinimumSize(64, 64);
    setMaximumSize(32000, 32000);
    resize(603, 502);
}

void applicationInfos::CreateControls()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_details = new QPlainTextEdit(this);
    m_details->setObjectName(QStringLiteral("iDetails"));
    m_details->setAccessibleName(ServiceLang::service_appinfo_window_titel());
    m_details->setReadOnly(true);
    // A caret the arrows move, so that a reader reads the details line by line; it is not drawn, so
    // that the report looks as it always did (Qt would draw it only until the first focus change).
    m_details->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_details->setCursorWidth(0);
    m_details->setFrameShape(QFrame::NoFrame);
    m_details->setTabChangesFocus(true);
    m_details->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_details->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_details->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont font = m_details->font();
    font.setPixelSize(11);
    m_details->setFont(font);
    // Black on white whatever the theme, as the report's viewer is fixed to.
    QPalette colours = m_details->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    // The selection shows only while the area has the focus (an area without it paints its selection
    // in the inactive colours).
    colours.setBrush(QPalette::Inactive, QPalette::Highlight, Qt::transparent);
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    m_details->setPalette(colours);
    SpellCheckArea::enable(m_details);
    layout->addWidget(m_details);
}

void applicationInfos::iDetails_Open()
{
    m_details->setPlainText(ZOKAServices::generateMachineInformations());
}

void applicationInfos::Show()
{
    show();
    raise();
    activateWindow();
}

void applicationInfos::closeEvent(QCloseEvent* event)
{
    g_window = nullptr;
    event->accept();
}
