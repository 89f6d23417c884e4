#include "platform/MessageDialog.h"

#include <QLabel>

namespace MessageDialog {

namespace {
Answerer g_answerer;

// A box shows words from outside (an error's text, a server's, a file name): they are shown as
// written, never read as markup that loads the pictures it names.
void keepPlain(QMessageBox& box)
{
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
}
} // namespace

QAbstractButton* run(QMessageBox& box)
{
    keepPlain(box);
    if (g_answerer)
        return g_answerer(box);
    box.exec();
    return box.clickedButton();
}

void show(QMessageBox* box)
{
    keepPlain(*box);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

void setAnswerer(Answerer answerer)
{
    g_answerer = std::move(answerer);
}

} // namespace MessageDialog
