#pragma once
#include <QImage>
#include <QWidget>

class Picture;
class QPainter;

// A control that draws itself: a backdrop picture painted first, then whatever Event_Paint adds.
// The mouse follows the "take the press" rule: only a press that Event_MouseDown takes is followed by
// drags (also outside the control) and the release.
class Canvas : public QWidget {
    Q_OBJECT
public:
    explicit Canvas(QWidget* parent = nullptr);

    Picture* Backdrop() const { return m_backdrop; }
    // Not owned. Assigning repaints the control.
    void setBackdrop(Picture* picture);

protected:
    virtual bool Event_MouseDown(int x, int y);
    virtual void Event_MouseDrag(int x, int y);
    virtual void Event_MouseUp(int x, int y);
    virtual void Event_Paint(QPainter& g);

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Picture* m_backdrop = nullptr;
    // The backdrop as drawn, kept until the backdrop or its see-through setting changes.
    QImage m_drawn;
    const Picture* m_drawnFrom = nullptr;
    int m_drawnTransparent = -1;
    qreal m_drawnRatio = 0;
    bool m_mouseTaken = false;
};
