// Sending a service form: what goes over the wire to a real endpoint on 127.0.0.1, what validation
// stops, and the state the progress sheet shows for each outcome.
#include "controls/PillButton.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "platform/SyslogClient.h"
#include "service/ServiceLang.h"
#include "service/ServiceWindow.h"
#include "service/ZOKASenderButton.h"
#include "core/ZOKASenderSocket.h"
#include "core/ZOKAServices.h"
#include "service/sendingWindow.h"
#include "support/LocalWebServer.h"
#include "support/TestApp.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QtTest>
#include <memory>

using Form = QList<QPair<QString, QString>>;

namespace {
// Every test routes and checks this path. The sending sheet's look test uses the same one.
const QByteArray kPath = "/cgi-bin/sender.cgi/sender/";

// A Page gathers one form's widgets, so each test runs the same steps on either form. The feedback
// form has no steps field, so steps is null there.
struct Page {
    QPlainTextEdit* description;
    QPlainTextEdit* steps;
    QLineEdit* name;
    QLineEdit* company;
    QLineEdit* email;
    QCheckBox* personal;
    QCheckBox* appInfo;
    PillButton* classification;
    ZOKASenderButton* send;
};

// When feedback is true, the feedback form's widgets are returned; otherwise the bug report's, in
// the same field order.
Page pageOf(ServiceWindow* w, bool feedback)
{
    if (feedback)
        return {w->tFeedbackDiscription, nullptr, w->tFeedbackName, w->tFeedbackCompany, w->tFeedbackEmail,
                w->checkFeedbackPersonalInfo, w->checkFeedbackAppInfo, w->PFeedbackClassification, w->FeedbackButton};
    return {w->tBugDiscription, w->tBugSteps, w->tBugName, w->tBugCompany, w->tBugEmail, w->checkBugPersonalInfo,
            w->checkBugAppInfo, w->PBugClassification, w->BugreportButton};
}

// Chooses a row of a pill's menu as the user does.
void chooseRow(PillButton* pill, const QString& text)
{
    // Every action whose text matches is triggered. If none matches, nothing changes, and the
    // caption check after the call catches it.
    for (QAction* action : pill->menu()->actions()) {
        if (action->text() == text)
            action->trigger();
    }
}
} // namespace

class TestServiceSender : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void formCarriesEveryValueAsTyped_data();
    void formCarriesEveryValueAsTyped();
    void boxesDecidePersonalFieldsAndReport_data();
    void boxesDecidePersonalFieldsAndReport();
    void keysComeFromTheSettings();
    void validationSendsNothing_data();
    void validationSendsNothing();
    void outcomeShowsInTheSheet_data();
    void outcomeShowsInTheSheet();
    void cancelEndsTheRequestForGood_data();
    void cancelEndsTheRequestForGood();
    void closeAfterTheOutcomeOnlyCloses();

private:
    ServiceWindow* open();
    void waitForRequest(int count = 1);
    // The form endpoint answers with this status; 0 never answers.
    void answerWith(int status, bool endless = false);

    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<LocalWebServer> m_endpoint;
    std::unique_ptr<SyslogClient> m_log;
    // Each message box shown during a test adds one line here, through the answerer set in init.
    QStringList m_cautions;
};

void TestServiceSender::init()
{
    m_app = std::make_unique<TestApp>();
    Preferences::init();
    m_endpoint = std::make_unique<LocalWebServer>();
    // Every test starts with a plain 200 answer, and individual tests route another one over it.
    answerWith(200);
    // The host is set before any window opens in the test, and cleanup clears it again.
    qputenv("RESTOLO_SERVICE_HOST", m_endpoint->base().toUtf8());
    // Reports made here go to a socket nobody reads, never to the machine's log.
    m_log = std::make_unique<SyslogClient>(QStringLiteral("test"), m_app->folders().root() + QStringLiteral("/no-log"));
    ZOKAServices::setSystemLog(m_log.get());
    m_cautions.clear();
    // Each box is recorded as "text | first button", with " | caution" added for a warning icon.
    // Answering with the first button means no modal box ever waits for a person.
    MessageDialog::setAnswerer([this](QMessageBox& box) -> QAbstractButton* {
        m_cautions << box.text() + QStringLiteral(" | ") + box.buttons().value(0)->text()
                          + (box.icon() == QMessageBox::Warning ? QStringLiteral(" | caution") : QString());
        return box.buttons().value(0);
    });
}

