#pragma once
#include <QPushButton>
#include <functional>

// A push button in the desktop's own style, for the places where a window wants the system's button
// rather than one of our drawn ones (send buttons, the About box's Close). Being a QPushButton it is on
// the accessibility bus as a push button with its title as name and "Press" as action.
class NativeButton : public QPushButton {
    Q_OBJECT
public:
    // Made with its frame in the host's coordinates, as the host asks for it.
    NativeButton(double x, double y, double width, double height, QWidget* parent = nullptr);

    QString Title() const { return text(); }
    void setTitle(const QString& title);
    // The bezel the button asks for; 11 is the textured rounded bezel, drawn as the style's push button.
    int bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(int style) { m_bezelStyle = style; }

protected:
    // The button's work; runs on every click.
    virtual void Event_Action() {}

private:
    int m_bezelStyle = 0;
};

// Holds a view that its owner makes on demand: when the host opens it asks GetView for the view and
// shows it over its whole rectangle.
class NativeViewHost : public QWidget {
    Q_OBJECT
public:
    explicit NativeViewHost(QWidget* parent = nullptr);

    std::function<QWidget*(NativeViewHost*)> GetView;
    // Asks for the view (once) and puts it in place.
    void openView();
    QWidget* view() const { return m_view; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_view = nullptr;
};
