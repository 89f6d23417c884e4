#include "platform/MessageDialog.h"

#include <QLabel>

namespace MessageDialog {

namespace {
Answerer g_answerer;
}

QAbstractButton* run(QMessageBox& box)
{
    // A box shows words from outside (an error's text, a server's, a file name): they are shown as
    // written, never read as markup that loads the pictures it names.
    box.setTextFormat(Qt::PlainText);
    if (auto* informative = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
        informative->setTextFormat(Qt::PlainText);
    if (g_answerer)
        return g_answerer(box);
    box.exec();
    return box.clickedButton();
}

void setAnswerer(Answerer answerer)
{
    g_answerer = std::move(answerer);
}

} // namespace MessageDialog
