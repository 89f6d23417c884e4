#pragma once
#include "controls/PlainLabel.h"

// A label that opens an address when pressed: by the mouse, by Return or Space when it has the focus
// (it takes the focus from Tab like a button), or by the press action of assistive tools. It is drawn
// underlined in the palette's link colour, lightened or darkened where that colour would not read on
// the background the label stands on.
class LinkLabel : public PlainLabel {
    Q_OBJECT
public:
    explicit LinkLabel(QWidget* parent = nullptr);

    // What a click, a key or an assistive tool does.
    void press();

Q_SIGNALS:
    void MouseDown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    void takeLinkColour();
    bool m_colouring = false;
};
