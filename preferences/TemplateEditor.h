#pragma once
#include <QtGlobal>

// The template editor of the preferences window over the template store (core/Templates.h): listing,
// loading into the editor, adding, removing and saving. Each does nothing while no preferences window
// is open, except that adding and removing still change the store.
namespace Templates {

void fillList();
// The row arguments are rows of the editor list; a row that names no template does nothing.
void selectSingleTemplate(qint32 row);
void addTemplate();
void removeItem(qint32 row);
void updateTemplate(qint32 row);

} // namespace Templates
