#pragma once
#include <QWidget>

// The main timer window (stand-in: a plain window until the timer window is built).
class QuorlinWindow : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open.
    static QuorlinWindow* instance();
    // The open window, or nullptr; never creates one.
    static QuorlinWindow* existing();

    bool userOpen = false;
    void Show();
    void Close();

private:
    QuorlinWindow();
    void closeEvent(QCloseEvent* event) override;
};
