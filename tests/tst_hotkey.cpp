// The global hot key, registered for real on an X server and pressed with xdotool.
#include "app/App.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "app/ZOKAEvent.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/HotKey.h"
#include "support/TestApp.h"
#include "support/X11TestMain.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QProcess>
#include <QtTest>
#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <cstdlib>

namespace {

// Counts the X server's map and unmap notifications per window, as a window manager would see them.
class MapWatcher : public QAbstractNativeEventFilter {
public:
    // Installing the filter in the constructor and removing it in the destructor means the lists
    // hold only events seen while this watcher exists. In pressShowsTheMainWindowModally it is
    // created after the hot key is registered and before any key is pressed.
    MapWatcher() { QCoreApplication::instance()->installNativeEventFilter(this); }
    ~MapWatcher() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<xcb_generic_event_t*>(message);
        // The top bit of response_type is set on events another client sent with SendEvent.
        // Masking with 0x7f counts those map and unmap notifications the same as ones the server
        // produced.
        const int kind = event->response_type & 0x7f;
        if (kind == XCB_MAP_NOTIFY)
            maps.append(reinterpret_cast<const xcb_map_notify_event_t*>(event)->window);
        else if (kind == XCB_UNMAP_NOTIFY)
            unmaps.append(reinterpret_cast<const xcb_unmap_notify_event_t*>(event)->window);
        // Returning false lets Qt go on handling every event, so the watcher only observes and
        // never consumes.
        return false;
    }

    QList<xcb_window_t> maps;
    QList<xcb_window_t> unmaps;
};

bool press(const QString& keys)
{
    // Runs xdotool and waits for it to finish. QProcess::execute gives -2 when the program cannot
    // start and -1 when it crashes, so only a normal exit with status 0 counts as a press.
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

// Another program on the same X server, holding a key combination of its own.
class OtherClient {
public:
    // A connection of its own to the same DISPLAY, so its key grabs compete with the application's
    // connection the way another program's would.
    OtherClient() : m_connection(xcb_connect(qgetenv("DISPLAY").constData(), nullptr))
    {
        // Grabs are placed on the root window of the first screen in the server's setup.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~OtherClient() { xcb_disconnect(m_connection); }

    bool grab(xcb_keysym_t keysym, quint16 modifiers)
    {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        // The first keycode that produces the keysym is used. When there is none, m_keycode stays
        // 0 and grab reports failure without relying on the request.
        m_keycode = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
        // The checked request plus xcb_request_check waits for the server's answer. A combination
        // another client already holds therefore shows up here as an error rather than as a later
        // asynchronous event.
        xcb_generic_error_t* error = xcb_request_check(
            m_connection, xcb_grab_key_checked(m_connection, 0, m_root, modifiers, m_keycode, XCB_GRAB_MODE_ASYNC,
                                               XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return m_keycode && !error;
    }
    // How many presses of its key reached it.
    int presses()
    {
        // Drains every queued event without blocking and adds its own key's presses to a running
        // total. Because the count accumulates across calls, QTRY_COMPARE can call this repeatedly
        // until the expected figure appears.
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & 0x7f) == XCB_KEY_PRESS
                && reinterpret_cast<xcb_key_press_event_t*>(event)->detail == m_keycode)
                ++m_presses;
            std::free(event);
        }
        return m_presses;
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_keycode_t m_keycode = 0;
    int m_presses = 0;
};

// The program's listener, counting the hot-key presses that reach it.
class CountingListener : public ZOKAEvent {
public:
    using ZOKAEvent::ZOKAEvent;
    int activations = 0;

protected:
    void Event_HotKeyPressed(qint32 identifier, qint32 signature) override
    {
        // Counting happens before forwarding, so the base class still handles the press, and the
        // window still opens.
        ++activations;
        ZOKAEvent::Event_HotKeyPressed(identifier, signature);
    }
};

} // namespace

class TestHotKey : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keyNames_data();
    void keyNames();
    void modifierMasks_data();
    void modifierMasks();
    void pressShowsTheMainWindowModally_data();
    void pressShowsTheMainWindowModally();
    void pressWhileTheWindowIsOpen();
    void otherCombinationsAreLeftAlone();
    void combinationHeldByAnotherProgram();
    void updateReplacesTheCombination();

private:
    void setHotKey(bool command, bool option, bool control, const QString& key);
    std::unique_ptr<TestApp> m_app;
    ZOKAEvent* m_listener = nullptr;
};