void TestServiceSender::cleanup()
{
    if (ServiceWindow* w = ServiceWindow::existing())
        w->close();
    flushDeferredDeletes();
    // The answerer is reset so no later code calls into this test object after it is gone.
    MessageDialog::setAnswerer({});
    ZOKAServices::setSystemLog(nullptr);
    qunsetenv("RESTOLO_SERVICE_HOST");
    // The endpoint is destroyed before the TestApp, and after the windows that could still be
    // talking to it have closed.
    m_endpoint.reset();
    m_app.reset();
}

ServiceWindow* TestServiceSender::open()
{
    ServiceWindow* w = ServiceWindow::instance();
    w->Show();
    return w;
}

void TestServiceSender::waitForRequest(int count)
{
    // Requests can take up to 10 s to arrive before the test fails.
    QTRY_COMPARE_WITH_TIMEOUT(m_endpoint->received.size(), count, 10000);
}

void TestServiceSender::answerWith(int status, bool endless)
{
    // Status 0 means the hanging response, which never answers. Any other status gets a text/plain
    // page with the body "received".
    LocalWebServer::Response response = status == 0 ? LocalWebServer::hanging()
                                                    : LocalWebServer::page("received", status, "text/plain");
    // The endless flag is carried over, so outcomeShowsInTheSheet can test answers whose body
    // never finishes.
    response.neverEnd = endless;
    m_endpoint->route(QString::fromLatin1(kPath), response);
}

void TestServiceSender::formCarriesEveryValueAsTyped_data()
{
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("company");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("classification");
    QTest::addColumn<QByteArray>("nameOnTheWire");

    // On the wire, a typed "+" becomes %2B, "&" becomes %26 and a blank becomes "+". So "Jo + Ann
    // & Co" becomes Jo+%2B+Ann+%26+Co.
    QTest::newRow("feedback, reserved characters")
        << true << "Jo + Ann & Co" << "a=b&c=d" << "x+y@example.org" << "100% sure? key=value&Key=evil" << ""
        << "Feature Request" << QByteArray("Jo+%2B+Ann+%26+Co");
    // Non-ASCII text is percent-encoded as UTF-8 bytes. For example, "ü" is %C3%BC and "ß" is
    // %C3%9F.
    QTest::newRow("feedback, umlauts, emoji, line breaks")
        << true << QString::fromUtf8("Jürgen Größe") << QString::fromUtf8("Ölmühle ☕") << "j@example.org"
        << QString::fromUtf8("Zeile eins\nZeile zwei 😀\n\tEnde\n") << "" << "Suggestion"
        << QByteArray("J%C3%BCrgen+Gr%C3%B6%C3%9Fe");
    // Leading, trailing and doubled blanks are kept, so "  two  blanks  " goes out as
    // ++two++blanks++.
    QTest::newRow("bug report, blanks and empty values")
        << false << "  two  blanks  " << "" << "" << " " << "1. open\n2. click %20 + %2B" << "Data loss"
        << QByteArray("++two++blanks++");
    QTest::newRow("bug report, everything reserved")
        << false << "&&&" << "===" << "%%%" << "+ + +" << "a&b=c%d+e f" << "Userbility" << QByteArray("%26%26%26");
    // Each name character is one wire byte, so 40000 n's arrive as 40000 n's. The length is above
    // 32,767, the largest signed 16-bit value.
    QTest::newRow("bug report, separators as typed, a name past 32,767 characters")
        << false << QString(40000, QLatin1Char('n')) << QString(33000, QLatin1Char('c')) << "e@example.org"
        << QStringLiteral("10") + QChar(QChar::Nbsp) + QStringLiteral("km") << QStringLiteral("a") + QChar(QChar::LineSeparator)
               + QStringLiteral("b\nc") << "Crash" << QByteArray(40000, 'n');
}

