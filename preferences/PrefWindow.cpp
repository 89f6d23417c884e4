#include "preferences/PrefWindow.h"
#include "controls/AccessibleControls.h"
#include "controls/ActionBar.h"
#include "controls/KeyboardAccess.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/PlainLabel.h"
#include "core/AppState.h"
#include "core/AppLang.h"
#include "core/Helper.h"
#include "core/Keys.h"
#include "platform/WindowMenuBar.h"
#include "core/Pictures.h"
#include "core/Preferences.h"
#include "core/Templates.h"
#include "preferences/TemplateEditor.h"
#include "controls/MyTextField.h"
#include "platform/ScreenPlacement.h"
#include "platform/TextEquality.h"
#include "platform/WindowSystem.h"
#include "preferences/PrefToolBar.h"
#include "core/UpdaterEngine.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextDocument>
#include <QProgressBar>
#include <QScopedValueRollback>
#include <QSignalBlocker>
#include <QScreen>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {
QPointer<PrefWindow> g_window;

constexpr int kRowHeight = 38;
constexpr int kResizeMilliseconds = 180;

// The page table of the toolbar: the size the animation heads for, then the size the page area keeps.
struct PageRow {
    QSize animateTo;
    QSize final;
};
const PageRow kPages[] = {
    {QSize(339, 400), QSize(340, 401)},
    {QSize(600, 400), QSize(601, 401)},
    {QSize(339, 83), QSize(340, 84)},
};
// The size the window opens with, whatever page it was left on.
const QSize kDesignSize(340, 400);

QLabel* captionLabel(const QString& name, const QString& text, QWidget* parent)
{
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

QCheckBox* checkBox(const QString& name, const QString& text, QWidget* parent)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    return box;
}

QComboBox* popup(const QString& name, int width, QWidget* parent)
{
    auto* menu = new QComboBox(parent);
    menu->setObjectName(name);
    menu->setMinimumWidth(width);
    menu->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return menu;
}

// Chooses the row whose text equals the given one, letter case ignored; the last equal row wins and
// no match leaves the pop-up as it was.
void chooseRowByText(QComboBox* menu, const QString& text)
{
    for (int row = 0; row < menu->count(); ++row) {
        if (textEquals(menu->itemText(row), text))
            menu->setCurrentIndex(row);
    }
}

// The template list. A list view announces each new current row as taking the focus, also while the
// focus is elsewhere (on Remove, as a template goes): only while the list has the focus is that so.
// While the window stores the edited template, the rows it marks on the way are not announced: the
// row the list moved to was, once.
class TemplateListWidget : public QListWidget {
public:
    using QListWidget::QListWidget;

    bool quiet = false;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override
    {
        if (hasFocus() && !quiet)
            QListWidget::currentChanged(current, previous);
        else
            QAbstractItemView::currentChanged(current, previous);
    }
};

// Keeps the template list from announcing rows while the window moves them itself.
bool& quietList(QListWidget* list)
{
    return static_cast<TemplateListWidget*>(list)->quiet;
}

// Paints each row's background through the window's handler before the list draws the row.
class TemplateRowDelegate : public QStyledItemDelegate {
public:
    TemplateRowDelegate(PrefWindow* window, QObject* parent)
        : QStyledItemDelegate(parent)
        , m_window(window)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->translate(option.rect.topLeft());
        painter->setClipRect(QRect(QPoint(0, 0), option.rect.size()));
        const bool handled =
            m_window->TemplateList_CellBackgroundPaint(*painter, option.rect.size(), index.row(), index.column());
        painter->restore();
        if (handled)
            return;
        // The rows' backgrounds are fixed light greys, so their titles are black in every theme.
        QStyleOptionViewItem row(option);
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            row.palette.setColor(group, QPalette::Text, Qt::black);
        row.palette.setColor(QPalette::Disabled, QPalette::Text, PinnedColours::dimmed(Qt::black));
        QStyledItemDelegate::paint(painter, row, index);
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(kRowHeight);
        return size;
    }

private:
    PrefWindow* m_window;
};
} // namespace

PrefWindow* PrefWindow::instance()
{
    if (!g_window) {
        new PrefWindow();
        g_window->show();
    }
    return g_window;
}

PrefWindow* PrefWindow::existing()
{
    return g_window;
}

PrefWindow::PrefWindow()
{
    // From here on the accessor answers with this window, so that the template store, which the
    // opening calls, finds it and no second one is made.
    g_window = this;
    Layout();
    CreateControls();
    connectHandlers();
    runOpenHandlers();
    Event_Open();
    connectBoxes();
    // The fields' own order first; the toolbar, the list and the buttons follow.
    KeyboardAccess::completeTabChain(this, {chkPresetsPlaySound, chkPresetNotification, chkOpenQuorlinWindow,
        chkShowMainWindowAtLaunch, popSounds, chkUseGrowl, chkShowTime, chkShowStatusItem, chkCommandKey, chkOptionKey,
        chkControlKey, popKey, txtTempTitel, popTempType, txtTempMinutes, txtTempHours, popTempNotification, popTempSound,
        txtTempNotes, popTempTime, CheckBox1, PopupMenu1});
    KeyboardAccess::installWindowKeys(this);
}

