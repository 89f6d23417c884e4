#pragma once
#include "controls/Canvas.h"

#include <memory>

class QLabel;

// A drawn button showing one picture and no text, as a push or toggle button. Its look is its backdrop,
// swapped between the normal picture (the backdrop given at open), a darker pressed picture and a
// half-transparent disabled picture, both derived at open.
class AutoButton : public Canvas {
    Q_OBJECT
public:
    explicit AutoButton(QWidget* parent = nullptr);
    ~AutoButton() override;

    int ButtonType = 0;
    Picture* disabledIcon = nullptr;
    Picture* enabledIcon = nullptr;
    // An optional caption label going with the button; none in this program.
    QLabel* myText = nullptr;
    Picture* pressedIcon = nullptr;
    bool Toggle = false;
    bool toggleOn = false;

    // Run once by the window after the layout has given the button its backdrop.
    virtual void Event_Open();
    virtual void Event_EnableMenuItems() {}
    virtual bool Event_KeyDown(const QString& key);
    void disableMe();
    void enableMe();
    virtual std::unique_ptr<Picture> makeDisabledIcon(Picture& source);
    virtual std::unique_ptr<Picture> makePressedIcon(Picture& source);
    void paintIcon();
    // What a click does, for the accessibility bus: raises Action unless disabled.
    void press();

    bool isDraggedOutside() const { return dragOutside; }

Q_SIGNALS:
    void Action(AutoButton* sender);
    void MouseDown(AutoButton* sender);
    void MouseUp(AutoButton* sender);
    void open(AutoButton* sender);

protected:
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void keyPressEvent(QKeyEvent* event) override;

    bool dragOutside = false;

private:
    void ensurePressedIcon();
    void captionBold(bool bold);

    std::unique_ptr<Picture> m_disabled;
    std::unique_ptr<Picture> m_pressed;
};