void TestHotKey::initTestCase()
{
    // Every test needs real X grabs and xdotool, so the whole class is skipped on any other Qt
    // platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the X server of RESTOLO_TEST_DISPLAY");
}

void TestHotKey::init()
{
    // Each test starts from a fresh TestApp with preferences loaded, a listener parented to the
    // app and the hot key initialised. cleanup removes the hot key before the app is destroyed.
    m_app = std::make_unique<TestApp>();
    Preferences::init();
    m_listener = new ZOKAEvent(m_app->app);
    m_listener->init();
    Keys::initHotKey();
}

void TestHotKey::cleanup()
{
    Keys::removeHotKey();
    m_app.reset();
}

void TestHotKey::setHotKey(bool command, bool option, bool control, const QString& key)
{
    // Only stores the combination; each test then calls Keys::registerHotKey or updateHotKey so
    // that it takes effect.
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_command"), command);
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_option"), option);
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_control"), control);
    Preferences::setPrefStringValue(QStringLiteral("globalhotkey_key"), key);
}

void TestHotKey::keyNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("code");
    // Rows check that names match regardless of case ("f5", "cursor up") and that a name in
    // another language or an empty name yields 0.
    QTest::newRow("F1") << "F1" << 122;
    QTest::newRow("f5, other case") << "f5" << 96;
    QTest::newRow("F12") << "F12" << 111;
    QTest::newRow("F16") << "F16" << 106;
    QTest::newRow("Space") << "Space" << 49;
    QTest::newRow("Tab") << "Tab" << 48;
    QTest::newRow("cursor up, other case") << "cursor up" << 126;
    QTest::newRow("Cursor Down") << "Cursor Down" << 125;
    QTest::newRow("Cursor Right") << "Cursor Right" << 124;
    QTest::newRow("Cursor Left") << "Cursor Left" << 123;
    QTest::newRow("Enter") << "Enter" << 36;
    QTest::newRow("Backspace") << "Backspace" << 51;
    QTest::newRow("name of another language") << "Pfeil nach oben" << 0;
    QTest::newRow("empty") << "" << 0;
}

void TestHotKey::keyNames()
{
    QFETCH(QString, name);
    QFETCH(int, code);
    QCOMPARE(Keys::keyCodeForName(name), code);
}

void TestHotKey::modifierMasks_data()
{
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("xMask");
    // Both masks are built per modifier: command maps to Mod4, option to Mod1 and control to
    // Control on the X side. On the application side, all three give 0x1100 | 0x800 = 0x1900.
    QTest::newRow("defaults: command and control") << true << false << true << 0x1100
                                                   << int(XCB_MOD_MASK_4 | XCB_MOD_MASK_CONTROL);
    QTest::newRow("all three") << true << true << true << 0x1900
                               << int(XCB_MOD_MASK_4 | XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL);
    QTest::newRow("option only") << false << true << false << 0x800 << int(XCB_MOD_MASK_1);
    QTest::newRow("none: the bare key") << false << false << false << 0 << 0;
}

void TestHotKey::modifierMasks()
{
    QFETCH(bool, command);
    QFETCH(bool, option);
    QFETCH(bool, control);
    QFETCH(int, mask);
    QFETCH(int, xMask);
    setHotKey(command, option, control, QStringLiteral("F9"));
    Keys::registerHotKey();
    QCOMPARE(Keys::keymodifier, mask);
    // F9 resolves to 101 whichever modifiers are chosen.
    QCOMPARE(Keys::keycode, 101);
    QVERIFY(Keys::appHotKey->isRegistered());
    QCOMPARE(int(Keys::appHotKey->xModifiers()), xMask);
}

