#pragma once
#include <QWidget>

// The About box: the program's name and version.
class ZOKAAboutBox : public QWidget {
    Q_OBJECT
public:
    // The one window: created and shown when none is open.
    static ZOKAAboutBox* instance();
    // The open window, or nullptr; never creates one.
    static ZOKAAboutBox* existing();
    void Show();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ZOKAAboutBox();
};
