#pragma once
#include <QToolBar>

class QAction;

// The preferences window's toolbar: one toggle item per page, shown with its icon above its caption.
// The constructor builds the first three items; the window appends the rest when it opens.
class PrefToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit PrefToolBar(QWidget* parent = nullptr);

    // The General item, the separator after it and the Templates item.
    QAction* ToolItem1 = nullptr;
    QAction* ToolItem2 = nullptr;
    QAction* ToolItem3 = nullptr;

    // Appends a blank space of the toolbar.
    void appendSpace();
    // Appends a toggle item with caption and icon; the toolbar owns it.
    QAction* appendToggle(const QString& name, const QString& caption, const QIcon& icon);

    // The icon of a toolbar picture, empty when its file is missing.
    static QIcon iconOf(class Picture* picture);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    class QActionGroup* m_toggles = nullptr;
};
