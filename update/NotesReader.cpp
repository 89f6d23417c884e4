#include "update/NotesReader.h"

#include "update/NoteLimits.h"
#include "update/NotesAnswer.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <optional>
#include <utility>
#include <sys/prctl.h>

namespace {
// How long a read may take on the wall clock: the reader's processor time is bounded at 2 s, and a
// machine busy with other work gives it that in a few times as long.
constexpr int kWallMs = 10000;
// The Content-Type as the reader is told it: printable ASCII, as a header is, and short.
constexpr qsizetype kLongestContentType = 256;

void whereThisIs() {}

// The reading process lives beside the file that holds this code (the program library when installed,
// the build tree's executables otherwise), found from the process's own map of its files.
QString readerPath()
{
    static const QString path = [] {
        const auto here = reinterpret_cast<quintptr>(&whereThisIs);
        QFile maps(QStringLiteral("/proc/self/maps"));
        if (!maps.open(QIODevice::ReadOnly))
            return QString();
        for (QByteArray line = maps.readLine(); !line.isEmpty(); line = maps.readLine()) {
            const qsizetype dash = line.indexOf('-');
            const qsizetype space = line.indexOf(' ');
            const qsizetype slash = line.indexOf('/');
            if (dash < 0 || space < dash || slash < 0)
                continue;
            bool ok = false;
            const quintptr start = line.first(dash).toULongLong(&ok, 16);
            const quintptr end = line.sliced(dash + 1, space - dash - 1).toULongLong(&ok, 16);
            if (ok && here >= start && here < end)
                return QFileInfo(QFile::decodeName(line.sliced(slash).trimmed())).absolutePath()
                    + QStringLiteral("/zoka-restolo-notes");
        }
        return QString();
    }();
    return path;
}

QString contentTypeArgument(const QByteArray& contentType)
{
    QString argument;
    for (const char c : contentType.first(qMin(contentType.size(), kLongestContentType)))
        if (c >= 0x20 && c < 0x7f)
            argument += QLatin1Char(c);
    return argument;
}
} // namespace

struct NotesReader::State {
    NotesReader* self = nullptr;
    QProcess* process = nullptr;
    QByteArray answer;
    QTimer deadline;
    quint64 generation = 0;
    bool reporting = false; // a done() on its way

    // Ends the process under way, if any. Killed, it ends at once; QProcess reaps it, and waits for
    // that in its destructor should the reader go first.
    void stop()
    {
        deadline.stop();
        answer = QByteArray();
        if (!process)
            return;
        QProcess* ending = std::exchange(process, nullptr);
        ending->disconnect(self);
        ending->kill();
        // Gone once reaped (perhaps this is one of its own signals).
        if (ending->state() == QProcess::NotRunning)
            ending->deleteLater();
        else
            QObject::connect(ending, &QProcess::finished, ending, &QObject::deleteLater);
    }

    void finish(const std::optional<ReadNotes>& notes)
    {
        stop();
        reporting = true;
        // Always from the event loop: a process that cannot be started says so inside read().
        QTimer::singleShot(0, self, [this, expected = generation, answer = notes.value_or(ReadNotes{})] {
            if (expected != generation)
                return;
            reporting = false;
            ++generation;
            Q_EMIT self->done(answer.markup.isEmpty() ? ReadNotes{} : answer);
        });
    }
};

NotesReader::NotesReader(QObject* parent)
    : QObject(parent)
    , d(std::make_unique<State>())
{
    d->self = this;
    d->deadline.setSingleShot(true);
    connect(&d->deadline, &QTimer::timeout, this, [this] { d->finish(std::nullopt); });
}

NotesReader::~NotesReader()
{
    d->stop();
    // Those killed and not yet reaped: the wait is short, as they are killed.
    for (QProcess* ending : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        ending->disconnect();
        ending->waitForFinished(1000);
    }
}

void NotesReader::read(const QByteArray& body, const QByteArray& contentType, bool cutShort, const QUrl& base)
{
    cancel();
    const quint64 generation = d->generation;
    auto* process = new QProcess(this);
    d->process = process;
    process->setProgram(readerPath());
    QStringList arguments{contentTypeArgument(contentType), cutShort ? QStringLiteral("cut") : QStringLiteral("whole")};
    // Only a web address is a base: the links resolved against it stay web addresses.
    const QString scheme = base.scheme().toLower();
    if (base.isValid() && !base.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        arguments << QString::fromLatin1(base.toEncoded());
    process->setArguments(arguments);
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setChildProcessModifier([] {
        NoteLimits::limitProcessorTime();
        // It goes with the program, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    connect(process, &QProcess::readyReadStandardOutput, this, [this, process] {
        if (process != d->process)
            return;
        d->answer += process->readAllStandardOutput();
        if (d->answer.size() > NotesAnswer::largest())
            d->finish(std::nullopt);
    });
    connect(process, &QProcess::finished, this, [this, process](int code, QProcess::ExitStatus status) {
        if (process != d->process)
            return;
        d->answer += process->readAllStandardOutput();
        if (status != QProcess::NormalExit || code != 0 || d->answer.size() > NotesAnswer::largest())
            d->finish(std::nullopt);
        else
            d->finish(NotesAnswer::decode(d->answer));
    });
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (process == d->process && error == QProcess::FailedToStart)
            d->finish(std::nullopt);
    });
    process->start(QIODevice::ReadWrite);
    if (generation != d->generation || d->process != process)
        return; // it could not start, and said so
    // Written as the pipe takes it, never waited for.
    process->write(body.first(qMin(body.size(), NotesAnswer::kLargestBody)));
    process->closeWriteChannel();
    d->deadline.start(kWallMs);
}

void NotesReader::cancel()
{
    ++d->generation;
    d->reporting = false;
    d->stop();
}

bool NotesReader::reading() const
{
    return d->process || d->reporting;
}
