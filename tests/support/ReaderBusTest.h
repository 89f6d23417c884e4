#pragma once
#include "support/BusReader.h"
#include "support/PrefSession.h"
#include "support/PrivateDisplay.h"

#include <QApplication>
#include <QObject>
#include <QtTest>
#include <memory>

class PrefWindow;
class QAbstractItemView;
class QuorlinWindow;
class SilentServer;
class UpdateWindow;

// What the screen-reader tests share: each case runs the program's windows with a fresh preferences
// session and a reader that has just started (BusReader), on an X server of the test program's own.
// A test class derives from it and adds its cases as private slots.
class ReaderBusTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    // Qt's bridge holds each key until the bus's registry answers whether a reader took it, and never
    // frees one whose widget is gone by then, nor one still held when the program ends. A last key whose
    // release is seen comes after every earlier one: waiting for it, before a case's windows go and at
    // the end, leaves nothing held.
    void cleanupTestCase();
    void cleanup();

protected:
    // Sends a key to a field of its own and waits until its release is delivered.
    static void settleKeys();
    // The framed windows that show the menu bar, by name; framed() does not open one.
    static QWidget* framed(const QString& name);
    bool openFramed(const QString& name);
    // Gives the control the focus: it is then the one object of the window that says it has it.
    bool holdsTheOneFocus(QWidget* window, QWidget* focus);
    // A drawn control that takes the focus by keyboard, in its window, opened.
    QWidget* drawnControl(const QString& control);
    QuorlinWindow* openTimer();
    QWidget* popUpNamed(const QString& control);
    // Preferences on its templates page with these templates, active, the first row current.
    PrefWindow* openTemplates(const QStringList& titles);

    std::unique_ptr<PrefSession> m_session;
    std::unique_ptr<BusReader> m_reader;
};

// The application of a screen-reader test. Qt 6.4's bridge copies each key it holds for the registry
// and never frees the copy when the key's widget is gone before the answer comes (a window closed by
// the key before it, or right after it); LeakSanitizer does not count what the bridge allocates while
// a key is first delivered. The program's own handling of the key comes later, on the copy, and is
// checked as everywhere.
class ReaderBusApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

// The update window offering an installer from the server, whose download stays under way.
UpdateWindow* offerUpdate(const SilentServer& server);
bool activate(QWidget* window);
// Waits until the reader has heard all the program sent so far: a mark sent now arrives after it, on
// the one connection.
bool caughtUp(BusReader& reader, QWidget* marker);
QString withoutMnemonic(QString text);
// The path of a list's row, as a reader finds it among the list's children.
QString pathOfRow(QAbstractItemView* list, int row);

// main() of a screen-reader test: reachable on the accessibility bus without a desktop switching it
// on, on its own X server.
#define RESTOLO_READER_BUS_TEST_MAIN(TestClass)                 \
    int main(int argc, char* argv[])                            \
    {                                                           \
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");       \
        const PrivateDisplay display;                           \
        ReaderBusApplication application(argc, argv);           \
        QApplication::setQuitOnLastWindowClosed(false);         \
        TestClass test;                                         \
        return QTest::qExec(&test, argc, argv);                 \
    }
