// Measures the countdown: the cost of one tick, and how far a real one-minute countdown strays from
// the wall clock before its power action reaches logind (a fake one, on a private system bus).
//   build/bench_countdown [ticks]
#include "app/App.h"
#include "core/Helper.h"
#include "core/Preferences.h"
#include "core/ZOKARestoloClass.h"
#include "core/ZOKATimer.h"
#include "mainwindow/QuorlinWindow.h"
#include "support/DbusMock.h"
#include "support/TestApp.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {
// Notes when logind is asked for anything.
class LogindWatch : public QObject {
    Q_OBJECT
public:
    explicit LogindWatch(const QElapsedTimer& clock)
        : m_clock(clock)
    {
        // Listens on the system bus, which here is the fake logind's private one, for the mock's
        // MethodCalled signal, emitted for each method asked of it.
        QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("MethodCalled"),
                                             this, SLOT(called(QString, QVariantList)));
    }
    QString method;
    qint64 atNs = -1;

Q_SIGNALS:
    void arrived();

private Q_SLOTS:
    void called(const QString& name, const QVariantList&)
    {
        // Only the first request is kept, so atNs and method stay those of the first call and
        // arrived() fires once.
        if (atNs >= 0)
            return;
        method = name;
        atNs = m_clock.nsecsElapsed();
        Q_EMIT arrived();
    }

private:
    // Refers to the clock in measureOneMinute(); the watch lives inside that function and must not
    // outlive it.
    const QElapsedTimer& m_clock;
};

void startLongCountdown(TestApp& t)
{
    // A running time of 9999 hours keeps the countdown from ending during the many ticks that
    // nanosecondsPerTick() drives.
    t.set({{"hours", 9999}, {"minutes", 0}, {"running_hours", 9999}, {"running_minutes", 0}, {"running_seconds", 0},
           {"hasNotification", 2}, {"notificationTime", 0}, {"type", 2}});
    t.timer()->initTime();
    t.timer()->setMode(2);
}

double nanosecondsPerTick(TestApp& t, int ticks)
{
    startLongCountdown(t);
    QElapsedTimer clock;
    clock.start();
    // Drives the tick handler directly, without the event loop, so only the handler's own work is
    // timed.
    for (int i = 0; i < ticks; ++i)
        t.timer()->Event_Action();
    // Elapsed wall time divided by ticks: for example, 2 s over 1,000,000 ticks gives 2000 ns.
    const double ns = double(clock.nsecsElapsed()) / ticks;
    // Mode 0 ends the countdown, so the second measurement starts it afresh.
    t.timer()->setMode(0);
    return ns;
}

void measureTicks(int ticks)
{
    TestApp t;
    std::printf("One tick (%d ticks each, status-item title on):\n", ticks);
    std::printf("  main timer window closed: %8.0f ns\n", nanosecondsPerTick(t, ticks));
    // The second run has the main timer window created, so the difference between the two lines is
    // that window's cost per tick.
    QuorlinWindow::instance();
    std::printf("  main timer window open:   %8.0f ns\n", nanosecondsPerTick(t, ticks));
}

int measureOneMinute()
{
    DbusMock logind = DbusMock::fromTemplate(QStringLiteral("logind"));
    if (!logind.isRunning()) {
        std::fprintf(stderr, "bench_countdown: the fake logind did not start\n");
        return 1;
    }
    TestApp t;
    Preferences::prefData.insert(QStringLiteral("preset_mainwindow"), false);
    QElapsedTimer clock;
    LogindWatch watch(clock);

    // The remaining seconds as the record shows them, sampled every millisecond, give each tick's time.
    QList<qint64> tickNs;
    qint64 endNs = -1;
    int lastSeconds = -1;
    QTimer sampler;
    sampler.setTimerType(Qt::PreciseTimer);
    sampler.setInterval(1);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const int seconds = t.get("running_seconds");
        // A tick is counted when the remaining seconds change while the countdown is still in mode
        // 2. The first sample in mode 0 marks the end tick.
        if (seconds != lastSeconds && t.timer()->Mode() == 2)
            tickNs << clock.nsecsElapsed();
        if (endNs < 0 && t.timer()->Mode() == 0)
            endNs = clock.nsecsElapsed();
        lastSeconds = seconds;
    });

    std::printf("Real one-minute countdown (shut down), against a fake logind:\n");
    std::fflush(stdout);
    QEventLoop loop;
    QObject::connect(&watch, &LogindWatch::arrived, &loop, &QEventLoop::quit);
    // A fallback 10 s past the expected minute stops the loop if logind is never asked.
    QTimer::singleShot(70000, &loop, &QEventLoop::quit);
    clock.start();
    Helper::StartQuorlinFromTemplate(0, 1, 0, false, QString(), 0, 0);
    // Primed with the starting value so that the first sample does not count as a tick.
    lastSeconds = t.get("running_seconds");
    sampler.start();
    loop.exec();

    if (watch.atNs < 0) {
        std::printf("  logind was never asked\n");
        return 1;
    }
    const double arrivedMs = watch.atNs / 1e6;
    std::printf("  %s reached logind after %.3f ms: %+.3f ms from 60 s\n", qPrintable(watch.method), arrivedMs,
                arrivedMs - 60000.0);
    if (endNs >= 0)
        std::printf("  the end tick ran at %.3f ms (%+.3f ms); the rest is the bus and the fake logind\n", endNs / 1e6,
                    endNs / 1e6 - 60000.0);
    double worst = 0, sum = 0;
    for (int i = 0; i < tickNs.size(); ++i) {
        // Tick i is due (i + 1) s after the start; for example, a third tick seen at 3001.5 ms is
        // +1.5 ms late.
        const double late = tickNs.at(i) / 1e6 - 1000.0 * (i + 1);
        worst = std::max(worst, std::abs(late));
        sum += late;
    }
    if (!tickNs.isEmpty())
        std::printf("  %lld counting ticks: mean %+.3f ms, worst %.3f ms off the second (1 ms sampling)\n",
                    qlonglong(tickNs.size()), sum / tickNs.size(), worst);
    return 0;
}
} // namespace

int main(int argc, char* argv[])
{
    // Runs without a display unless the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    PrivateBuses buses;
    QApplication app(argc, argv);
    Preferences::prefData.insert(QStringLiteral("statusitem_time"), true);
    Preferences::prefData.insert(QStringLiteral("statusitem_show"), true);
    Preferences::prefData.insert(QStringLiteral("growl"), false);

    // One million ticks by default; the first argument overrides the count.
    measureTicks(argc > 1 ? QByteArray(argv[1]).toInt() : 1000000);
    return measureOneMinute();
}

#include "bench_countdown.moc"