void TestServiceSender::formCarriesEveryValueAsTyped()
{
    QFETCH(bool, feedback);
    QFETCH(QString, name);
    QFETCH(QString, company);
    QFETCH(QString, email);
    QFETCH(QString, description);
    QFETCH(QString, steps);
    QFETCH(QString, classification);
    QFETCH(QByteArray, nameOnTheWire);
    ServiceWindow* w = open();
    const Page page = pageOf(w, feedback);
    page.name->setText(name);
    page.company->setText(company);
    page.email->setText(email);
    page.description->setPlainText(description);
    // Only the bug report form has a steps field.
    if (page.steps)
        page.steps->setPlainText(steps);
    // The personal box is checked so name, company and email are sent filled in, as
    // boxesDecidePersonalFieldsAndReport shows.
    page.personal->setChecked(true);
    chooseRow(page.classification, classification);
    // A matching caption proves chooseRow found and triggered the row.
    QCOMPARE(page.classification->caption(), classification);

    page.send->click();
    waitForRequest();
    const LocalWebServer::Request request = m_endpoint->received.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, kPath);
    QCOMPARE(request.contentType, QByteArray("application/x-www-form-urlencoded"));
    // Ten pairs: nothing typed adds, splits or renames a field.
    QCOMPARE(request.body.count('&'), 9);
    QCOMPARE(request.body.count('='), 10);
    // On the wire: blanks as "+", never a raw blank.
    QVERIFY(!request.body.contains(' '));
    // Name is the fifth pair, at index 4 after the split.
    QCOMPARE(request.body.split('&').value(4), "Name=" + nameOnTheWire);

    const QLabel* product = feedback ? w->lFeedbackProduct : w->lBugProduct;
    const QLabel* version = feedback ? w->LFeedbackVersion : w->LBugVersion;
    // The decoded form is compared pair by pair in this order. Steps is empty on the feedback
    // form, and App_Info is empty with the report box left as the page opens.
    const Form expected = {
        {"Key", feedback ? "emmyecjqpmugqgafxts" : "gwfsanfaperrdopwjnkc"},
        {"Application_Name", product->text()},
        {"Version", version->text()},
        {"Classification", classification},
        {"Name", name},
        {"Company", company},
        {"eMail", email},
        {"Discription", description},
        {"Steps", feedback ? QString() : steps},
        {"App_Info", QString()},
    };
    // The comparison is on the decoded values, so every typed value, including line breaks, tabs
    // and emoji, must come back exactly.
    QCOMPARE(LocalWebServer::decodeForm(request.body), expected);
    // The version label's text is sent whole, including its "Version: " prefix.
    QVERIFY(version->text().startsWith(QLatin1String("Version: ")));

    // The page keeps what was typed, and a second click sends it again.
    QCOMPARE(ServiceWindow::typedText(page.description), description);
    // The sheet's button turning to Close marks the outcome. Clicking it closes the sheet before
    // the second send.
    QTRY_COMPARE(sendingWindow::existing()->sendingButton->text(), ServiceLang::service_text_close());
    sendingWindow::existing()->sendingButton->click();
    page.send->click();
    waitForRequest(2);
    // The second request's body must match the first, byte for byte.
    QCOMPARE(m_endpoint->received.at(1).body, request.body);
}