PrefWindow::~PrefWindow()
{
    // The list empties its model as it is destroyed, after this window has stopped being one: that
    // must reach no handler of the window.
    TemplateList->model()->disconnect(this);
    TemplateList->disconnect(this);
    if (g_window == this)
        g_window = nullptr;
}

void PrefWindow::Show()
{
    show();
    raise();
    activateWindow();
}

void PrefWindow::Close()
{
    close();
}

void PrefWindow::Layout()
{
    setObjectName(QStringLiteral("PrefWindow"));
    AccessibleControls::install();
    setAttribute(Qt::WA_DeleteOnClose);
    // A document window with close and minimise buttons; only the toolbar changes its size.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setWindowTitle(QString());
}

void PrefWindow::CreateControls()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->setSizeConstraint(QLayout::SetFixedSize);

    PrefToolBar1 = new PrefToolBar(this);
    column->addWidget(PrefToolBar1);

    PagePanel1 = new QStackedWidget(this);
    PagePanel1->setObjectName(QStringLiteral("PagePanel1"));
    // Hidden during a page switch without the window collapsing around it.
    QSizePolicy keep = PagePanel1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    PagePanel1->setSizePolicy(keep);
    PagePanel1->addWidget(createGeneralPage());
    PagePanel1->addWidget(createTemplatesPage());
    PagePanel1->addWidget(createUpdatesPage());
    PagePanel1->setCurrentIndex(0);
    column->addWidget(PagePanel1);
    setContentSize(pageSize(0, kDesignSize));
    WindowMenuBar::addTo(this);
}

QWidget* PrefWindow::createGeneralPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("GeneralPage"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 16, 20, 16);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(4);
    grid->setColumnMinimumWidth(0, 97);
    grid->setColumnStretch(2, 1);

    Label1 = captionLabel(QStringLiteral("Label1"), AppLang::pref_label_notification(), page);
    Label2 = captionLabel(QStringLiteral("Label2"), AppLang::pref_label_show_menu(), page);
    Label3 = new PlainLabel(AppLang::pref_label_sound(), page);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label4 = captionLabel(QStringLiteral("Label4"), AppLang::pref_label_window(), page);
    Label5 = captionLabel(QStringLiteral("Label5"), AppLang::pref_label_preset(), page);
    Label6 = captionLabel(QStringLiteral("Label6"), AppLang::pref_label_hotkey(), page);
    chkPresetsPlaySound = checkBox(QStringLiteral("chkPresetsPlaySound"), AppLang::pref_chk_play_sound(), page);
    chkPresetNotification =
        checkBox(QStringLiteral("chkPresetNotification"), AppLang::pref_chk_show_notification(), page);
    chkOpenQuorlinWindow = checkBox(QStringLiteral("chkOpenQuorlinWindow"), AppLang::pref_chk_open_window(), page);
    chkShowMainWindowAtLaunch =
        checkBox(QStringLiteral("chkShowMainWindowAtLaunch"), AppLang::pref_chk_show_window(), page);
    popSounds = popup(QStringLiteral("popSounds"), 126, page);
    popSounds->addItems(Helper::SystemSoundNames());
    chkUseGrowl = checkBox(QStringLiteral("chkUseGrowl"), AppLang::pref_chk_use_growl(), page);
    chkShowTime = checkBox(QStringLiteral("chkShowTime"), AppLang::pref_chk_show_time(), page);
    chkShowStatusItem = checkBox(QStringLiteral("chkShowStatusItem"), AppLang::pref_chk_show_item(), page);
    chkCommandKey = checkBox(QStringLiteral("chkCommandKey"), QStringLiteral("Command Key"), page);
    chkOptionKey = checkBox(QStringLiteral("chkOptionKey"), QStringLiteral("Option Key"), page);
    chkControlKey = checkBox(QStringLiteral("chkControlKey"), QStringLiteral("Control Key"), page);
    popKey = popup(QStringLiteral("popKey"), 189, page);
    for (int key = 1; key <= 16; ++key)
        popKey->addItem(QStringLiteral("F%1").arg(key));

    int row = 0;
    const auto groupGap = [&] { grid->setRowMinimumHeight(row++, 12); };
    const auto line = [&](QLabel* label, QWidget* control) {
        if (label)
            grid->addWidget(label, row, 0);
        grid->addWidget(control, row++, 1);
    };
    line(Label2, chkShowStatusItem);
    line(nullptr, chkShowTime);
    groupGap();
    line(Label1, chkUseGrowl);
    auto* soundLine = new QHBoxLayout;
    soundLine->setSpacing(12);
    soundLine->addWidget(Label3);
    soundLine->addWidget(popSounds);
    soundLine->addStretch(1);
    grid->addLayout(soundLine, row++, 1);
    groupGap();
    line(Label4, chkShowMainWindowAtLaunch);
    groupGap();
    line(Label5, chkOpenQuorlinWindow);
    line(nullptr, chkPresetNotification);
    line(nullptr, chkPresetsPlaySound);
    groupGap();
    line(Label6, chkCommandKey);
    line(nullptr, chkOptionKey);
    line(nullptr, chkControlKey);
    grid->setRowMinimumHeight(row++, 4);
    line(nullptr, popKey);
    grid->setRowStretch(row, 1);

    Label3->setBuddy(popSounds);
    Label6->setBuddy(popKey);

    // The keyboard order of the page, as the page has always had it.
    QWidget::setTabOrder(chkPresetsPlaySound, chkPresetNotification);
    QWidget::setTabOrder(chkPresetNotification, chkOpenQuorlinWindow);
    QWidget::setTabOrder(chkOpenQuorlinWindow, chkShowMainWindowAtLaunch);
    QWidget::setTabOrder(chkShowMainWindowAtLaunch, popSounds);
    QWidget::setTabOrder(popSounds, chkUseGrowl);
    QWidget::setTabOrder(chkUseGrowl, chkShowTime);
    QWidget::setTabOrder(chkShowTime, chkShowStatusItem);
    QWidget::setTabOrder(chkShowStatusItem, chkCommandKey);
    QWidget::setTabOrder(chkCommandKey, chkOptionKey);
    QWidget::setTabOrder(chkOptionKey, chkControlKey);
    QWidget::setTabOrder(chkControlKey, popKey);
    return page;
}

