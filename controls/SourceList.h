#pragma once
#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QWidget>

class QScrollBar;
class SourceList;

// One row of a source list: a group title, a choosable item with a picture, or a divider. Each row is
// a widget of its own so that the accessibility bus sees it as a list entry with its name and action.
class SourceListRow : public QWidget {
    Q_OBJECT
public:
    enum class Kind { Title, Item, Divider };

    Kind kind() const { return m_kind; }
    // The text as given, and as shown: titles in capitals, items with every word capitalised.
    QString text() const { return m_text; }
    QString shownText() const;
    QString rowTag() const { return m_tag; }
    bool isSelected() const;
    // Chooses the row as a click does (items only).
    void choose();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    friend class SourceList;
    SourceListRow(SourceList* list, Kind kind, const QString& text, const QImage& picture, const QString& tag);

    SourceList* m_list;
    Kind m_kind;
    QString m_text;
    QImage m_picture;
    QString m_tag;
};
using SourceListItem = SourceListRow;

// A group title as the list takes it: its text and whether it folds its items away.
struct SourceListTitle {
    SourceListTitle(SourceList* list, const QString& text, bool expandable)
        : list(list), text(text), expandable(expandable) {}
    SourceList* list;
    QString text;
    bool expandable;
};

// The side list of a window: group titles over items with pictures, and dividers. Choosing an item
// selects it and raises ItemSelected; the arrow keys move the selection from item to item.
class SourceList : public QWidget {
    Q_OBJECT
public:
    explicit SourceList(QWidget* parent = nullptr);

    // Settings, made before rows are added.
    QFont font;          // the font rows are drawn in; textSize 0 keeps its size
    int textSize = 0;
    int margin = 10;
    int indentAmount = 10;
    int rowHeight = 38;
    int dividerIndent = 8;
    QColor BackgroundColor = QColor(221, 227, 234);
    // What the list is drawn on: the colour above on a light theme, the theme's own on a dark one.
    QColor background() const;
    QColor BackgroundColorDisabled = QColor(237, 237, 237);

    void AddTitle(const SourceListTitle& title);
    SourceListItem* AddItem(const QString& text, const QImage& picture, const QString& tag);
    void AddDivider();

    int rowCount() const { return int(m_rows.size()); }
    SourceListRow* row(int index) const { return m_rows.value(index); }
    // The item shown selected, or nullptr.
    SourceListItem* selectedItem() const { return m_selected; }
    // Selects the item and raises ItemSelected.
    void choose(SourceListItem* item);

    // The scroll bar, shown only while the rows are taller than the list.
    QScrollBar* scroller() const { return m_scroller; }
    // The font the rows are drawn in (the settings' font at textSize, or its own size).
    QFont drawnFont() const;

Q_SIGNALS:
    void ItemSelected(SourceListItem* item);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SourceListRow* addRow(SourceListRow::Kind kind, const QString& text, const QImage& picture, const QString& tag);
    int heightOf(SourceListRow::Kind kind) const;
    void layoutRows();

    QList<SourceListRow*> m_rows;
    SourceListItem* m_selected = nullptr;
    QScrollBar* m_scroller = nullptr;
};
