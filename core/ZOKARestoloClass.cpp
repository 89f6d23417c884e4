#include "core/ZOKARestoloClass.h"
#include "platform/AppFolders.h"
#include "platform/SqliteDb.h"
#include "platform/ErrorOutput.h"

#include <QFileInfo>
#include <atomic>
#include <chrono>
#include <mutex>

namespace {
const char* const kCreateTable =
    "CREATE TABLE [zoka_restolo] (restoloID integer PRIMARY KEY AUTOINCREMENT,hours integer DEFAULT 0,"
    "minutes integer DEFAULT 0,seconds integer DEFAULT 0,running_hours integer DEFAULT 0,"
    "running_minutes integer DEFAULT 0,running_seconds integer DEFAULT 0,type integer DEFAULT 0,"
    "isEnabled boolean DEFAULT false,hasNotification integer DEFAULT 0,notificationTime integer DEFAULT 0,"
    "is_user_template boolean DEFAULT false,template_sound text DEFAULT none,"
    "template_notification integer DEFAULT 0,template_time integer DEFAULT 0)";

const char* const kInsertFirstRow =
    "INSERT INTO zoka_restolo (hours, minutes, seconds, running_hours, running_minutes, running_seconds, "
    "type, isEnabled, hasNotification, notificationTime, is_user_template, template_sound, "
    "template_notification, template_time) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?)";

const char* const kUpdateRow =
    "UPDATE  zoka_restolo SET hours=?, minutes=?, seconds=?, running_hours=?, running_minutes=?, "
    "running_seconds=?, type=?, isEnabled=?, hasNotification=?, notificationTime=?, is_user_template=?, "
    "template_sound=?, template_notification=?, template_time=? WHERE restoloID=?";

// The columns in table order; the kinds tell load() how to read each one.
enum class Kind { Integer, Boolean, Text };
struct Column {
    const char* name;
    Kind kind;
};
const Column kColumns[] = {
    {"restoloID", Kind::Integer},       {"hours", Kind::Integer},
    {"minutes", Kind::Integer},         {"seconds", Kind::Integer},
    {"running_hours", Kind::Integer},   {"running_minutes", Kind::Integer},
    {"running_seconds", Kind::Integer}, {"type", Kind::Integer},
    {"isEnabled", Kind::Boolean},       {"hasNotification", Kind::Integer},
    {"notificationTime", Kind::Integer}, {"is_user_template", Kind::Boolean},
    {"template_sound", Kind::Text},     {"template_notification", Kind::Integer},
    {"template_time", Kind::Integer},
};

// The record as last set, for a save from another thread.
struct Published {
    std::mutex mutex;
    const void* owner = nullptr;
    QString databaseFile;
    QHash<QString, QVariant> items;
    // What the last write of the record tried to store, from either thread.
    QList<QVariant> attempted;
    // Held through every write of the record, so that one lands after the other, never across it.
    std::timed_mutex writing;
    std::atomic<bool> ownerWriting{false};
};

// Never freed: the guard's thread may read it while the statics go.
Published& published()
{
    static Published* const instance = new Published;
    return *instance;
}

// Values go in as the texts that the quoted SQL of the file format has always carried, so that SQLite's
// column affinity stores them exactly as before: integers as integers, "True"/"False"/"false" as text.
QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

// The parameters of kUpdateRow for a record's values; one missing reads as the getters' defaults.
QList<QVariant> rowValues(const QHash<QString, QVariant>& items)
{
    QList<QVariant> values;
    for (const Column& column : kColumns) {
        const QString name = QString::fromLatin1(column.name);
        if (name == QLatin1String("restoloID"))
            continue;
        const QVariant value = items.value(name);
        switch (column.kind) {
        case Kind::Integer:
            values << QString::number(value.toInt());
            break;
        case Kind::Boolean:
            values << booleanText(value.toBool());
            break;
        case Kind::Text:
            values << (value.toString().isEmpty() ? QStringLiteral(" ") : value.toString());
            break;
        }
    }
    values << QString::number(items.value(QStringLiteral("restoloID")).toInt());
    return values;
}
} // namespace

ZOKARestoloClass::ZOKARestoloClass()
    : ZOKARestoloDB(std::make_unique<SqliteDb>())
{
    ZOKADatabaseFolder = AppFolders::applicationDataFolder();
    m_databaseFile = ZOKADatabaseFolder + QStringLiteral("/restolo.sqlite");

    // A file left without its table (a crash or a full disk between creating the two) is mended, not
    // left broken. A file that is no database answers with an error and is left exactly as it is; load()
    // says so, once.
    ZOKARestoloDB->setQuiet(true);
    if (ZOKARestoloDB->open(m_databaseFile, !QFileInfo::exists(m_databaseFile)))
        ZOKARestoloDB->ensureTable(QStringLiteral("zoka_restolo"), QString::fromLatin1(kCreateTable));
    ZOKARestoloDB->setQuiet(false);
}

ZOKARestoloClass::~ZOKARestoloClass()
{
    save();
    ZOKARestoloDB->close();
    Published& last = published();
    std::lock_guard lock(last.mutex);
    if (last.owner == this)
        last.owner = nullptr;
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, const QString& value)
{
    ZOKARestoloItems.insert(name, value);
    publish();
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, qint32 value)
{
    ZOKARestoloItems.insert(name, value);
    publish();
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, bool value)
{
    ZOKARestoloItems.insert(name, value);
    publish();
}