QWidget* PrefWindow::createTemplatesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("TemplatesPage"));
    auto* row = new QHBoxLayout(page);
    row->setContentsMargins(20, 14, 21, 21);
    row->setSpacing(12);

    auto* listColumn = new QVBoxLayout;
    listColumn->setSpacing(0);
    TemplateList = new TemplateListWidget(page);
    TemplateList->setObjectName(QStringLiteral("TemplateList"));
    TemplateList->setFixedWidth(199);
    TemplateList->setSelectionMode(QAbstractItemView::SingleSelection);
    TemplateList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    TemplateList->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Reached with Tab; a click chooses a row without taking the focus from the editor's fields.
    TemplateList->setFocusPolicy(Qt::TabFocus);
    AccessibleControls::markRowList(TemplateList);
    // Not "Templates", the page's own name.
    TemplateList->setAccessibleName(tr("Saved Templates"));
    TemplateList->setDragEnabled(false);
    TemplateList->setUniformItemSizes(true);
    TemplateList->setItemDelegate(new TemplateRowDelegate(this, TemplateList));
    ActionBar1 = new ActionBar(page);
    ActionBar1->setObjectName(QStringLiteral("ActionBar1"));
    ActionBar1->setFixedSize(199, 23);
    listColumn->addWidget(TemplateList, 1);
    listColumn->addWidget(ActionBar1);
    row->addLayout(listColumn);

    GroupBox1 = new QGroupBox(page);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    // At least as wide as it was drawn; wider where a larger desktop font needs it.
    GroupBox1->setMinimumWidth(349);
    auto* grid = new QGridLayout(GroupBox1);
    grid->setContentsMargins(14, 14, 16, 14);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);
    grid->setColumnMinimumWidth(0, 86);
    grid->setColumnStretch(1, 1);

    Label7 = captionLabel(QStringLiteral("Label7"), AppLang::pref_label_titel(), GroupBox1);
    txtTempTitel = new QLineEdit(GroupBox1);
    txtTempTitel->setObjectName(QStringLiteral("txtTempTitel"));
    Label10 = captionLabel(QStringLiteral("Label10"), AppLang::pref_label_type(), GroupBox1);
    popTempType = popup(QStringLiteral("popTempType"), 205, GroupBox1);
    popTempType->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    const auto unitLabel = [&](const QString& name, const QString& text) {
        auto* label = new PlainLabel(text, GroupBox1);
        label->setObjectName(name);
        label->setAlignment(Qt::AlignCenter);
        label->setFont(small);
        label->setEnabled(false);
        // Dimmed, yet readable in every theme.
        PinnedColours::showAsSecondary(label);
        label->setFixedWidth(48);
        return label;
    };
    Label11 = unitLabel(QStringLiteral("Label11"), QStringLiteral("h"));
    Label12 = unitLabel(QStringLiteral("Label12"), QStringLiteral("min"));
    txtTempMinutes = new MyTextField(GroupBox1);
    txtTempMinutes->setObjectName(QStringLiteral("txtTempMinutes"));
    Label9 = new PlainLabel(QStringLiteral(":"), GroupBox1);
    Label9->setObjectName(QStringLiteral("Label9"));
    Label9->setAlignment(Qt::AlignCenter);
    Label9->setFixedWidth(10);
    txtTempHours = new MyTextField(GroupBox1);
    txtTempHours->setObjectName(QStringLiteral("txtTempHours"));
    for (MyTextField* field : {txtTempHours, txtTempMinutes}) {
        field->setAlignment(Qt::AlignCenter);
        field->setFixedWidth(48);
        // Escape and Ctrl+W close the window from here as from every other field of the editor.
        field->setPassesCloseKeys(true);
    }
    Label8 = captionLabel(QStringLiteral("Label8"), AppLang::pref_label_time(), GroupBox1);
    popTempNotification = popup(QStringLiteral("popTempNotification"), 206, GroupBox1);
    popTempNotification->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Label13 = captionLabel(QStringLiteral("Label13"), AppLang::pref_label_notification(), GroupBox1);
    Label14 = captionLabel(QStringLiteral("Label14"), AppLang::pref_label_sound(), GroupBox1);
    popTempSound = popup(QStringLiteral("popTempSound"), 205, GroupBox1);
    popTempSound->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    popTempSound->addItems(Helper::SystemSoundNames());
    Label15 = captionLabel(QStringLiteral("Label15"), AppLang::pref_label_notes(), GroupBox1);
    Label15->setAlignment(Qt::AlignRight | Qt::AlignTop);
    txtTempNotes = new QPlainTextEdit(GroupBox1);
    txtTempNotes->setObjectName(QStringLiteral("txtTempNotes"));
    txtTempNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtTempNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Tab moves on to the next control, as everywhere else in the editor.
    txtTempNotes->setTabChangesFocus(true);
    popTempTime = popup(QStringLiteral("popTempTime"), 134, GroupBox1);
    Label16 = captionLabel(QStringLiteral("Label16"), AppLang::pref_label_not_time(), GroupBox1);

    int line = 0;
    grid->addWidget(Label7, line, 0);
    grid->addWidget(txtTempTitel, line++, 1);
    grid->addWidget(Label10, line, 0);
    grid->addWidget(popTempType, line++, 1);
    // The small unit captions sit right above their fields.
    auto* time = new QGridLayout;
    time->setHorizontalSpacing(0);
    time->setVerticalSpacing(1);
    time->addWidget(Label11, 0, 0);
    time->addWidget(Label12, 0, 2);
    time->addWidget(txtTempHours, 1, 0);
    time->addWidget(Label9, 1, 1);
    time->addWidget(txtTempMinutes, 1, 2);
    time->setColumnStretch(3, 1);
    Label8->setFixedHeight(txtTempHours->sizeHint().height());
    grid->addWidget(Label8, line, 0, Qt::AlignBottom);
    grid->addLayout(time, line++, 1);
    grid->setRowMinimumHeight(line++, 2);
    grid->addWidget(Label13, line, 0);
    grid->addWidget(popTempNotification, line++, 1);
    grid->addWidget(Label16, line, 0);
    grid->addWidget(popTempTime, line++, 1, Qt::AlignLeft);
    grid->addWidget(Label14, line, 0);
    grid->addWidget(popTempSound, line++, 1);
    grid->addWidget(Label15, line, 0);
    grid->addWidget(txtTempNotes, line, 1);
    grid->setRowStretch(line, 1);
    row->addWidget(GroupBox1);

    // Each editor control is named by the caption beside (or above) it.
    Label7->setBuddy(txtTempTitel);
    Label10->setBuddy(popTempType);
    Label11->setBuddy(txtTempHours);
    Label12->setBuddy(txtTempMinutes);
    Label13->setBuddy(popTempNotification);
    Label16->setBuddy(popTempTime);
    Label14->setBuddy(popTempSound);
    Label15->setBuddy(txtTempNotes);

    QWidget::setTabOrder(txtTempTitel, popTempType);
    QWidget::setTabOrder(popTempType, txtTempMinutes);
    QWidget::setTabOrder(txtTempMinutes, txtTempHours);
    QWidget::setTabOrder(txtTempHours, popTempNotification);
    QWidget::setTabOrder(popTempNotification, popTempSound);
    QWidget::setTabOrder(popTempSound, txtTempNotes);
    QWidget::setTabOrder(txtTempNotes, popTempTime);
    return page;
}

