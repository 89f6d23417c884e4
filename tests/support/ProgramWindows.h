#pragma once
#include <QList>
#include <QString>
#include <functional>

class PrefSession;
class QWidget;

// Every window of the program, opened in a state worth looking at, for the checks that must hold for
// all of them (layout at desktop font sizes, pinned colours, accessibility, screenshots). A new window
// of the program gets a row here.
struct ProgramWindow {
    QString name;
    // Opens the window in the session and returns it shown and laid out.
    std::function<QWidget*(PrefSession&)> open;
};

QList<ProgramWindow> programWindows();

// A test's data: one row per window, its "window" column the row of programWindows().
void addProgramWindowRows();
