/*
 * Keeps the program's settings in a PreferenceDomain store, with a key-to-QVariant cache beside
 * it. init makes a fresh domain, empties the cache and has getPreferences fill it key by key
 * through the typed getters. Each getter falls back to its default when the stored value is
 * missing or of another JSON type. Every setter passes through store, which writes the value,
 * updates the cache and synchronises at once. Readers of prefData see filled values only after
 * init has run.
 */
#include "core/Preferences.h"
#include "core/AppLang.h"
#include "platform/PreferenceDomain.h"

#include <QJsonValue>
#include <cmath>
#include <limits>

namespace Preferences {

// Null until init or the first setter; while it is null every getter returns its default.
std::unique_ptr<PreferenceDomain> appPreference;
QHash<QString, QVariant> prefData;

namespace {
QJsonValue stored(const QString& key)
{
    return appPreference ? appPreference->copyAppValue(key) : QJsonValue(QJsonValue::Undefined);
}

void store(const QString& key, const QJsonValue& value, const QVariant& cached)
{
    // Created here as well, so a setter called before init still writes.
    if (!appPreference)
        appPreference = std::make_unique<PreferenceDomain>();
    appPreference->setAppValue(key, value);
    // The cache takes its own form of the value, which for dates differs from what is stored.
    prefData.insert(key, cached);
    appPreference->appSynchronize();
}
} // namespace

void init()
{
    appPreference = std::make_unique<PreferenceDomain>();
    // Drops any keys that setters added beyond the ones getPreferences reads.
    prefData.clear();
    getPreferences();
}

void getPreferences()
{
    const auto readBool = [](const char* key, bool def) { prefData.insert(key, getPrefBooleanValue(key, def)); };
    const auto readInt = [](const char* key, qint32 def) { prefData.insert(key, getPrefIntegerValue(key, def)); };

    readBool("statusitem_show", true);
    readBool("statusitem_time", true);
    readBool("growl", false);
    prefData.insert("sound", getPrefStringValue("sound", QStringLiteral("Basso")));
    readBool("mainWindow", true);
    readBool("preset_mainwindow", false);
    readBool("preset_notification", false);
    readBool("preset_notification_sound", false);
    readBool("globalhotkey_command", true);
    readBool("globalhotkey_option", false);
    readBool("globalhotkey_control", true);
    prefData.insert("globalhotkey_key", getPrefStringValue("globalhotkey_key", AppLang::pref_pop_key_up()));
    readInt("pref_window_left", -100);
    readInt("pref_window_top", -100);
    readInt("service_window_left", -100);
    readInt("service_window_top", -100);
    readBool("first_run", true);
    prefData.insert("SUScheduledCheckInterval", getPrefDoubleValue("SUScheduledCheckInterval", 86400.0));
    // A missing key caches the moment of reading, cut to the whole second.
    prefData.insert("SULastCheckTime", getPrefDateValue("SULastCheckTime", QDateTime::currentDateTime()));
}

bool getPrefBooleanValue(const QString& key, bool defaultValue)
{
    const QJsonValue value = stored(key);
    // Only a JSON bool counts: a stored string "true" gives the default.
    return value.isBool() ? value.toBool() : defaultValue;
}

QString getPrefStringValue(const QString& key, const QString& defaultValue)
{
    const QJsonValue value = stored(key);
    return value.isString() ? value.toString() : defaultValue;
}

qint32 getPrefIntegerValue(const QString& key, qint32 defaultValue)
{
    const QJsonValue value = stored(key);
    if (!value.isDouble())
        return defaultValue;
    // A stored real reads as its whole part, clamped to the 32-bit range.
    const double number = std::trunc(value.toDouble());
    if (std::isnan(number))
        return defaultValue;
    // Worked: a stored 3e9 clamps to 2147483647, -5e9 to the minimum, and 41.9 reads as 41.
    if (number >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    if (number <= double(std::numeric_limits<qint32>::min()))
        return std::numeric_limits<qint32>::min();
    return qint32(number);
}

double getPrefDoubleValue(const QString& key, double defaultValue)
{
    const QJsonValue value = stored(key);
    return value.isDouble() ? value.toDouble() : defaultValue;
}

QDateTime getPrefDateValue(const QString& key, const QDateTime& defaultValue)
{
    // Empty when the key is missing or toDate cannot read it as a date.
    const auto moment = PreferenceDomain::toDate(stored(key));
    if (!moment)
        return defaultValue;
    // To the whole second, in local time.
    QDateTime local = moment->toLocalTime();
    // Drops the milliseconds: 10:15:30.750 becomes 10:15:30.
    local.setTime(QTime(local.time().hour(), local.time().minute(), local.time().second()));
    return local;
}

void setPrefStringValue(const QString& key, const QString& value)
{
    store(key, value, value);
}

void setPrefIntegerValue(const QString& key, qint32 value)
{
    store(key, value, value);
}

void setPrefBooleanValue(const QString& key, bool value)
{
    store(key, value, value);
}

void setPrefDoubleValue(const QString& key, double value)
{
    store(key, value, value);
}

void setPrefDateValue(const QString& key, const QDateTime& value)
{
    QDateTime local = value.toLocalTime();
    local.setTime(QTime(local.time().hour(), local.time().minute(), local.time().second()));
    // The store gets the untruncated value; the cache gets what a later getPrefDateValue would
    // read back.
    store(key, PreferenceDomain::fromDate(value), local);
}

QString GetSound()
{
    // Reads only the cache, so before init this is an empty string.
    return prefData.value(QStringLiteral("sound")).toString();
}

void savePreferences()
{
    if (appPreference)
        appPreference->appSynchronize();
}

} // namespace Preferences
