#pragma once
#include <QMessageBox>
#include <functional>

// Runs modal message boxes. Tests install an answerer that picks a button instead of waiting for a
// person; the program itself always runs the real dialog.
namespace MessageDialog {

using Answerer = std::function<QAbstractButton*(QMessageBox&)>;

// Shows the box modally, its texts as written (never as markup), and returns the button that closed
// it (nullptr for none).
QAbstractButton* run(QMessageBox& box);
void setAnswerer(Answerer answerer);
// Shows the box without waiting, its texts as written; it goes when closed.
void show(QMessageBox* box);

} // namespace MessageDialog
