#pragma once
#include "controls/Canvas.h"

#include <QList>
#include <QRgb>
#include <QString>
#include <memory>

// A self-drawn gradient push button (one caption) or segmented tab bar (captions joined by carriage
// returns). Its resting look is drawn ahead into a picture that becomes the backdrop; the pressed look is
// laid over it while the mouse is held. Property writes show only after Refresh().
class GradiantCanvas : public Canvas {
    Q_OBJECT
public:
    explicit GradiantCanvas(QWidget* parent = nullptr);
    ~GradiantCanvas() override;

    QRgb StartColor = 0x1840C0;
    QRgb EndColor = 0x1280DA;
    int Corner = 0;
    bool HasBorder = false;
    QRgb BorderColor = 0x000000;
    int TextSize = 0;
    QString TextFont = QStringLiteral("System");
    QRgb TextColor = 0x000000;
    int TabSelected = 1;
    QRgb SelectMask = 0x000000;
    QRgb SelectForeColor = 0x000000;
    bool TextBold = false;
    bool TextItalic = false;
    bool TextUnderline = false;

    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption);
    // The tab names as drawn (one for a button).
    QList<QString> tabNames() const { return TabName; }

    // What a click does, for the accessibility bus: a button raises Action; a tab bar selects tab
    // (1-based) and raises Action when it was not selected yet. Nothing while disabled.
    void press();
    void chooseTab(int tab);

protected:
    void keyPressEvent(QKeyEvent* event) override;

public:

    // Run once by the window after the layout values are set: raises Open, measures the tabs, Refresh.
    virtual void Event_Open();
    virtual void Refresh();
    virtual std::unique_ptr<Picture> makePressedIcon(Picture& source, int startX, int endX);

    int State() const { return pState; }
    int tabPressed() const { return TabPressed; }
    int tabCount() const { return NbTab; }
    int textOffset() const { return TextOffset; }
    QList<int> tabWidths() const { return TabWidth; }
    QList<int> tabStartPoints() const { return TabStartPoint; }
    // The font the captions are drawn and measured in: TextFont and TextSize, not the desktop's font.
    QFont captionFont() const;
    // The picture of the resting look (for the window's screenshots and the tests).
    Picture* controlPicture() const { return _Pic.get(); }

Q_SIGNALS:
    void Open(GradiantCanvas* sender);
    void Action(GradiantCanvas* sender);

protected:
    bool Event_MouseDown(int x, int y) override;
    void Event_MouseDrag(int x, int y) override;
    void Event_MouseUp(int x, int y) override;
    void Event_Paint(QPainter& g) override;

    virtual void BuildPicButton();
    virtual void BuildPic(QImage& g, QRgb borderColor, QRgb textColor, bool isMask);
    virtual void BuildPicPanel();
    virtual void SetEnabled();

    int NbTab = 0;

private:
    void setState(int value);
    void CreateRadiant(QImage& image);
    std::unique_ptr<Picture> makeDisabledIcon(Picture& source);
    int tabAt(int x) const;
    bool inside(int x, int y) const;
    int baseline(const QFont& font) const;
    bool inShape(int x, int y, int width, int height) const;
    void fillShape(QImage& image, int width, int height, QRgb colour) const;
    void outlineShape(QImage& image, int width, int height, QRgb colour) const;
    static void outlineRect(QImage& image, int x, int y, int width, int height, QRgb colour);
    void drawCaptionText(QImage& image, int x, const QString& text, QRgb textColor) const;

    QString m_caption;
    int pState = 0;
    QList<QString> TabName;
    QList<int> TabWidth;
    int TextOffset = 0;
    QList<int> TabStartPoint;
    int ButtonHeight = 0;
    int TabPressed = -1;
    std::unique_ptr<Picture> _Pic;
    std::unique_ptr<Picture> m_disabledPic;
};
