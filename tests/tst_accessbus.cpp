// The program as a screen reader meets it: over the accessibility bus of at-spi2-core (on the test's
// private session bus, started by tests/run-tests.sh), on a real X server. A second copy of this
// program, started with --probe, plays the assistive tool: it walks the program's accessible tree,
// prints every node's role and name, and presses controls through the bus.
#include "app/App.h"
#include "core/AppInfo.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "controls/GradiantCanvas.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "service/applicationInfos.h"
#include "update/UpdateWindow.h"
#include "support/PrefSession.h"
#include "support/TestDisplay.h"
#include "support/TimeBounds.h"
#include "support/UrlCatcher.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEventLoop>
#include <QLabel>
#include <QProcess>
#include <QTimer>
#include <QtTest>
#include <cstdio>

namespace {

// Interface that carries the Name and Description properties and the GetRoleName and GetChildren
// calls the probe makes on every node.
const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
// Object path at which each client of the accessibility bus exposes its application root;
// findApplication pairs it with every unique bus name it tries.
const QString kRootPath = QStringLiteral("/org/a11y/atspi/accessible/root");
// Each blocking bus call waits at most 3000 ms; a call that times out yields an error reply, which
// the helpers below turn into an empty name, role or list.
constexpr int kCallTimeoutMs = 3000;

// ---- The probe: an assistive tool in a process of its own ----

struct Node {
    // The unique bus name of the client that owns the node; an empty service is how a Node says
    // "not found".
    QString service;
    QString path;
};

// Holds one connection to the accessibility bus and the nodes met by walk, keyed by
// "role<TAB>name", so press can reach them later; the list only grows, so a fresh Probe is needed
// for a second, separate walk.
class Probe {
public:
    explicit Probe(QDBusConnection bus)
        : m_bus(bus)
    {
    }

    // QDBus::Block waits for the reply without dispatching events; this is fine here because the
    // probe process serves nothing on the bus itself.
    QDBusMessage call(const Node& node, const QString& interface, const QString& method, const QVariantList& args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(node.service, node.path, interface, method);
        message.setArguments(args);
        return m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    }

    // Reads a property through org.freedesktop.DBus.Properties.Get, whose reply wraps the value in
    // a D-Bus variant that must be unwrapped; an error reply, a timeout or an empty reply gives an
    // invalid QVariant, so name() and description() return an empty string.
    QVariant property(const Node& node, const QString& interface, const QString& name)
    {
        const QDBusMessage reply = call(node, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {interface, name});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return QVariant();
        return reply.arguments().first().value<QDBusVariant>().variant();
    }

    QString name(const Node& node) { return property(node, kAccessible, QStringLiteral("Name")).toString(); }
    QString description(const Node& node)
    {
        return property(node, kAccessible, QStringLiteral("Description")).toString();
    }

    // The reply type is not checked: on an error the argument list is empty, value(0) is an
    // invalid QVariant and the role comes back as an empty string.
    QString role(const Node& node)
    {
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetRoleName"));
        return reply.arguments().value(0).toString();
    }

    // GetChildren answers with an array of (bus name, object path) structures, read one structure
    // at a time; a child may belong to another client, so each child keeps its own service.
    QList<Node> children(const Node& node)
    {
        QList<Node> result;
        const QDBusMessage reply = call(node, kAccessible, QStringLiteral("GetChildren"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return result;
        const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString service;
            QDBusObjectPath path;
            array.beginStructure();
            array >> service >> path;
            array.endStructure();
            result.append({service, path.path()});
        }
        array.endArray();
        return result;
    }

    // GetActions answers with an array of (name, description, key binding) structures; only the
    // names are kept, in reply order, so a name's position is the index that DoAction expects.
    QStringList actions(const Node& node)
    {
        QStringList names;
        const QDBusMessage reply = call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("GetActions"));
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return names;
        const QDBusArgument array = reply.arguments().first().value<QDBusArgument>();
        array.beginArray();
        while (!array.atEnd()) {
            QString name, description, keys;
            array.beginStructure();
            array >> name >> description >> keys;
            array.endStructure();
            names << name;
        }
        array.endArray();
        return names;
    }

