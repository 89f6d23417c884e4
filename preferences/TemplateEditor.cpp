#include "preferences/TemplateEditor.h"
#include "core/Templates.h"
#include "controls/MyTextField.h"
#include "preferences/PrefWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QSignalBlocker>

namespace Templates {

namespace {

// Selecting from code runs none of the window's handlers.
void selectRow(PrefWindow* window, qint32 row)
{
    const QSignalBlocker blocker(window->TemplateList);
    window->TemplateList->setCurrentRow(row);
}

// The list after a change: only the row of the template changed, when its id is known; else all rows.
void followChange(std::optional<qint64> changed)
{
    if (!changed) {
        fillList();
        return;
    }
    PrefWindow* window = PrefWindow::existing();
    if (!window)
        return;
    const qint32 key = keyOf(*changed);
    const bool stored = templateItems.contains(key);
    QListWidget* list = window->TemplateList;
    const QSignalBlocker blocker(list);
    const int row = int(std::distance(templateItems.cbegin(), std::as_const(templateItems).lowerBound(key)));
    QListWidgetItem* item = list->item(row);
    const bool listed = item && item->data(Qt::UserRole) == QVariant(key);
    if (stored && listed && item->text() != templateItems.value(key))
        item->setText(templateItems.value(key));
    if (stored && !listed) {
        item = new QListWidgetItem(templateItems.value(key));
        item->setData(Qt::UserRole, key);
        list->insertItem(row, item);
    }
    if (!stored && listed)
        delete list->takeItem(row);
}

// A stored value that names no entry of the pop-up (out of range, or a separator's place) shows its
// first entry, the default, instead of an empty pop-up.
void showStored(QComboBox* popUp, qint32 value)
{
    const bool names = value >= 0 && value < popUp->count()
        && popUp->itemData(value, Qt::AccessibleDescriptionRole).toString() != QLatin1String("separator");
    popUp->setCurrentIndex(names ? value : 0);
}

} // namespace

void fillList()
{
    PrefWindow* window = PrefWindow::existing();
    if (!window)
        return;
    QListWidget* list = window->TemplateList;
    const QSignalBlocker blocker(list);
    // Each row knows its template's id; rows and map go by ascending id, so walking both side by side
    // touches only the rows that came, went or were renamed (a list of thousands is not rebuilt).
    const auto idAtRow = [list](int row) {
        const QVariant id = list->item(row)->data(Qt::UserRole);
        return id.isValid() ? std::optional<qint32>(id.toInt()) : std::nullopt;
    };
    int row = 0;
    for (auto it = templateItems.cbegin(); it != templateItems.cend(); ++it, ++row) {
        while (row < list->count() && (!idAtRow(row) || *idAtRow(row) < it.key()))
            delete list->takeItem(row);
        if (row < list->count() && *idAtRow(row) == it.key()) {
            if (list->item(row)->text() != it.value())
                list->item(row)->setText(it.value());
            continue;
        }
        auto* item = new QListWidgetItem(it.value());
        item->setData(Qt::UserRole, it.key());
        list->insertItem(row, item);
    }
    while (list->count() > row)
        delete list->takeItem(row);
}

void selectSingleTemplate(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    PrefWindow* window = PrefWindow::existing();
    if (!id || !window)
        return;
    // A row deleted behind the program's back leaves the editor as it was.
    const std::optional<QVariantList> found = readTemplate(*id);
    if (!found)
        return;
    const QVariantList& record = *found;

    const QScopedValueRollback filling(window->fillingEditor, true);
    window->ActivateTemplateFields(true);
    window->txtTempTitel->setText(textAt(record, kTitel));
    showStored(window->popTempType, integerAt(record, kType));
    window->txtTempHours->setText(textAt(record, kHours));
    window->txtTempMinutes->setText(textAt(record, kMinutes));
    showStored(window->popTempNotification, integerAt(record, kNotification));
    showStored(window->popTempSound, integerAt(record, kSound));
    window->txtTempNotes->setPlainText(textAt(record, kNotes));
    showStored(window->popTempTime, integerAt(record, kNotificationTime));

    // What the pop-up shows, which a stored value that names no entry does not.
    const qint32 notification = window->popTempNotification->currentIndex();
    if (notification == 0) {
        window->popTempTime->setEnabled(false);
        window->popTempSound->setEnabled(false);
    } else {
        window->popTempTime->setEnabled(true);
    }
    window->popTempSound->setEnabled(notification == 3);
}

void addTemplate()
{
    followChange(insertTemplate());
    PrefWindow* window = PrefWindow::existing();
    if (window && window->TemplateList->count() > 0) {
        const qint32 last = window->TemplateList->count() - 1;
        selectRow(window, last);
        selectSingleTemplate(last);
    }
}

void removeItem(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    if (!id)
        return;
    followChange(deleteTemplate(*id));
    if (PrefWindow* window = PrefWindow::existing()) {
        if (window->TemplateList->count() == 0) {
            window->ActivateTemplateFields(false);
        } else if (window->selectedRow == 0) {
            selectRow(window, 0);
            selectSingleTemplate(0);
        } else {
            const qint32 previous = window->selectedRow - 1;
            selectRow(window, previous);
            selectSingleTemplate(previous);
            window->selectedRow = previous;
        }
    }
}

void updateTemplate(qint32 row)
{
    const std::optional<qint32> id = idAt(row);
    PrefWindow* window = PrefWindow::existing();
    if (!id || !window)
        return;
    followChange(storeTemplate(*id, {window->txtTempHours->text(), window->txtTempMinutes->text(),
                                     window->popTempType->currentIndex(), window->popTempNotification->currentIndex(),
                                     window->popTempSound->currentIndex(), window->txtTempNotes->toPlainText(),
                                     window->txtTempTitel->text(), window->popTempTime->currentIndex()}));
    selectRow(window, window->selectedRow);
    selectSingleTemplate(window->selectedRow);
}

} // namespace Templates
