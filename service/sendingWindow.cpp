/*
 * Shows the progress sheet for one send of the service center's form, kept as a single instance in
 * a guarded pointer that empties when the dialog deletes itself on close. instance() builds and
 * shows the sheet over ServiceWindow::existing(), and showOutcome() later fills the busy bar and
 * renames the button Close. The button, Escape and the close box all end in
 * sendingButton_Action(), which closes the sheet and, while the button still reads the localized
 * Cancel, disconnects the service window's sender socket. m_closing marks a close the sheet began
 * itself, so reject() and closeEvent() let it through instead of looping back into the button
 * action.
 */
#include "service/sendingWindow.h"
#include "controls/PlainLabel.h"
#include "platform/TextEquality.h"
#include "service/ServiceLang.h"
#include "service/ServiceWindow.h"
#include "core/ZOKASenderSocket.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace {
// QPointer goes null when the sheet deletes itself, so instance() builds a fresh sheet after one
// has closed.
QPointer<sendingWindow> g_sheet;
}

sendingWindow* sendingWindow::instance()
{
    if (!g_sheet) {
        // The owner may be nullptr when no service window is open; the sheet is then
        // application-modal and is not centred.
        g_sheet = new sendingWindow(ServiceWindow::existing());
        g_sheet->show();
    }
    return g_sheet;
}

sendingWindow* sendingWindow::existing()
{
    return g_sheet;
}

sendingWindow::sendingWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // Deletion on close is what empties g_sheet through the QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    // A dialog of the service center, framed and titled by the desktop, that blocks only that window:
    // transient for it, so window managers and compositors keep it over it.
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const ServiceWindow* owner = ServiceWindow::existing();
    // Type 0 gives the bug-report title and any other type the feedback title; with no window or
    // no socket it also falls back to bug report.
    const bool feedback = owner && owner->testSenderSocket && owner->testSenderSocket->type != 0;
    setWindowTitle(feedback ? ServiceLang::service_button_send_feedback() : ServiceLang::service_button_send_bugreport());
    setFixedSize(488, 118);

    sendingButton = new QPushButton(QStringLiteral("Cancel"), this);
    sendingButton->setObjectName(QStringLiteral("sendingButton"));
    sendingButton->setGeometry(194, 78, 100, 20);
    sendingButton->setDefault(true);
    connect(sendingButton, &QPushButton::clicked, this, &sendingWindow::sendingButton_Action);

    sendingBar = new QProgressBar(this);
    sendingBar->setObjectName(QStringLiteral("sendingBar"));
    sendingBar->setGeometry(20, 46, 448, 20);
    // A 0..0 range makes Qt draw a moving busy bar with no known progress; showOutcome() later
    // sets it to 1 of 1 so it stands full.
    sendingBar->setRange(0, 0);
    sendingBar->setValue(0);
    sendingBar->setTextVisible(false);
    sendingBar->setAccessibleName(windowTitle());

    sendingLabel = new PlainLabel(QStringLiteral("Sending Bugreport"), this);
    sendingLabel->setObjectName(QStringLiteral("sendingLabel"));
    sendingLabel->setGeometry(20, 14, 448, 20);
    sendingLabel->setAlignment(Qt::AlignCenter);

    if (parent) {
        // Centred over the window it belongs to (where the platform lets a program place windows).
        const QRect over = parent->window()->frameGeometry();
        // Example: a 1000 x 600 frame at (100, 50) places the 488 x 118 sheet at (356, 291).
        move(over.x() + (over.width() - width()) / 2, over.y() + (over.height() - height()) / 2);
    }
}

void sendingWindow::showOutcome(qint32 type, bool delivered)
{
    if (delivered)
        sendingLabel->setText(type == 0 ? ServiceLang::service_sending_status_bugreport_ok()
                                        : ServiceLang::service_sending_status_feedback_ok());
    else
        sendingLabel->setText(type == 0 ? ServiceLang::service_sending_bugreport_error()
                                        : ServiceLang::service_sending_feedback_error());
    sendingBar->setMaximum(1);
    sendingBar->setValue(1);
    sendingButton->setText(ServiceLang::service_text_close());
}

void sendingWindow::sendingButton_Action()
{
    // The button's text is the only record of whether a send is still under way, and it is read
    // before the sheet closes.
    const bool sending = textEquals(sendingButton->text(), ServiceLang::service_text_cancel());
    closeSheet();
    if (sending) {
        // The socket is disconnected only if a service window is still open.
        if (ServiceWindow* window = ServiceWindow::existing())
            window->testSenderSocket->Disconnect();
    }
}

void sendingWindow::closeSheet()
{
    // Set before close() so that reject() and closeEvent(), which return here while it is false,
    // let this close proceed.
    m_closing = true;
    // Cleared at once rather than on deletion, so a call to instance() right after this builds a
    // new sheet.
    if (g_sheet == this)
        g_sheet = nullptr;
    close();
}

void sendingWindow::reject()
{
    if (m_closing)
        QDialog::reject();
    else
        sendingButton_Action();
}

void sendingWindow::closeEvent(QCloseEvent* event)
{
    // Any close the sheet did not start is refused and turned into the button's action, which
    // closes again with m_closing set.
    if (!m_closing) {
        event->ignore();
        sendingButton_Action();
        return;
    }
    QDialog::closeEvent(event);
}
