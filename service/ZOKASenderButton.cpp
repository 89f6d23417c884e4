/*
 * Sends the service window's bug-report or feedback form. A click picks the page by SenderType and
 * gathers that page's controls into a FormPage. When required text is empty, it shows a warning
 * and sends nothing. Otherwise send builds ten named fields and posts them through the window's
 * sender socket along with the page type. It then shows the sending sheet with a Cancel button and
 * a status line.
 */
#include "service/ZOKASenderButton.h"
#include "controls/PillButton.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "service/ServiceLang.h"
#include "service/ServiceWindow.h"
#include "core/ZOKASenderSocket.h"
#include "core/ZOKAServices.h"
#include "service/sendingWindow.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {
// One page's controls, as the form reads them at the moment of the click.
struct FormPage {
    // 0 for the bug report, 1 for feedback; it selects the form key, sets the socket's type and
    // chooses the status text.
    qint32 type;
    QLabel* product;
    QLabel* version;
    PillButton* classification;
    QCheckBox* personalInfo;
    QLineEdit* name;
    QLineEdit* company;
    QLineEdit* email;
    QPlainTextEdit* description;
    QPlainTextEdit* steps; // none on the feedback page
    QCheckBox* appInfo;
};

FormPage feedbackPage(ServiceWindow* w)
{
    return {1, w->lFeedbackProduct, w->LFeedbackVersion, w->PFeedbackClassification, w->checkFeedbackPersonalInfo,
            w->tFeedbackName, w->tFeedbackCompany, w->tFeedbackEmail, w->tFeedbackDiscription, nullptr,
            w->checkFeedbackAppInfo};
}

FormPage bugreportPage(ServiceWindow* w)
{
    return {0, w->lBugProduct, w->LBugVersion, w->PBugClassification, w->checkBugPersonalInfo, w->tBugName,
            w->tBugCompany, w->tBugEmail, w->tBugDiscription, w->tBugSteps, w->checkBugAppInfo};
}

void caution(const QString& message)
{
    // Parented to the service window when one is open, otherwise parentless; its only button is
    // the accepting Close.
    QMessageBox box(QMessageBox::Warning, QString(), message, QMessageBox::NoButton, ServiceWindow::existing());
    box.addButton(ServiceLang::service_text_close(), QMessageBox::AcceptRole);
    MessageDialog::run(box);
}

void send(const FormPage& page)
{
    const bool personal = page.personalInfo->isChecked();
    // With the personal-info box unchecked, Name, Company and eMail are sent as empty strings,
    // while the fields keep their text.
    const auto ifPersonal = [personal](QLineEdit* field) { return personal ? field->text() : QString(); };
    // Steps is empty for feedback, whose page has no steps area; App_Info carries the machine
    // report only when its box is checked.
    const ZOKASenderSocket::Form form = {
        {QStringLiteral("Key"), ZOKASenderButton::formKey(page.type)},
        {QStringLiteral("Application_Name"), page.product->text()},
        {QStringLiteral("Version"), page.version->text()},
        {QStringLiteral("Classification"), page.classification->caption()},
        {QStringLiteral("Name"), ifPersonal(page.name)},
        {QStringLiteral("Company"), ifPersonal(page.company)},
        {QStringLiteral("eMail"), ifPersonal(page.email)},
        {QStringLiteral("Discription"), ServiceWindow::typedText(page.description)},
        {QStringLiteral("Steps"), page.steps ? ServiceWindow::typedText(page.steps) : QString()},
        {QStringLiteral("App_Info"), page.appInfo->isChecked() ? ZOKAServices::generateMachineInformations() : QString()},
    };
    ZOKASenderSocket* socket = ServiceWindow::instance()->testSenderSocket;
    // The form and the type are set on the socket before Post is called.
    socket->SetFormData(form);
    socket->type = page.type;
    socket->Post(ZOKASenderSocket::endpointUrl());

    sendingWindow* sheet = sendingWindow::instance();
    sheet->sendingButton->setText(ServiceLang::service_text_cancel());
    // Any type other than 0 shows the feedback status.
    sheet->sendingLabel->setText(page.type == 0 ? ServiceLang::service_sending_status_bugreport()
                                                : ServiceLang::service_sending_status_feeback());
    sheet->show();
}
} // namespace

QString ZOKASenderButton::formKey(qint32 senderType)
{
    // Settings, so that a deployment can change them without a rebuild.
    if (senderType == 0)
        return Preferences::getPrefStringValue(QStringLiteral("service_key_bugreport"), QStringLiteral("gwfsanfaperrdopwjnkc"));
    return Preferences::getPrefStringValue(QStringLiteral("service_key_feedback"), QStringLiteral("emmyecjqpmugqgafxts"));
}

void ZOKASenderButton::Event_Action()
{
    if (SenderType == 0)
        sendBugreport();
    else
        sendFeedback();
}

void ZOKASenderButton::sendFeedback()
{
    const FormPage page = feedbackPage(ServiceWindow::instance());
    // Only a zero-length description is refused; text made of spaces or line breaks alone is sent.
    if (page.description->toPlainText().isEmpty()) {
        caution(ServiceLang::service_warning_feedback());
        return;
    }
    send(page);
}

void ZOKASenderButton::sendBugreport()
{
    const FormPage page = bugreportPage(ServiceWindow::instance());
    // A bug report needs both a description and steps; if either is empty, the warning is shown
    // and nothing is posted.
    if (page.description->toPlainText().isEmpty() || page.steps->toPlainText().isEmpty()) {
        caution(ServiceLang::service_warning_bugreport());
        return;
    }
    send(page);
}
