// A host-name lookup that takes seconds, or never answers, must not hold up the program: while it
// runs, the event loop keeps turning, the countdown ticks, and the status menu and the windows open.
#include "app/App.h"
#include "core/Preferences.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/HostLookup.h"
#include "support/LocalWebServer.h"
#include "support/StepProbe.h"
#include "support/TestApp.h"
#include "support/UpdateFeeds.h"
#include "support/UpdateFixture.h"
#include "update/UpdateWindow.h"
#include "core/UpdaterEngine.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>
#include <QtTest>
#include <pthread.h>
#include <system_error>
#include <thread>

namespace {
const QString kFeedPath = QStringLiteral("/ZOKARestoloUpdates.xml");

// A name server that is slow: every lookup is answered after the delay, or never (delay < 0).
class SlowResolver {
public:
    explicit SlowResolver(int delayMs)
    {
        HostLookup::setResolver([this, delayMs](const QString& host, QObject* context, HostLookup::Answer answer) {
            asked.append(host);
            if (delayMs >= 0)
                QTimer::singleShot(delayMs, context, [this, answer] {
                    answered = true;
                    answer(QStringLiteral("127.0.0.1"));
                });
            else
                pending.append(std::move(answer));
        });
    }
    ~SlowResolver() { HostLookup::setResolver({}); }
    QStringList asked;
    QList<HostLookup::Answer> pending;
    bool answered = false;
};

// The longest step of the event loop (StepProbe: processor time) while it ran for the given time.
int longestStall(int forMs, const std::function<void()>& meanwhile = {})
{
    QElapsedTimer clock;
    clock.start();
    StepProbe probe;
    if (meanwhile)
        meanwhile();
    while (clock.elapsed() < forMs)
        QTest::qWait(5);
    return int(probe.longestMs());
}
} // namespace

class UpdateDnsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        m_app = std::make_unique<TestApp>();
        Preferences::init();
        // No tray in this headless run: the menu is built as the tray would show it.
        m_app->app->CreateMainMenu();
        m_server = std::make_unique<LocalWebServer>(LocalWebServer::Https);
        m_server->route(kFeedPath, LocalWebServer::page(feedXml({FeedItem{"1.1"}})));
        m_oldHost = qgetenv("RESTOLO_UPDATE_HOST");
        qputenv("RESTOLO_UPDATE_HOST", m_server->base().toUtf8());
        UpdaterEngine::setSecondLaunchFlag(true);
    }
    void cleanup()
    {
        if (UpdateWindow* window = UpdateWindow::existing())
            window->close();
        qputenv("RESTOLO_UPDATE_HOST", m_oldHost);
        m_server.reset();
        m_app.reset();
    }

    void theProgramStaysResponsiveWhileTheLookupHangs_data()
    {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("requests");
        QTest::newRow("never answers") << -1 << 0;
        QTest::newRow("answers after three seconds") << 3000 << 1;
    }
    void theProgramStaysResponsiveWhileTheLookupHangs()
    {
        QFETCH(int, delayMs);
        QFETCH(int, requests);
        SlowResolver resolver(delayMs);
        MessageLog log;
        m_app->set({{"running_hours", 0}, {"running_minutes", 5}, {"running_seconds", 0}});
        m_app->timer()->initTime();
        m_app->timer()->setMode(2);

        StepProbe command;
        QVERIFY(m_app->app->_HelpCheckforUpdate_Action());
        // The menu command returns at once, before the answer: the lookup is under way, not waited for.
        QVERIFY(!resolver.answered);
        QVERIFY2(command.longestMs() < stepBoundMs(), qPrintable(QString::number(command.longestMs())));
        QCOMPARE(resolver.asked, QStringList{"127.0.0.1"});

        QMenu* menu = m_app->app->statusMenu;
        QVERIFY(menu);
        bool menuShown = false;
        const int stall = longestStall(2500, [&] {
            QTimer::singleShot(100, menu, [menu] { menu->popup(QPoint(20, 20)); });
            QTimer::singleShot(400, menu, [menu, &menuShown] { menuShown = menu->isVisible(); });
            QTimer::singleShot(600, menu, [menu] { menu->hide(); });
            QTimer::singleShot(800, [] {
                QuorlinWindow* window = QuorlinWindow::instance();
                window->userOpen = true;
                window->Show();
            });
        });
        // A lookup that held the loop would stand it still for its whole three seconds, or for ever.
        QVERIFY2(stall < stepBoundMs(), qPrintable(QStringLiteral("the event loop stood still for %1 ms").arg(stall)));
        QVERIFY(menuShown);
        QVERIFY(QuorlinWindow::existing() && QuorlinWindow::existing()->isVisible());
        // The countdown went on ticking meanwhile.
        QVERIFY(m_app->get("running_minutes") < 5);
        QVERIFY(m_server->requests.isEmpty());

        if (requests) {
            QTRY_COMPARE_WITH_TIMEOUT(m_server->requests.size(), requests, 5000);
            QTRY_VERIFY(UpdateWindow::existing() && UpdateWindow::existing()->isVisible());
        } else {
            QCOMPARE(resolver.pending.size(), 1);
            QVERIFY(!UpdateWindow::existing());
        }
        QVERIFY(log.texts.isEmpty());
        m_app->timer()->setMode(0);
    }

    void onlyTheLatestLookupStartsARequest()
    {
        SlowResolver resolver(-1);
        m_app->app->_HelpCheckforUpdate_Action();
        m_app->app->_HelpCheckforUpdate_Action();
        QCOMPARE(resolver.pending.size(), 2);
        // The earlier lookup answering late starts nothing; the latest one starts the check.
        resolver.pending.at(0)(QStringLiteral("127.0.0.1"));
        QTest::qWait(200);
        QVERIFY(m_server->requests.isEmpty());
        resolver.pending.at(1)(QStringLiteral("127.0.0.1"));
        QTRY_COMPARE(m_server->requests.size(), 1);
    }

    // No thread can be started for the lookup (a thread limit; here a default stack no address space
    // holds): the lookup ends as for a name that does not resolve, its answer on the event loop, and
    // the program runs on.
    void aLookupWithoutAThreadFailsAsAnUnknownName()
    {
        pthread_attr_t saved;
        QCOMPARE(pthread_getattr_default_np(&saved), 0);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        QCOMPARE(pthread_attr_setstacksize(&huge, size_t(1) << 47), 0);
        QCOMPARE(pthread_setattr_default_np(&huge), 0);
        bool refused = false;
        try {
            std::thread([] {}).join();
        } catch (const std::system_error&) {
            refused = true;
        }
        bool answered = false;
        QString address = QStringLiteral("none yet");
        HostLookup::lookup(QStringLiteral("127.0.0.1"), this, [&](const QString& found) {
            answered = true;
            address = found;
        });
        pthread_setattr_default_np(&saved);
        pthread_attr_destroy(&huge);
        pthread_attr_destroy(&saved);
        if (!refused)
            QSKIP("threads start here whatever their stack size");
        QVERIFY(!answered);
        QTRY_VERIFY(answered);
        QCOMPARE(address, QString());
    }

private:
    std::unique_ptr<TestApp> m_app;
    std::unique_ptr<LocalWebServer> m_server;
    QByteArray m_oldHost;
};

QTEST_MAIN(UpdateDnsTest)
#include "tst_updatedns.moc"