    // The application's root among the clients of the accessibility bus, found by its name.
    Node findApplication(const QString& appName)
    {
        // Only unique connection names (those starting with ':') are asked, because well-known
        // names alias them; each one's root is asked for its Name until one equals appName.
        const QStringList names = m_bus.interface()->registeredServiceNames().value();
        for (const QString& service : names) {
            if (!service.startsWith(QLatin1Char(':')))
                continue;
            const Node root{service, kRootPath};
            if (name(root) == appName)
                return root;
        }
        return {};
    }

    // Depth first: "role<TAB>name<TAB>actions" per node; the nodes are kept for pressing.
    void walk(const Node& node, QStringList& lines, int depth = 0)
    {
        // Stops 40 levels down, so a cyclic or very deep tree still ends the walk.
        if (depth > 40)
            return;
        const QString line = role(node) + QLatin1Char('\t') + name(node) + QLatin1Char('\t')
            + actions(node).join(QLatin1Char(','));
        lines << line;
        // The key is the first two tab fields, e.g. "push button<TAB>Close"; duplicates are all
        // kept in walk order.
        m_nodes.append({line.section(QLatin1Char('\t'), 0, 1), node});
        for (const Node& child : children(node))
            walk(child, lines, depth + 1);
    }

    // Presses the first node of that role and name; false when there is none or it has no press.
    bool press(const QString& roleAndName)
    {
        // Only the first node with the key is tried: if it has no press action, the result is
        // false even when a later node with the same key could be pressed.
        for (const auto& [key, node] : m_nodes) {
            if (key != roleAndName)
                continue;
            const QStringList names = actions(node);
            for (int i = 0; i < names.size(); ++i) {
                // Action names compare case-insensitively, so "Press" matches as well; DoAction
                // takes the index found here and answers a boolean, which must be true for
                // success.
                if (names.at(i).compare(QLatin1String("press"), Qt::CaseInsensitive) == 0) {
                    const QDBusMessage reply =
                        call(node, QStringLiteral("org.a11y.atspi.Action"), QStringLiteral("DoAction"), {i});
                    return reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toBool();
                }
            }
            return false;
        }
        return false;
    }

private:
    QDBusConnection m_bus;
    // Pairs of "role<TAB>name" key and node, appended by walk and searched by press.
    QList<std::pair<QString, Node>> m_nodes;
};

// Prints the tree, presses what --press names (role TAB name), prints the tree again after "--after".
int runProbe(const QStringList& args)
{
    // The arguments are the application name first, followed by "--press" and value pairs.
    const QString appName = args.value(0);
    // The session bus only knows where the accessibility bus is: org.a11y.Bus answers with its
    // address, and the probe then connects there under the name "a11y".
    const QDBusMessage address = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
        QDBus::Block, kCallTimeoutMs);
    if (address.type() != QDBusMessage::ReplyMessage) {
        std::fprintf(stderr, "no accessibility bus: %s\n", qPrintable(address.errorMessage()));
        return 2;
    }
    QDBusConnection bus = QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("a11y"));
    Probe probe(bus);
    // The program joins the bus on its own time after it starts: looked for until it is there.
    Node root;
    (void)QTest::qWaitFor([&] {
        root = probe.findApplication(appName);
        return !root.service.isEmpty();
    }, int(kAtOnceMs));
    // An empty root after the wait means the application never appeared; exit codes are 2 for no
    // bus, 3 for no application and 0 for a printed tree, and the test treats anything but 0 as
    // not run.
    if (root.service.isEmpty()) {
        std::fprintf(stderr, "%s is not on the accessibility bus\n", qPrintable(appName));
        return 3;
    }
    QStringList lines;
    // The application's own children are its windows, as a reader lists them.
    for (const Node& window : probe.children(root))
        lines << QStringLiteral("window\t") + probe.role(window) + QLatin1Char('\t') + probe.name(window)
                + QLatin1Char('\t') + probe.description(window);
    // The root itself comes first in the walk, followed by every descendant in depth-first order.
    probe.walk(root, lines);
    // Reads the pairs after the name: for ["app","--press","page tab<TAB>Restart","--press","push
    // button<TAB>Start Restolo"], i is 1 and then 3; a trailing "--press" with no value is skipped
    // by the i + 1 bound.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--press"))
            lines << QStringLiteral("pressed\t") + args.at(i + 1) + QLatin1Char('\t')
                    + (probe.press(args.at(i + 1)) ? QStringLiteral("yes") : QStringLiteral("no"));
    }
    // Marker line on which the test's parser switches from the "before" list to the "after" list.
    lines << QStringLiteral("after");
    // A fresh Probe starts with an empty node list but reuses the same connection, so the second
    // walk records only the tree as it stands after the presses.
    Probe again(bus);
    again.walk(root, lines);
    std::fputs(qPrintable(lines.join(QLatin1Char('\n')) + QLatin1Char('\n')), stdout);
    return 0;
}