QWidget* PrefWindow::createUpdatesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("UpdatesPage"));
    auto* grid = new QGridLayout(page);
    grid->setContentsMargins(20, 14, 20, 10);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(8);

    CheckBox1 = checkBox(QStringLiteral("CheckBox1"), QStringLiteral("Check for new Versions"), page);
    ActionBar2 = new PillButton(page);
    ActionBar2->setObjectName(QStringLiteral("ActionBar2"));
    ActionBar2->setHasMenu(false);
    progUpdate = new QProgressBar(page);
    progUpdate->setObjectName(QStringLiteral("progUpdate"));
    progUpdate->setRange(0, 0);
    progUpdate->setTextVisible(false);
    progUpdate->setGeometry(91, 47, 16, 16);
    progUpdate->hide();
    progUpdate->setAccessibleName(AppLang::pref_button_check_now());
    PopupMenu1 = popup(QStringLiteral("PopupMenu1"), 111, page);
    // Named by what it sets, how often the box's check runs: not by the box's caption, which the box
    // itself goes by.
    PopupMenu1->setAccessibleName(tr("Check Interval"));

    grid->addWidget(CheckBox1, 0, 0);
    grid->setColumnStretch(1, 1);
    grid->addWidget(PopupMenu1, 0, 2);
    grid->addWidget(ActionBar2, 1, 0, 1, 3, Qt::AlignHCenter);
    grid->setRowStretch(2, 1);

    QWidget::setTabOrder(CheckBox1, PopupMenu1);
    return page;
}

