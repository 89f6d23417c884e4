/*
 * Tests the system-sound helpers. Helper::findSound turns an index into a name, and
 * Helper::SystemSoundPath turns only the fourteen listed names, matched without regard to letter
 * case, into a wav file under the resources folder. The tests also check that playing returns at
 * once and reports failure when no sound server can be reached. A real play is tried only when a
 * PulseAudio socket is present.
 */
#include "core/Helper.h"
#include "platform/AppFolders.h"
#include "platform/SoundPlayer.h"
#include "support/TimeBounds.h"

#include <QFileInfo>
#include <QtTest>
#include <canberra.h>

namespace {
QString pulseSocket()
{
    // If XDG_RUNTIME_DIR is unset, this yields the bare "/pulse/native", which then decides
    // whether the playback test is skipped.
    return qEnvironmentVariable("XDG_RUNTIME_DIR") + QStringLiteral("/pulse/native");
}
} // namespace

class SoundsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findSound_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::newRow("first") << 0 << "Basso";
        QTest::newRow("middle") << 5 << "Glass";
        QTest::newRow("last") << 13 << "Tink";
        // Any index outside 0..13, whether past the end, negative or far out, falls back to the
        // first name, "Basso".
        QTest::newRow("past the end") << 14 << "Basso";
        QTest::newRow("negative") << -1 << "Basso";
        QTest::newRow("far out") << 1000000 << "Basso";
    }
    void findSound()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QCOMPARE(Helper::findSound(index), name);
    }

    void theFourteenNamesHaveTheirFiles()
    {
        const QStringList expected = {"Basso", "Blow", "Bottle", "Frog", "Funk", "Glass", "Hero",
                                      "Morse", "Ping", "Pop", "Purr", "Sosumi", "Submarine", "Tink"};
        // The order matters as well as the content: findSound indexes this same list, so position
        // 5 must be "Glass".
        QCOMPARE(Helper::SystemSoundNames(), expected);
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(Helper::findSound(i), expected.at(i));
            const QString path = Helper::SystemSoundPath(expected.at(i));
            QCOMPARE(path, AppFolders::resourcesFolder() + "/sounds/" + expected.at(i) + ".wav");
            QVERIFY2(QFileInfo(path).isFile(), qPrintable(path));
        }
    }

    void onlyListedNamesBecomeAPath_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("listed") << "Glass" << "Glass.wav";
        // Case is ignored when matching, but the path uses the listed spelling. Any other text,
        // including one that would leave the sounds folder, gives an empty file name.
        QTest::newRow("letter case ignored") << "sUBMARINE" << "Submarine.wav";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("file name") << "Glass.wav" << "";
        QTest::newRow("climbs out") << "../../../etc/passwd" << "";
        QTest::newRow("absolute") << "/etc/passwd" << "";
        QTest::newRow("trailing blank") << "Glass " << "";
        QTest::newRow("folder inside") << "Glass/../Tink" << "";
        QTest::newRow("system sound of the Mac") << "Sosumi.aiff" << "";
    }
    void onlyListedNamesBecomeAPath()
    {
        QFETCH(QString, name);
        QFETCH(QString, file);
        const QString path = Helper::SystemSoundPath(name);
        QCOMPARE(QFileInfo(path).fileName(), file);
        // Both sides are made absolute so that a relative resources folder still compares equal.
        if (!file.isEmpty())
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(AppFolders::resourcesFolder() + "/sounds").absoluteFilePath());
    }

    // First, while libcanberra has not reached any device yet: it picks its driver when the first
    // sound is played and tries to connect again at every sound until it succeeds.
    void noAudioDeviceReturnsAtOnce()
    {
        const QByteArray server = qgetenv("PULSE_SERVER");
        qputenv("CANBERRA_DRIVER", "pulse");
        // A socket that cannot exist, so every connect fails. Since libcanberra retries at each
        // sound, the loop measures fourteen failed connects plus one refused name.
        qputenv("PULSE_SERVER", "unix:/nonexistent/pulse/native");
        QElapsedTimer clock;
        clock.start();
        for (const QString& name : Helper::SystemSoundNames())
            Helper::PlaySystemSound(name);
        Helper::PlaySystemSound(QStringLiteral("../../etc/passwd"));
        const qint64 took = clock.elapsed();
        // A negative return is the libcanberra error code; success would be CA_SUCCESS, which is
        // zero.
        QVERIFY(SoundPlayer::play(Helper::SystemSoundPath("Glass")) < 0);
        if (server.isEmpty())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", server);
        // The bound covers only the fifteen play calls timed above, not the single direct play.
        QVERIFY2(took < kAtOnceMs, qPrintable(QString::number(took)));
    }

    void playsOnTheNullSink()
    {
        if (!QFileInfo::exists(pulseSocket()))
            QSKIP("no sound server in this environment");
        // A listed file plays successfully, while a file that does not exist gives a negative
        // error code, not success.
        QCOMPARE(SoundPlayer::play(Helper::SystemSoundPath("Glass")), int(CA_SUCCESS));
        QVERIFY(SoundPlayer::play(AppFolders::resourcesFolder() + "/sounds/Missing.wav") < 0);
    }
};

QTEST_GUILESS_MAIN(SoundsTest)
#include "tst_sounds.moc"