// ---- The test, in the program under test ----

struct ProbeResult {
    // Stays false unless the probe exited with code 0 before the 60-second limit.
    bool ran = false;
    QStringList before;
    QStringList after;
    QStringList pressed;
    // "role<TAB>name<TAB>description" of each window.
    QStringList windows;
};

// Starts this same executable in probe mode against this application's own name, waits for it to
// finish, and sorts its output into the lists of ProbeResult.
ProbeResult probe(const QStringList& presses = {})
{
    QProcess process;
    QStringList args{QStringLiteral("--probe"), QCoreApplication::applicationName()};
    for (const QString& press : presses)
        args << QStringLiteral("--press") << press;
    // The event loop must run meanwhile, without pauses: this process answers the probe's calls.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    // The loop ends on whichever comes first: the probe finishes, the process reports an error, or
    // 60000 ms pass.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(QCoreApplication::applicationFilePath(), args);
    loop.exec();
    ProbeResult result;
    // Still running means the time limit ended the loop: the probe is killed and the result stays
    // not run.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        return result;
    }
    if (process.exitCode() != 0) {
        qWarning("probe: %s", process.readAllStandardError().constData());
        return result;
    }
    result.ran = true;
    QStringList* into = &result.before;
    // Lines before "after" go to before and lines after it go to after; "pressed" lines are kept
    // whole, and "window<TAB>" (7 characters) is cut off window lines; the empty line after the
    // final newline is dropped.
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("after"))
            into = &result.after;
        else if (line.startsWith(QLatin1String("pressed\t")))
            result.pressed << line;
        else if (line.startsWith(QLatin1String("window\t")))
            result.windows << line.mid(7);
        else if (!line.isEmpty())
            into->append(line);
    }
    return result;
}

// The key ends with a tab, so the name must match in full: "Start" does not match "Start Restolo".
// The actions field is ignored.
bool hasNode(const QStringList& lines, const QString& role, const QString& name)
{
    const QString key = role + QLatin1Char('\t') + name + QLatin1Char('\t');
    for (const QString& line : lines) {
        if (line.startsWith(key))
            return true;
    }
    return false;
}

// Roles of things a user operates; each must have a name.
const QStringList kControlRoles = {QStringLiteral("push button"), QStringLiteral("check box"),
                                   QStringLiteral("combo box"), QStringLiteral("page tab"),
                                   QStringLiteral("page tab list"), QStringLiteral("text"),
                                   QStringLiteral("entry"), QStringLiteral("toggle button"),
                                   QStringLiteral("radio button"), QStringLiteral("spin button")};

} // namespace

