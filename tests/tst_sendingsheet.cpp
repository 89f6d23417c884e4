// The sending sheet as a desktop shows it: a titled, framed dialog that is modal to the service center
// only, transient for it and (where a program may place windows) centred over it. Runs on the test X
// server and, in the Wayland pass, under weston.
#include "service/ServiceLang.h"
#include "service/ServiceWindow.h"
#include "core/ZOKASenderSocket.h"
#include "service/sendingWindow.h"
#include "support/TestApp.h"
#include "support/TestDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QProcess>
#include <QProgressBar>
#include <QWindow>
#include <QtTest>

namespace {
// A property of an X window as xprop prints it, or empty.
QString xprop(WId window, const char* property)
{
    QProcess run;
    run.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QLatin1String(property)});
    if (!run.waitForFinished(5000))
        return QString();
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}
} // namespace

class TestSendingSheet : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup()
    {
        if (sendingWindow* sheet = sendingWindow::existing())
            sheet->sendingButton_Action();
        flushDeferredDeletes();
    }

    void aTitledDialogOfTheServiceCenter_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("title");
        QTest::newRow("bug report") << 0 << ServiceLang::service_button_send_bugreport();
        QTest::newRow("feedback") << 1 << ServiceLang::service_button_send_feedback();
    }
    void aTitledDialogOfTheServiceCenter()
    {
        QFETCH(int, type);
        QFETCH(QString, title);
        TestApp t;
        ServiceWindow* center = ServiceWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(center));
        center->testSenderSocket->type = type;
        sendingWindow* sheet = sendingWindow::instance();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));

        QCOMPARE(sheet->windowTitle(), title);
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->windowType(), Qt::Dialog);
        // The desktop's frame with its title: nothing asks the window manager to leave it off.
        QVERIFY(!(sheet->windowFlags() & Qt::FramelessWindowHint));
        QVERIFY(sheet->windowFlags() & Qt::WindowTitleHint);
        QVERIFY(sheet->windowHandle()->transientParent());
        QCOMPARE(sheet->windowHandle()->transientParent(), center->windowHandle());

        // A screen reader names the dialog and its bar after what they show.
        QAccessibleInterface* dialog = QAccessible::queryAccessibleInterface(sheet);
        QCOMPARE(dialog->role(), QAccessible::Dialog);
        QCOMPARE(dialog->text(QAccessible::Name), title);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(sheet->sendingBar);
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QCOMPARE(bar->text(QAccessible::Name), title);

        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return;
        // On X11: a dialog transient for the service center, over its middle.
        const QString type_ = xprop(sheet->winId(), "_NET_WM_WINDOW_TYPE");
        QVERIFY2(type_.contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")), qPrintable(type_));
        const QString transient = xprop(sheet->winId(), "WM_TRANSIENT_FOR");
        QVERIFY2(transient.endsWith(QStringLiteral("0x%1").arg(center->winId(), 0, 16)), qPrintable(transient));
        const QPoint centreOfCenter = center->frameGeometry().center();
        const QPoint centreOfSheet = sheet->frameGeometry().center();
        QVERIFY2((centreOfCenter - centreOfSheet).manhattanLength() <= 4,
                 qPrintable(QStringLiteral("%1,%2 against %3,%4").arg(centreOfSheet.x()).arg(centreOfSheet.y())
                                .arg(centreOfCenter.x()).arg(centreOfCenter.y())));
    }
};

int main(int argc, char* argv[])
{
    // The Wayland pass keeps its compositor; otherwise the test X server.
    if (qgetenv("QT_QPA_PLATFORM") != "wayland")
        useTestDisplay();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestSendingSheet test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sendingsheet.moc"
