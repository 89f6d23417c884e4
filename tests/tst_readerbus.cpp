// What a screen reader hears while the keyboard works the program: values, events, the caret and the
// focus, read over the accessibility bus of at-spi2-core (started by tests/run-tests.sh on the test's
// private session bus), on a real X server. The test is its own reader: a second connection to the
// accessibility bus that registers for events as a reader does, asks the program's objects what they
// hold and records what the program announces.
#include "app/App.h"
#include "controls/ActionBar.h"
#include "controls/AutoButton.h"
#include "controls/GradiantCanvas.h"
#include "controls/MyTextField.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/SourceList.h"
#include "controls/SpellCheckArea.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "platform/SqliteDb.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "service/applicationInfos.h"
#include "update/UpdateWindow.h"
#include "support/PrefSession.h"
#include "support/TemplateRows.h"
#include "support/TestDictionary.h"
#include "support/TestDisplay.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QSet>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <map>

namespace {

using Attributes = QMap<QString, QString>;

constexpr int kWaitMs = 20000;  // generous: the machine is busy with other builds

// AT-SPI's state numbers.
constexpr int kChecked = 4;
constexpr int kFocusable = 11;
constexpr int kFocused = 12;
constexpr int kSelected = 23;
constexpr int kShowing = 25;

struct Event {
    QString member;  // StateChanged, PropertyChange, TextChanged, Focus...
    QString kind;    // focused, accessible-name, insert...
    QString path;
    int detail1 = 0;
    QVariant data;
};

// A reader on the accessibility bus.
class Reader : public QObject {
    Q_OBJECT
public:
    Reader()
        : m_bus(QDBusConnection::connectToBus(busAddress(), QStringLiteral("reader")))
    {
    }
    ~Reader() override
    {
        // Bus events still queued for this reader are delivered while its connection lives: dropped
        // with the reader after it is gone, they post to a connection that no longer exists.
        QCoreApplication::sendPostedEvents(this);
        QCoreApplication::removePostedEvents(this);
        QDBusConnection::disconnectFromBus(QStringLiteral("reader"));
    }

    static QString busAddress()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                           QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
        return reply.arguments().value(0).toString();
    }