void PrefWindow::connectHandlers()
{
    connect(PrefToolBar1, &QToolBar::actionTriggered, this,
            [this](QAction* item) { PrefToolBar1_Action(PrefToolBar1, item); });

    // Choices by the user only: what the opening sets from the settings writes nothing back.
    connect(popSounds, &QComboBox::activated, this, &PrefWindow::popSounds_Change);
    connect(popKey, &QComboBox::activated, this, &PrefWindow::popKey_Change);
    connect(PopupMenu1, &QComboBox::activated, this, &PrefWindow::PopupMenu1_Change);

    connect(ActionBar1, &ActionBar::AddButtonPressed, this, &PrefWindow::ActionBar1_AddButtonPressed);
    connect(ActionBar1, &ActionBar::RemoveButtonPressed, this, &PrefWindow::ActionBar1_RemoveButtonPressed);
    // Every change of the fields' texts is the user's, typed or put in by a reader through the field's
    // editable text (no key, no textEdited, perhaps without the focus), except the program's own: the
    // texts it fills in (fillingEditor) and a time field's padding as it loses the focus.
    connect(txtTempTitel, &QLineEdit::textChanged, this, &PrefWindow::txtTempTitel_TextChange);
    txtTempTitel->installEventFilter(this);
    connect(popTempNotification, &QComboBox::currentIndexChanged, this, &PrefWindow::popTempNotification_Change);
    const auto markEdited = [this] { m_templateEdited = true; };
    for (MyTextField* field : {txtTempHours, txtTempMinutes}) {
        connect(field, &QLineEdit::textChanged, this, [this, field] {
            if (!fillingEditor && !field->programChange())
                m_templateEdited = true;
        });
    }
    for (QComboBox* menu : {popTempType, popTempNotification, popTempSound, popTempTime})
        connect(menu, &QComboBox::activated, this, markEdited);
    // However the current row changes (keys, type-ahead, a click, a reader), the editor follows it.
    connect(TemplateList, &QListWidget::currentRowChanged, this, &PrefWindow::TemplateList_Change);
    TemplateList->viewport()->installEventFilter(this);
    QAbstractItemModel* rows = TemplateList->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &PrefWindow::updateRemoveButton);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &PrefWindow::updateRemoveButton);
    connect(rows, &QAbstractItemModel::modelReset, this, &PrefWindow::updateRemoveButton);

    connect(ActionBar2, &PillButton::ButtonAction, this, &PrefWindow::ActionBar2_ButtonAction);
}

void PrefWindow::connectBoxes()
{
    // Connected once the boxes show the settings, so that filling them writes nothing back. Every
    // change from then on is the user's, however it comes: a click, Space, a mnemonic, or a reader's
    // toggle action, which emits no click.
    const std::pair<QCheckBox*, void (PrefWindow::*)()> boxes[] = {
        {chkPresetsPlaySound, &PrefWindow::chkPresetsPlaySound_Action},
        {chkPresetNotification, &PrefWindow::chkPresetNotification_Action},
        {chkOpenQuorlinWindow, &PrefWindow::chkOpenQuorlinWindow_Action},
        {chkShowMainWindowAtLaunch, &PrefWindow::chkShowMainWindowAtLaunch_Action},
        {chkUseGrowl, &PrefWindow::chkUseGrowl_Action},
        {chkShowTime, &PrefWindow::chkShowTime_Action},
        {chkShowStatusItem, &PrefWindow::chkShowStatusItem_Action},
        {chkCommandKey, &PrefWindow::chkCommandKey_Action},
        {chkOptionKey, &PrefWindow::chkOptionKey_Action},
        {chkControlKey, &PrefWindow::chkControlKey_Action},
        {CheckBox1, &PrefWindow::CheckBox1_Action},
    };
    for (const auto& [box, handler] : boxes)
        connect(box, &QCheckBox::toggled, this, handler);
}

void PrefWindow::runOpenHandlers()
{
    PrefToolBar1_Open(PrefToolBar1);
    ActionBar1_Open();
    popTempType_Open();
    txtTempMinutes_Open();
    txtTempHours_Open();
    popTempNotification_Open();
    popTempTime_Open();
    chkCommandKey_Open();
    chkOptionKey_Open();
    chkControlKey_Open();
    popKey_Open();
    CheckBox1_Open();
    ActionBar2_Open();
    PopupMenu1_Open();
}

// ---- The window's own events ----

void PrefWindow::Event_Open()
{
    placeWindow();
    setWindowTitle(AppLang::pref_window_titel());

    const auto flag = [](const char* key) { return Preferences::prefData.value(QLatin1String(key)).toBool(); };
    const auto text = [](const char* key) { return Preferences::prefData.value(QLatin1String(key)).toString(); };
    chkShowStatusItem->setChecked(flag("statusitem_show"));
    chkShowTime->setChecked(flag("statusitem_time"));
    chkUseGrowl->setChecked(flag("growl"));
    chooseRowByText(popSounds, text("sound"));
    chkShowMainWindowAtLaunch->setChecked(flag("mainWindow"));
    chkOpenQuorlinWindow->setChecked(flag("preset_mainwindow"));
    chkPresetNotification->setChecked(flag("preset_notification"));
    chkPresetsPlaySound->setChecked(flag("preset_notification_sound"));
    chkCommandKey->setChecked(flag("globalhotkey_command"));
    chkOptionKey->setChecked(flag("globalhotkey_option"));
    chkControlKey->setChecked(flag("globalhotkey_control"));
    chooseRowByText(popKey, text("globalhotkey_key"));
    // Where no hot key can work, its controls say so instead of storing a key that does nothing.
    if (!WindowSystem::hasGlobalHotKeys()) {
        for (QWidget* control : std::initializer_list<QWidget*>{chkCommandKey, chkOptionKey, chkControlKey, popKey}) {
            control->setEnabled(false);
            control->setToolTip(AppLang::pref_hotkey_unavailable());
        }
    }

    chkUseGrowl->setEnabled(AppState::current() && AppState::current()->isGrowlInstalled);

    Templates::getAllTemplates();
    Templates::fillList();
    if (TemplateList->count() > 0) {
        TemplateList->setCurrentRow(0);
        Templates::selectSingleTemplate(0);
    } else {
        ActivateTemplateFields(false);
    }
}

