// What holds the release notes' reading process and its answer in: the system's bounds on the process,
// the reader's wait on the clock for a process that never ends, an answer that comes late for a read
// already replaced, and a document that loads nothing it is asked for.
#include "support/HeapInUse.h"
#include "support/PictureBytes.h"
#include "support/TimeBounds.h"
#include "update/NoteLimits.h"
#include "update/NotesAnswer.h"
#include "update/NotesReader.h"
#include "update/ReleaseNotesView.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QThread>
#include <QtTest>
#include <csignal>

namespace {
ReadNotes readNotes(const QByteArray& body)
{
    NotesReader reader;
    QSignalSpy done(&reader, &NotesReader::done);
    reader.read(body, "text/html", false);
    if (!done.wait(int(kNotesReadMs)) || done.size() != 1)
        return {QStringLiteral("(no answer)"), {}};
    return done.takeFirst().at(0).value<ReadNotes>();
}

QString childPath()
{
    return qEnvironmentVariable("RESTOLO_BUILD_DIR") + QStringLiteral("/zoka-restolo-notes");
}

// A figure in KiB of /proc/<process>/status ("self" for this one): VmSize, VmHWM.
qint64 statusKib(const QString& process, const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The reading processes this program started that have not ended (a zombie has).
QList<qint64> readingProcesses()
{
    QList<qint64> found;
    const QByteArray self = QByteArray::number(QCoreApplication::applicationPid());
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (comm) state ppid ...
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(zoka-restolo-no") && fields.size() > 1 && fields.at(0) != "Z" && fields.at(1) == self)
            found << pid.toLongLong();
    }
    return found;
}

// One line of /proc/<pid>/limits, its soft and hard figures ("unlimited" as -1).
std::pair<qint64, qint64> limitOf(qint64 pid, const QByteArray& name)
{
    QFile limits(QStringLiteral("/proc/%1/limits").arg(pid));
    if (!limits.open(QIODevice::ReadOnly))
        return {-2, -2};
    for (const QByteArray& line : limits.readAll().split('\n')) {
        if (!line.startsWith(name))
            continue;
        const QList<QByteArray> figures = line.mid(name.size()).simplified().split(' ');
        const auto figure = [](const QByteArray& text) { return text == "unlimited" ? -1 : text.toLongLong(); };
        return {figure(figures.value(0)), figure(figures.value(1))};
    }
    return {-2, -2};
}

} // namespace

class NotesBoundsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The process runs bounded by the system: its address space a budget past what it has once loaded,
    // its processor time 2 s (3 s hard), no core file. Seen while it waits for the notes.
    void theProcessRunsWithinTheSystemsBounds()
    {
        QProcess child;
        child.start(childPath(), {QStringLiteral("text/html"), QStringLiteral("whole")});
        QVERIFY(child.waitForStarted());
        const qint64 pid = child.processId();
        QTRY_VERIFY_WITH_TIMEOUT(limitOf(pid, "Max address space").first >= 0, kAtOnceMs);
        const auto [space, spaceHard] = limitOf(pid, "Max address space");
        QCOMPARE(spaceHard, space);
        const qint64 room = space - statusKib(QString::number(pid), "VmSize") * 1024;
        QVERIFY2(room <= NoteLimits::kMemoryBudget && room > NoteLimits::kMemoryBudget - 32 * 1024 * 1024,
                 qPrintable(QString::number(room)));
        QCOMPARE(limitOf(pid, "Max cpu time"), std::make_pair(qint64(NoteLimits::kProcessorSeconds),
                                                               qint64(NoteLimits::kProcessorSecondsHard)));
        QCOMPARE(limitOf(pid, "Max core file size"), std::make_pair(qint64(0), qint64(0)));
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(int(kNotesReadMs)));
        QCOMPARE(child.exitCode(), 0);
    }

    // A process that never ends and spends no processor time (stopped) is ended by the reader's wait on
    // the clock: the notes come empty, and the process is gone.
    void aStoppedProcessIsEndedByTheClock()
    {
        NotesReader reader;
        QSignalSpy done(&reader, &NotesReader::done);
        reader.read("<p>notes", "text/html", false);
        // Found before the loop runs again: until then the notes wait to be written, and so does it.
        QElapsedTimer started;
        started.start();
        QList<qint64> found;
        while ((found = readingProcesses()).isEmpty() && started.elapsed() < kAtOnceMs)
            QThread::usleep(500);
        QCOMPARE(found.size(), 1);
        QCOMPARE(::kill(pid_t(found.constFirst()), SIGSTOP), 0);
        // Ten seconds on the clock, with room.
        QVERIFY(done.wait(int(withRoom(10000))));
        QCOMPARE(done.size(), 1);
        QVERIFY(done.at(0).at(0).value<ReadNotes>().markup.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(readingProcesses().isEmpty(), kAtOnceMs);
        QVERIFY(!reader.reading());
    }

    // The answer of a read that came in just before a newer read started, still on its way, never
    // lands: one answer, the newer read's.
    void anAnswerOnItsWayIsDroppedForANewerRead()
    {
        NotesReader reader;
        QSignalSpy done(&reader, &NotesReader::done);
        reader.read("<p>older", "text/html", false);
        auto* process = reader.findChild<QProcess*>();
        QVERIFY(process);
        // Right after the reader has taken the older answer, in the same step of the loop.
        bool newer = false;
        QObject context;
        bool busy = false;
        connect(process, &QProcess::finished, &context, [&] {
            // Still reading until the answer is out.
            busy = reader.reading();
            newer = true;
            reader.read("<p>newer", "text/html", false);
        });
        QVERIFY(done.wait(int(kNotesReadMs)));
        QVERIFY(newer);
        QVERIFY(busy);
        QTest::qWait(200);
        QCOMPARE(done.size(), 1);
        QVERIFY(done.at(0).at(0).value<ReadNotes>().markup.contains(QLatin1String("newer")));
    }

    // Notes past the largest body are read by their start; the process itself takes no more.
    void theBodyIsReadUpToItsBound()
    {
        QByteArray notes = "<p>first ";
        while (notes.size() < NotesAnswer::kLargestBody * 3 / 2)
            notes += "word ";
        notes += "last";
        const ReadNotes read = readNotes(notes);
        QVERIFY(read.markup.contains(QLatin1String("first")));
        QVERIFY(!read.markup.contains(QLatin1String("last")));
        QProcess child;
        child.start(childPath(), {QStringLiteral("text/html"), QStringLiteral("whole")});
        QVERIFY(child.waitForStarted());
        child.write(notes.first(NotesAnswer::kLargestBody + 1));
        child.closeWriteChannel();
        QVERIFY(child.waitForFinished(int(kNotesReadMs)));
        QCOMPARE(child.exitCode(), NoteLimits::kExitMisused);
    }

    // Pictures past their count are left out, and the notes still show with the others.
    void picturesPastTheirCountAreLeftOut()
    {
        const QByteArray picture = "<img src=\"data:image/png;base64,"
            + encoded(filled(1, 1, Qt::red), "png").toBase64() + "\">";
        const ReadNotes read = readNotes("<p>pictures " + picture.repeated(NotesAnswer::kMostPictures + 10));
        QVERIFY(read.markup.contains(QLatin1String("pictures")));
        QCOMPARE(read.pictures.size(), NotesAnswer::kMostPictures);
    }

    // A faulty reading process is trusted in nothing: an answer that goes on past the largest one is
    // cut off as it comes (the program never holds more), and one from a process that failed is not
    // shown. The process here is a script beside a copy of this test program.
    void aFaultyProcessIsTrustedInNothing_data()
    {
        QTest::addColumn<QByteArray>("script");
        QTest::addColumn<bool>("shown");
        QTest::newRow("an answer of 1 GiB") << QByteArray("head -c 1073741824 /dev/zero") << false;
        QTest::newRow("a whole answer, then a failure") << QByteArray("cat \"$0.answer\"; exit 4") << false;
        QTest::newRow("a whole answer") << QByteArray("cat \"$0.answer\"") << true;
    }
    void aFaultyProcessIsTrustedInNothing()
    {
        QFETCH(QByteArray, script);
        QFETCH(bool, shown);
        if (qEnvironmentVariableIsSet("NOTES_TEST_FAKE_PROCESS")) {
            // The heap's live bytes at their highest: under the sanitizers, freed reads wait in a
            // quarantine that the resident size would count.
            HeapPeak peak;
            const ReadNotes read = readNotes("<p>notes");
            QCOMPARE(read.markup.contains(QLatin1String("shown")), shown);
            QCOMPARE(read.markup.isEmpty(), !shown);
            const qint64 held = peak.growth();
            QVERIFY2(held < NotesAnswer::largest() + 64 * 1024 * 1024, qPrintable(QString::number(held)));
            return;
        }
        QTemporaryDir folder;
        const QString copy = folder.filePath(QStringLiteral("tst_notesbounds"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
        QFile fake(folder.filePath(QStringLiteral("zoka-restolo-notes")));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\n" + script + "\n");
        fake.close();
        QVERIFY(fake.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        QFile answer(fake.fileName() + QStringLiteral(".answer"));
        QVERIFY(answer.open(QIODevice::WriteOnly));
        answer.write(NotesAnswer::encode({QStringLiteral("<p>shown</p>"), {}}));
        answer.close();
        QProcess alone;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("NOTES_TEST_FAKE_PROCESS"), QStringLiteral("1"));
        alone.setProcessEnvironment(env);
        alone.setProcessChannelMode(QProcess::ForwardedChannels);
        alone.start(copy, {QStringLiteral("aFaultyProcessIsTrustedInNothing:") + QString::fromUtf8(QTest::currentDataTag())});
        QVERIFY(alone.waitForFinished(int(kExchangeWaitMs)));
        QCOMPARE(alone.exitStatus(), QProcess::NormalExit);
        QCOMPARE(alone.exitCode(), 0);
    }

    // The notes' document answers every name it is asked with nothing: not a file's picture, not a
    // data: address, which Qt's own loading would read.
    void theNotesDocumentLoadsNothing()
    {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("picture.png"));
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(file));
        ReleaseNotesView view;
        QSignalSpy shown(&view, &ReleaseNotesView::notesShown);
        view.showNotes(ReadNotes{QStringLiteral("<p>notes</p>"), {}});
        QVERIFY(shown.wait(int(kAtOnceMs)));
        QByteArray png;
        QFile bytes(file);
        QVERIFY(bytes.open(QIODevice::ReadOnly));
        png = bytes.readAll();
        const QString current = QDir::currentPath();
        for (const QUrl& name : {QUrl::fromLocalFile(file), QUrl(QStringLiteral("picture.png")),
                                 QUrl(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64()))}) {
            QDir::setCurrent(folder.path());
            const QVariant answer = view.document()->resource(QTextDocument::ImageResource, name);
            QVERIFY2(answer.value<QImage>().isNull() && answer.value<QByteArray>().isEmpty(),
                     qPrintable(name.toString().left(80)));
            QVERIFY(view.loadResource(QTextDocument::ImageResource, name).value<QImage>().isNull());
        }
        QDir::setCurrent(current);
    }
};

QTEST_MAIN(NotesBoundsTest)
#include "tst_notesbounds.moc"
