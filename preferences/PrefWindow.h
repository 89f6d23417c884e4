#pragma once
#include <QWidget>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class MyTextField;

// The preferences window as far as the template editor goes: the list of templates, the editor of the
// selected one and the add and remove buttons. The status menu's and menu bar's Preferences command
// open it.
class PrefWindow : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open; the same window from the start of its
    // creation until its close handling has run.
    static PrefWindow* instance();
    // The open window, or nullptr; never creates one.
    static PrefWindow* existing();

    void Show();

    QListWidget* TemplateList = nullptr;
    QLineEdit* txtTempTitel = nullptr;
    QComboBox* popTempType = nullptr;
    MyTextField* txtTempHours = nullptr;
    MyTextField* txtTempMinutes = nullptr;
    QComboBox* popTempNotification = nullptr;
    QComboBox* popTempSound = nullptr;
    QComboBox* popTempTime = nullptr;
    QPlainTextEdit* txtTempNotes = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;

    // The list row whose template the editor shows.
    qint32 selectedRow = 0;
    // True while the title field has the keyboard focus.
    bool edittextField = false;

    // Empties the editor and enables or disables its controls (not the lead-time pop-up).
    void ActivateTemplateFields(bool enable);

    void ActionBar1_AddButtonPressed();
    void ActionBar1_RemoveButtonPressed();
    void txtTempTitel_TextChange();
    void txtTempTitel_GotFocus();
    void txtTempTitel_LostFocus();
    void popTempNotification_Change();
    // A click on a cell; false lets the list go on to select the row.
    bool TemplateList_CellClick(int row, int column, int x, int y);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PrefWindow();
    void Event_Open();
    void Event_Close();
};
