#pragma once
#include <QIcon>
#include <QVariant>
#include <QWidget>

class QMenu;

// A pill-shaped button. With hasMenu on it is a pop-up: a press opens its menu of rows and choosing a
// row raises MenuAction with the row's text and tag (dismissing the menu raises nothing); the caption is
// whatever the owner sets. With hasMenu off it is a push button that raises ButtonAction on a click.
class PillButton : public QWidget {
    Q_OBJECT
public:
    explicit PillButton(QWidget* parent = nullptr);
    ~PillButton() override;

    bool hasMenu() const { return m_hasMenu; }
    void setHasMenu(bool on);
    QString caption() const { return m_caption; }
    // Changes only the text shown; raises nothing.
    void setCaption(const QString& caption);

    void AddRow(const QString& text, const QIcon& picture = QIcon(), const QVariant& tag = QVariant());
    void AddDivider();
    void DeleteAllRows();
    // The pop-up menu, for callers that need to look at the rows.
    QMenu* menu() const { return m_menu; }

    QSize sizeHint() const override;

    // What a click does, for the accessibility bus: opens the menu, or raises ButtonAction.
    void press();
    // Opens the menu (a pop-up only).
    void showMenu();

Q_SIGNALS:
    void MenuAction(const QString& text, const QVariant& tag);
    void ButtonAction();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void popUp();

    bool m_hasMenu = false;
    QString m_caption;
    QMenu* m_menu = nullptr;
    bool m_pressed = false;
    bool m_pressInside = false;
};
