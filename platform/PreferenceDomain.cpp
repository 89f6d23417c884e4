#include "platform/PreferenceDomain.h"
#include "platform/AppFolders.h"
#include "platform/ErrorOutput.h"
#include "platform/QuitGuard.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSet>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString kDateKey = QStringLiteral("$date");

// One key a line, each value on its line in compact form: readable, and a deeply nested value keeps its
// size (indenting every level would multiply it).
QByteArray settingsText(const QJsonObject& values)
{
    const auto compact = [](const QJsonValue& value) {
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        return wrapped.mid(1, wrapped.size() - 2);
    };
    QByteArray text = "{";
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        text += it == values.constBegin() ? "\n    " : ",\n    ";
        text += compact(it.key()) + ": " + compact(it.value());
    }
    text += values.isEmpty() ? "}\n" : "\n}\n";
    return text;
}
}

PreferenceDomain::PreferenceDomain(const QString& filePath)
    : m_path(filePath)
{
    QString problem;
    m_values = readFile(&problem);
    // Several parts of the program read the settings; the user hears of a problem once.
    static QSet<QString> reported;
    if (!problem.isEmpty() && !reported.contains(m_path + problem)) {
        reported.insert(m_path + problem);
        ErrorOutput::say(QStringLiteral("%1 %2; using the default settings. It will be kept aside before "
                                        "the settings are next saved.").arg(m_path, problem));
    }
}

QString PreferenceDomain::defaultFilePath()
{
    return AppFolders::configFolder() + QStringLiteral("/preferences.json");
}

QJsonObject PreferenceDomain::readFile(QString* problem) const
{
    problem->clear();
    // Opened without blocking and checked before reading: a FIFO or a device in the file's place
    // would otherwise stop the start or fill the memory.
    const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT)
            *problem = QStringLiteral("cannot be read (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return {};
    }
    struct stat info = {};
    QByteArray bytes;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        *problem = QStringLiteral("is not a regular file");
    } else if (info.st_size > kMaxFileSize) {
        *problem = QStringLiteral("is too large for a settings file");
    } else {
        QFile file;
        if (file.open(fd, QIODevice::ReadOnly))
            bytes = file.read(kMaxFileSize + 1);
        if (bytes.size() > kMaxFileSize)
            *problem = QStringLiteral("is too large for a settings file");
    }
    ::close(fd);
    if (!problem->isEmpty())
        return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *problem = QStringLiteral("is not a valid settings file");
        return {};
    }
    return doc.object();
}

QJsonValue PreferenceDomain::copyAppValue(const QString& key) const
{
    return m_values.value(key);
}

void PreferenceDomain::setAppValue(const QString& key, const QJsonValue& value)
{
    m_values.insert(key, value);
    m_pending.insert(key, value);
}

bool PreferenceDomain::appSynchronize()
{
    if (m_pending.isEmpty())
        return true;
    const SaveUnderWay saving(QStringLiteral("the settings are not saved: their write to %1 was still under way.").arg(m_path));

    QString problem;
    QJsonObject merged = readFile(&problem);
    if (!problem.isEmpty()) {
        // Keep the broken file for the user to look at instead of overwriting it.
        if (QFile::exists(m_path) || QFileInfo(m_path).isSymLink()) {
            const QString aside = m_path + QStringLiteral(".broken-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            if (!QFile::rename(m_path, aside)) {
                ErrorOutput::say(QStringLiteral("cannot keep %1 aside; settings not saved.").arg(m_path));
                return false;
            }
            ErrorOutput::say(QStringLiteral("kept the unreadable settings file as %1").arg(aside));
        }
        merged = QJsonObject();
    }
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        merged.insert(it.key(), it.value());

    AppFolders::ensurePrivateFolder(m_path.section(QLatin1Char('/'), 0, -2));
    QSaveFile file(m_path);
    // Unbuffered, so that a write cut short (a full disk) is seen here and not committed as whole.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        ErrorOutput::say(QStringLiteral("cannot write %1: %2").arg(m_path, file.errorString()));
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    const QByteArray bytes = settingsText(merged);
    // The reason of a failed write is taken at once: commit() reports it only as "Unknown error".
    QString failure;
    for (qint64 done = 0; done < bytes.size() && failure.isEmpty();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            failure = file.errorString();
        done += qMax(written, qint64(0));
    }
    if (!failure.isEmpty())
        file.cancelWriting();
    if (!file.commit() && failure.isEmpty())
        failure = file.errorString();
    if (!failure.isEmpty()) {
        ErrorOutput::say(QStringLiteral("cannot write %1: %2").arg(m_path, failure));
        return false;
    }
    m_values = merged;
    m_pending = QJsonObject();
    return true;
}

QJsonValue PreferenceDomain::fromDate(const QDateTime& moment)
{
    return QJsonObject{{kDateKey, moment.toUTC().toString(Qt::ISODateWithMs)}};
}

std::optional<QDateTime> PreferenceDomain::toDate(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    if (object.size() != 1 || !object.value(kDateKey).isString())
        return std::nullopt;
    const QDateTime moment = QDateTime::fromString(object.value(kDateKey).toString(), Qt::ISODateWithMs);
    if (!moment.isValid())
        return std::nullopt;
    return moment;
}