void TestServiceSender::boxesDecidePersonalFieldsAndReport_data()
{
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<bool>("personal");
    QTest::addColumn<bool>("appInfo");
    QTest::newRow("feedback, both boxes off") << true << false << false;
    QTest::newRow("feedback, report on") << true << false << true;
    QTest::newRow("bug report, personal on") << false << true << false;
    QTest::newRow("bug report, both on") << false << true << true;
}

void TestServiceSender::boxesDecidePersonalFieldsAndReport()
{
    QFETCH(bool, feedback);
    QFETCH(bool, personal);
    QFETCH(bool, appInfo);
    const Page page = pageOf(open(), feedback);
    page.name->setText(QStringLiteral("Name"));
    page.company->setText(QStringLiteral("Company"));
    page.email->setText(QStringLiteral("mail@example.org"));
    page.description->setPlainText(QStringLiteral("text"));
    if (page.steps)
        page.steps->setPlainText(QStringLiteral("steps"));
    page.personal->setChecked(personal);
    page.appInfo->setChecked(appInfo);
    page.send->click();
    waitForRequest();
    const Form form = LocalWebServer::decodeForm(m_endpoint->received.first().body);
    // There are always ten fields. Fields left out by an unchecked box are sent empty rather than
    // dropped.
    QCOMPARE(form.size(), 10);
    // Index 4 to 6 are Name, Company and eMail. They carry the typed values only with the personal
    // box checked.
    QCOMPARE(form.at(4).second, personal ? QStringLiteral("Name") : QString());
    QCOMPARE(form.at(5).second, personal ? QStringLiteral("Company") : QString());
    QCOMPARE(form.at(6).second, personal ? QStringLiteral("mail@example.org") : QString());
    // Index 9 is App_Info. With the box checked it carries the machine report, which starts the
    // same way as in the viewer test.
    if (appInfo) {
        QVERIFY(form.at(9).second.startsWith(QLatin1String("Current date: ")));
        QVERIFY(form.at(9).second.contains(QLatin1String("\nNetwork Inteface count: ")));
    } else {
        QCOMPARE(form.at(9).second, QString());
    }
}

void TestServiceSender::keysComeFromTheSettings()
{
    // The keys are stored in the settings before the service center opens.
    Preferences::setPrefStringValue(QStringLiteral("service_key_feedback"), QStringLiteral("deployed-feedback-key"));
    Preferences::setPrefStringValue(QStringLiteral("service_key_bugreport"), QStringLiteral("deployed-bug-key"));
    ServiceWindow* w = open();
    w->tFeedbackDiscription->setPlainText(QStringLiteral("x"));
    w->FeedbackButton->click();
    waitForRequest();
    // The key is always the first pair of the form.
    QCOMPARE(LocalWebServer::decodeForm(m_endpoint->received.at(0).body).at(0),
             (QPair<QString, QString>("Key", "deployed-feedback-key")));
    // The first sheet is closed before the bug report is sent.
    sendingWindow::existing()->sendingButton->click();
    w->tBugDiscription->setPlainText(QStringLiteral("x"));
    w->tBugSteps->setPlainText(QStringLiteral("y"));
    w->BugreportButton->click();
    waitForRequest(2);
    QCOMPARE(LocalWebServer::decodeForm(m_endpoint->received.at(1).body).at(0),
             (QPair<QString, QString>("Key", "deployed-bug-key")));
}

void TestServiceSender::validationSendsNothing_data()
{
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("message");
    // All bug report rows expect the same warning: a missing description, missing steps or both
    // are each enough to stop the send.
    const QString bug = ServiceLang::service_warning_bugreport();
    QTest::newRow("feedback without text") << true << "" << "" << ServiceLang::service_warning_feedback();
    QTest::newRow("bug report without anything") << false << "" << "" << bug;
    QTest::newRow("bug report without steps") << false << "it crashed" << "" << bug;
    QTest::newRow("bug report without description") << false << "" << "1. start" << bug;
}

