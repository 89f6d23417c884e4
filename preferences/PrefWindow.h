#pragma once
#include <QWidget>
#include <functional>

class ActionBar;
class MyTextField;
class PillButton;
class PrefToolBar;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPainter;
class QPlainTextEdit;
class QProgressBar;
class QStackedWidget;
class QVariantAnimation;

// The settings window: a toolbar over three pages, General, Templates and Updates. Every setting is
// written the moment it is changed; there is no OK or Cancel. The template store fills and reads the
// Templates page's list and editor through the window's single instance.
class PrefWindow : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open. It stays the answer from the start of its
    // construction until its closing has finished.
    static PrefWindow* instance();
    // The open window, or nullptr; never creates one.
    static PrefWindow* existing();

    void Show();
    void Close();

    // The list row whose template is in the editor.
    qint32 selectedRow = 0;
    // True while the title field has the keyboard focus.
    bool edittextField = false;
    // True while the program puts a template into the editor: no change then is the user's; any other
    // change of an editor field is, focus or not.
    bool fillingEditor = false;

    // Empties the template editor and enables or disables it (the lead-time pop-up is left alone).
    void ActivateTemplateFields(bool enabled);

    // The size of the page area: the window without its menu bar and toolbar.
    QSize contentSize() const;

    // Controls, named as the handlers below refer to them.
    PrefToolBar* PrefToolBar1 = nullptr;
    QStackedWidget* PagePanel1 = nullptr;
    // General page.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* chkPresetsPlaySound = nullptr;
    QCheckBox* chkPresetNotification = nullptr;
    QCheckBox* chkOpenQuorlinWindow = nullptr;
    QCheckBox* chkShowMainWindowAtLaunch = nullptr;
    QComboBox* popSounds = nullptr;
    QCheckBox* chkUseGrowl = nullptr;
    QCheckBox* chkShowTime = nullptr;
    QCheckBox* chkShowStatusItem = nullptr;
    QCheckBox* chkCommandKey = nullptr;
    QCheckBox* chkOptionKey = nullptr;
    QCheckBox* chkControlKey = nullptr;
    QComboBox* popKey = nullptr;
    // Templates page.
    ActionBar* ActionBar1 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLineEdit* txtTempTitel = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label10 = nullptr;
    QComboBox* popTempType = nullptr;
    QLabel* Label11 = nullptr;
    QLabel* Label12 = nullptr;
    MyTextField* txtTempMinutes = nullptr;
    QLabel* Label9 = nullptr;
    MyTextField* txtTempHours = nullptr;
    QLabel* Label8 = nullptr;
    QComboBox* popTempNotification = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QComboBox* popTempSound = nullptr;
    QLabel* Label15 = nullptr;
    QPlainTextEdit* txtTempNotes = nullptr;
    QComboBox* popTempTime = nullptr;
    QLabel* Label16 = nullptr;
    QListWidget* TemplateList = nullptr;
    // Updates page.
    QCheckBox* CheckBox1 = nullptr;
    PillButton* ActionBar2 = nullptr;
    QProgressBar* progUpdate = nullptr;
    QComboBox* PopupMenu1 = nullptr;

    // Control handlers, named after the control and its event.
    void PrefToolBar1_Action(PrefToolBar* toolbar, QAction* item);
    void PrefToolBar1_Open(PrefToolBar* toolbar);
    void chkPresetsPlaySound_Action();
    void chkPresetNotification_Action();
    void chkOpenQuorlinWindow_Action();
    void chkShowMainWindowAtLaunch_Action();
    void popSounds_Change();
    void chkUseGrowl_Action();
    void chkShowTime_Action();
    void chkShowStatusItem_Action();
    void ActionBar1_Open();
    void ActionBar1_AddButtonPressed();
    void ActionBar1_RemoveButtonPressed();
    void txtTempTitel_TextChange();
    void txtTempTitel_GotFocus();
    void txtTempTitel_LostFocus();
    void popTempType_Open();
    void txtTempMinutes_Open();
    void txtTempHours_Open();
    void popTempNotification_Change();
    void popTempNotification_Open();
    void popTempTime_Open();
    void chkCommandKey_Action();
    void chkCommandKey_Open();
    void chkOptionKey_Action();
    void chkOptionKey_Open();
    void chkControlKey_Action();
    void chkControlKey_Open();
    void popKey_Change();
    void popKey_Open();
    // Fills one cell's background before the list draws its text; false lets the list go on drawing.
    bool TemplateList_CellBackgroundPaint(QPainter& g, const QSize& cell, int row, int column);
    // A press on a cell; false lets the list go on to select the row.
    bool TemplateList_CellClick(int row, int column, int x, int y);
    // The list's current row changed, by whatever way: saves the template in the editor, loads the row's.
    void TemplateList_Change(int row);
    void CheckBox1_Action();
    void CheckBox1_Open();
    void ActionBar2_Open();
    void ActionBar2_ButtonAction();
    void PopupMenu1_Open();
    void PopupMenu1_Change();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    PrefWindow();
    ~PrefWindow() override;

    void Layout();
    void CreateControls();
    QWidget* createGeneralPage();
    QWidget* createTemplatesPage();
    QWidget* createUpdatesPage();
    void connectHandlers();
    void connectBoxes();
    void runOpenHandlers();

    void Event_Open();
    void Event_Moved();
    void Event_Close();

    void placeWindow();
    // Animates the page area to the given size; then runs the rest of the page switch.
    void SmoothResize(const QSize& target, std::function<void()> then);
    void setContentSize(const QSize& size);
    QSize pageSize(int page, const QSize& designed) const;
    void updateRemoveButton();
    // Writes the template in the editor back when the user has changed it since it was loaded.
    void saveEditedTemplate();

    QVariantAnimation* m_resize = nullptr;
    bool m_templateEdited = false;
    bool m_closing = false;
    // Where the window was placed or last stored, in frame coordinates.
    QPoint m_placedAt;
};
