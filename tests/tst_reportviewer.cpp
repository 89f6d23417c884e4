// The machine report's viewer: one report per window, read-only, its selection hidden without focus.
// The report itself is tested on its own (tst_machinereport).
#include "core/ZOKAServices.h"
#include "platform/SyslogClient.h"
#include "support/TimeBounds.h"
#include "service/ServiceLang.h"
#include "service/applicationInfos.h"
#include "support/LogListener.h"
#include "support/TestApp.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QtTest>

class TestReportViewer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void viewerShowsOneReport();
    void viewerHidesItsSelectionWithoutFocus();

private:
    std::unique_ptr<LogListener> m_log;
    std::unique_ptr<SyslogClient> m_client;
};

void TestReportViewer::init()
{
    m_log = std::make_unique<LogListener>();
    // If the listener could not bind, QVERIFY returns from init here, so no client is created and
    // no log is installed.
    QVERIFY(m_log->bound);
    // Every line is counted: a log that reads gets them all, however late its reader is scheduled.
    m_client = std::make_unique<SyslogClient>(QStringLiteral("zoka-restolo"), m_log->path, kExchangeWaitMs);
    // The client is owned by the unique_ptr; the services get only its raw pointer for the length
    // of one test.
    ZOKAServices::setSystemLog(m_client.get());
}

void TestReportViewer::cleanup()
{
    // The services drop their pointer before the client is destroyed, so they never hold a
    // dangling one. The client goes before the listener it sends to.
    ZOKAServices::setSystemLog(nullptr);
    m_client.reset();
    m_log.reset();
}

void TestReportViewer::viewerShowsOneReport()
{
    TestApp app;
    applicationInfos* viewer = applicationInfos::instance();
    QCOMPARE(viewer->windowTitle(), ServiceLang::service_appinfo_window_titel());
    QCOMPARE(viewer->size(), QSize(603, 502));
    QVERIFY(viewer->iDetails()->isReadOnly());
    const QString text = viewer->iDetails()->toPlainText();
    QVERIFY(text.startsWith(QLatin1String("Current date: ")));
    QVERIFY(text.contains(QLatin1String("\nNetwork Inteface count: ")));
    // Each line of the report arrives as one log message, so the count is newlines plus one. For
    // example, "a\nb\nc" has two newlines and gives three messages.
    const int logged = int(m_log->receiveAll().size());
    QCOMPARE(logged, text.count(QLatin1Char('\n')) + 1);

    // Asked again while open: the same window and text, no new report.
    viewer->iDetails()->setPlainText(text + QStringLiteral("\nmark"));
    QCOMPARE(applicationInfos::instance(), viewer);
    QVERIFY(viewer->iDetails()->toPlainText().endsWith(QLatin1String("\nmark")));
    // receiveAll drained the earlier messages, so zero here means the second instance() call
    // reported nothing.
    QCOMPARE(m_log->receiveAll().size(), 0);

    // The QPointer becomes null when the widget is deleted, so !old proves that closing the window
    // destroyed it.
    QPointer<applicationInfos> old = viewer;
    viewer->close();
    flushDeferredDeletes();
    QVERIFY(!old);
    QVERIFY(!applicationInfos::existing());
    applicationInfos* fresh = applicationInfos::instance();
    // A newly built window has new report text, so the mark from before must be gone.
    QVERIFY(!fresh->iDetails()->toPlainText().endsWith(QLatin1String("\nmark")));
    fresh->close();
    flushDeferredDeletes();
}

void TestReportViewer::viewerHidesItsSelectionWithoutFocus()
{
    TestApp app;
    QPlainTextEdit* details = applicationInfos::instance()->iDetails();
    // Pending events run before the first grab, so the baseline image shows the viewer as painted.
    QCoreApplication::processEvents();
    // Only the viewport is grabbed, so each comparison covers just the text area's pixels.
    const auto look = [details] { return details->viewport()->grab().toImage(); };
    const auto focus = [details](QEvent::Type type) {
        // The focus events go straight to the editor through sendEvent, which delivers them at
        // once. The test never waits for the window manager to activate the window.
        QFocusEvent event(type, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(details, &event);
    };
    const QImage unselected = look();
    details->selectAll();
    focus(QEvent::FocusIn);
    const QImage focused = look();
    focus(QEvent::FocusOut);
    const QImage unfocused = look();
    // With focus, the selection must change the picture.
    QVERIFY(focused != unselected);
    // Without focus, the picture must match the one taken before anything was selected, pixel for
    // pixel.
    QCOMPARE(unfocused, unselected);
    QVERIFY(details->textCursor().hasSelection()); // hidden, not dropped
    focus(QEvent::FocusIn);
    // Focus coming back shows exactly the same highlighted image as before.
    QCOMPARE(look(), focused);
    // existing() is not null here because instance() created the window at the top of the test.
    applicationInfos::existing()->close();
    flushDeferredDeletes();
}

QTEST_MAIN(TestReportViewer)
#include "tst_reportviewer.moc"
