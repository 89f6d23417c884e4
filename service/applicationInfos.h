#pragma once
#include <QWidget>

class QPlainTextEdit;

// The viewer of the machine report: one read-only text filling the window, with the report of the
// moment the window was made.
class applicationInfos : public QWidget {
    Q_OBJECT
public:
    // The one viewer: created (visible, with a fresh report) when none is open, transient for the
    // window that asks for it (placed over it, and going with it).
    static applicationInfos* instance(QWidget* owner = nullptr);
    // The open viewer, or nullptr; never creates one.
    static applicationInfos* existing();
    void Show();

    QPlainTextEdit* iDetails() const { return m_details; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    explicit applicationInfos(QWidget* owner);
    void Layout();
    void CreateControls();
    void iDetails_Open();

    QPlainTextEdit* m_details = nullptr;
};