    // Finds the program on the bus and asks for its events, as a reader does when it starts.
    bool start()
    {
        if (!m_bus.isConnected())
            return false;
        // Qt joins the bus when it is first asked whether anyone listens.
        QAccessible::isActive();
        const QDeadlineTimer deadline(kWaitMs);
        while (m_app.isEmpty() && !deadline.hasExpired()) {
            for (const QString& name : m_bus.interface()->registeredServiceNames().value()) {
                if (name.startsWith(QLatin1Char(':')) && name != m_bus.baseService()
                    && property(name, QStringLiteral("/org/a11y/atspi/accessible/root"), QStringLiteral("org.a11y.atspi.Accessible"),
                                QStringLiteral("Name")).toString() == QCoreApplication::applicationName()) {
                    m_app = name;
                    break;
                }
            }
            if (m_app.isEmpty())
                QTest::qWait(50);
        }
        if (m_app.isEmpty()) {
            qWarning("no %s among %s", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(m_bus.interface()->registeredServiceNames().value().join(QLatin1Char(' '))));
            return false;
        }
        for (const char* member : {"StateChanged", "PropertyChange", "TextChanged", "SelectionChanged", "TextCaretMoved"})
            m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Object"), QLatin1String(member), this,
                          SLOT(heard(QDBusMessage)));
        m_bus.connect(m_app, QString(), QStringLiteral("org.a11y.atspi.Event.Focus"), QStringLiteral("Focus"), this,
                      SLOT(heard(QDBusMessage)));
        for (const char* kind : {"object:", "focus:"}) {
            QDBusMessage registering = QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("/org/a11y/atspi/registry"),
                QStringLiteral("org.a11y.atspi.Registry"), QStringLiteral("RegisterEvent"));
            registering << QString::fromLatin1(kind);
            const QDBusMessage reply = send(registering);
            if (reply.type() != QDBusMessage::ReplyMessage) {
                qWarning("RegisterEvent: %s", qPrintable(reply.errorMessage()));
                return false;
            }
        }
        return true;
    }

    // Waits until the program sends events (it learns of the reader from the registry).
    bool hearsUs(QWidget* widget)
    {
        const QString at = path(widget);
        return waitFor([&] {
            QAccessibleEvent poke(widget, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&poke);
            return heardAny([&](const Event& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
        });
    }

    static QString path(QAccessibleInterface* node)
    {
        return QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(node));
    }
    static QString path(QObject* object) { return path(QAccessible::queryAccessibleInterface(object)); }

    QDBusMessage call(const QString& at, const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(m_app, at, QStringLiteral("org.a11y.atspi.") + interface, method);
        message.setArguments(args);
        return send(message);
    }
    QVariant property(const QString& service, const QString& at, const QString& interface, const QString& name)
    {
        QDBusMessage message = QDBusMessage::createMethodCall(service, at, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Get"));
        message << interface << name;
        return send(message).arguments().value(0).value<QDBusVariant>().variant();
    }
    QString service() const { return m_app; }
    QString name(const QString& at)
    {
        return property(m_app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Name")).toString();
    }
    QString text(const QString& at)
    {
        return call(at, QStringLiteral("Text"), QStringLiteral("GetText"), {0, -1}).arguments().value(0).toString();
    }
    int caret(const QString& at)
    {
        return property(m_app, at, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CaretOffset")).toInt();
    }
    QList<int> states(const QString& at)
    {
        QList<int> set;
        const QVariant reply = call(at, QStringLiteral("Accessible"), QStringLiteral("GetState")).arguments().value(0);
        if (!reply.canConvert<QDBusArgument>())
            return set;
        QList<uint> bits;
        reply.value<QDBusArgument>() >> bits;
        for (int word = 0; word < bits.size(); ++word)
            for (int bit = 0; bit < 32; ++bit)
                if (bits.at(word) & (1u << bit))
                    set << word * 32 + bit;
        return set;
    }
    QStringList children(const QString& at)
    {
        QStringList paths;
        const QVariant reply = call(at, QStringLiteral("Accessible"), QStringLiteral("GetChildren")).arguments().value(0);
        if (!reply.canConvert<QDBusArgument>())
            return paths;
        const QDBusArgument array = reply.value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString service;
            QDBusObjectPath child;
            array.beginStructure();
            array >> service >> child;
            array.endStructure();
            paths << child.path();
        }
        array.endArray();
        return paths;
    }
    // Every object under a node, down to the given depth.
    QStringList descendants(const QString& at, int depth)
    {
        QStringList found;
        if (depth <= 0)
            return found;
        for (const QString& child : children(at))
            found << child << descendants(child, depth - 1);
        return found;
    }
    QString parent(const QString& at)
    {
        const QVariant reply = property(m_app, at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Parent"));
        if (!reply.canConvert<QDBusArgument>())
            return QString();
        QString service;
        QDBusObjectPath up;
        const QDBusArgument structure = reply.value<QDBusArgument>();
        structure.beginStructure();
        structure >> service >> up;
        structure.endStructure();
        return up.path();
    }
    // The window an object says it is in: its parents walked up to the application's child.
    QString windowOf(const QString& at)
    {
        const QString root = QStringLiteral("/org/a11y/atspi/accessible/root");
        QString node = at;
        for (int depth = 0; depth < 30; ++depth) {
            const QString up = parent(node);
            if (up == root)
                return node;
            if (up.isEmpty() || up == QLatin1String("/org/a11y/atspi/null"))
                return QString();
            node = up;
        }
        return QString();
    }
    // Every object under a node that says it holds the focus.
    QStringList focused(const QString& at, int depth = 0)
    {
        QStringList found;
        if (depth > 30)
            return found;
        if (states(at).contains(kFocused))
            found << at + QLatin1Char(' ') + name(at);
        for (const QString& child : children(at))
            found << focused(child, depth + 1);
        return found;
    }
    bool press(const QString& at)
    {
        return call(at, QStringLiteral("Action"), QStringLiteral("DoAction"), {0}).arguments().value(0).toBool();
    }
    // Does the action of that name, found among the object's actions as a reader finds it.
    bool act(const QString& at, const QString& action)
    {
        const int count = property(m_app, at, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("NActions")).toInt();
        for (int i = 0; i < count; ++i) {
            if (call(at, QStringLiteral("Action"), QStringLiteral("GetName"), {i}).arguments().value(0).toString() == action)
                return call(at, QStringLiteral("Action"), QStringLiteral("DoAction"), {i}).arguments().value(0).toBool();
        }
        qWarning("no action %s on %s", qPrintable(action), qPrintable(name(at)));
        return false;
    }
    // Every object of every window of the program that says it holds the focus, each once (an open
    // menu is met under its title).
    QStringList focusedEverywhere()
    {
        QStringList found;
        QSet<QString> seen;
        const std::function<void(const QString&, int)> walk = [&](const QString& at, int depth) {
            if (depth > 30 || seen.contains(at))
                return;
            seen.insert(at);
            if (states(at).contains(kFocused))
                found << at + QLatin1Char(' ') + name(at);
            for (const QString& child : children(at))
                walk(child, depth + 1);
        };
        walk(QStringLiteral("/org/a11y/atspi/accessible/root"), 0);
        return found;
    }

    QList<Event> events;
    bool heardAny(const std::function<bool(const Event&)>& match) const
    {
        return std::any_of(events.cbegin(), events.cend(), match);
    }
    bool waitFor(const std::function<bool()>& condition)
    {
        const QDeadlineTimer deadline(kWaitMs);
        while (!condition()) {
            if (deadline.hasExpired())
                return false;
            QTest::qWait(20);
        }
        return true;
    }
    // What was heard, for a failure's message.
    QString heardLog()
    {
        QStringList lines;
        for (const Event& e : events)
            lines << e.member + QLatin1Char(' ') + e.kind + QLatin1Char(' ') + QString::number(e.detail1) + QLatin1Char(' ')
                    + e.data.toString() + QLatin1String(" @ ") + e.path;
        return lines.join(QLatin1Char('\n'));
    }
    // The paths that took the focus after the given one last took it, in order.
    QStringList focusTrailAfter(const QString& from) const
    {
        const QStringList trail = focusTrail();
        const qsizetype last = trail.lastIndexOf(from);
        return last < 0 ? QStringList() : trail.mid(last + 1);
    }
    QString names(const QStringList& paths)
    {
        QStringList said;
        for (const QString& at : paths)
            said << name(at);
        return said.join(QLatin1String(", "));
    }
    // The paths that took the focus, in order.
    QStringList focusTrail() const
    {
        QStringList trail;
        for (const Event& e : events)
            if (e.member == QLatin1String("StateChanged") && e.kind == QLatin1String("focused") && e.detail1 == 1)
                trail << e.path;
        return trail;
    }
    // Waits until every event the program has sent so far has arrived: they come in the order sent, so
    // once a fresh change of the marker's name is heard, so is all that went before it.
    bool heardAllUntilNow(QWidget* marker)
    {
        const qsizetype from = events.size();
        const QString at = path(marker);
        QAccessibleEvent poke(marker, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&poke);
        return waitFor([&] {
            return std::any_of(events.cbegin() + from, events.cend(),
                               [&](const Event& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
        });
    }

private Q_SLOTS:
    void heard(const QDBusMessage& message)
    {
        const QVariantList args = message.arguments();
        QVariant data = args.value(3);
        // A property's new value comes as a variant inside the variant.
        for (int depth = 0; depth < 3; ++depth) {
            if (data.userType() == qMetaTypeId<QDBusVariant>()) {
                data = data.value<QDBusVariant>().variant();
            } else if (data.userType() == qMetaTypeId<QDBusArgument>()
                       && data.value<QDBusArgument>().currentType() == QDBusArgument::VariantType) {
                QDBusVariant inner;
                data.value<QDBusArgument>() >> inner;
                data = inner.variant();
            }
        }
        Event e{message.member(), args.value(0).toString(), message.path(), args.value(1).toInt(), data};
        events << e;
    }

private:
    // Answers come while the event loop runs: the program answering is this process.
    QDBusMessage send(const QDBusMessage& message)
    {
        QDBusPendingCall pending = m_bus.asyncCall(message, kWaitMs);
        waitFor([&] { return pending.isFinished(); });
        return pending.reply();
    }

    QDBusConnection m_bus;
    QString m_app;
};

// A server that takes the connection and never answers: a download that stays under way.
class SilentServer : public QTcpServer {
public:
    SilentServer()
    {
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* peer = nextPendingConnection())
                peer->setParent(this);
        });
    }
};

// The update window offering an installer from the server, whose download stays under way.
UpdateWindow* offerUpdate(const SilentServer& server)
{
    UpdateWindow* update = UpdateWindow::instance();
    update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("http://127.0.0.1:%1/a.deb").arg(server.serverPort()), 10,
                 QString(), QStringLiteral("ZOKA Restolo"));
    return update;
}

bool activate(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

// Waits until the reader has heard all the program sent so far: a mark sent now arrives after it, on
// the one connection.
bool caughtUp(Reader& reader, QWidget* marker)
{
    const QString at = Reader::path(marker);
    const auto marks = [&] {
        return std::count_if(reader.events.cbegin(), reader.events.cend(),
                             [&](const Event& e) { return e.path == at && e.kind == QLatin1String("accessible-name"); });
    };
    const auto before = marks();
    QAccessibleEvent mark(marker, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&mark);
    return reader.waitFor([&] { return marks() > before; });
}

QString withoutMnemonic(QString text)
{
    return text.remove(QLatin1Char('&'));
}

} // namespace

class TestReaderBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test X server");
        if (!QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
            QSKIP("no accessibility bus on the session bus (tests/run-tests.sh starts one)");
    }
    void init()
    {
        m_session = std::make_unique<PrefSession>();
        m_session->app()->QuorlinTimer->setMode(0);
        m_reader = std::make_unique<Reader>();
        QVERIFY(m_reader->start());
    }
    // Qt's bridge holds each key until the bus's registry answers whether a reader took it, and frees
    // what is still held when the program ends unanswered. A last key, delivered, comes after every
    // earlier one: waiting for it leaves nothing held.
    void cleanupTestCase()
    {
        QLineEdit last;
        last.show();
        last.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&last));
        last.setFocus();
        QTest::keyClick(&last, Qt::Key_X);
        QTRY_COMPARE_WITH_TIMEOUT(last.text(), QStringLiteral("x"), kWaitMs);
    }
    void cleanup()
    {
        m_reader.reset();
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu*>(window))
                window->close();
        m_session.reset();
    }

    // A time set in the timer window's fields by a reader is the user's, as if typed, with the focus in
    // the field or not: the remaining time follows it, not only the time display.
    void timerFieldSetByReaderSetsTheRemainingTime_data()
    {
        QTest::addColumn<bool>("hours");
        QTest::addColumn<QString>("column");
        QTest::addColumn<bool>("focused");
        QTest::newRow("hours") << true << "running_hours" << true;
        QTest::newRow("minutes") << false << "running_minutes" << true;
        QTest::newRow("hours, focus elsewhere") << true << "running_hours" << false;
        QTest::newRow("minutes, focus elsewhere") << false << "running_minutes" << false;
    }
    void timerFieldSetByReaderSetsTheRemainingTime()
    {
        QFETCH(bool, hours);
        QFETCH(QString, column);
        QFETCH(bool, focused);
        QuorlinWindow* window = openTimer();
        QVERIFY(window && activate(window));
        MyTextField* field = hours ? window->hoursField() : window->minutesField();
        QWidget* focus = focused ? static_cast<QWidget*>(field) : window->GradiantCanvas1();
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(field));
        const QList<QVariant> reply = m_reader->call(Reader::path(field), QStringLiteral("EditableText"),
            QStringLiteral("SetTextContents"), {QStringLiteral("7")}).arguments();
        QVERIFY2(reply.value(0).toBool(), qPrintable(reply.value(0).toString()));
        QCOMPARE(field->text(), QStringLiteral("7"));
        ZOKARestoloClass* record = m_session->app()->actualQuorlinItem;
        QCOMPARE(record->getActualRestoloValue(column, qint32(-1)), 7);
        QCOMPARE(record->getActualRestoloValue(QStringLiteral("running_seconds"), qint32(-1)), 0);
    }

    // F10 opens the first menu at its first item; the control below gives up its focus while the
    // menus are open, the arrows stay in the menu bar, and Escape gives the focus back, once.
    void f10MenusHoldTheFocus()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && bar->actions().size() >= 2);
        QMenu* first = bar->actions().at(0)->menu();
        QMenu* second = bar->actions().at(1)->menu();
        QWidget* control = prefs->popSounds;
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        const QString below = Reader::path(control);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(below); }));
        m_reader->events.clear();
        const auto heardFocusOn = [&](QMenu* menu) {
            const QString item = withoutMnemonic(menu->actions().constFirst()->text());
            return m_reader->waitFor([&] { return menu->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); });
        };
        QTest::keyClick(control, Qt::Key_F10);
        QVERIFY2(heardFocusOn(first), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(!m_reader->states(below).contains(kFocused));
        QTest::keyClick(first, Qt::Key_Right);
        QVERIFY2(heardFocusOn(second), qPrintable(m_reader->names(m_reader->focusTrail())));
        QTest::keyClick(second, Qt::Key_Left);
        QVERIFY2(heardFocusOn(first), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(caughtUp(*m_reader, prefs));
        QVERIFY2(!m_reader->focusTrail().contains(below), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(!m_reader->states(below).contains(kFocused));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible() && m_reader->focusTrail().contains(below); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        QCOMPARE(m_reader->focusTrail().count(below), 1);
        QCOMPARE(m_reader->focusTrail().constLast(), below);
        QVERIFY(m_reader->states(below).contains(kFocused));
        QCOMPARE(QApplication::focusWidget(), control);
    }

    // F10 announces the first menu and its first item once, whichever windows show the menu bar, and
    // no other window's menu bar claims the focus.
    void f10AnnouncesTheFirstMenuOnce_data()
    {
        QTest::addColumn<QStringList>("windows");
        QTest::newRow("preferences alone") << QStringList{QStringLiteral("preferences")};
        QTest::newRow("and the service center") << QStringList{QStringLiteral("service"), QStringLiteral("preferences")};
        QTest::newRow("and the service center and the about box")
            << QStringList{QStringLiteral("service"), QStringLiteral("about"), QStringLiteral("preferences")};
    }
    void f10AnnouncesTheFirstMenuOnce()
    {
        QFETCH(QStringList, windows);
        for (const QString& name : windows)
            QVERIFY(openFramed(name));
        PrefWindow* prefs = PrefWindow::existing();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar && !bar->actions().isEmpty());
        QMenu* first = bar->actions().constFirst()->menu();
        const QString title = withoutMnemonic(bar->actions().constFirst()->text());
        const QString item = withoutMnemonic(first->actions().constFirst()->text());
        QWidget* control = prefs->popSounds;
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        QVERIFY(caughtUp(*m_reader, prefs));
        m_reader->events.clear();
        QTest::keyClick(control, Qt::Key_F10);
        QVERIFY(m_reader->waitFor([&] { return first->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); }));
        QVERIFY(caughtUp(*m_reader, prefs));
        QStringList said;
        for (const QString& at : m_reader->focusTrail())
            said << m_reader->name(at);
        QVERIFY2(said.count(title) == 1 && said.count(item) == 1, qPrintable(said.join(QLatin1String(", "))));
        // The item is the one object of all the windows that says it has the focus: not another
        // window's bar, nor the bar or title of the open menu.
        QStringList focused;
        for (const QString& name : windows)
            focused << m_reader->focused(Reader::path(framed(name)));
        QVERIFY2(focused.size() == 1 && focused.constFirst().endsWith(QLatin1Char(' ') + item),
                 qPrintable(focused.join(QLatin1String(", "))));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }

    // Each window's menu bar is its own: its menus and items are read over the bus and say they are in
    // that window, also after a window was closed and opened again five times; F10 still opens it.
    void menuBarsBelongToTheirWindow_data()
    {
        QTest::addColumn<QString>("reopened");
        QTest::newRow("all open") << QString();
        QTest::newRow("preferences reopened") << QStringLiteral("preferences");
        QTest::newRow("service center reopened") << QStringLiteral("service");
        QTest::newRow("about box reopened") << QStringLiteral("about");
    }
    void menuBarsBelongToTheirWindow()
    {
        QFETCH(QString, reopened);
        const QStringList windows{QStringLiteral("preferences"), QStringLiteral("service"), QStringLiteral("about")};
        for (const QString& name : windows)
            QVERIFY(openFramed(name));
        for (int time = 0; !reopened.isEmpty() && time < 5; ++time) {
            framed(reopened)->close();
            flushDeferredDeletes();
            QVERIFY(!framed(reopened));
            QVERIFY(openFramed(reopened));
        }
        for (const QString& name : windows) {
            QWidget* window = framed(name);
            auto* bar = window->findChild<QMenuBar*>();
            QVERIFY(bar);
            const QString frame = Reader::path(window);
            QStringList names;
            for (const QString& node : m_reader->descendants(Reader::path(bar), 3)) {
                const QString owner = m_reader->windowOf(node);
                QVERIFY2(owner == frame, qPrintable(name + QLatin1String(": ") + m_reader->name(node) + QLatin1String(" is in ")
                                                    + m_reader->name(owner)));
                names << m_reader->name(node);
            }
            for (const char* expected : {"Window", "Show Restolo", "Help", "Visit Helpdesk", "Preferences", "Check for Updates"})
                QVERIFY2(names.contains(QLatin1String(expected)), qPrintable(name + QLatin1String(": ") + names.join(QLatin1Char('|'))));
        }
        QWidget* window = framed(reopened.isEmpty() ? QStringLiteral("preferences") : reopened);
        QVERIFY(activate(window));
        QMenu* first = window->findChild<QMenuBar*>()->actions().constFirst()->menu();
        const QString item = withoutMnemonic(first->actions().constFirst()->text());
        m_reader->events.clear();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window, Qt::Key_F10);
        QVERIFY2(m_reader->waitFor([&] { return first->isVisible() && m_reader->names(m_reader->focusTrail()).endsWith(item); }),
                 qPrintable(m_reader->names(m_reader->focusTrail())));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }

    // The arrows in the service center's list move the focus from entry to entry, as in a list of Qt's.
    void sourceListArrowsMoveTheFocus()
    {
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(activate(center));
        SourceList* list = center->CenterList;
        SourceListRow* bugReport = nullptr;
        for (int i = 0; i < list->rowCount(); ++i)
            if (list->row(i)->rowTag() == QLatin1String("bugreport"))
                bugReport = list->row(i);
        QVERIFY(bugReport);
        bugReport->choose();
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return list->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(list));
        const QString from = Reader::path(bugReport);
        m_reader->events.clear();
        QTest::keyClick(list, Qt::Key_Down);
        QVERIFY(m_reader->waitFor([&] { return list->selectedItem() != bugReport; }));
        const QString to = Reader::path(list->selectedItem());
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrail().contains(to); }), qPrintable(m_reader->heardLog()));
        QVERIFY(m_reader->states(to).contains(kFocusable));
        QVERIFY(m_reader->states(to).contains(kFocused));
        QVERIFY(!m_reader->states(from).contains(kFocused));
        QTest::keyClick(list, Qt::Key_Up);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(to).contains(from); }));
    }

    // A reader asks a drawn control for the focus (the bus's GrabFocus) and the control takes it, as
    // Qt's own do.
    void drawnControlsTakeTheFocusAsked_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* row : {"Notification:", "Not. Time:", "action tabs", "start", "reset", "close", "push pill", "link", "page tab"})
            QTest::newRow(row) << row;
    }
    void drawnControlsTakeTheFocusAsked()
    {
        QFETCH(QString, control);
        QWidget* asked = drawnControl(control);
        QVERIFY(asked);
        QVERIFY(activate(asked->window()));
        asked->clearFocus();
        QVERIFY(!asked->hasFocus());
        QVERIFY(m_reader->hearsUs(asked));
        const QString at = Reader::path(asked);
        const QDBusMessage reply = m_reader->call(at, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        QVERIFY(m_reader->waitFor([&] { return asked->hasFocus(); }));
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(at); }));
    }

    // A read-only text counts its characters as its text has them.
    void readOnlyTextCountsItsCharacters()
    {
        applicationInfos* details = applicationInfos::instance();
        details->Show();
        const QString text = QStringLiteral("first line\nsecond line");
        details->iDetails()->setPlainText(text);
        QVERIFY(QTest::qWaitForWindowExposed(details));
        const QString at = Reader::path(details->iDetails());
        QCOMPARE(m_reader->text(at), text);
        QCOMPARE(m_reader->property(m_reader->service(), at, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")).toInt(),
                 int(text.size()));
    }

    // A pill is read as text (its value) only where it is a pop-up; a push pill is a plain button.
    void pillTextOnlyForPopUps_data()
    {
        QTest::addColumn<bool>("popUp");
        QTest::newRow("pop-up pill") << true;
        QTest::newRow("push pill") << false;
    }
    void pillTextOnlyForPopUps()
    {
        QFETCH(bool, popUp);
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        QVERIFY(QTest::qWaitForWindowExposed(center));
        PillButton* pill = popUp ? center->PBugClassification : center->PillButton1;
        QCOMPARE(pill->hasMenu(), popUp);
        const QStringList interfaces =
            m_reader->call(Reader::path(pill), QStringLiteral("Accessible"), QStringLiteral("GetInterfaces")).arguments().value(0).toStringList();
        QVERIFY(interfaces.contains(QStringLiteral("org.a11y.atspi.Action")));
        QCOMPARE(interfaces.contains(QStringLiteral("org.a11y.atspi.Text")), popUp);
    }

    // A pop-up reads its value, its list has the value's entry selected while closed, and a new value
    // is announced with its text.
    void popUpsReadAndAnnounceTheirValue_data()
    {
        QTest::addColumn<QString>("control");
        for (const char* row : {"Notification:", "Not. Time:", "Sound:", "Shortcut:", "Type:", "update interval"})
            QTest::newRow(row) << row;
    }
    void popUpsReadAndAnnounceTheirValue()
    {
        QFETCH(QString, control);
        QWidget* popUp = popUpNamed(control);
        QVERIFY(popUp);
        QVERIFY(m_reader->hearsUs(popUp));
        const QString at = Reader::path(popUp);
        auto* box = qobject_cast<QComboBox*>(popUp);
        auto* pill = qobject_cast<PillButton*>(popUp);
        const QString before = box ? box->currentText() : pill->caption().trimmed();
        QCOMPARE(m_reader->text(at), before);
        if (box) {
            // The list, never opened, has the value's entry selected.
            const QStringList lists = m_reader->children(at);
            QVERIFY(!lists.isEmpty());
            QStringList selected;
            for (const QString& entry : m_reader->children(lists.first())) {
                if (m_reader->states(entry).contains(kSelected))
                    selected << m_reader->name(entry);
            }
            QCOMPARE(selected, QStringList{before});
        }
        // Another value, chosen as the user chooses it.
        m_reader->events.clear();
        QString now;
        if (box) {
            const int other = (box->currentIndex() + 1) % box->count();
            now = box->itemText(other);
            chooseRow(box, other);
        } else {
            for (QAction* entry : pill->menu()->actions()) {
                if (!entry->isSeparator() && entry->isEnabled() && entry->text() != before) {
                    now = entry->text();
                    entry->trigger();
                    break;
                }
            }
        }
        QVERIFY(!now.isEmpty());
        QVERIFY2(m_reader->waitFor([&] {
                     return m_reader->heardAny([&](const Event& e) {
                         return e.path == at && e.member == QLatin1String("TextChanged") && e.kind == QLatin1String("insert")
                             && e.data.toString() == now;
                     });
                 }),
                 qPrintable(now));
        QCOMPARE(m_reader->text(at), now);
    }

    // Pressing a pop-up through the bus opens its list, and pressing it again closes it.
    void popUpPressOpensAndCloses_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("pill") << "Notification:";
        QTest::newRow("Qt's pop-up") << "Sound:";
    }
    void popUpPressOpensAndCloses()
    {
        QFETCH(QString, control);
        QWidget* popUp = popUpNamed(control);
        QVERIFY(popUp);
        QWidget* list = qobject_cast<QComboBox*>(popUp) ? qobject_cast<QComboBox*>(popUp)->view()->window()
                                                         : static_cast<QWidget*>(static_cast<PillButton*>(popUp)->menu());
        const QString at = Reader::path(popUp);
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return list->isVisible(); }));
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return !list->isVisible(); }));
    }

    // A tab chosen on the action tabs (Left and Right, or a click) is announced as selected and
    // focused, and the tab left behind as no longer selected.
    void actionTabAnnounced_data()
    {
        QTest::addColumn<bool>("click");
        QTest::newRow("arrows") << false;
        QTest::newRow("click") << true;
    }
    void actionTabAnnounced()
    {
        QFETCH(bool, click);
        QuorlinWindow* window = openTimer();
        QVERIFY(activate(window));
        GradiantCanvas* tabs = window->GradiantCanvas1();
        tabs->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return tabs->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(tabs));
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(tabs);
        const QString shutdown = Reader::path(list->child(0)), restart = Reader::path(list->child(1));
        QCOMPARE(m_reader->name(restart), QStringLiteral("Restart"));
        const auto choose = [&](int tab, Qt::Key key) {
            if (click)
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->mapFromGlobal(list->child(tab)->rect().center()));
            else
                QTest::keyClick(tabs, key);
        };
        const auto heardSelected = [&](const QString& at, int selected) {
            return m_reader->waitFor([&] {
                return m_reader->heardAny([&](const Event& e) { return e.path == at && e.kind == QLatin1String("selected") && e.detail1 == selected; });
            });
        };
        m_reader->events.clear();
        choose(1, Qt::Key_Right);
        QVERIFY(m_reader->waitFor([&] { return tabs->TabSelected == 2; }));
        QVERIFY(heardSelected(restart, 1));
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(restart); }));
        QVERIFY2(heardSelected(shutdown, 0), qPrintable(m_reader->heardLog()));
        QVERIFY(m_reader->states(restart).contains(kFocused));
        QVERIFY(!m_reader->states(shutdown).contains(kFocused));
        QVERIFY(!m_reader->states(shutdown).contains(kSelected));
        QCOMPARE(m_reader->focused(Reader::path(window)).size(), 1);
        m_reader->events.clear();
        choose(0, Qt::Key_Left);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(shutdown); }));
        QVERIFY2(heardSelected(restart, 0), qPrintable(m_reader->heardLog()));
        m_session->app()->QuorlinTimer->setMode(0);
    }

    // Remove on the last template turns Remove and the fields off: the focus goes to Add, and nowhere
    // on the way.
    void removeLastTemplateFocusesAdd()
    {
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        QToolButton* remove = prefs->ActionBar1->removeButton();
        QToolButton* add = prefs->ActionBar1->addButton();
        QVERIFY(m_reader->hearsUs(prefs));
        remove->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return remove->hasFocus(); }));
        const QString removePath = Reader::path(remove), addPath = Reader::path(add);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(removePath); }));
        QTest::keyClick(remove, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(prefs->TemplateList->count(), 0, kWaitMs);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(removePath).contains(addPath); }));
        QVERIFY2(m_reader->focusTrailAfter(removePath) == QStringList{addPath},
                 qPrintable(m_reader->names(m_reader->focusTrailAfter(removePath))));
        QCOMPARE(QApplication::focusWidget(), add);
    }

    // Install Update: the focus waits while the buttons hide, then goes to Cancel, never to the buttons
    // that hide or to the notes.
    void installFocusesCancel()
    {
        SilentServer server;
        QVERIFY(server.isListening());
        UpdateWindow* update = offerUpdate(server);
        QVERIFY(activate(update));
        QVERIFY(m_reader->hearsUs(update));
        update->InstallButton->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return update->InstallButton->hasFocus(); }));
        const QString install = Reader::path(update->InstallButton), cancel = Reader::path(update->CancelButton);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(install); }));
        QTest::keyClick(update->InstallButton, Qt::Key_Space);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(install).contains(cancel); }));
        const QStringList trail = m_reader->focusTrailAfter(install);
        for (QWidget* hidden : std::initializer_list<QWidget*>{update->LaterButton, update->SkipButton, update->web})
            QVERIFY2(!trail.contains(Reader::path(hidden)), qPrintable(m_reader->names(trail)));
        QCOMPARE(trail.last(), cancel);
        QCOMPARE(QApplication::focusWidget(), update->CancelButton);
        update->CancelButton->click();
    }

    // The read-only texts: the caret walks them, so a reader reads them line by line.
    void caretWalksReadOnlyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Application Details") << "Application Details";
        QTest::newRow("release notes") << "release notes";
    }
    void caretWalksReadOnlyText()
    {
        QFETCH(QString, text);
        QWidget* area = nullptr;
        if (text == QLatin1String("Application Details")) {
            applicationInfos* details = applicationInfos::instance();
            details->Show();
            details->iDetails()->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
            area = details->iDetails();
        } else {
            UpdateWindow* update = UpdateWindow::instance();
            update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
            update->web->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
            area = update->web;
        }
        QVERIFY(activate(area->window()));
        area->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return area->hasFocus(); }));
        const QString at = Reader::path(area);
        const QTextDocument* document = area->findChild<QTextDocument*>();
        QVERIFY(document);
        // Laid out, as on screen, so that the caret has lines to move between.
        area->repaint();
        QVERIFY(m_reader->waitFor([&] { return document->lastBlock().layout()->lineCount() > 0; }));
        // The program hands each key to the reader first (as to a real one), so a key arrives a moment
        // after it is sent: each step waits for the caret to get where the key takes it.
        const int end = int(m_reader->text(at).size());
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(m_reader->waitFor([&] { return m_reader->caret(at) == end; }));
        int was = end;
        for (int line = 0; line < 2; ++line) {
            QTest::keyClick(area, Qt::Key_Up);
            QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) < was; }), "Up");
            was = m_reader->caret(at);
        }
        QVERIFY(was <= 10);  // on the first line
        QTest::keyClick(area, Qt::Key_Right);
        QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) == was + 1; }), "Right");
        QTest::keyClick(area, Qt::Key_Down);
        QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) > was + 1; }), "Down");
        QCOMPARE(m_reader->text(at), QStringLiteral("first line\nsecond line\nthird line"));
    }

    // A misspelt word carries "invalid: spelling" in the text attributes, where the underline is.
    void misspeltWordInTextAttributes()
    {
        QTemporaryDir config;
        QVERIFY(useTestDictionary(config.path()));
        QWidget window;
        auto* area = new QPlainTextEdit(&window);
        area->resize(300, 100);
        SpellCheckArea::enable(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        area->setFocus();
        const QString typed = QStringLiteral("this is a repotr");
        area->setPlainText(typed);
        const QString at = Reader::path(area);
        const int word = int(typed.indexOf(QLatin1String("repotr")));
        QList<QVariant> run;
        QVERIFY(m_reader->waitFor([&] {
            run = m_reader->call(at, QStringLiteral("Text"), QStringLiteral("GetAttributeRun"), {word + 2, false}).arguments();
            return !run.isEmpty() && qdbus_cast<Attributes>(run.value(0)).value(QStringLiteral("invalid")) == QLatin1String("spelling");
        }));
        QCOMPARE(run.value(1).toInt(), word);
        QCOMPARE(run.value(2).toInt(), word + 6);
        const QList<QVariant> plain = m_reader->call(at, QStringLiteral("Text"), QStringLiteral("GetAttributeRun"), {1, false}).arguments();
        QVERIFY(!qdbus_cast<Attributes>(plain.value(0)).contains(QStringLiteral("invalid")));
        QCOMPARE(plain.value(2).toInt(), word);
        qunsetenv("ENCHANT_CONFIG_DIR");
    }

    // F10 opens the window's menu bar at its first menu.
    void f10OpensTheMenuBar()
    {
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        auto* bar = prefs->findChild<QMenuBar*>();
        QVERIFY(bar);
        QMenu* first = bar->actions().constFirst()->menu();
        QVERIFY(m_reader->hearsUs(prefs));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : prefs, Qt::Key_F10);
        QVERIFY(m_reader->waitFor([&] { return first->isVisible(); }));
        const QString menu = Reader::path(first);
        QVERIFY(m_reader->waitFor([&] { return m_reader->states(menu).contains(kShowing); }));
        QTest::keyClick(first, Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !first->isVisible(); }));
    }

    // One focused object: a closed pop-up's entries, the template list's rows and the chosen action
    // tab claim no focus while the focus is elsewhere.
    void oneFocusedObject_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* row : {"closed pop-up", "template list", "action tabs"})
            QTest::newRow(row) << row;
    }
    void oneFocusedObject()
    {
        QFETCH(QString, where);
        if (where == QLatin1String("action tabs")) {
            QuorlinWindow* timer = openTimer();
            QVERIFY(timer);
            QVERIFY(activate(timer));
            QVERIFY(holdsTheOneFocus(timer, timer->NotificationMenu()));
            return;
        }
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        QWidget* focus = prefs->popSounds;
        if (where == QLatin1String("template list")) {
            clickToolItem(prefs, "ToolItem3");
            QVERIFY(waitForPage(prefs, 1));
            prefs->ActionBar1->addButton()->click();
            prefs->ActionBar1->addButton()->click();
            QTRY_COMPARE(prefs->TemplateList->count(), 2);
            focus = prefs->txtTempTitel;
        } else {
            chooseRow(prefs->popSounds, (prefs->popSounds->currentIndex() + 1) % prefs->popSounds->count());
        }
        QVERIFY(holdsTheOneFocus(prefs, focus));
    }

    // A reader's press or toggle on an entry of an open pop-up chooses it as Return does: the pop-up
    // closes on the entry, which is stored as a click's choice is (and shown again when the window
    // opens anew).
    void popUpEntryChosenByReaderIsStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("action");
        for (const char* control : {"Sound:", "Type:"}) {
            for (const char* action : {"Press", "Toggle"})
                QTest::addRow("%s %s", control, action) << control << action;
        }
    }
    void popUpEntryChosenByReaderIsStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, action);
        auto* box = qobject_cast<QComboBox*>(popUpNamed(control));
        QVERIFY(box && box->isEnabled());
        QVERIFY(activate(box->window()));
        const int other = (box->currentIndex() + 1) % box->count();
        const QString chosen = box->itemText(other);
        QVERIFY(m_reader->hearsUs(box));
        QVERIFY(m_reader->press(Reader::path(box)));
        QWidget* list = box->view()->window();
        QVERIFY(m_reader->waitFor([&] { return list->isVisible(); }));
        const QStringList lists = m_reader->children(Reader::path(box));
        QVERIFY(!lists.isEmpty());
        const QStringList entries = m_reader->children(lists.first());
        QVERIFY(other < entries.size());
        QCOMPARE(m_reader->name(entries.at(other)), chosen);
        QVERIFY(m_reader->act(entries.at(other), action));
        QVERIFY2(m_reader->waitFor([&] { return !list->isVisible(); }), "the pop-up stays open");
        QCOMPARE(box->currentText(), chosen);
        if (control == QLatin1String("Sound:")) {
            QCOMPARE(m_session->storedSettings().value(QStringLiteral("sound")).toString(), chosen);
            return;
        }
        m_session->closeWindow();
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        QCOMPARE(prefs->popTempType->currentText(), chosen);
    }

    // One focused object in all the program's windows (Preferences, the Service Center and the About
    // box open) after each action: the row of a list with the focus, not the list as well; the text
    // area, not its viewport; a menu's item, not the bar and the menu's title as well; the pop-up an
    // entry was left in by Escape, not the entry.
    void focusedObjectIsOneAcrossWindows_data()
    {
        QTest::addColumn<QString>("where");
        for (const char* row : {"template list", "template notes", "release notes", "service center list", "menu opened by F10",
                                "open pop-up", "pop-up closed by Escape"})
            QTest::newRow(row) << row;
    }
    void focusedObjectIsOneAcrossWindows()
    {
        QFETCH(QString, where);
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        for (int added = 0; added < 2; ++added)
            prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 2);
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        ZOKAAboutBox::instance()->Show();
        QVERIFY(m_reader->hearsUs(prefs));
        QString expected;
        const auto focusOn = [&](QWidget* control) {
            if (!activate(control->window()))
                return false;
            control->setFocus(Qt::TabFocusReason);
            return m_reader->waitFor([&] { return control->hasFocus(); });
        };
        if (where == QLatin1String("template list")) {
            QVERIFY(focusOn(prefs->TemplateList));
            QVERIFY(prefs->TemplateList->currentRow() >= 0);
            expected = Reader::path(QAccessible::queryAccessibleInterface(prefs->TemplateList)->child(prefs->TemplateList->currentRow()));
        } else if (where == QLatin1String("template notes")) {
            QVERIFY(focusOn(prefs->txtTempNotes));
            expected = Reader::path(prefs->txtTempNotes);
        } else if (where == QLatin1String("release notes")) {
            UpdateWindow* update = UpdateWindow::instance();
            update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
            update->web->setPlainText(QStringLiteral("Fixed."));
            QVERIFY(focusOn(update->web));
            expected = Reader::path(update->web);
        } else if (where == QLatin1String("service center list")) {
            SourceList* list = center->CenterList;
            QVERIFY(focusOn(list));
            SourceListItem* was = list->selectedItem();
            QTest::keyClick(list, Qt::Key_Down);
            QVERIFY(m_reader->waitFor([&] { return list->selectedItem() && list->selectedItem() != was; }));
            expected = Reader::path(list->selectedItem());
        } else if (where == QLatin1String("menu opened by F10")) {
            QVERIFY(focusOn(prefs->popTempType));
            auto* bar = prefs->findChild<QMenuBar*>();
            QVERIFY(bar && !bar->actions().isEmpty());
            QMenu* first = bar->actions().constFirst()->menu();
            QTest::keyClick(prefs->popTempType, Qt::Key_F10);
            QVERIFY(m_reader->waitFor([&] { return first->isVisible() && first->activeAction(); }));
            const QStringList items = m_reader->children(Reader::path(first));
            QVERIFY(!items.isEmpty());
            expected = items.at(first->actions().indexOf(first->activeAction()));
        } else {
            QComboBox* box = prefs->popTempType;
            QVERIFY(focusOn(box));
            QWidget* list = box->view()->window();
            box->showPopup();
            QVERIFY(m_reader->waitFor([&] { return list->isVisible() && box->view()->hasFocus(); }));
            const int was = box->view()->currentIndex().row();
            QTest::keyClick(box->view(), Qt::Key_Down);
            QVERIFY(m_reader->waitFor([&] { return box->view()->currentIndex().row() != was; }));
            expected = Reader::path(QAccessible::queryAccessibleInterface(box->view())->child(box->view()->currentIndex().row()));
            if (where == QLatin1String("pop-up closed by Escape")) {
                QTest::keyClick(box->view(), Qt::Key_Escape);
                QVERIFY(m_reader->waitFor([&] { return !list->isVisible() && box->hasFocus(); }));
                expected = Reader::path(box);
            }
        }
        QVERIFY(caughtUp(*m_reader, prefs));
        const QStringList focused = m_reader->focusedEverywhere();
        // No menu left open past the row.
        if (QWidget* menu = QApplication::activePopupWidget())
            menu->close();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(expected + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("expected %1 (%2), focused: %3").arg(expected, m_reader->name(expected), focused.join(QLatin1String(", ")))));
    }

    // A reader's focus request (the bus's GrabFocus) is honoured by every control the keyboard puts
    // the focus on: Qt's pop-ups of the preferences, a template's row, a service center's entry, a tab
    // of the timer's actions. The row, entry or tab asked for is the one that then holds the focus.
    void focusRequestHonoured_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<bool>("current");  // the row, entry or tab asked for is the current one already
        for (const char* row : {"popSounds", "popKey", "PopupMenu1", "popTempType", "popTempNotification", "popTempSound",
                                "popTempTime"})
            QTest::newRow(row) << row << false;
        for (const char* row : {"template row", "service center entry", "action tab"}) {
            QTest::addRow("%s", row) << row << false;
            QTest::addRow("%s, the current one", row) << row << true;
        }
    }
    void focusRequestHonoured()
    {
        QFETCH(QString, control);
        QFETCH(bool, current);
        QWidget* taker = nullptr;       // what holds the keys afterwards
        QString at;                     // what the reader asks
        std::function<bool()> chosen = [] { return true; };
        if (control == QLatin1String("service center entry")) {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            SourceList* list = center->CenterList;
            SourceListRow* entry = nullptr;
            for (int i = 0; i < list->rowCount() && !entry; ++i) {
                if (list->row(i)->kind() == SourceListRow::Kind::Item && list->row(i) != list->selectedItem())
                    entry = list->row(i);
            }
            if (current)
                entry->choose();
            QVERIFY(entry);
            taker = list;
            at = Reader::path(entry);
            chosen = [list, entry] { return list->selectedItem() == entry; };
        } else if (control == QLatin1String("action tab")) {
            QuorlinWindow* timer = openTimer();
            QVERIFY(timer);
            GradiantCanvas* tabs = timer->GradiantCanvas1();
            const int tab = current ? tabs->TabSelected : tabs->TabSelected == 1 ? 2 : 1;
            taker = tabs;
            at = Reader::path(QAccessible::queryAccessibleInterface(tabs)->child(tab - 1));
            chosen = [tabs, tab] { return tabs->TabSelected == tab; };
        } else {
            PrefWindow* prefs = m_session->open();
            if (control == QLatin1String("PopupMenu1")) {
                clickToolItem(prefs, "update_pref");
                QVERIFY(waitForPage(prefs, 2));
            } else if (control.startsWith(QLatin1String("popTemp")) || control == QLatin1String("template row")) {
                clickToolItem(prefs, "ToolItem3");
                QVERIFY(waitForPage(prefs, 1));
                for (int added = 0; added < 2; ++added)
                    prefs->ActionBar1->addButton()->click();
                QTRY_COMPARE(prefs->TemplateList->count(), 2);
                // A notification with a sound: every template pop-up can be used.
                chooseRow(prefs->popTempNotification, 3);
            }
            if (control == QLatin1String("template row")) {
                QListWidget* list = prefs->TemplateList;
                const int row = current ? list->currentRow() : list->currentRow() == 0 ? 1 : 0;
                QVERIFY(row >= 0);
                taker = list;
                at = Reader::path(QAccessible::queryAccessibleInterface(list)->child(row));
                chosen = [list, row] { return list->currentRow() == row; };
            } else {
                taker = prefs->findChild<QComboBox*>(control);
                QVERIFY(taker);
                at = Reader::path(taker);
            }
        }
        QVERIFY(taker->isEnabled());
        QVERIFY(activate(taker->window()));
        taker->clearFocus();
        QVERIFY(!taker->hasFocus());
        QVERIFY(m_reader->hearsUs(taker));
        const QDBusMessage reply = m_reader->call(at, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        QVERIFY(m_reader->waitFor([&] { return taker->hasFocus() && chosen(); }));
        QVERIFY(m_reader->states(at).contains(kFocused));
        // And the reader hears it take the focus.
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrail().contains(at); }), qPrintable(m_reader->names(m_reader->focusTrail())));
    }

    // Qt's own entries of a text field's menu are named without their shortcut, which is their key
    // binding.
    void menuEntriesNamedWithoutShortcut()
    {
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        field->setText(QStringLiteral("text"));
        std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
        menu->popup(QPoint(10, 10));
        QVERIFY(m_reader->waitFor([&] { return menu->isVisible(); }));
        QStringList names;
        for (const QString& entry : m_reader->children(Reader::path(menu.get())))
            names << m_reader->name(entry);
        QVERIFY2(names.contains(QStringLiteral("&Undo").remove(QLatin1Char('&'))) || names.contains(QStringLiteral("Undo")),
                 qPrintable(names.join(QLatin1Char('|'))));
        for (const QString& name : names)
            QVERIFY2(!name.contains(QLatin1Char('\t')), qPrintable(name));
        menu->hide();
    }

    // The warning window's new lines are announced: its name and description change.
    void noticeAnnouncesNewLines()
    {
        NotificationWindow* notice = NotificationWindow::instance();
        notice->MessageLabel()->setText(QStringLiteral("Shutdown in:"));
        notice->timeLabel()->setText(QStringLiteral("10 Minutes"));
        notice->Show();
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        // Heard through a line of it, so that no event of the window's own is in the air.
        QVERIFY(m_reader->hearsUs(notice->MessageLabel()));
        m_reader->events.clear();
        notice->MessageLabel()->setText(QStringLiteral("Log Out in:"));
        notice->timeLabel()->setText(QStringLiteral("5 Minutes"));
        notice->Show();
        const QString at = Reader::path(notice);
        for (const char* kind : {"accessible-name", "accessible-description"})
            QVERIFY2(m_reader->waitFor([&] {
                         return m_reader->heardAny([&](const Event& e) { return e.path == at && e.kind == QLatin1String(kind); });
                     }),
                     kind);
        QCOMPARE(m_reader->name(at), QStringLiteral("Log Out in:"));
        QCOMPARE(m_reader->property(m_reader->service(), at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")).toString(),
                 QStringLiteral("5 Minutes"));
        notice->close();
    }

    // The release notes' links read on the notes' background under a dark theme whose link colour
    // is too dark (Adwaita-dark: #308cc6 on #242424, 4.21:1).
    void releaseNotesLinkReads()
    {
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Window, QColor(0x24, 0x24, 0x24));
            dark.setColor(group, QPalette::Base, QColor(0x24, 0x24, 0x24));
            dark.setColor(group, QPalette::Link, QColor(0x30, 0x8c, 0xc6));
        }
        QApplication::setPalette(dark);
        UpdateWindow* update = UpdateWindow::instance();
        update->web->setHtml(QStringLiteral("<p>Fixed. <a href=\"https://127.0.0.1/more\">more</a></p>"));
        const QPalette shown = update->web->palette();
        QApplication::setPalette(before);
        QVERIFY2(PinnedColours::contrastRatio(shown.color(QPalette::Active, QPalette::Link), shown.color(QPalette::Active, QPalette::Base)) >= 4.5,
                 qPrintable(shown.color(QPalette::Link).name()));
        update->close();
    }

    // A check box a reader toggles (its toggle action, which is no click) stores its setting, and the
    // window opened again shows it.
    void prefsBoxToggledByReaderIsStored_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("key");
        const std::pair<const char*, const char*> boxes[] = {
            {"chkPresetsPlaySound", "preset_notification_sound"}, {"chkPresetNotification", "preset_notification"},
            {"chkOpenQuorlinWindow", "preset_mainwindow"},       {"chkShowMainWindowAtLaunch", "mainWindow"},
            {"chkUseGrowl", "growl"},                           {"chkShowTime", "statusitem_time"},
            {"chkShowStatusItem", "statusitem_show"},           {"chkCommandKey", "globalhotkey_command"},
            {"chkOptionKey", "globalhotkey_option"},           {"chkControlKey", "globalhotkey_control"},
            {"CheckBox1", "automaticallyChecksForUpdates"},
        };
        for (const auto& [control, key] : boxes)
            QTest::newRow(control) << control << key;
    }
    void prefsBoxToggledByReaderIsStored()
    {
        QFETCH(QString, control);
        QFETCH(QString, key);
        m_session->app()->isGrowlInstalled = true;
        PrefWindow* prefs = m_session->open();
        if (control == QLatin1String("CheckBox1")) {
            clickToolItem(prefs, "update_pref");
            QVERIFY(waitForPage(prefs, 2));
        }
        auto* box = prefs->findChild<QCheckBox*>(control);
        QVERIFY(box && box->isEnabled());
        const bool now = !box->isChecked();
        QVERIFY(m_reader->press(Reader::path(box)));
        QVERIFY(m_reader->waitFor([&] { return box->isChecked() == now; }));
        // The updates setting is stored as text.
        const QJsonValue expected = control == QLatin1String("CheckBox1") ? QJsonValue(now ? "true" : "false") : QJsonValue(now);
        QCOMPARE(m_session->storedSettings().value(key), expected);
        m_session->restart();
        m_session->app()->isGrowlInstalled = true;
        QCOMPARE(m_session->open()->findChild<QCheckBox*>(control)->isChecked(), now);
    }

    // A template field a reader fills through its editable text (no key, so no textEdited), with the
    // focus in it or not, is the user's edit: the title renames its row at once, and every field is
    // stored when the window closes.
    void prefsTemplateFieldSetByReaderIsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::newRow("title") << "txtTempTitel" << "Nap" << true;
        QTest::newRow("hours") << "txtTempHours" << "12" << true;
        QTest::newRow("minutes") << "txtTempMinutes" << "45" << true;
        QTest::newRow("notes") << "txtTempNotes" << "A note" << true;
        // A reader edits a field where it is, wherever the keyboard focus is.
        QTest::newRow("title, focus elsewhere") << "txtTempTitel" << "Nap" << false;
        QTest::newRow("hours, focus elsewhere") << "txtTempHours" << "12" << false;
        QTest::newRow("minutes, focus elsewhere") << "txtTempMinutes" << "45" << false;
        QTest::newRow("notes, focus elsewhere") << "txtTempNotes" << "A note" << false;
    }
    void prefsTemplateFieldSetByReaderIsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, focused);
        const auto openTemplates = [this] {
            PrefWindow* prefs = m_session->open();
            clickToolItem(prefs, "ToolItem3");
            return waitForPage(prefs, 1) && activate(prefs) ? prefs : nullptr;
        };
        PrefWindow* prefs = openTemplates();
        QVERIFY(prefs);
        prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        const auto shown = [&field](PrefWindow* window) {
            QWidget* control = window->findChild<QWidget*>(field);
            auto* line = qobject_cast<QLineEdit*>(control);
            return line ? line->text() : qobject_cast<QPlainTextEdit*>(control)->toPlainText();
        };
        QVERIFY(shown(prefs) != text);
        QWidget* control = prefs->findChild<QWidget*>(field);
        QWidget* focus = focused ? control : prefs->popTempType;
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        const QList<QVariant> reply =
            m_reader->call(Reader::path(control), QStringLiteral("EditableText"), QStringLiteral("SetTextContents"), {text}).arguments();
        QVERIFY2(reply.value(0).toBool(), qPrintable(reply.value(0).toString()));
        QCOMPARE(shown(prefs), text);
        if (field == QLatin1String("txtTempTitel"))
            QCOMPARE(prefs->TemplateList->item(0)->text(), text);
        m_session->closeWindow();
        prefs = openTemplates();
        QVERIFY(prefs);
        QCOMPARE(shown(prefs), text);
    }

    // However the template list's current row moves with the keys (arrows, Home, End, the page keys,
    // type-ahead), the editor shows the highlighted template, and typing in the title changes that one
    // and leaves the other as stored.
    void templateListKeysChooseTheEditedTemplate_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Down") << QStringList{"Down"} << "Film";
        QTest::newRow("Down, Up") << QStringList{"Down", "Up"} << "Tea";
        QTest::newRow("Down, Home") << QStringList{"Down", "Home"} << "Tea";
        QTest::newRow("End") << QStringList{"End"} << "Film";
        QTest::newRow("Down, Page Up") << QStringList{"Down", "PageUp"} << "Tea";
        QTest::newRow("Page Down") << QStringList{"PageDown"} << "Film";
        QTest::newRow("Down, type-ahead T") << QStringList{"Down", "T"} << "Tea";
        QTest::newRow("type-ahead F") << QStringList{"F"} << "Film";
    }
    void templateListKeysChooseTheEditedTemplate()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, chosen);
        const QStringList titles{"Tea", "Film"};
        for (const QString& title : titles) {
            TemplateRow row;
            row.titel = title;
            QVERIFY(insertTemplate(*m_session->app()->TemplateDB, row));
        }
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        QListWidget* list = prefs->TemplateList;
        QCOMPARE(list->count(), 2);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return list->hasFocus(); }));
        // Each key of the table moves the highlight to the other of the two rows; a key reaches the
        // program once the accessibility bus has offered it to the readers.
        const std::map<QString, std::pair<Qt::Key, int>> named{{"Down", {Qt::Key_Down, 1}}, {"Up", {Qt::Key_Up, 0}},
            {"Home", {Qt::Key_Home, 0}}, {"End", {Qt::Key_End, 1}}, {"PageUp", {Qt::Key_PageUp, 0}},
            {"PageDown", {Qt::Key_PageDown, 1}}, {"T", {Qt::Key_T, 0}}, {"F", {Qt::Key_F, 1}}};
        for (const QString& key : keys) {
            const auto [code, to] = named.at(key);
            QTest::keyClick(list, code);
            QVERIFY2(m_reader->waitFor([&] { return list->currentRow() == to; }), qPrintable(key));
        }
        const int row = int(titles.indexOf(chosen));
        QCOMPARE(list->currentRow(), row);
        // What the reader finds: the chosen row highlighted, its template in the editor.
        const QStringList rows = m_reader->children(Reader::path(list));
        QCOMPARE(rows.size(), 2);
        QVERIFY(m_reader->waitFor([&] { return m_reader->states(rows.at(row)).contains(kSelected); }));
        QVERIFY(!m_reader->states(rows.at(1 - row)).contains(kSelected));
        QCOMPARE(m_reader->text(Reader::path(prefs->txtTempTitel)), chosen);

        prefs->txtTempTitel->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->hasFocus(); }));
        prefs->txtTempTitel->end(false);
        QTest::keyClicks(prefs->txtTempTitel, QStringLiteral("Z"));
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->text().endsWith(QLatin1Char('Z')); }));
        QCOMPARE(list->currentRow(), row);
        QCOMPARE(list->item(row)->text(), chosen + QLatin1Char('Z'));
        QCOMPARE(list->item(1 - row)->text(), titles.at(1 - row));
        m_session->closeWindow();
        QStringList stored;
        auto query = m_session->app()->TemplateDB->select(QStringLiteral("SELECT titel FROM quorlin_templates ORDER BY quorlin_id"));
        while (query && query->next())
            stored << query->text(0);
        QStringList expected = titles;
        expected[row] += QLatin1Char('Z');
        QCOMPARE(stored, expected);
    }

    // A page tab chosen by Space or a click is announced checked and selected, the tab left behind
    // unchecked and no longer selected.
    void prefsPageTabChosenIsSelected_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Templates by Space") << "ToolItem3" << true;
        QTest::newRow("Updates by Space") << "update_pref" << true;
        QTest::newRow("Templates by a click") << "ToolItem3" << false;
    }
    void prefsPageTabChosenIsSelected()
    {
        QFETCH(QString, item);
        QFETCH(bool, byKey);
        PrefWindow* prefs = m_session->open();
        QVERIFY(activate(prefs));
        QToolBar* bar = prefs->PrefToolBar1;
        QWidget* left = bar->widgetForAction(bar->findChild<QAction*>(QStringLiteral("ToolItem1")));
        QWidget* chosen = bar->widgetForAction(bar->findChild<QAction*>(item));
        QVERIFY(left && chosen);
        QVERIFY(m_reader->hearsUs(prefs));
        const QString leftPath = Reader::path(left), chosenPath = Reader::path(chosen);
        QVERIFY(m_reader->states(leftPath).contains(kChecked));
        if (byKey) {
            chosen->setFocus(Qt::TabFocusReason);
            QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(chosenPath); }));
            QTest::keyClick(chosen, Qt::Key_Space);
        } else {
            QTest::mouseClick(chosen, Qt::LeftButton);
        }
        const auto heard = [&](const QString& at, const char* kind, int value) {
            return m_reader->heardAny([&](const Event& e) {
                return e.path == at && e.member == QLatin1String("StateChanged") && e.kind == QLatin1String(kind)
                    && e.detail1 == value;
            });
        };
        QVERIFY2(m_reader->waitFor([&] {
                     return heard(chosenPath, "checked", 1) && heard(chosenPath, "selected", 1)
                         && heard(leftPath, "checked", 0) && heard(leftPath, "selected", 0);
                 }),
                 qPrintable(m_reader->heardLog()));
        QVERIFY(!heard(chosenPath, "checked", 0));
        const QList<int> chosenStates = m_reader->states(chosenPath), leftStates = m_reader->states(leftPath);
        QVERIFY(chosenStates.contains(kChecked) && chosenStates.contains(kSelected));
        QVERIFY(!leftStates.contains(kChecked) && !leftStates.contains(kSelected));
    }

    // Add, and Remove with templates left, change the list's current row while the focus stays on the
    // button: no other object is announced as taking it (the list's new current row least of all).
    void prefsAddOrRemoveKeepsTheFocus_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<int>("row");
        QTest::newRow("add") << true << 0;
        QTest::newRow("remove the first of three") << false << 0;
        QTest::newRow("remove the last of three") << false << 2;
    }
    void prefsAddOrRemoveKeepsTheFocus()
    {
        QFETCH(bool, add);
        QFETCH(int, row);
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        for (int added = 0; added < 3; ++added)
            prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 3);
        prefs->TemplateList_CellClick(row, 0, 0, 0);
        prefs->TemplateList->setCurrentRow(row);
        QToolButton* button = add ? prefs->ActionBar1->addButton() : prefs->ActionBar1->removeButton();
        QVERIFY(m_reader->hearsUs(prefs));
        button->setFocus(Qt::TabFocusReason);
        const QString buttonPath = Reader::path(button);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(buttonPath); }));
        QTest::keyClick(button, Qt::Key_Space);
        QTRY_COMPARE_WITH_TIMEOUT(prefs->TemplateList->count(), add ? 4 : 2, kWaitMs);
        QVERIFY(m_reader->heardAllUntilNow(prefs->Label7));
        QVERIFY2(m_reader->focusTrailAfter(buttonPath).isEmpty(), qPrintable(m_reader->names(m_reader->focusTrailAfter(buttonPath))));
        QCOMPARE(QApplication::focusWidget(), button);
    }

    // However Install Update is pressed, the focus goes to the progress bar and then to Cancel, as
    // it does from the button: Return from the notes (where the focus is when the window opens) or a
    // reader's press of the button.
    void updateInstallMovesTheFocus_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return from the notes") << true;
        QTest::newRow("a reader's press") << false;
    }
    void updateInstallMovesTheFocus()
    {
        QFETCH(bool, byReturn);
        SilentServer server;
        QVERIFY(server.isListening());
        UpdateWindow* update = offerUpdate(server);
        QVERIFY(activate(update));
        QVERIFY(m_reader->hearsUs(update));
        update->web->setFocus(Qt::TabFocusReason);
        const QString notes = Reader::path(update->web), bar = Reader::path(update->bar),
                      cancel = Reader::path(update->CancelButton);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(notes); }));
        if (byReturn)
            QTest::keyClick(update->web, Qt::Key_Return);
        else
            QVERIFY(m_reader->press(Reader::path(update->InstallButton)));
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrailAfter(notes).contains(cancel); }),
                 qPrintable(m_reader->names(m_reader->focusTrailAfter(notes))));
        QCOMPARE(m_reader->focusTrailAfter(notes), (QStringList{bar, cancel}));
        QCOMPARE(QApplication::focusWidget(), update->CancelButton);
        update->CancelButton->click();
    }