// Each test function opens the program's windows in this process and checks what a separate probe
// process read and pressed over the bus.
class TestAccessBus : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Every test is skipped unless Qt runs on xcb and the session bus has org.a11y.Bus registered.
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the test X server");
        const QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")))
            QSKIP("no accessibility bus on the session bus (tests/run-tests.sh starts one)");
    }

    // Each test function gets a new PrefSession with the timer mode set to 0; cleanup destroys it
    // again.
    void init()
    {
        m_session = std::make_unique<PrefSession>();
        m_session->app()->QuorlinTimer->setMode(0);
    }
    void cleanup() { m_session.reset(); }

    // Roles are the AT-SPI role names that GetRoleName reports, and the link rows are named by
    // their addresses.
    void controlsHaveNamesAndRoles_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("name");
        // The timer window's drawn controls.
        QTest::newRow("tab bar") << "page tab list" << "Type:";
        for (const char* tab : {"Shutdown", "Restart", "Sleep", "Log Out"})
            QTest::addRow("tab %s", tab) << "page tab" << tab;
        QTest::newRow("start button") << "push button" << "Start Restolo";
        QTest::newRow("reset button") << "push button" << "Reset the Timer.";
        QTest::newRow("close button") << "push button" << "Close";
        QTest::newRow("notification pop-up") << "combo box" << "Notification:";
        QTest::newRow("lead-time pop-up") << "combo box" << "Not. Time:";
        QTest::newRow("time display") << "label" << "00:05:00";
        // The preferences window's.
        QTest::newRow("status item box") << "check box" << "Show Status Item";
        QTest::newRow("toolbar item") << "page tab" << "Templates";
        // The About box's links.
        QTest::newRow("website link") << "link" << App::websiteAddress();
        QTest::newRow("help desk link") << "link" << App::helpdeskAddress();
        // The service center's.
        QTest::newRow("source list item") << "list item" << "Create A Bugreport";
        QTest::newRow("send button") << "push button" << "Send Bugreport";
        QTest::newRow("form field") << "text" << "Your Email:";
        QTest::newRow("classification pop-up") << "combo box" << "Classification:";
        QTest::newRow("source list") << "list" << "Service Center";
    }
    void controlsHaveNamesAndRoles()
    {
        QFETCH(QString, role);
        QFETCH(QString, name);
        openWindows();
        // One walk of the tree serves every row.
        static const ProbeResult result = probe();
        QVERIFY(result.ran);
        // RESTOLO_ACCESSBUS_TREE=<file> keeps the tree as a reader met it, for a person to read.
        if (const QString keep = qEnvironmentVariable("RESTOLO_ACCESSBUS_TREE"); !keep.isEmpty()) {
            QFile file(keep);
            if (file.open(QIODevice::WriteOnly))
                file.write(result.before.join(QLatin1Char('\n')).toUtf8());
        }
        QVERIFY2(hasNode(result.before, role, name), qPrintable(result.before.join(QLatin1Char('\n'))));
    }

    // Checks the "before" tree only; the name field is trimmed, so a name made of spaces alone
    // counts as missing.
    void noControlWithoutName()
    {
        openWindows();
        const ProbeResult result = probe();
        QVERIFY(result.ran);
        QStringList unnamed;
        for (const QString& line : result.before) {
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (kControlRoles.contains(parts.value(0)) && parts.value(1).trimmed().isEmpty())
                unnamed << line;
        }
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QLatin1Char('\n'))));
    }

    // Every window reaches a reader as what it is: a frame by its title (and the message it opens
    // with), the lead-time notice as a notification with its two lines.
    void windowsAnnounceThemselves_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("timer window") << "frame\tZOKA Restolo\t";
        QTest::newRow("preferences") << "frame\tZOKA Restolo - Settings\t";
        QTest::newRow("service center") << "frame\tZOKA Software - Service Center\t";
        QTest::newRow("About box") << "frame\tAbout ZOKA Restolo\t";
        // Its offer as its description, as a desktop dialog gives its message.
        QTest::newRow("update window") << QString::fromUtf8("frame\tSoftware Update\tA new version of ZOKA Restolo is available! ZOKA "
                                                            "Restolo \u20681.1\u2069 is now available\u2014you have %1. Would you like "
                                                            "to download it now?")
                                              .arg(AppInfo::ShortVersion());
        QTest::newRow("Application Details") << "frame\tApplication Details\t";
        QTest::newRow("notice") << "notification\tShutdown in:\t10 Minutes";
    }
    void windowsAnnounceThemselves()
    {
        QFETCH(QString, window);
        // Opened and probed once: all rows compare against a single result, gathered after the
        // update window, the details window and the notice have been shown.
        static const ProbeResult result = [this] {
            openWindows();
            UpdateWindow* update = UpdateWindow::instance();
            update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
            applicationInfos::instance()->Show();
            NotificationWindow* notice = NotificationWindow::instance();
            // These two lines are the name and description the "notice" row expects.
            notice->MessageLabel()->setText(QStringLiteral("Shutdown in:"));
            notice->timeLabel()->setText(QStringLiteral("10 Minutes"));
            notice->Show();
            // A window that is not exposed only produces a warning, so the probe still runs; that
            // window's row then fails for lack of its line.
            for (QWidget* shown : std::initializer_list<QWidget*>{update, applicationInfos::existing(), notice})
                if (!QTest::qWaitForWindowExposed(shown))
                    qWarning("%s did not come on screen", shown->metaObject()->className());
            QTest::qWait(200);
            return probe();
        }();
        QVERIFY(result.ran);
        QVERIFY2(result.windows.contains(window), qPrintable(result.windows.join(QLatin1Char('\n'))));
    }

    // Choosing "Restart" and pressing "Start Restolo" through the bus do what clicks do.
    void pressingThroughTheBus()
    {
        openWindows();
        // Presses run in the order given, first the tab and then the button, and each must report
        // yes.
        const ProbeResult result =
            probe({QStringLiteral("page tab\tRestart"), QStringLiteral("push button\tStart Restolo")});
        QVERIFY(result.ran);
        QCOMPARE(result.pressed, QStringList({QStringLiteral("pressed\tpage tab\tRestart\tyes"),
                                              QStringLiteral("pressed\tpush button\tStart Restolo\tyes")}));
        QuorlinWindow* window = QuorlinWindow::existing();
        QVERIFY(window);
        // These are the same tab and type values that the in-process pressing test expects for
        // Restart, showing that a press over the bus has the same effect.
        QCOMPARE(window->GradiantCanvas1()->TabSelected, 2);
        QCOMPARE(m_session->app()->actualQuorlinItem->getActualRestoloValue(QStringLiteral("type"), qint32(-1)), 1);
        QCOMPARE(m_session->app()->QuorlinTimer->Mode(), 2);
        // The tree walked after the presses must show the changed label and button caption.
        QVERIFY(hasNode(result.after, QStringLiteral("label"), QStringLiteral("Restart in:")));
        QVERIFY(hasNode(result.after, QStringLiteral("push button"), QStringLiteral("Stop Restolo")));
        // Puts the timer back in mode 0 so the started timer is not left running.
        m_session->app()->QuorlinTimer->setMode(0);
    }

    // The preferences' page tabs switch the page and the About box's links open their pages, as
    // clicks do.
    void pagesAndLinksThroughTheBus()
    {
        openWindows();
        // Records the URLs the program asks to open; after the link press it must hold exactly the
        // help desk address.
        UrlCatcher browser;
        const ProbeResult result =
            probe({QStringLiteral("page tab\tTemplates"), QStringLiteral("link\t") + App::helpdeskAddress()});
        QVERIFY(result.ran);
        QCOMPARE(result.pressed, QStringList({QStringLiteral("pressed\tpage tab\tTemplates\tyes"),
                                              QStringLiteral("pressed\tlink\t") + App::helpdeskAddress() + QStringLiteral("\tyes")}));
        QVERIFY(waitForPage(PrefWindow::existing(), 1));
        QCOMPARE(browser.opened, QList<QUrl>{QUrl(App::helpdeskAddress())});
    }