void TestServiceSender::validationSendsNothing()
{
    QFETCH(bool, feedback);
    QFETCH(QString, description);
    QFETCH(QString, steps);
    QFETCH(QString, message);
    const Page page = pageOf(open(), feedback);
    page.description->setPlainText(description);
    if (page.steps)
        page.steps->setPlainText(steps);
    page.send->click();
    // Exactly one message box appears: the warning text, a Close button and the warning icon.
    QCOMPARE(m_cautions, QStringList{message + QStringLiteral(" | Close | caution")});
    QVERIFY(!sendingWindow::existing());
    // The 300 ms wait gives a request that went out anyway time to reach the server before the
    // count is checked.
    QTest::qWait(300);
    QCOMPARE(m_endpoint->received.size(), 0);
    // A blocked send leaves the typed text in place.
    QCOMPARE(ServiceWindow::typedText(page.description), description);

    // Blanks and line breaks are text: the form goes.
    page.description->setPlainText(QStringLiteral(" \n "));
    if (page.steps)
        page.steps->setPlainText(QStringLiteral(" "));
    page.send->click();
    waitForRequest();
    QCOMPARE(LocalWebServer::decodeForm(m_endpoint->received.first().body).at(7).second, QStringLiteral(" \n "));
}

void TestServiceSender::outcomeShowsInTheSheet_data()
{
    QTest::addColumn<bool>("feedback");
    QTest::addColumn<int>("status"); // -1: nobody listens
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("endless");
    QTest::newRow("feedback, 200") << true << 200 << ServiceLang::service_sending_status_feedback_ok() << false;
    QTest::newRow("bug report, 200") << false << 200 << ServiceLang::service_sending_status_bugreport_ok() << false;
    QTest::newRow("bug report, 204") << false << 204 << ServiceLang::service_sending_status_bugreport_ok() << false;
    QTest::newRow("bug report, 500") << false << 500 << ServiceLang::service_sending_bugreport_error() << false;
    QTest::newRow("feedback, 404") << true << 404 << ServiceLang::service_sending_feedback_error() << false;
    QTest::newRow("feedback, 302") << true << 302 << ServiceLang::service_sending_feedback_error() << false;
    QTest::newRow("bug report, connection refused") << false << -1 << ServiceLang::service_sending_bugreport_error() << false;
    // An answer that never ends counts by its status once it passes the bound; its body is not kept.
    QTest::newRow("feedback, 200 that never ends") << true << 200 << ServiceLang::service_sending_status_feedback_ok()
                                                   << true;
    QTest::newRow("bug report, 500 that never ends") << false << 500 << ServiceLang::service_sending_bugreport_error()
                                                     << true;
}