private:
    // The framed windows that show the menu bar, by name; framed() does not open one.
    static QWidget* framed(const QString& name)
    {
        if (name == QLatin1String("service"))
            return ServiceWindow::existing();
        if (name == QLatin1String("about"))
            return ZOKAAboutBox::existing();
        return PrefWindow::existing();
    }
    bool openFramed(const QString& name)
    {
        if (name == QLatin1String("service"))
            ServiceWindow::instance()->Show();
        else if (name == QLatin1String("about"))
            ZOKAAboutBox::instance()->Show();
        else
            m_session->open();
        return QTest::qWaitForWindowExposed(framed(name));
    }

    // Gives the control the focus: it is then the one object of the window that says it has it.
    bool holdsTheOneFocus(QWidget* window, QWidget* focus)
    {
        focus->setFocus(Qt::TabFocusReason);
        if (!m_reader->waitFor([&] { return focus->hasFocus(); }))
            return false;
        const QStringList focused = m_reader->focused(Reader::path(window));
        const QStringList expected{Reader::path(focus) + QLatin1Char(' ') + m_reader->name(Reader::path(focus))};
        if (focused != expected)
            qWarning("focused: %s", qPrintable(focused.join(QLatin1String(", "))));
        return focused == expected;
    }

    // A drawn control that takes the focus by keyboard, in its window, opened.
    QWidget* drawnControl(const QString& control)
    {
        if (control == QLatin1String("push pill")) {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            return center->PillButton1;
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
            return item ? toolbar->widgetForAction(item) : nullptr;
        }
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

    QuorlinWindow* openTimer()
    {
        ZOKARestoloClass* record = m_session->app()->actualQuorlinItem;
        for (const char* column : {"minutes", "running_minutes"})
            record->setActualRestoloValue(QString::fromLatin1(column), qint32(5));
        record->setActualRestoloValue(QStringLiteral("type"), qint32(0));
        QuorlinWindow::openForUser(false);
        QuorlinWindow* window = QuorlinWindow::existing();
        return QTest::qWaitForWindowExposed(window) ? window : nullptr;
    }

    QWidget* popUpNamed(const QString& control)
    {
        if (control == QLatin1String("Notification:") || control == QLatin1String("Not. Time:")) {
            QuorlinWindow* window = openTimer();
            if (!window)
                return nullptr;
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

    std::unique_ptr<PrefSession> m_session;
    std::unique_ptr<Reader> m_reader;
};

int main(int argc, char* argv[])
{
    // Reachable on the accessibility bus without a desktop switching it on.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    useTestDisplay();
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    TestReaderBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_readerbus.moc"
