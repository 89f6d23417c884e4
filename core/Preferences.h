#pragma once
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

class PreferenceDomain;

// The program's settings: every key read once into the cache prefData at start-up; readers use the
// cache, writers go through the typed setters, which store, update the cache and synchronise at once.
namespace Preferences {

extern std::unique_ptr<PreferenceDomain> appPreference;
// Key to value: bool, QString, int, double or QDateTime by the key's type. Holds all nineteen keys
// after init().
extern QHash<QString, QVariant> prefData;

void init();
void getPreferences();

bool getPrefBooleanValue(const QString& key, bool defaultValue);
QString getPrefStringValue(const QString& key, const QString& defaultValue);
qint32 getPrefIntegerValue(const QString& key, qint32 defaultValue);
double getPrefDoubleValue(const QString& key, double defaultValue);
QDateTime getPrefDateValue(const QString& key, const QDateTime& defaultValue);

void setPrefStringValue(const QString& key, const QString& value);
void setPrefIntegerValue(const QString& key, qint32 value);
void setPrefBooleanValue(const QString& key, bool value);
void setPrefDoubleValue(const QString& key, double value);
// Stored as a date value, cached to the whole second in local time as getPrefDateValue reads it.
void setPrefDateValue(const QString& key, const QDateTime& value);

QString GetSound();
void savePreferences();

} // namespace Preferences