void TestHotKey::pressShowsTheMainWindowModally_data()
{
    QTest::addColumn<bool>("command");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("control");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("pressed");
    QTest::addColumn<QString>("lock");
    // A non-empty lock column is pressed once before and once after the combination. This keeps
    // Num Lock or Caps Lock on only while the combination is pressed, so registration must also
    // cover these lock states.
    QTest::newRow("default") << true << false << true << "Cursor Up" << "super+ctrl+Up" << "";
    QTest::newRow("with Num Lock on") << true << false << true << "Cursor Up" << "super+ctrl+Up" << "Num_Lock";
    QTest::newRow("with Caps Lock on") << true << false << true << "Cursor Up" << "super+ctrl+Up" << "Caps_Lock";
    QTest::newRow("option and F5") << false << true << false << "F5" << "alt+F5" << "";
    QTest::newRow("all modifiers and Space") << true << true << true << "Space" << "super+alt+ctrl+space" << "";
    QTest::newRow("bare F8") << false << false << false << "F8" << "F8" << "";
    QTest::newRow("control and Backspace") << false << false << true << "Backspace" << "ctrl+BackSpace" << "";
}

void TestHotKey::pressShowsTheMainWindowModally()
{
    QFETCH(bool, command);
    QFETCH(bool, option);
    QFETCH(bool, control);
    QFETCH(QString, key);
    QFETCH(QString, pressed);
    QFETCH(QString, lock);
    setHotKey(command, option, control, key);
    Keys::registerHotKey();
    QVERIFY(Keys::appHotKey->isRegistered());
    MapWatcher watcher;
    if (!lock.isEmpty())
        QVERIFY(press(lock));
    const bool pressedOk = press(pressed);
    // The lock key is toggled back even when the combination's press failed, and pressedOk is
    // checked only afterwards. This way a failing row never leaves a lock on for later tests.
    if (!lock.isEmpty())
        QVERIFY(press(lock));
    QVERIFY(pressedOk);
    // The window appears asynchronously after the key event arrives, so this polls for up to 15
    // seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QuorlinWindow::existing(), 15000);
    QuorlinWindow* window = QuorlinWindow::existing();
    QVERIFY(window->userOpen);
    QVERIFY(window->isVisible());
    QVERIFY(window->isModal());
    // Shown once: a window manager sees one map and no unmap, so nothing flickers.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // The short wait gives a late unmap or second map time to arrive before the counts are
    // compared.
    QTest::qWait(100);
    const auto id = xcb_window_t(window->winId());
    QCOMPARE(watcher.maps.count(id), 1);
    QCOMPARE(watcher.unmaps.count(id), 0);
}

void TestHotKey::pressWhileTheWindowIsOpen()
{
    setHotKey(true, false, true, QStringLiteral("Cursor Up"));
    Keys::registerHotKey();
    // Shown first without the hot key, so userOpen starts false. The press must then set it on
    // this same window rather than produce another one.
    QuorlinWindow* window = QuorlinWindow::instance();
    window->Show();
    QVERIFY(!window->userOpen);
    QVERIFY(press(QStringLiteral("super+ctrl+Up")));
    QTRY_VERIFY_WITH_TIMEOUT(window->userOpen, 15000);
    QCOMPARE(QuorlinWindow::existing(), window);
    QVERIFY(window->isModal());
}

