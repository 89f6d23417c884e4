#pragma once
#include <QLineEdit>

// A one-line field for a whole number of hours or minutes: lets only digits and a few editing keys
// through, holds its text to a length and a value range by putting back the text from before the last
// accepted key, pads to two digits when it loses the focus, and raises TextChanged after every change.
// With updateDisplay on it offers its value for mirroring (FieldType 0 hours, 1 minutes): its window
// puts it into the time display and the countdown record; a typed change also sets the remaining time.
class MyTextField : public QLineEdit {
    Q_OBJECT
public:
    explicit MyTextField(QWidget* parent = nullptr, const QString& text = QStringLiteral("00"));

    int FieldType = 0;
    bool hasKeyDown = false;
    QString lastText;
    int maxLimit = 0;
    int maxTextLen = 0;
    int minLimit = 0;
    bool updateDisplay = true;

    QString Text() const { return text(); }
    // Puts in a text of the program's own: no change it makes counts as typed.
    void setProgramText(const QString& text);
    // True while the program changes the text (setProgramText, or the padding as the focus leaves);
    // any other change is the user's, typed or put in by a screen reader, with or without the focus.
    bool programChange() const { return m_programChange; }
    // Has no effect and answers false.
    bool CheckValidValue();
    // Lets Escape and Ctrl+W through to the window, which closes (off: the field keeps them, as it
    // keeps every key but digits and editing).
    void setPassesCloseKeys(bool passes) { m_passesCloseKeys = passes; }

    // The number at the start of a text, as the field reads its value: "" and "abc" are 0, "1a" is 1.
    static qint64 numericValue(const QString& text);

Q_SIGNALS:
    void TextChanged();
    // Raised before TextChanged while updateDisplay is on; typed: the change is the user's, not the program's.
    void ValueMirrored(int fieldType, qint32 value, bool typed);

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool Event_KeyDown(const QKeyEvent* event);
    void Event_TextChange();
    void restoreLastText();
    void mirror(qint32 value);

    bool m_restoring = false;
    bool m_programChange = false;
    bool m_passesCloseKeys = false;
};
