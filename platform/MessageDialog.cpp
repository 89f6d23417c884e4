#include "platform/MessageDialog.h"

namespace MessageDialog {

namespace {
Answerer g_answerer;
}

QAbstractButton* run(QMessageBox& box)
{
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
