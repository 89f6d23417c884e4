#pragma once
#include <QWidget>

// The service center, from which bug reports and feedback go to the maker.
class ServiceWindow : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open.
    static ServiceWindow* instance();
    // The open window, or nullptr; never creates one.
    static ServiceWindow* existing();
    void Show();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ServiceWindow();
};
