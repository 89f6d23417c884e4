/*
 * Implements the shared fixture for screen-reader tests and the free helpers those tests call.
 * init() gives each case a new PrefSession with timer mode 0 and a started BusReader. cleanup()
 * settles pending keys, drops the reader, closes visible top-level windows other than menus, and
 * only then drops the session. The protected helpers open a named window or control and return it,
 * or null when it never appears, while caughtUp() and settleKeys() let a case wait until nothing
 * sent is still in flight.
 */
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/ActionBar.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/SilentServer.h"
#include "support/TemplateRows.h"
#include "update/UpdateWindow.h"

#include <QAccessible>
#include <QComboBox>
#include <QToolButton>
#include <QDBusConnectionInterface>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QToolBar>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

bool ReaderBusApplication::notify(QObject* receiver, QEvent* event)
{
#if defined(__SANITIZE_ADDRESS__)
    // Only spontaneous key presses and releases are delivered with leak tracking paused; tracking
    // is turned back on before returning, so every other event, and everything after this
    // delivery, is checked as usual.
    if (event->spontaneous() && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        __lsan_disable();
        const bool done = QApplication::notify(receiver, event);
        __lsan_enable();
        return done;
    }
#endif
    return QApplication::notify(receiver, event);
}

void ReaderBusTest::initTestCase()
{
    // Both checks skip the whole test program rather than fail it, since without xcb or the
    // accessibility bus no case can reach a reader.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs an X server of the test's own (Xvfb)");
    if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
        QSKIP("no accessibility bus on the session bus (tests/run-tests.sh starts one)");
}

void ReaderBusTest::init()
{
    m_session = std::make_unique<PrefSession>();
    m_session->app()->QuorlinTimer->setMode(0);
    m_reader = std::make_unique<BusReader>();
    // A reader that fails to start fails init(), and QtTest then reports the case as failed
    // without running its body.
    QVERIFY(m_reader->start());
}

namespace {
// Sees the release of a key delivered to the field it watches.
class ReleaseSeen : public QObject {
public:
    bool seen = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The event is never consumed; the filter only notes that a release reached the field and
        // passes it on.
        if (event->type() == QEvent::KeyRelease)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
};
} // namespace

void ReaderBusTest::settleKeys()
{
    // Lives as long as the program: a key held for it is never one whose widget is gone.
    static QLineEdit* const last = new QLineEdit;
    // Made once, on the first call, and installed on the same field, so every later call reuses
    // one filter whose flag is cleared before each key.
    static ReleaseSeen* const release = [] {
        auto* filter = new ReleaseSeen;
        last->installEventFilter(filter);
        return filter;
    }();
    last->show();
    last->activateWindow();
    // If the field never becomes active no key is sent, and this call settles nothing.
    if (!QTest::qWaitForWindowActive(last))
        return;
    last->setFocus();
    release->seen = false;
    QTest::keyClick(last, Qt::Key_X);
    // A release that never arrives only warns, so cleanup still goes on to close the windows.
    if (!QTest::qWaitFor([] { return release->seen; }, kReaderWaitMs))
        qWarning("the last key's release never came");
    // Hidden again so the field is not on screen during the next case; it keeps its filter for
    // later calls.
    last->hide();
}

void ReaderBusTest::cleanupTestCase()
{
    settleKeys();
}

void ReaderBusTest::cleanup()
{
    settleKeys();
    // The reader goes before the windows close, and the session is destroyed only after every
    // visible top-level window except menus has been closed.
    m_reader.reset();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && !qobject_cast<QMenu*>(window))
            window->close();
    m_session.reset();
}

QWidget* ReaderBusTest::framed(const QString& name)
{
    // Any other name, including an empty one, means the preferences window; the result is null
    // when that window is not open.
    if (name == QLatin1String("service"))
        return ServiceWindow::existing();
    if (name == QLatin1String("about"))
        return ZOKAAboutBox::existing();
    return PrefWindow::existing();
}

bool ReaderBusTest::openFramed(const QString& name)
{
    if (name == QLatin1String("service"))
        ServiceWindow::instance()->Show();
    else if (name == QLatin1String("about"))
        ZOKAAboutBox::instance()->Show();
    else
        m_session->open();
    // Exposure is checked through framed(), the same name mapping, so one name chooses both the
    // window opened and the window waited for.
    return QTest::qWaitForWindowExposed(framed(name));
}

bool ReaderBusTest::holdsTheOneFocus(QWidget* window, QWidget* focus)
{
    focus->setFocus(Qt::TabFocusReason);
    // Returns false if the widget does not take the focus within the reader's wait.
    if (!m_reader->waitFor([&] { return focus->hasFocus(); }))
        return false;
    const QStringList focused = m_reader->focused(BusReader::path(window));
    // The reader must report exactly one focused object under the window: the control's path, a
    // space, and the name the reader gives that path. An extra focused object, or none, fails the
    // check.
    const QStringList expected{BusReader::path(focus) + QLatin1Char(' ') + m_reader->name(BusReader::path(focus))};
    if (focused != expected)
        qWarning("focused: %s", qPrintable(focused.join(QLatin1String(", "))));
    return focused == expected;
}

