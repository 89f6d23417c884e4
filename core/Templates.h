#pragma once
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// The user templates in "templates.sqlite": listing, loading into the preferences window's editor,
// adding, removing and saving. Every change is written at once and rebuilds the status menu.
namespace Templates {

// The rows of the last query: all templates or the one template loaded; columns in table order.
extern QList<QVariantList> templateRecords;
// quorlin_id to titel for every template, by ascending quorlin_id. Row i of the editor list stands for
// the i-th entry.
extern QMap<qint32, QString> templateItems;

void getAllTemplates();
void fillList();
// The row arguments are rows of the editor list; a row that names no template does nothing.
void selectSingleTemplate(qint32 row);
void addTemplate();
void removeItem(qint32 row);
void updateTemplate(qint32 row);

} // namespace Templates