void TestServiceSender::outcomeShowsInTheSheet()
{
    QFETCH(bool, feedback);
    QFETCH(int, status);
    QFETCH(QString, label);
    QFETCH(bool, endless);
    // A negative status stands for nobody listening. A probe listens on port 0 to get a free port,
    // then closes it, so connecting to that port is refused.
    if (status < 0) {
        // A port that was just free and has nobody listening now.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        qputenv("RESTOLO_SERVICE_HOST", QByteArray("http://127.0.0.1:") + QByteArray::number(port));
    }
    // With status -1 the route applies to the local server, which the host no longer points at.
    answerWith(status, endless);
    const Page page = pageOf(open(), feedback);
    page.description->setPlainText(QStringLiteral("text"));
    if (page.steps)
        page.steps->setPlainText(QStringLiteral("steps"));
    page.send->click();

    sendingWindow* sheet = sendingWindow::existing();
    QVERIFY(sheet);
    // Sending, before the outcome can have come.
    QCOMPARE(sheet->sendingLabel->text(), feedback ? ServiceLang::service_sending_status_feeback()
                                                    : ServiceLang::service_sending_status_bugreport());
    // A maximum of 0 makes the QProgressBar show a busy indicator instead of a percentage.
    QCOMPARE(sheet->sendingBar->maximum(), 0);
    QCOMPARE(sheet->sendingButton->text(), ServiceLang::service_text_cancel());
    QCOMPARE(sheet->size(), QSize(488, 118));
    // Titled, and its bar named, after the send it shows.
    const QString task = feedback ? ServiceLang::service_button_send_feedback() : ServiceLang::service_button_send_bugreport();
    QCOMPARE(sheet->windowTitle(), task);
    QCOMPARE(sheet->sendingBar->accessibleName(), task);

    // The button turning to Close marks the outcome, within 10 s.
    QTRY_COMPARE_WITH_TIMEOUT(sheet->sendingButton->text(), ServiceLang::service_text_close(), 10000);
    QCOMPARE(sheet->sendingLabel->text(), label);
    // A maximum of 1 with value 1 gives a full bar for both success and failure. The label tells
    // them apart.
    QCOMPARE(sheet->sendingBar->maximum(), 1);
    QCOMPARE(sheet->sendingBar->value(), 1);
    // The outcome is shown in the same sheet; no new one replaces it.
    QCOMPARE(sendingWindow::existing(), sheet);
    // All connections to the server end, including answers whose body never finishes.
    QTRY_COMPARE(m_endpoint->openConnections(), 0);
}

void TestServiceSender::cancelEndsTheRequestForGood_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

void TestServiceSender::cancelEndsTheRequestForGood()
{
    QFETCH(bool, escape);
    // The endpoint never answers, so the sheet stays in its sending state until it is cancelled.
    answerWith(0); // never answers
    ServiceWindow* w = open();
    w->tFeedbackDiscription->setPlainText(QStringLiteral("text"));
    w->FeedbackButton->click();
    waitForRequest();
    sendingWindow* sheet = sendingWindow::existing();
    QVERIFY(sheet);
    // After 200 ms the sheet must still show Cancel and a busy bar.
    QTest::qWait(200);
    QCOMPARE(sheet->sendingButton->text(), ServiceLang::service_text_cancel());
    QCOMPARE(sheet->sendingBar->maximum(), 0);

    QPointer<sendingWindow> watched = sheet;
    if (escape)
        QTest::keyClick(sheet, Qt::Key_Escape);
    else
        sheet->sendingButton->click();
    // existing() is null right after the cancel, while the object itself is deleted a little
    // later, as the QTRY on watched shows.
    QVERIFY(!sendingWindow::existing());
    QTRY_VERIFY(!watched);
    // The connection is closed, and the aborted request brings no sheet back.
    QTRY_COMPARE_WITH_TIMEOUT(m_endpoint->droppedByClient, 1, 5000);
    // The 500 ms wait lets a late result of the aborted request arrive, to show that it brings no
    // sheet back.
    QTest::qWait(500);
    QVERIFY(!sendingWindow::existing());
    // The socket no longer reports itself as sending.
    QVERIFY(!w->testSenderSocket->isSending());
}

void TestServiceSender::closeAfterTheOutcomeOnlyCloses()
{
    ServiceWindow* w = open();
    w->tFeedbackDiscription->setPlainText(QStringLiteral("text"));
    w->FeedbackButton->click();
    // The default 200 answer is used, so the outcome is success.
    QTRY_COMPARE_WITH_TIMEOUT(sendingWindow::existing()->sendingButton->text(), ServiceLang::service_text_close(), 10000);
    QPointer<sendingWindow> sheet = sendingWindow::existing();
    sheet->sendingButton->click();
    QTRY_VERIFY(!sheet);
    // Closing after the outcome sends nothing more: there is still only one request.
    QCOMPARE(m_endpoint->received.size(), 1);
    // Only the sheet closes; the service center stays open as the same window.
    QCOMPARE(ServiceWindow::existing(), w);
}

QTEST_MAIN(TestServiceSender)
#include "tst_servicesender.moc"
