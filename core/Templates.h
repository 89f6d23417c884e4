#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

// The user templates in "templates.sqlite": listing, reading, adding, removing and saving. Every change
// is written at once and announced (AppState), so that the status menu follows.
// The preferences window's editor (preferences/TemplateEditor.h) works on top of these.
namespace Templates {

// The rows of the last query: all templates or the one template loaded; columns in table order.
extern QList<QVariantList> templateRecords;
// quorlin_id to titel for every template, by ascending quorlin_id. Row i of the editor list stands for
// the i-th entry.
extern QMap<qint32, QString> templateItems;

// Column positions of table quorlin_templates, counted from 0 as the rows of templateRecords hold them.
enum Column { kId, kHours, kMinutes, kType, kNotification, kSound, kNotes, kTitel, kNotificationTime, kColumns };

// What the editor saves of a template; hours and minutes as typed.
struct Fields {
    QString hours;
    QString minutes;
    qint32 type = 0;
    qint32 notification = 0;
    qint32 sound = 0;
    QString notes;
    QString titel;
    qint32 notificationTime = 0;
};

void getAllTemplates();
// The quorlin_id behind a row of the editor list, if the row names a template.
std::optional<qint32> idAt(qint32 row);
// The one template of that id (also left in templateRecords); none when it is gone.
std::optional<QVariantList> readTemplate(qint32 id);
// Each writes at once, brings templateItems in line and announces the change
// (AppState::templateChanged, or templatesChanged when all were read again). The id that changed, if known.
std::optional<qint64> insertTemplate();
std::optional<qint64> deleteTemplate(qint32 id);
std::optional<qint64> storeTemplate(qint32 id, const Fields& fields);

QString textAt(const QVariantList& record, int column);
// A 64-bit integer as the nearest 32-bit one (the list's map keys ids so).
qint32 keyOf(qint64 value);
// Read as integer the way SQLite reads a column as integer: a text that is no number gives 0.
qint32 integerAt(const QVariantList& record, int column);

} // namespace Templates
