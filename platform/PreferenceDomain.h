#pragma once
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <optional>

// The program's preferences domain: typed values by key in one JSON file,
// $XDG_CONFIG_HOME/com.tarnwick.restolo/preferences.json. Booleans, texts and numbers are plain JSON
// values; a date is {"$date": "<ISO 8601 UTC>"}.
//
// Each access object reads the file when it is made. Writes are kept until appSynchronize(), which
// merges them into what the file holds now (so two access objects never undo each other's keys) and
// replaces the file atomically with mode 0600. A file that is not a JSON object reads as an empty
// domain and is renamed aside, never deleted, before the next write.
class PreferenceDomain {
public:
    explicit PreferenceDomain(const QString& filePath = defaultFilePath());

    static QString defaultFilePath();

    // The stored value, or an undefined QJsonValue when the key is absent.
    QJsonValue copyAppValue(const QString& key) const;
    void setAppValue(const QString& key, const QJsonValue& value);
    // Makes the stored values durable; false when the file could not be written.
    bool appSynchronize();

    static QJsonValue fromDate(const QDateTime& moment);
    // The moment a stored date value holds, or nothing when the value is no date.
    static std::optional<QDateTime> toDate(const QJsonValue& value);

    QString filePath() const { return m_path; }

    // Settings files larger than this are not read: no real one comes near it.
    static constexpr qint64 kMaxFileSize = 1024 * 1024;

private:
    // The file's object; with a problem, an empty object and the problem in plain words.
    QJsonObject readFile(QString* problem) const;

    QString m_path;
    QJsonObject m_values;
    QJsonObject m_pending;
};
