#include "preferences/TemplateEditor.h"
#include "core/Templates.h"
#include "controls/MyTextField.h"
#include "preferences/PrefWindow.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSignalBlocker>

namespace Templates {

namespace {

// Selecting from code runs none of the window's handlers.
void selectRow(PrefWindow* window, qint32 row)
{
    const QSignalBlocker blocker(window->TemplateList);
    window->TemplateList->setCurrentRow(row);
}

} // namespace

void fillList()
{
    PrefWindow* window = PrefWindow::existing();
    if (!window)
        return;
    const QSignalBlocker blocker(window->TemplateList);
    window->TemplateList->clear();
    for (const QString& title : std::as_const(templateItems))
        window->TemplateList->addItem(title);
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

    window->ActivateTemplateFields(true);
    window->txtTempTitel->setText(textAt(record, kTitel));
    window->popTempType->setCurrentIndex(integerAt(record, kType));
    window->txtTempHours->setText(textAt(record, kHours));
    window->txtTempMinutes->setText(textAt(record, kMinutes));
    window->popTempNotification->setCurrentIndex(integerAt(record, kNotification));
    window->popTempSound->setCurrentIndex(integerAt(record, kSound));
    window->txtTempNotes->setPlainText(textAt(record, kNotes));
    window->popTempTime->setCurrentIndex(integerAt(record, kNotificationTime));

    const qint32 notification = integerAt(record, kNotification);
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
    insertTemplate();
    fillList();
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
    deleteTemplate(*id);
    fillList();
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
    storeTemplate(*id, {window->txtTempHours->text(), window->txtTempMinutes->text(),
                        window->popTempType->currentIndex(), window->popTempNotification->currentIndex(),
                        window->popTempSound->currentIndex(), window->txtTempNotes->toPlainText(),
                        window->txtTempTitel->text(), window->popTempTime->currentIndex()});
    fillList();
    selectRow(window, window->selectedRow);
    selectSingleTemplate(window->selectedRow);
}

} // namespace Templates
