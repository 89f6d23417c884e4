#pragma once
#include "controls/NativeButton.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class PillButton;

// The send button of a service form: it checks the page, posts its ten fields and brings up the
// progress sheet.
class ZOKASenderButton : public NativeButton {
    Q_OBJECT
public:
    using NativeButton::NativeButton;

    // 0 sends the bug report, any other value the feedback.
    qint32 SenderType = 0;

    void sendFeedback();
    void sendBugreport();

    // The setting that holds a form's "Key" value, and its built-in default.
    static QString formKey(qint32 senderType);

protected:
    void Event_Action() override;
};