void PrefWindow::placeWindow()
{
    // A Wayland compositor places windows itself and tells no client where they are.
    if (!WindowSystem::hasGlobalPositions())
        return;
    const qint32 top = Preferences::prefData.value(QStringLiteral("pref_window_top")).toInt();
    const qint32 left = Preferences::prefData.value(QStringLiteral("pref_window_left")).toInt();
    bool centre = top == -100;
    if (!centre) {
        // A place on a monitor that is no longer there would leave the window out of reach.
        centre = !ScreenPlacement::onAnyScreen(left, top, sizeHint().expandedTo(size()));
    }
    if (centre) {
        const QScreen* main = QGuiApplication::primaryScreen();
        const QSize area = main ? main->availableGeometry().size() : QSize(0, 0);
        move(qint32(double(area.width()) / 2.0 - 170.0), qint32(double(area.height()) / 2.0 - 200.0));
    } else {
        move(left, top);
    }
    m_placedAt = pos();
}

void PrefWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Only a move of the user's is stored, in the frame coordinates that placing reads: placing the
    // window, and the window manager framing it where it was placed, are none. Wayland reports no
    // positions at all.
    if (!WindowSystem::hasGlobalPositions() || !isVisible() || event->pos() == event->oldPos() || pos() == m_placedAt)
        return;
    m_placedAt = pos();
    Event_Moved();
}

void PrefWindow::Event_Moved()
{
    Preferences::setPrefIntegerValue(QStringLiteral("pref_window_left"), x());
    Preferences::setPrefIntegerValue(QStringLiteral("pref_window_top"), y());
}

void PrefWindow::closeEvent(QCloseEvent* event)
{
    if (!m_closing) {
        m_closing = true;
        Event_Close();
        g_window = nullptr;
    }
    event->accept();
}

void PrefWindow::Event_Close()
{
    saveEditedTemplate();
    Preferences::savePreferences();
}

void PrefWindow::ActivateTemplateFields(bool enabled)
{
    const QScopedValueRollback filling(fillingEditor, true);
    txtTempTitel->setText(QString());
    txtTempTitel->setEnabled(enabled);
    popTempType->setCurrentIndex(0);
    popTempType->setEnabled(enabled);
    txtTempHours->setText(QString());
    txtTempHours->setEnabled(enabled);
    txtTempMinutes->setText(QString());
    txtTempMinutes->setEnabled(enabled);
    popTempNotification->setCurrentIndex(0);
    popTempNotification->setEnabled(enabled);
    popTempSound->setCurrentIndex(0);
    popTempSound->setEnabled(enabled);
    txtTempNotes->setPlainText(QString());
    txtTempNotes->setEnabled(enabled);
}

// ---- Toolbar and pages ----

QSize PrefWindow::contentSize() const
{
    return PagePanel1->size();
}

QSize PrefWindow::pageSize(int page, const QSize& designed) const
{
    // Never smaller than the page was drawn; larger where its texts need the room (larger fonts).
    return designed.expandedTo(PagePanel1->widget(page)->minimumSizeHint());
}

void PrefWindow::setContentSize(const QSize& size)
{
    PagePanel1->setFixedSize(size);
}

void PrefWindow::PrefToolBar1_Open(PrefToolBar* toolbar)
{
    toolbar->appendSpace();
    toolbar->appendToggle(QStringLiteral("update_pref"), AppLang::toolbar_updates(), PrefToolBar::iconOf(updates()));
}

void PrefWindow::PrefToolBar1_Action(PrefToolBar*, QAction* item)
{
    PagePanel1->setVisible(false);
    const QString caption = item->text();
    int page = -1;
    if (textEquals(caption, AppLang::toolbar_generel()))
        page = 0;
    else if (textEquals(caption, AppLang::toolbar_templates()))
        page = 1;
    else if (textEquals(caption, AppLang::toolbar_updates()))
        page = 2;
    if (page < 0) {
        PagePanel1->setVisible(true);
        return;
    }
    if (page == 0)
        saveEditedTemplate();
    SmoothResize(pageSize(page, kPages[page].animateTo), [this, page] {
        setContentSize(pageSize(page, kPages[page].final));
        PagePanel1->setCurrentIndex(page);
        PagePanel1->setVisible(true);
    });
}