void TestHotKey::otherCombinationsAreLeftAlone()
{
    // The listener from init is deleted and replaced by a counting one on the same app object
    // before the hot key is registered.
    delete m_listener;
    auto* listener = new CountingListener(m_app->app);
    m_listener = listener;
    listener->init();
    setHotKey(true, false, true, QStringLiteral("Cursor Up"));
    Keys::registerHotKey();
    // The neighbouring combinations stay free for other programs.
    OtherClient other;
    // Each of these grabs succeeds only if the application grabbed just its exact combination and
    // its lock variants. The X server refuses a grab another client already holds.
    QVERIFY(other.grab(XK_Up, 0));
    QVERIFY(other.grab(XK_Up, XCB_MOD_MASK_CONTROL));
    QVERIFY(other.grab(XK_Up, XCB_MOD_MASK_4 | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
    // Of the four presses, super+ctrl+Down is grabbed by nobody, so only the three grabbed
    // combinations reach the other client.
    for (const char* keys : {"Up", "ctrl+Up", "super+ctrl+shift+Up", "super+ctrl+Down"})
        QVERIFY(press(QString::fromLatin1(keys)));
    QTRY_COMPARE_WITH_TIMEOUT(other.presses(), 3, 15000);
    // The registered combination, pressed last, is the only one that comes through.
    QVERIFY(press(QStringLiteral("super+ctrl+Up")));
    QTRY_COMPARE_WITH_TIMEOUT(listener->activations, 1, 15000);
    // Waits a little longer so a late duplicate activation would still be caught by the
    // comparisons below.
    QTest::qWait(200);
    QCOMPARE(listener->activations, 1);
    QCOMPARE(other.presses(), 3);
}

void TestHotKey::combinationHeldByAnotherProgram()
{
    OtherClient other;
    // Grabbing ctrl+F7 first makes the application's own registration of that combination fail.
    QVERIFY(other.grab(XK_F7, XCB_MOD_MASK_CONTROL));
    setHotKey(false, false, true, QStringLiteral("F7"));
    Keys::registerHotKey();
    QVERIFY(!Keys::appHotKey->isRegistered());

    QVERIFY(press(QStringLiteral("ctrl+F7")));
    QTRY_COMPARE_WITH_TIMEOUT(other.presses(), 1, 15000);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    // Nothing of ours is left behind: a third program can have every lock-key variant.
    for (quint16 lock : {quint16(XCB_MOD_MASK_LOCK), quint16(XCB_MOD_MASK_2), quint16(XCB_MOD_MASK_2 | XCB_MOD_MASK_LOCK)}) {
        OtherClient third;
        QVERIFY2(third.grab(XK_F7, XCB_MOD_MASK_CONTROL | lock), qPrintable(QString::number(lock)));
    }
    // Removing what was never registered is harmless too.
    Keys::updateHotKey();
    QVERIFY(!Keys::appHotKey->isRegistered());
}

void TestHotKey::updateReplacesTheCombination()
{
    setHotKey(true, false, true, QStringLiteral("Cursor Up"));
    Keys::registerHotKey();
    setHotKey(false, true, true, QStringLiteral("Space"));
    Keys::updateHotKey();
    // 49 is Space, as in keyNames. 0x1800 is option's 0x800, as in modifierMasks, plus control's
    // 0x1000, which follows from 0x1900 - 0x800 - 0x100.
    QCOMPARE(Keys::keycode, 49);
    QCOMPARE(Keys::keymodifier, 0x1800);

    // The old combination is free again: another program can have it now.
    OtherClient other;
    // This grab succeeds only if updateHotKey released the old super+ctrl+Up grab.
    QVERIFY(other.grab(XK_Up, XCB_MOD_MASK_4 | XCB_MOD_MASK_CONTROL));
    QVERIFY(press(QStringLiteral("super+ctrl+Up")));
    QTRY_COMPARE_WITH_TIMEOUT(other.presses(), 1, 15000);
    QCOMPARE(QuorlinWindow::existing(), nullptr);
    // The new option+control+Space combination must now open the window.
    QVERIFY(press(QStringLiteral("ctrl+alt+space")));
    QTRY_VERIFY_WITH_TIMEOUT(QuorlinWindow::existing(), 15000);
}

RESTOLO_X11_TEST_MAIN(TestHotKey)

#include "tst_hotkey.moc"
