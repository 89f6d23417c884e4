#pragma once
#include <QWidget>

class QToolButton;

// The strip under a list that carries its add and remove buttons, drawn to continue the list's
// frame. Both buttons start hidden; the owner turns on the ones it wants. It takes no keyboard focus.
class ActionBar : public QWidget {
    Q_OBJECT
public:
    explicit ActionBar(QWidget* parent = nullptr);

    bool hasAddButton() const { return m_hasAddButton; }
    void setHasAddButton(bool on);
    bool hasRemovebutton() const { return m_hasRemovebutton; }
    void setHasRemovebutton(bool on);

    // A disabled remove button shows greyed and raises nothing.
    bool removeButtonEnabled() const;
    void setRemoveButtonEnabled(bool enabled);

    QToolButton* addButton() const { return m_add; }
    QToolButton* removeButton() const { return m_remove; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void AddButtonPressed();
    void RemoveButtonPressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QToolButton* makeButton(bool plus);
    void placeButtons();
    void refreshIcons();

    QToolButton* m_add = nullptr;
    QToolButton* m_remove = nullptr;
    bool m_hasAddButton = false;
    bool m_hasRemovebutton = false;
};