void PrefWindow::SmoothResize(const QSize& target, std::function<void()> then)
{
    // A newer choice takes over from a switch still under way.
    if (m_resize) {
        m_resize->disconnect(this);
        m_resize->stop();
        m_resize->deleteLater();
    }
    m_resize = new QVariantAnimation(this);
    m_resize->setDuration(kResizeMilliseconds);
    m_resize->setEasingCurve(QEasingCurve::OutCubic);
    m_resize->setStartValue(contentSize());
    m_resize->setEndValue(target);
    connect(m_resize, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { setContentSize(value.toSize()); });
    connect(m_resize, &QVariantAnimation::finished, this, [this, then = std::move(then)] {
        m_resize->deleteLater();
        m_resize = nullptr;
        then();
    });
    m_resize->start();
}

// ---- General page ----

void PrefWindow::chkShowStatusItem_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("statusitem_show"), chkShowStatusItem->isChecked());
}

void PrefWindow::chkShowTime_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("statusitem_time"), chkShowTime->isChecked());
}

void PrefWindow::chkUseGrowl_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("growl"), chkUseGrowl->isChecked());
}

void PrefWindow::popSounds_Change()
{
    Preferences::setPrefStringValue(QStringLiteral("sound"), popSounds->currentText());
}

void PrefWindow::chkShowMainWindowAtLaunch_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("mainWindow"), chkShowMainWindowAtLaunch->isChecked());
}

void PrefWindow::chkOpenQuorlinWindow_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("preset_mainwindow"), chkOpenQuorlinWindow->isChecked());
}

void PrefWindow::chkPresetNotification_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("preset_notification"), chkPresetNotification->isChecked());
}

void PrefWindow::chkPresetsPlaySound_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("preset_notification_sound"), chkPresetsPlaySound->isChecked());
}

void PrefWindow::chkCommandKey_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_command"), chkCommandKey->isChecked());
    Keys::updateHotKey();
}

void PrefWindow::chkOptionKey_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_option"), chkOptionKey->isChecked());
    Keys::updateHotKey();
}

void PrefWindow::chkControlKey_Action()
{
    Preferences::setPrefBooleanValue(QStringLiteral("globalhotkey_control"), chkControlKey->isChecked());
    Keys::updateHotKey();
}

void PrefWindow::popKey_Change()
{
    Preferences::setPrefStringValue(QStringLiteral("globalhotkey_key"), popKey->currentText());
    Keys::updateHotKey();
}

void PrefWindow::chkCommandKey_Open()
{
    // The hot key's modifiers by the names Linux keyboards give them: Command is Super, Option is Alt.
    chkCommandKey->setText(QStringLiteral("Super ") + AppLang::pref_chk_key());
}

void PrefWindow::chkOptionKey_Open()
{
    chkOptionKey->setText(QStringLiteral("Alt ") + AppLang::pref_chk_key());
}

void PrefWindow::chkControlKey_Open()
{
    chkControlKey->setText(QStringLiteral("Ctrl ") + AppLang::pref_chk_key());
}

void PrefWindow::popKey_Open()
{
    for (const QString& name : {AppLang::pref_pop_key_space(), AppLang::pref_pop_key_tab(), AppLang::pref_pop_key_up(),
                                AppLang::pref_pop_key_down(), AppLang::pref_pop_key_right(),
                                AppLang::pref_pop_key_left(), AppLang::pref_pop_key_enter(),
                                AppLang::pref_pop_key_backspace()})
        popKey->addItem(name);
    popKey->setCurrentIndex(16);
}

// ---- Templates page ----

void PrefWindow::ActionBar1_Open()
{
    ActionBar1->setHasAddButton(true);
    ActionBar1->setHasRemovebutton(true);
    updateRemoveButton();
}

void PrefWindow::saveEditedTemplate()
{
    // Only the user's own changes are written: the editor cannot hold every stored value as it stands
    // (a title past the field's length, a pop-up index out of range), so writing an untouched template
    // back would change it.
    const bool edited = m_templateEdited || txtTempNotes->document()->isModified();
    m_templateEdited = false;
    txtTempNotes->document()->setModified(false);
    const QScopedValueRollback quiet(quietList(TemplateList), true);
    if (edited && TemplateList->count() > 0)
        Templates::updateTemplate(selectedRow);
}

void PrefWindow::updateRemoveButton()
{
    ActionBar1->setRemoveButtonEnabled(TemplateList->count() > 0);
}

void PrefWindow::ActionBar1_AddButtonPressed()
{
    saveEditedTemplate();
    Templates::addTemplate();
    selectedRow = TemplateList->count() - 1;
}

void PrefWindow::ActionBar1_RemoveButtonPressed()
{
    // With no template there is nothing to remove.
    if (TemplateList->count() == 0)
        return;
    m_templateEdited = false;
    // Removing the last template turns Remove and the fields off: a focus on Remove goes to Add at
    // once, instead of running on through every field as each one turns off.
    if (TemplateList->count() == 1 && ActionBar1->removeButton()->hasFocus())
        ActionBar1->addButton()->setFocus(Qt::OtherFocusReason);
    Templates::removeItem(selectedRow);
}