QWidget* ReaderBusTest::drawnControl(const QString& control)
{
    if (control == QLatin1String("push pill")) {
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        // On the feedback page, shown: a control on a page that is not takes no reader's focus.
        for (int i = 0; i < center->CenterList->rowCount(); ++i)
            if (center->CenterList->row(i)->rowTag() == QLatin1String("feedback"))
                center->CenterList->row(i)->choose();
        // Null when the feedback page leaves the pill hidden, so the caller sees no control rather
        // than a hidden one.
        return center->PillButton1->isVisible() ? center->PillButton1 : nullptr;
    }
    if (control == QLatin1String("link")) {
        ZOKAAboutBox* about = ZOKAAboutBox::instance();
        about->Show();
        return about->Label4;
    }
    if (control == QLatin1String("page tab")) {
        PrefWindow* prefs = m_session->open();
        auto* toolbar = prefs->findChild<QToolBar*>();
        QAction* item = toolbar ? toolbar->findChild<QAction*>(QStringLiteral("ToolItem3")) : nullptr;
        // Null if the window has no toolbar or no action with that object name; otherwise the
        // button the toolbar made for the action.
        return item ? toolbar->widgetForAction(item) : nullptr;
    }
    // Every name not handled above reaches this point, so an unknown name still opens the timer
    // before popUpNamed is asked about it.
    QuorlinWindow* window = openTimer();
    if (!window)
        return nullptr;
    if (control == QLatin1String("action tabs"))
        return window->GradiantCanvas1();
    if (control == QLatin1String("start"))
        return window->butActivateQuorlin();
    if (control == QLatin1String("close"))
        return window->AutoButton1();
    if (control == QLatin1String("reset"))
        return window->AutoButton2();
    return popUpNamed(control);
}

QuorlinWindow* ReaderBusTest::openTimer()
{
    ZOKARestoloClass* record = m_session->app()->actualQuorlinItem;
    for (const char* column : {"minutes", "running_minutes"})
        record->setActualRestoloValue(QString::fromLatin1(column), qint32(5));
    record->setActualRestoloValue(QStringLiteral("type"), qint32(0));
    QuorlinWindow::openForUser(false);
    QuorlinWindow* window = QuorlinWindow::existing();
    // Null if the window is not exposed within QtTest's default wait.
    return QTest::qWaitForWindowExposed(window) ? window : nullptr;
}

QWidget* ReaderBusTest::popUpNamed(const QString& control)
{
    if (control == QLatin1String("Notification:") || control == QLatin1String("Not. Time:")) {
        QuorlinWindow* window = openTimer();
        if (!window)
            return nullptr;
        // The cast gives both branches of the conditional the common type QWidget*, since the two
        // menus come from different accessors.
        return control == QLatin1String("Notification:") ? static_cast<QWidget*>(window->NotificationMenu())
                                                         : window->NotifivationTimeMenu();
    }
    PrefWindow* prefs = m_session->open();
    if (control == QLatin1String("Sound:"))
        return prefs->popSounds;
    if (control == QLatin1String("Shortcut:"))
        return prefs->popKey;
    if (control == QLatin1String("update interval"))
        return prefs->PopupMenu1;
    // The template fields answer once there is a template.
    clickToolItem(prefs, "ToolItem3");
    waitForPage(prefs, 1);
    prefs->ActionBar1->addButton()->click();
    return prefs->popTempType;
}

PrefWindow* ReaderBusTest::openTemplates(const QStringList& titles)
{
    for (const QString& title : titles) {
        TemplateRow row;
        row.titel = title;
        // Rows go straight into the database before the window opens; a failed insert returns null
        // at once and leaves earlier inserts in place.
        if (!insertTemplate(*m_session->app()->TemplateDB, row))
            return nullptr;
    }
    PrefWindow* prefs = m_session->open();
    clickToolItem(prefs, "ToolItem3");
    // Null unless the page switch, activation and row count all succeed. The count check catches,
    // for example, two titles showing as three rows because the database already held one.
    if (!waitForPage(prefs, 1) || !activate(prefs) || prefs->TemplateList->count() != titles.size())
        return nullptr;
    return prefs;
}

UpdateWindow* offerUpdate(const SilentServer& server)
{
    UpdateWindow* update = UpdateWindow::instance();
    // The installer address uses the silent server's port over plain http, so a download started
    // from this window connects and then never receives data.
    update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("http://127.0.0.1:%1/a.deb").arg(server.serverPort()), 10,
                 QString(), QStringLiteral("ZOKA Restolo"));
    return update;
}

bool activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    // show, raise and activate only ask the window manager; the result is whether the window
    // actually became active within QtTest's wait.
    return QTest::qWaitForWindowActive(window);
}

bool caughtUp(BusReader& reader, QWidget* marker)
{
    const QString at = BusReader::path(marker);
    // Counts the accessible-name events the reader has recorded for the marker's path, and is
    // recomputed on every poll.
    const auto marks = [&] {
        return std::count_if(reader.events.cbegin(), reader.events.cend(),
                             [&](const ReaderEvent& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
    };
    const auto before = marks();
    // The mark is a NameChanged event sent without changing the name. Comparing against the
    // earlier count means the marker's previous name events are not taken for its arrival.
    QAccessibleEvent mark(marker, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&mark);
    return reader.waitFor([&] { return marks() > before; });
}

QString withoutMnemonic(QString text)
{
    // Every ampersand goes, a doubled one included, e.g. "Save && &Quit" becomes "Save  Quit".
    return text.remove(QLatin1Char('&'));
}

QString pathOfRow(QAbstractItemView* list, int row)
{
    // The row's accessible object is the list interface's child at that index, the same route a
    // reader takes.
    return BusReader::path(QAccessible::queryAccessibleInterface(list)->child(row));
}
