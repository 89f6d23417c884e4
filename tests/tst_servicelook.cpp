// The service center's pages, its progress sheet and the About box on a real X server. With
// RESTOLO_SCREENSHOT_DIR set, each is also saved there as a PNG for a person to look at.
#include "controls/SourceList.h"
#include "core/Preferences.h"
#include "platform/SyslogClient.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "service/ZOKASenderButton.h"
#include "core/ZOKAServices.h"
#include "service/sendingWindow.h"
#include "support/LocalWebServer.h"
#include "support/Screenshots.h"
#include "support/TestApp.h"
#include "support/X11TestMain.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>

namespace {
// The window is grabbed from the screen over the rectangle of its client area: its top-left point
// mapped to global coordinates, with the window's size.
QImage grabWidget(QWidget* window)
{
    return grabScreen(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

// This is the path the form endpoint is routed at, so the local server answers the service
// center's post.
const QString kFormPath = QStringLiteral("/cgi-bin/sender.cgi/sender/");

// Once the window is exposed, 200 ms more lets painting finish before any pixel is read. It
// returns false if the window never shows, and callers wrap it in QVERIFY.
bool settle(QWidget* window)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QTest::qWait(200);
    return true;
}

// A point of a control, in the grabbed image of the window.
QPoint inWindow(QWidget* window, QWidget* control, QPoint at)
{
    // The grabbed image starts at the window's (0, 0), so a control's point mapped into the window
    // is also its pixel in the image.
    return control->mapTo(window, at);
}
} // namespace

class TestServiceLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void pages_data();
    void pages();
    void progressSheet();
    void aboutBox();

private:
    // Each test gets its own TestApp, made in init and dropped last in cleanup.
    std::unique_ptr<TestApp> m_app;
    // Reports go to a socket path under the test's root folder rather than to the machine's log.
    std::unique_ptr<SyslogClient> m_log;
};

void TestServiceLook::initTestCase()
{
    // Every check reads pixels from the X server. QSKIP in initTestCase skips the whole class on
    // any other platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test X server");
}

void TestServiceLook::init()
{
    m_app = std::make_unique<TestApp>();
    Preferences::init();
    m_log = std::make_unique<SyslogClient>(QStringLiteral("test"), m_app->folders().root() + QStringLiteral("/no-log"));
    ZOKAServices::setSystemLog(m_log.get());
}

void TestServiceLook::cleanup()
{
    // Open windows are closed and their deletion flushed before the log is detached and the app is
    // torn down.
    if (ServiceWindow* w = ServiceWindow::existing())
        w->close();
    if (ZOKAAboutBox* box = ZOKAAboutBox::existing())
        box->close();
    flushDeferredDeletes();
    ZOKAServices::setSystemLog(nullptr);
    // The host variable is cleared so the next test does not inherit an endpoint that no longer
    // exists.
    qunsetenv("RESTOLO_SERVICE_HOST");
    m_app.reset();
}

void TestServiceLook::pages_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("page");
    // An empty tag chooses no row, so the center stays on page 0, the logo.
    QTest::newRow("logo") << "" << 0;
    QTest::newRow("bugreport") << "bugreport" << 1;
    QTest::newRow("feedback") << "feedback" << 2;
    QTest::newRow("releasenotes") << "releasenotes" << 3;
}

