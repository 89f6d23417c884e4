#include "controls/MyTextField.h"
#include "controls/KeyboardAccess.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <limits>

namespace {
// The edit commands that the desktop gives every text field through its shortcuts.
bool isEditCommand(const QKeyEvent* event)
{
    return event->matches(QKeySequence::Copy) || event->matches(QKeySequence::Cut)
        || event->matches(QKeySequence::Paste) || event->matches(QKeySequence::SelectAll)
        || event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo);
}
} // namespace

MyTextField::MyTextField(QWidget* parent, const QString& text)
    : QLineEdit(text, parent)
{
    // Connected after the layout's text is in, so that the text survives the building of the window.
    connect(this, &QLineEdit::textChanged, this, &MyTextField::Event_TextChange);
}

void MyTextField::setProgramText(const QString& text)
{
    const QScopedValueRollback own(m_programChange, true);
    setText(text);
}

bool MyTextField::CheckValidValue()
{
    return false;
}

qint64 MyTextField::numericValue(const QString& text)
{
    int i = 0;
    while (i < text.size() && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    qint64 value = 0;
    for (; i < text.size() && text.at(i) >= QLatin1Char('0') && text.at(i) <= QLatin1Char('9'); ++i) {
        value = value * 10 + (text.at(i).unicode() - '0');
        if (value > std::numeric_limits<qint32>::max())
            break;
    }
    return negative ? -value : value;
}

bool MyTextField::Event_KeyDown(const QKeyEvent* event)
{
    hasKeyDown = true;
    const QString key = event->text();
    const bool digit = key.size() == 1 && key.at(0) >= QLatin1Char('0') && key.at(0) <= QLatin1Char('9')
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool editingKey = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab
        || event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (digit || editingKey || isEditCommand(event)) {
        lastText = text();
        return false;
    }
    return true;
}

// Tab never reaches keyPressEvent: the widget moves the focus first.
bool MyTextField::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            Event_KeyDown(key);
    }
    return QLineEdit::event(event);
}

void MyTextField::keyPressEvent(QKeyEvent* event)
{
    if (Event_KeyDown(event)) {
        if (m_passesCloseKeys && KeyboardAccess::isCloseKey(event))
            event->ignore();
        else
            event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void MyTextField::keyReleaseEvent(QKeyEvent* event)
{
    hasKeyDown = false;
    QLineEdit::keyReleaseEvent(event);
}

void MyTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    selectAll();
}

void MyTextField::mousePressEvent(QMouseEvent* event)
{
    QLineEdit::mousePressEvent(event);
    selectAll();
}

void MyTextField::focusOutEvent(QFocusEvent* event)
{
    QLineEdit::focusOutEvent(event);
    // A menu opening or another program coming to the front leaves the focus where it is.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason)
        return;
    const QString current = text();
    if (current.isEmpty())
        setProgramText(QStringLiteral("00"));
    else if (current.size() == 1)
        setProgramText(QLatin1Char('0') + current);
}

void MyTextField::restoreLastText()
{
    // When lastText fails the checks too, it is put back once and the nested check stops here.
    if (m_restoring)
        return;
    m_restoring = true;
    setText(lastText);
    selectAll();
    m_restoring = false;
}

void MyTextField::Event_TextChange()
{
    const QString current = text();
    if (current.size() > maxTextLen) {
        restoreLastText();
    } else {
        const qint64 value = numericValue(current);
        if (value > maxLimit || value < minLimit)
            restoreLastText();
    }
    if (updateDisplay)
        mirror(qint32(qBound(qint64(std::numeric_limits<qint32>::min()), numericValue(text()),
                             qint64(std::numeric_limits<qint32>::max()))));
    Q_EMIT TextChanged();
}

void MyTextField::mirror(qint32 value)
{
    if (FieldType != 0 && FieldType != 1)
        return;
    // A screen reader sets the text through the field's editable text, with no key and perhaps without
    // the focus: only the program's own changes are told apart, by the guard around them.
    Q_EMIT ValueMirrored(FieldType, value, !m_programChange);
}