void ZOKARestoloClass::load()
{
    ZOKARestoloDB->setQuiet(true);
    auto query = ZOKARestoloDB->select(QStringLiteral("SELECT * FROM zoka_restolo"));
    ZOKARestoloDB->setQuiet(false);
    if (query && query->next() && query->columnCount() >= int(std::size(kColumns))) {
        for (int i = 0; i < int(std::size(kColumns)); ++i) {
            const QString name = QString::fromLatin1(kColumns[i].name);
            switch (kColumns[i].kind) {
            case Kind::Integer:
                setActualRestoloValue(name, qint32(query->integer(i)));
                break;
            case Kind::Boolean:
                setActualRestoloValue(name, query->boolean(i));
                break;
            case Kind::Text:
                setActualRestoloValue(name, query->text(i));
                break;
            }
        }
        return;
    }
    // A read that failed (the file locked by another program past the busy timeout, say) is not an
    // empty table: inserting now would leave a second row that no later start reads. As with a file
    // that is no database, the run goes on from memory and writes no row.
    const bool unreadable = !query || query->failed();
    const QString reason = query ? QString() : QStringLiteral(" (%1)").arg(ZOKARestoloDB->lastError());
    query.reset();

    for (const Column& column : kColumns) {
        if (column.kind == Kind::Integer)
            setActualRestoloValue(column.name, qint32(0));
    }
    setActualRestoloValue("isEnabled", false);
    setActualRestoloValue("is_user_template", false);
    setActualRestoloValue("template_sound", " ");
    if (unreadable) {
        // The paths as a shell takes them: in single quotes.
        const auto quoted = [](QString path) {
            return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) + QLatin1Char('\'');
        };
        ErrorOutput::say(QStringLiteral("cannot read the countdown record in %1%2; this run keeps it in memory only. "
                                        "If it stays so, quit ZOKA Restolo and move the file aside to start afresh: "
                                        "mv %3 %4")
                             .arg(m_databaseFile, reason, quoted(m_databaseFile),
                                  quoted(m_databaseFile + QStringLiteral(".old"))));
        setActualRestoloValue("restoloID", qint32(0));
        // No row of this run is in the file, so its writes change nothing: what they would say was said.
        ZOKARestoloDB->setQuiet(true);
        return;
    }

    const QString zero = QStringLiteral("0");
    const QString no = QStringLiteral("false");
    const bool inserted = ZOKARestoloDB->execute(QString::fromLatin1(kInsertFirstRow),
        {zero, zero, zero, zero, zero, zero, zero, no, zero, zero, no, QStringLiteral(" "), zero, zero});
    setActualRestoloValue("restoloID", inserted ? qint32(ZOKARestoloDB->lastInsertRowId()) : qint32(0));
}

QString ZOKARestoloClass::getActualRestoloValue(const QString& name, const QString& defaultValue) const
{
    const QString value = ZOKARestoloItems.value(name).toString();
    return value.isEmpty() ? defaultValue : value;
}

qint32 ZOKARestoloClass::getActualRestoloValue(const QString& name, qint32 defaultValue) const
{
    const auto it = ZOKARestoloItems.constFind(name);
    return it == ZOKARestoloItems.constEnd() ? defaultValue : it->toInt();
}

bool ZOKARestoloClass::getActualRestoloValue(const QString& name, bool defaultValue) const
{
    const auto it = ZOKARestoloItems.constFind(name);
    return it == ZOKARestoloItems.constEnd() ? defaultValue : it->toBool();
}

void ZOKARestoloClass::updateActualQuorlinDB()
{
    Published& last = published();
    std::lock_guard writing(last.writing);
    last.ownerWriting = true;
    m_lastWritten = rowValues(ZOKARestoloItems);
    {
        std::lock_guard lock(last.mutex);
        last.attempted = m_lastWritten;
    }
    ZOKARestoloDB->execute(QString::fromLatin1(kUpdateRow), m_lastWritten);
    last.ownerWriting = false;
}

bool ZOKARestoloClass::savePublished(int budgetMs)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(budgetMs);
    Published& last = published();
    // Each write takes the values as they are once it holds this: whichever lands last is the newest.
    std::unique_lock writing(last.writing, deadline);
    QHash<QString, QVariant> items;
    QString databaseFile;
    QList<QVariant> attempted;
    {
        std::lock_guard lock(last.mutex);
        if (!last.owner)
            return false;
        items = last.items;
        databaseFile = last.databaseFile;
        attempted = last.attempted;
    }
    items.insert(QStringLiteral("isEnabled"), false);
    const QList<QVariant> row = rowValues(items);
    if (!writing.owns_lock()) {
        // The owner's write still waits, for another program's lock as a rule: one of ours would wait
        // for the same, past the time there is.
        ErrorOutput::say(QStringLiteral("the countdown record is not saved: its write to %1 is still under way.")
                             .arg(databaseFile));
        return false;
    }
    // Written, or tried and said why not.
    if (row == attempted)
        return false;
    {
        std::lock_guard lock(last.mutex);
        last.attempted = row;
    }
    SqliteDb db;
    if (!db.open(databaseFile, false))
        return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    db.setBusyTimeout(int(qMax<qint64>(left, 1)));
    return db.execute(QString::fromLatin1(kUpdateRow), row) && db.changes() > 0;
}

bool ZOKARestoloClass::saveUnderWay()
{
    return published().ownerWriting.load();
}

void ZOKARestoloClass::publish()
{
    Published& last = published();
    std::lock_guard lock(last.mutex);
    if (last.owner != this)
        last.attempted.clear();
    last.owner = this;
    last.databaseFile = m_databaseFile;
    last.items = ZOKARestoloItems;
}

void ZOKARestoloClass::save()
{
    // The quit has written the record already: the same values again would only fail again (and say
    // so a second time) where the first write failed.
    if (rowValues(ZOKARestoloItems) != m_lastWritten)
        updateActualQuorlinDB();
}
