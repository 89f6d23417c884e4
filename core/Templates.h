#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <optional>

// The user templates in "templates.sqlite": listing, reading, adding, removing and saving. Every change
// is written at once and announced (AppState::templatesChanged), so that the status menu is rebuilt.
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
// Each writes at once, reads the list again and announces the change.
void insertTemplate();
void deleteTemplate(qint32 id);
void storeTemplate(qint32 id, const Fields& fields);

QString textAt(const QVariantList& record, int column);
// Read as integer the way SQLite reads a column as integer: a text that is no number gives 0.
qint32 integerAt(const QVariantList& record, int column);

} // namespace Templates