private:
    // Sets five minutes and type 0, so the time display reads "00:05:00" as the data rows expect;
    // a failing QVERIFY in this helper only leaves the helper early, and the calling test carries
    // on.
    void openWindows()
    {
        ZOKARestoloClass* record = m_session->app()->actualQuorlinItem;
        for (const char* column : {"minutes", "running_minutes"})
            record->setActualRestoloValue(QString::fromLatin1(column), qint32(5));
        record->setActualRestoloValue(QStringLiteral("type"), qint32(0));
        QuorlinWindow::openForUser(false);
        QVERIFY(QTest::qWaitForWindowExposed(QuorlinWindow::existing()));
        m_session->open();
        QVERIFY(QTest::qWaitForWindowExposed(ServiceWindow::instance()));
        QVERIFY(QTest::qWaitForWindowExposed(ZOKAAboutBox::instance()));
        // Runs the event loop for a further 200 ms after the windows are exposed, before the tree
        // is read.
        QTest::qWait(200);
    }

    std::unique_ptr<PrefSession> m_session;
};

// The probe branch builds only a QCoreApplication and passes runProbe the arguments after
// "--probe"; the test branch builds the QApplication the probe inspects.
int main(int argc, char* argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--probe") == 0) {
        QCoreApplication probe(argc, argv);
        return runProbe(QCoreApplication::arguments().mid(2));
    }
    // Reachable on the accessibility bus without a desktop switching it on.
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    useTestDisplay();
    QApplication application(argc, argv);
    // Closing every window between tests then does not ask the application to quit.
    QApplication::setQuitOnLastWindowClosed(false);
    TestAccessBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessbus.moc"
