#include "core/ZOKARestoloClass.h"
#include "platform/AppFolders.h"
#include "platform/SqliteDb.h"

#include <QFileInfo>
#include <cstdio>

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

// Values go in as the texts that the quoted SQL of the file format has always carried, so that SQLite's
// column affinity stores them exactly as before: integers as integers, "True"/"False"/"false" as text.
QString booleanText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}
} // namespace

ZOKARestoloClass::ZOKARestoloClass()
    : ZOKARestoloDB(std::make_unique<SqliteDb>())
{
    ZOKADatabaseFolder = AppFolders::applicationDataFolder();
    m_databaseFile = ZOKADatabaseFolder + QStringLiteral("/restolo.sqlite");

    // A file left without its table (a crash or a full disk between creating the two) is mended, not
    // left broken. A file that is no database answers with an error and is left exactly as it is.
    if (ZOKARestoloDB->open(m_databaseFile, !QFileInfo::exists(m_databaseFile)))
        ZOKARestoloDB->ensureTable(QStringLiteral("zoka_restolo"), QString::fromLatin1(kCreateTable));
}

ZOKARestoloClass::~ZOKARestoloClass()
{
    save();
    ZOKARestoloDB->close();
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, const QString& value)
{
    ZOKARestoloItems.insert(name, value);
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, qint32 value)
{
    ZOKARestoloItems.insert(name, value);
}

void ZOKARestoloClass::setActualRestoloValue(const QString& name, bool value)
{
    ZOKARestoloItems.insert(name, value);
}

void ZOKARestoloClass::load()
{
    auto query = ZOKARestoloDB->select(QStringLiteral("SELECT * FROM zoka_restolo"));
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
    query.reset();

    for (const Column& column : kColumns) {
        if (column.kind == Kind::Integer)
            setActualRestoloValue(column.name, qint32(0));
    }
    setActualRestoloValue("isEnabled", false);
    setActualRestoloValue("is_user_template", false);
    setActualRestoloValue("template_sound", " ");
    if (unreadable) {
        std::fprintf(stderr, "zoka-restolo: cannot read the countdown record in %s; this run keeps it in "
                             "memory only.\n", qPrintable(m_databaseFile));
        setActualRestoloValue("restoloID", qint32(0));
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

QList<QVariant> ZOKARestoloClass::rowValues() const
{
    QList<QVariant> values;
    for (const Column& column : kColumns) {
        const QString name = QString::fromLatin1(column.name);
        if (name == QLatin1String("restoloID"))
            continue;
        switch (column.kind) {
        case Kind::Integer:
            values << QString::number(getActualRestoloValue(name, qint32(0)));
            break;
        case Kind::Boolean:
            values << booleanText(getActualRestoloValue(name, false));
            break;
        case Kind::Text:
            values << getActualRestoloValue(name, " ");
            break;
        }
    }
    values << QString::number(getActualRestoloValue("restoloID", qint32(0)));
    return values;
}

void ZOKARestoloClass::updateActualQuorlinDB()
{
    m_lastWritten = rowValues();
    ZOKARestoloDB->execute(QString::fromLatin1(kUpdateRow), m_lastWritten);
}

void ZOKARestoloClass::save()
{
    // The quit has written the record already: the same values again would only fail again (and say
    // so a second time) where the first write failed.
    if (rowValues() != m_lastWritten)
        updateActualQuorlinDB();
}
