#include "preferences/PrefWindow.h"
#include "core/AppLang.h"
#include "core/MenuBar1.h"
#include "core/Templates.h"
#include "mainwindow/MyTextField.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
QPointer<PrefWindow> g_window;

const char* const kSoundNames[14] = {"Basso", "Blow",  "Bottle", "Frog",   "Funk",      "Glass", "Hero",
                                     "Morse", "Ping",  "Pop",    "Purr",   "Sosumi", "Submarine", "Tink"};
// The template editor's hours and minutes: digit fields that leave the countdown record alone.
MyTextField* templateDigitField(QWidget* parent, int maxTextLen, int maxLimit)
{
    auto* field = new MyTextField(parent);
    field->updateDisplay = false;
    field->minLimit = 0;
    field->maxLimit = maxLimit;
    field->maxTextLen = maxTextLen;
    return field;
}
} // namespace

PrefWindow* PrefWindow::instance()
{
    if (!g_window) {
        g_window = new PrefWindow();
        g_window->show();
        g_window->Event_Open();
    }
    return g_window;
}

PrefWindow* PrefWindow::existing()
{
    return g_window;
}

PrefWindow::PrefWindow()
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(AppLang::pref_window_titel());
    // The accessor hands out this window while it is still being built.
    g_window = this;

    TemplateList = new QListWidget(this);
    TemplateList->setSelectionMode(QAbstractItemView::SingleSelection);
    addButton = new QPushButton(QStringLiteral("+"), this);
    removeButton = new QPushButton(QStringLiteral("-"), this);

    txtTempTitel = new QLineEdit(this);
    popTempType = new QComboBox(this);
    popTempType->addItems({AppLang::pref_pop_type_shutdown(), AppLang::pref_pop_type_restart(),
                           AppLang::pref_pop_type_sleep(), AppLang::pref_pop_type_logout()});
    txtTempHours = templateDigitField(this, 4, 9999);
    txtTempMinutes = templateDigitField(this, 2, 59);
    popTempNotification = new QComboBox(this);
    popTempNotification->addItem(AppLang::pref_pop_not_none());
    popTempNotification->insertSeparator(1);
    popTempNotification->addItems({AppLang::pref_pop_not_not(), AppLang::pref_pop_not_notandsound()});
    popTempTime = new QComboBox(this);
    for (int minutes = 5; minutes <= 30; minutes += 5)
        popTempTime->addItem(QString::number(minutes) + QStringLiteral(" min.") + AppLang::pref_pop_nottime_before());
    popTempSound = new QComboBox(this);
    for (const char* name : kSoundNames)
        popTempSound->addItem(QString::fromLatin1(name));
    txtTempNotes = new QPlainTextEdit(this);

    auto* time = new QHBoxLayout();
    time->addWidget(txtTempHours);
    time->addWidget(new QLabel(QStringLiteral(":"), this));
    time->addWidget(txtTempMinutes);
    auto* editor = new QFormLayout();
    editor->addRow(AppLang::pref_label_titel(), txtTempTitel);
    editor->addRow(AppLang::pref_label_type(), popTempType);
    editor->addRow(AppLang::pref_label_time(), time);
    editor->addRow(AppLang::pref_label_notification(), popTempNotification);
    editor->addRow(AppLang::pref_label_not_time(), popTempTime);
    editor->addRow(AppLang::pref_label_sound(), popTempSound);
    editor->addRow(AppLang::pref_label_notes(), txtTempNotes);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(addButton);
    buttons->addWidget(removeButton);
    buttons->addStretch();
    auto* list = new QVBoxLayout();
    list->addWidget(TemplateList);
    list->addLayout(buttons);
    auto* page = new QHBoxLayout(this);
    page->addLayout(list);
    page->addLayout(editor, 1);
    MenuBar1()->addTo(this);

    connect(addButton, &QPushButton::clicked, this, &PrefWindow::ActionBar1_AddButtonPressed);
    connect(removeButton, &QPushButton::clicked, this, &PrefWindow::ActionBar1_RemoveButtonPressed);
    // Only the user's own typing renames the list row: the template store's writes into the field
    // must never rename a row.
    connect(txtTempTitel, &QLineEdit::textEdited, this, &PrefWindow::txtTempTitel_TextChange);
    txtTempTitel->installEventFilter(this);
    connect(popTempNotification, &QComboBox::currentIndexChanged, this, &PrefWindow::popTempNotification_Change);
    // The template store selects rows with the list's signals blocked, so this is the user's choice.
    // Queued: the handler refills the list, which must not happen inside the list's own click.
    connect(
        TemplateList, &QListWidget::currentRowChanged, this,
        [this](int row) {
            if (row >= 0 && row < TemplateList->count())
                TemplateList_CellClick(row, 0, 0, 0);
        },
        Qt::QueuedConnection);
}

void PrefWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void PrefWindow::Event_Open()
{
    Templates::getAllTemplates();
    Templates::fillList();
    if (TemplateList->count() > 0) {
        const QSignalBlocker blocker(TemplateList);
        TemplateList->setCurrentRow(0);
        Templates::selectSingleTemplate(0);
    } else {
        ActivateTemplateFields(false);
    }
}

void PrefWindow::Event_Close()
{
    if (TemplateList->count() > 0)
        Templates::updateTemplate(selectedRow);
}

void PrefWindow::closeEvent(QCloseEvent* event)
{
    Event_Close();
    g_window = nullptr;
    event->accept();
}

bool PrefWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtTempTitel) {
        if (event->type() == QEvent::FocusIn)
            txtTempTitel_GotFocus();
        else if (event->type() == QEvent::FocusOut)
            txtTempTitel_LostFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void PrefWindow::ActivateTemplateFields(bool enable)
{
    txtTempTitel->setText(QString());
    txtTempTitel->setEnabled(enable);
    popTempType->setCurrentIndex(0);
    popTempType->setEnabled(enable);
    txtTempHours->setText(QString());
    txtTempHours->setEnabled(enable);
    txtTempMinutes->setText(QString());
    txtTempMinutes->setEnabled(enable);
    popTempNotification->setCurrentIndex(0);
    popTempNotification->setEnabled(enable);
    popTempSound->setCurrentIndex(0);
    popTempSound->setEnabled(enable);
    txtTempNotes->setPlainText(QString());
    txtTempNotes->setEnabled(enable);
}

void PrefWindow::ActionBar1_AddButtonPressed()
{
    if (TemplateList->count() > 0)
        Templates::updateTemplate(selectedRow);
    Templates::addTemplate();
    selectedRow = TemplateList->count() - 1;
}

void PrefWindow::ActionBar1_RemoveButtonPressed()
{
    Templates::removeItem(selectedRow);
}

void PrefWindow::txtTempTitel_TextChange()
{
    if (!edittextField)
        return;
    if (QListWidgetItem* row = TemplateList->item(selectedRow))
        row->setText(txtTempTitel->text());
}

void PrefWindow::txtTempTitel_GotFocus()
{
    edittextField = true;
}

void PrefWindow::txtTempTitel_LostFocus()
{
    edittextField = false;
}

void PrefWindow::popTempNotification_Change()
{
    switch (popTempNotification->currentIndex()) {
    case 0:
        popTempTime->setEnabled(false);
        popTempSound->setEnabled(false);
        break;
    case 2:
        popTempTime->setEnabled(true);
        popTempSound->setEnabled(false);
        break;
    case 3:
        popTempTime->setEnabled(true);
        popTempSound->setEnabled(true);
        break;
    default:
        break;
    }
}

bool PrefWindow::TemplateList_CellClick(int row, int, int, int)
{
    Templates::updateTemplate(selectedRow);
    Templates::selectSingleTemplate(row);
    selectedRow = row;
    // The saving reload marked the old row; the clicked one is the row shown.
    const QSignalBlocker blocker(TemplateList);
    TemplateList->setCurrentRow(row);
    return false;
}
