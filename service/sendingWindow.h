#pragma once
#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;

// The progress sheet of a send: a line of text, a bar that moves while the form is on its way and
// stands full once the outcome is in, and one button (Cancel while sending, Close afterwards). It is
// modal to the service center, so the form cannot be sent twice at once.
class sendingWindow : public QDialog {
    Q_OBJECT
public:
    // The one sheet: created and shown when none is open.
    static sendingWindow* instance();
    // The open sheet, or nullptr; never creates one.
    static sendingWindow* existing();

    QPushButton* sendingButton = nullptr;
    QProgressBar* sendingBar = nullptr;
    QLabel* sendingLabel = nullptr;

    void sendingButton_Action();
    // The send of form `type` (0 bug report, else feedback) has ended: its outcome, a full bar, Close.
    void showOutcome(qint32 type, bool delivered);

public Q_SLOTS:
    // Escape and the window's close box do what the sheet's button does.
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit sendingWindow(QWidget* parent);
    void closeSheet();

    bool m_closing = false;
};