void PrefWindow::txtTempTitel_TextChange()
{
    // The user's change renames the row at once, with the focus in the field or not (a reader's).
    if (fillingEditor)
        return;
    m_templateEdited = true;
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

void PrefWindow::popTempType_Open()
{
    for (const QString& name : {AppLang::pref_pop_type_shutdown(), AppLang::pref_pop_type_restart(),
                                AppLang::pref_pop_type_sleep(), AppLang::pref_pop_type_logout()})
        popTempType->addItem(name);
    popTempType->setCurrentIndex(0);
}

void PrefWindow::txtTempMinutes_Open()
{
    txtTempMinutes->updateDisplay = false;
    txtTempMinutes->maxLimit = 59;
    txtTempMinutes->minLimit = 0;
    txtTempMinutes->maxTextLen = 2;
}

void PrefWindow::txtTempHours_Open()
{
    txtTempHours->updateDisplay = false;
    txtTempHours->maxLimit = 9999;
    txtTempHours->minLimit = 0;
    txtTempHours->maxTextLen = 4;
}

void PrefWindow::popTempNotification_Open()
{
    popTempNotification->addItem(AppLang::pref_pop_not_none());
    popTempNotification->insertSeparator(1);
    popTempNotification->addItem(AppLang::pref_pop_not_not());
    popTempNotification->addItem(AppLang::pref_pop_not_notandsound());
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

void PrefWindow::popTempTime_Open()
{
    for (int minutes = 5; minutes <= 30; minutes += 5)
        popTempTime->addItem(QStringLiteral("%1 min.").arg(minutes) + AppLang::pref_pop_nottime_before());
}

bool PrefWindow::TemplateList_CellBackgroundPaint(QPainter& g, const QSize& cell, int row, int)
{
    g.fillRect(QRect(QPoint(0, 0), cell), row % 2 == 0 ? QColor(239, 239, 239) : QColor(247, 247, 247));
    return false;
}

bool PrefWindow::TemplateList_CellClick(int row, int, int, int)
{
    saveEditedTemplate();
    Templates::selectSingleTemplate(row);
    selectedRow = row;
    return false;
}

void PrefWindow::TemplateList_Change(int row)
{
    // A click has loaded its row already; the program moves the row with the list's signals blocked.
    if (row < 0 || row == selectedRow)
        return;
    TemplateList_CellClick(row, 0, 0, 0);
    // Saving marks the row that was in the editor again: the list keeps the row it moved to, heard
    // as it moved there.
    if (TemplateList->currentRow() != row) {
        const QScopedValueRollback quiet(quietList(TemplateList), true);
        const QSignalBlocker blocker(TemplateList);
        TemplateList->setCurrentRow(row);
    }
}

bool PrefWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == txtTempTitel) {
        if (event->type() == QEvent::FocusIn)
            txtTempTitel_GotFocus();
        else if (event->type() == QEvent::FocusOut)
            txtTempTitel_LostFocus();
    } else if (watched == TemplateList->viewport()
               && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        auto* press = static_cast<QMouseEvent*>(event);
        const QModelIndex cell = TemplateList->indexAt(press->position().toPoint());
        if (press->button() == Qt::LeftButton && cell.isValid()) {
            const QRect area = TemplateList->visualRect(cell);
            const QPoint at = press->position().toPoint() - area.topLeft();
            return TemplateList_CellClick(cell.row(), cell.column(), at.x(), at.y());
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Updates page ----

void PrefWindow::CheckBox1_Open()
{
    // What the update engine will do: a missing setting means it checks.
    CheckBox1->setChecked(UpdaterEngine::automaticallyCheckForUpdates());
}

void PrefWindow::CheckBox1_Action()
{
    UpdaterEngine::setAutomaticallyCheckForUpdates(CheckBox1->isChecked());
}

void PrefWindow::PopupMenu1_Open()
{
    PopupMenu1->addItem(AppLang::pref_pop_check_daily());
    PopupMenu1->addItem(AppLang::pref_pop_check_weekly());
    PopupMenu1->addItem(AppLang::pref_pop_check_monthly());
    const double interval = Preferences::prefData.value(QStringLiteral("SUScheduledCheckInterval")).toDouble();
    int row = 0;
    if (interval == 604800.0)
        row = 1;
    else if (interval == 2592000.0)
        row = 2;
    PopupMenu1->setCurrentIndex(row);
}

void PrefWindow::PopupMenu1_Change()
{
    const QString chosen = PopupMenu1->currentText();
    double interval = 86400.0;
    if (textEquals(chosen, AppLang::pref_pop_check_daily()))
        interval = 86400.0;
    else if (textEquals(chosen, AppLang::pref_pop_check_weekly()))
        interval = 604800.0;
    else if (textEquals(chosen, AppLang::pref_pop_check_monthly()))
        interval = 2592000.0;
    Preferences::setPrefDoubleValue(QStringLiteral("SUScheduledCheckInterval"), interval);
}

void PrefWindow::ActionBar2_Open()
{
    ActionBar2->setCaption(AppLang::pref_button_check_now());
}

void PrefWindow::ActionBar2_ButtonAction()
{
    UpdaterEngine::Init(AppState::updateFeedAddress(), QStringLiteral("ZOKA Restolo"), false);
    UpdaterEngine::CheckForUpdates();
}
