#pragma once
#include <QLabel>

// A label that shows its text as written. Left to itself, a label reads any text that looks like markup
// as rich text and loads the pictures it names; the program's labels show words from outside too (a
// feed's version, an error's text, a name read from the system), so none is ever read so.
class PlainLabel : public QLabel {
    Q_OBJECT
public:
    explicit PlainLabel(const QString& text = QString(), QWidget* parent = nullptr);
    explicit PlainLabel(QWidget* parent);
};
