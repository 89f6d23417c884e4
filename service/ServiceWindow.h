#pragma once
#include <QPointer>
#include <QWidget>

class NativeViewHost;
class PillButton;
class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QScrollBar;
class QStackedWidget;
class QTextEdit;
class SourceList;
class SourceListRow;
class ZOKASenderButton;
class ZOKASenderSocket;

// The service center: a source list beside a page panel with the logo (page 0), the bug-report form
// (1), the feedback form (2) and the release notes (3). Fixed size; its place is remembered.
class ServiceWindow : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open.
    static ServiceWindow* instance();
    // The open window, or nullptr; never creates one.
    static ServiceWindow* existing();
    void Show();

    static constexpr int kWidth = 878;
    static constexpr int kHeight = 570;

    // The area the controls are placed in (window coordinates of the layout start at its top-left).
    QWidget* content() const { return m_content; }

    SourceList* CenterList = nullptr;
    QScrollBar* SourceListScroller1 = nullptr;
    QStackedWidget* CenterPanel = nullptr;
    QLabel* Canvas1 = nullptr;

    // Feedback page.
    QGroupBox* GroupBox1 = nullptr;
    QPlainTextEdit* tFeedbackDiscription = nullptr;
    QLabel* Label3 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QLineEdit* tFeedbackName = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* tFeedbackCompany = nullptr;
    QLineEdit* tFeedbackEmail = nullptr;
    QLabel* Label6 = nullptr;
    PillButton* PFeedbackClassification = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* LFeedbackVersion = nullptr;
    QLabel* lFeedbackProduct = nullptr;
    QLabel* Label9 = nullptr;
    QWidget* Canvas2 = nullptr;
    QCheckBox* checkFeedbackPersonalInfo = nullptr;
    QLabel* Label1 = nullptr;
    QCheckBox* checkFeedbackAppInfo = nullptr;
    QLabel* Label2 = nullptr;
    PillButton* PillButton1 = nullptr;
    NativeViewHost* CocoaControlMBS2 = nullptr;
    QLabel* Label10 = nullptr;

    // Bug-report page.
    QLabel* Label18 = nullptr;
    PillButton* PBugClassification = nullptr;
    QLabel* lBugProduct = nullptr;
    QLabel* LBugVersion = nullptr;
    QLabel* Label19 = nullptr;
    QLabel* Label20 = nullptr;
    QLabel* Label21 = nullptr;
    QGroupBox* GroupBox4 = nullptr;
    QLineEdit* tBugName = nullptr;
    QLabel* Label15 = nullptr;
    QLabel* Label16 = nullptr;
    QLineEdit* tBugCompany = nullptr;
    QLineEdit* tBugEmail = nullptr;
    QLabel* Label17 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QPlainTextEdit* tBugDiscription = nullptr;
    QPlainTextEdit* tBugSteps = nullptr;
    QLabel* Label13 = nullptr;
    QLabel* Label14 = nullptr;
    QWidget* Canvas3 = nullptr;
    QCheckBox* checkBugPersonalInfo = nullptr;
    QLabel* Label11 = nullptr;
    QCheckBox* checkBugAppInfo = nullptr;
    QLabel* Label12 = nullptr;
    PillButton* PillButton2 = nullptr;
    NativeViewHost* CocoaControlMBS1 = nullptr;

    // Release-notes page.
    QLabel* Label22 = nullptr;
    PillButton* PillButton3 = nullptr;
    QTextEdit* TextArea1 = nullptr;
    QFrame* Line1 = nullptr;

    ZOKASenderSocket* testSenderSocket = nullptr;

    // The pages' native send buttons, made when their hosts ask for their views.
    QPointer<ZOKASenderButton> BugreportButton;
    QPointer<ZOKASenderButton> FeedbackButton;

    // Control handlers, named after the control and its event.
    void CenterList_Initialise();
    void CenterList_Open();
    void CenterList_ItemSelected(SourceListRow* item);
    void tFeedbackName_Open();
    void tFeedbackEmail_Open();
    void PFeedbackClassification_Open();
    void PFeedbackClassification_MenuAction(const QString& text);
    void LFeedbackVersion_Open();
    void lFeedbackProduct_Open();
    void PillButton1_Open();
    void PillButton1_ButtonAction();
    QWidget* CocoaControlMBS2_GetView(NativeViewHost* host);
    void PBugClassification_Open();
    void PBugClassification_MenuAction(const QString& text);
    void lBugProduct_Open();
    void LBugVersion_Open();
    void tBugName_Open();
    void tBugEmail_Open();
    void PillButton2_Open();
    void PillButton2_ButtonAction();
    QWidget* CocoaControlMBS1_GetView(NativeViewHost* host);
    void PillButton3_Open();
    void PillButton3_MenuAction(const QString& text);
    void TextArea1_Open();

    // A message area's text as the user typed it, line ends as "\n".
    static QString typedText(const QPlainTextEdit* area);
    // The product name as the pages show it: the application's name up to its first point.
    static QString productName(const QString& applicationName);
    // The release notes' text with its bold run: the first 13 characters, cut to the text's length.
    static void fillReleaseNotes(QTextEdit* area, const QString& line1, const QString& line2);

protected:
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    ServiceWindow();
    void CreateControls();
    void createFeedbackPage(QWidget* page);
    void createBugreportPage(QWidget* page);
    void createReleaseNotesPage(QWidget* page);
    void runOpenHandlers();
    void Event_Open();
    void Event_Moved();

    QWidget* m_content = nullptr;
};