void TestServiceLook::pages()
{
    QFETCH(QString, tag);
    QFETCH(int, page);
    ServiceWindow* w = ServiceWindow::instance();
    w->Show();
    // The empty-tag check comes first, so the logo row never matches any row.
    for (int i = 0; i < w->CenterList->rowCount(); ++i) {
        if (!tag.isEmpty() && w->CenterList->row(i)->rowTag() == tag)
            w->CenterList->row(i)->choose();
    }
    // The page index is checked before the screenshot, so a wrong page fails here rather than on
    // pixel colours.
    QCOMPARE(w->CenterPanel->currentIndex(), page);
    QVERIFY(settle(w));
    const QImage shot = grabWidget(w);
    // The file name follows the tag, with "logo" for the empty one. For example, the bug report
    // row saves "service-bugreport".
    saveShot(shot, QStringLiteral("service-") + (tag.isEmpty() ? QStringLiteral("logo") : tag));

    // The list's own background below its rows.
    QCOMPARE(QColor(shot.pixel(inWindow(w, w->CenterList, QPoint(100, 540)))), QColor(221, 227, 234));
    // The colours below are exact RGB values, so any change of palette or theme fails these
    // comparisons.
    if (page == 0) {
        // The logo is there: its badge and lettering are dark on a light card.
        int dark = 0;
        // Pixels with gray below 80 are counted over the whole Canvas1 area. More than 1000 of
        // them means the logo was drawn.
        for (int y = 0; y < w->Canvas1->height(); ++y)
            for (int x = 0; x < w->Canvas1->width(); ++x)
                dark += qGray(shot.pixel(inWindow(w, w->Canvas1, QPoint(x, y)))) < 80;
        QVERIFY(dark > 1000);
    } else if (page == 3) {
        QCOMPARE(QColor(shot.pixel(inWindow(w, w->TextArea1, QPoint(400, 300)))), QColor(237, 237, 237));
        QCOMPARE(QColor(shot.pixel(inWindow(w, w->Line1, QPoint(100, 0)))), QColor(127, 127, 127));
    } else {
        // The bug report page uses Canvas3 and Label11, and the feedback page uses Canvas2 and
        // Label1.
        QWidget* panel = page == 1 ? w->Canvas3 : w->Canvas2;
        QCOMPARE(QColor(shot.pixel(inWindow(w, panel, QPoint(100, 122)))), QColor(218, 223, 230));
        // Text is drawn in the side panel: dark pixels in the explanation's area.
        QWidget* explanation = page == 1 ? static_cast<QWidget*>(w->Label11) : w->Label1;
        int dark = 0;
        for (int y = 0; y < explanation->height(); ++y)
            for (int x = 0; x < explanation->width(); ++x)
                dark += qGray(shot.pixel(inWindow(w, explanation, QPoint(x, y)))) < 90;
        // More than 50 pixels under gray 90 counts as text being present. A blank label stays far
        // below that.
        QVERIFY(dark > 50);
    }
}

void TestServiceLook::progressSheet()
{
    // The endpoint hangs, so the sheet stays in its sending state for the first screenshot.
    LocalWebServer endpoint;
    endpoint.route(kFormPath, LocalWebServer::hanging());
    // The service center is pointed at the local server before the window opens.
    qputenv("RESTOLO_SERVICE_HOST", endpoint.base().toUtf8());
    ServiceWindow* w = ServiceWindow::instance();
    w->Show();
    for (int i = 0; i < w->CenterList->rowCount(); ++i) {
        if (w->CenterList->row(i)->rowTag() == QLatin1String("feedback"))
            w->CenterList->row(i)->choose();
    }
    // The description is filled in so the feedback passes validation and the sheet opens.
    w->tFeedbackDiscription->setPlainText(QStringLiteral("The countdown is lovely."));
    QVERIFY(settle(w));
    w->FeedbackButton->click();
    sendingWindow* sheet = sendingWindow::existing();
    QVERIFY(sheet);
    QVERIFY(settle(sheet));
    // The sheet has a fixed size of 488 by 118.
    QCOMPARE(sheet->size(), QSize(488, 118));
    saveShot(grabWidget(sheet), QStringLiteral("sheet-sending"));
    // Either form of modality passes: isModal() or any window modality other than NonModal.
    QVERIFY(sheet->isModal() || sheet->windowModality() != Qt::NonModal);
    // Waiting for the request means the send has really started before the sheet is cancelled.
    QTRY_COMPARE(endpoint.received.size(), 1);
    // While sending, the sheet's button cancels, and the sheet goes away.
    sheet->sendingButton->click();
    QTRY_VERIFY(!sendingWindow::existing());

    // The route is changed so the second send fails with a 500.
    endpoint.route(kFormPath, LocalWebServer::page("failed", 500, "text/plain"));
    w->FeedbackButton->click();
    sheet = sendingWindow::existing();
    // A maximum of 1 marks that the outcome has arrived, so the failure screenshot shows the final
    // state.
    QTRY_COMPARE(sheet->sendingBar->maximum(), 1);
    QVERIFY(settle(sheet));
    saveShot(grabWidget(sheet), QStringLiteral("sheet-failed"));
}

void TestServiceLook::aboutBox()
{
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    box->Show();
    QVERIFY(settle(box));
    const QImage shot = grabWidget(box);
    saveShot(shot, QStringLiteral("about"));
    // The badge's dark disc in the icon area, blue ink in the link.
    QVERIFY(qGray(shot.pixel(inWindow(box, box->Canvas1, QPoint(60, 128)))) < 100);
    int blue = 0;
    for (int y = 0; y < box->Label4->height(); ++y)
        for (int x = 0; x < box->Label4->width(); ++x) {
            const QRgb p = shot.pixel(inWindow(box, box->Label4, QPoint(x, y)));
            // A pixel counts as blue when its blue value is above 180 and both red and green are
            // below 120.
            blue += qBlue(p) > 180 && qRed(p) < 120 && qGreen(p) < 120;
        }
    // More than 20 blue pixels means the link is drawn in its link colour.
    QVERIFY(blue > 20);
}

RESTOLO_X11_TEST_MAIN(TestServiceLook)
#include "tst_servicelook.moc"
