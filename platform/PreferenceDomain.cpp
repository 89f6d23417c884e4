#include "platform/PreferenceDomain.h"
#include "platform/AppFolders.h"

#include <QFile>
#include <QJsonDocument>
#include <QSaveFile>
#include <cstdio>

namespace {
const QString kDateKey = QStringLiteral("$date");
}

PreferenceDomain::PreferenceDomain(const QString& filePath)
    : m_path(filePath)
{
    bool unreadable = false;
    m_values = readFile(&unreadable);
    if (unreadable)
        std::fprintf(stderr, "zoka-restolo: %s is not a valid settings file; using the defaults. "
                             "It will be kept aside before the settings are next saved.\n",
                     qPrintable(m_path));
}

QString PreferenceDomain::defaultFilePath()
{
    return AppFolders::configFolder() + QStringLiteral("/preferences.json");
}

QJsonObject PreferenceDomain::readFile(bool* unreadable) const
{
    *unreadable = false;
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        *unreadable = true;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        *unreadable = true;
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

    bool unreadable = false;
    QJsonObject merged = readFile(&unreadable);
    if (unreadable) {
        // Keep the broken file for the user to look at instead of overwriting it.
        if (QFile::exists(m_path)) {
            const QString aside = m_path + QStringLiteral(".broken-")
                + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
            if (!QFile::rename(m_path, aside)) {
                std::fprintf(stderr, "zoka-restolo: cannot keep %s aside; settings not saved.\n",
                             qPrintable(m_path));
                return false;
            }
            std::fprintf(stderr, "zoka-restolo: kept the unreadable settings file as %s\n",
                         qPrintable(aside));
        }
        merged = QJsonObject();
    }
    for (auto it = m_pending.constBegin(); it != m_pending.constEnd(); ++it)
        merged.insert(it.key(), it.value());

    AppFolders::ensurePrivateFolder(m_path.section(QLatin1Char('/'), 0, -2));
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "zoka-restolo: cannot write %s: %s\n", qPrintable(m_path),
                     qPrintable(file.errorString()));
        return false;
    }
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    file.write(QJsonDocument(merged).toJson(QJsonDocument::Indented));
    if (!file.commit()) {
        std::fprintf(stderr, "zoka-restolo: cannot write %s: %s\n", qPrintable(m_path),
                     qPrintable(file.errorString()));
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
