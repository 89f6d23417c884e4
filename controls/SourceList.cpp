/*
 * Draws and drives a side list whose rows are child widgets of it, one for each title, item or
 * divider, stacked from the top and shifted by a vertical scroll bar that appears only when they
 * overflow. SourceList keeps the rows in order and tracks the chosen item. Each row draws itself
 * from the list's font, margins and background, and hands clicks back to SourceList::choose. A
 * factory installed once, when the first list is built, gives each row and the list their own
 * accessibility interfaces, so a screen reader meets items as list entries whose focus follows the
 * selection. Each addition, resize or scroll lays out every row again.
 */
#include "controls/SourceList.h"
#include "controls/AccessibleControls.h"
#include "controls/PinnedColours.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <mutex>

namespace {
// Blends two colours channel by channel: share 0 gives from, 1 gives to, and 0.25 moves a quarter
// of the way. Alpha is not carried over, so the result is opaque.
QColor mixed(const QColor& from, const QColor& to, qreal share)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * share),
                            float(from.greenF() + (to.greenF() - from.greenF()) * share),
                            float(from.blueF() + (to.blueF() - from.blueF()) * share));
}

// How a row appears on the accessibility bus: titles as headings, items as list entries that can be
// pressed (chosen), dividers as separators.
class SourceListRowAccessible : public QAccessibleWidget {
public:
    // The role is fixed when the interface is made, from the row's kind, which is set only in the
    // row's constructor.
    explicit SourceListRowAccessible(SourceListRow* row)
        : QAccessibleWidget(row, roleOf(row))
    {
    }

    QString text(QAccessible::Text t) const override
    {
        // The name is the text as drawn, capitalised, so what is heard matches what is seen;
        // dividers give an empty name.
        if (t == QAccessible::Name)
            return row()->shownText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        // Focus is reported for the selected entry only, and only while the list widget itself
        // holds the keyboard focus.
        if (row()->kind() == SourceListRow::Kind::Item) {
            s.selectable = true;
            s.selected = row()->isSelected();
            // The list's focus is on its chosen entry, as in a list of Qt's.
            s.focusable = true;
            s.focused = s.selected && row()->parentWidget()->hasFocus();
        }
        return s;
    }

    // An entry takes a reader's focus request as the arrows give it the focus: chosen, with the
    // list's keys.
    QStringList actionNames() const override
    {
        // Titles and dividers offer no actions, and doAction ignores them too.
        if (row()->kind() == SourceListRow::Kind::Item)
            return {pressAction(), setFocusAction()};
        return {};
    }

    void doAction(const QString& name) override
    {
        if (row()->kind() != SourceListRow::Kind::Item)
            return;
        if (name == pressAction()) {
            row()->choose();
            return;
        }
        if (name != setFocusAction())
            return;
        // Chosen before the list takes the focus (in its window made active first), so that the
        // focus is heard once, on this entry.
        QPointer<SourceListRow> entry = row();
        // Held through a QPointer because the work may wait for the window; if the row has been
        // deleted by then, the lambda does nothing.
        AccessibleControls::actWhenActive(entry, [entry] {
            if (!entry)
                return;
            entry->choose();
            // The focus goes to the list, which handles the arrow keys, not to the row.
            entry->parentWidget()->setFocus(Qt::OtherFocusReason);
        });
    }

private:
    // The widget is always a SourceListRow, since the factory builds this interface only for that
    // class.
    SourceListRow* row() const { return static_cast<SourceListRow*>(widget()); }
    static QAccessible::Role roleOf(const SourceListRow* row)
    {
        switch (row->kind()) {
        case SourceListRow::Kind::Title: return QAccessible::Heading;
        case SourceListRow::Kind::Divider: return QAccessible::Separator;
        case SourceListRow::Kind::Item: break;
        }
        // Items fall through to ListItem.
        return QAccessible::ListItem;
    }
};

// The list: while an entry is chosen, that entry holds the list's focus, so the list claims none.
class SourceListAccessible : public QAccessibleWidget {
public:
    explicit SourceListAccessible(SourceList* list)
        : QAccessibleWidget(list, QAccessible::List)
    {
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        if (static_cast<SourceList*>(widget())->selectedItem())
            s.focused = false;
        return s;
    }
    // A reader asking where the focus is inside the list is sent to the chosen entry's own
    // interface, matching the state above; without a selection or focus, Qt's default answer
    // stands.
    QAccessibleInterface* focusChild() const override
    {
        auto* list = static_cast<SourceList*>(widget());
        if (list->hasFocus() && list->selectedItem())
            return QAccessible::queryAccessibleInterface(list->selectedItem());
        return QAccessibleWidget::focusChild();
    }
    void doAction(const QString& name) override
    {
        // Focus requests wait for the window, as the entries' requests do; other actions keep Qt's
        // handling.
        if (name == setFocusAction())
            AccessibleControls::focusWhenActive(widget());
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    // Any other class name gets nullptr, which leaves the object to Qt's other factories and
    // built-in interfaces.
    if (className == QLatin1String("SourceListRow") && object && object->isWidgetType())
        return new SourceListRowAccessible(static_cast<SourceListRow*>(object));
    if (className == QLatin1String("SourceList") && object && object->isWidgetType())
        return new SourceListAccessible(static_cast<SourceList*>(object));
    return nullptr;
}

// Upper-cases the first character after each run of white space and leaves every other character
// as it is. For example, "wi-fi  networks" becomes "Wi-fi  Networks", and "ALL" stays "ALL".
QString capitaliseWords(const QString& text)
{
    QString result = text;
    bool wordStart = true;
    for (QChar& c : result) {
        if (c.isSpace()) {
            wordStart = true;
        } else {
            if (wordStart)
                c = c.toUpper();
            wordStart = false;
        }
    }
    return result;
}
} // namespace

// --- rows --------------------------------------------------------------------------------------

SourceListRow::SourceListRow(SourceList* list, Kind kind, const QString& text, const QImage& picture, const QString& tag)
    : QWidget(list)
    , m_list(list)
    , m_kind(kind)
    , m_text(text)
    , m_picture(picture)
    , m_tag(tag)
{
    // The row paints no background of its own, so the list's fill shows around its marks.
    setAttribute(Qt::WA_NoSystemBackground);
    // The name is set once, from the text as it is at construction.
    setAccessibleName(shownText());
}

QString SourceListRow::shownText() const
{
    switch (m_kind) {
    case Kind::Title: return m_text.toUpper();
    case Kind::Item: return capitaliseWords(m_text);
    case Kind::Divider: break;
    }
    return QString();
}

bool SourceListRow::isSelected() const
{
    // A pointer comparison with the list's selection, so a row knows its state without storing it.
    return m_list->selectedItem() == this;
}

void SourceListRow::choose()
{
    // Clicks and reader presses both pass through here, so a disabled list ignores both, and
    // titles and dividers are never chosen.
    if (m_kind == Kind::Item && m_list->isEnabled())
        m_list->choose(this);
}

void SourceListRow::mousePressEvent(QMouseEvent* event)
{
    // Other rows pass the press to QWidget's default handling.
    if (m_kind == Kind::Item)
        choose();
    else
        QWidget::mousePressEvent(event);
}

void SourceListRow::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    g.setRenderHint(QPainter::Antialiasing);
    const SourceList* list = m_list;
    QFont f = list->drawnFont();
    switch (m_kind) {
    case Kind::Divider: {
        // A one-pixel line at mid-height, drawn on a half pixel so that antialiasing keeps it
        // sharp and inset by dividerIndent at each end. Its colour lies a quarter of the way from
        // the background to the text colour.
        const int y = height() / 2;
        g.setPen(QPen(mixed(list->background(), list->palette().color(QPalette::WindowText), 0.25), 1));
        g.drawLine(QPointF(list->dividerIndent, y + 0.5), QPointF(width() - list->dividerIndent, y + 0.5));
        return;
    }
    case Kind::Title: {
        f.setBold(true);
        g.setFont(f);
        // A title is bold, drawn in the secondary ink, aligned to the bottom of its row and cut
        // with an ellipsis to fit between the margins.
        g.setPen(PinnedColours::secondaryInk(list->palette().color(QPalette::WindowText), list->background()));
        const QRect area = rect().adjusted(list->margin, 0, -list->margin, 0);
        g.drawText(area, Qt::AlignLeft | Qt::AlignBottom,
                   QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, area.width()));
        return;
    }
    case Kind::Item: break;
    }
    const bool selected = isSelected();
    if (selected) {
        // The fill uses the active highlight even in an inactive window, shading from 15% lighter
        // at the top to the plain colour at the bottom.
        const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, highlight.lighter(115));
        fill.setColorAt(1, highlight);
        g.fillRect(rect(), fill);
    }
    // Item content starts at margin + indentAmount, which is 20 pixels with the defaults, so items
    // sit further in than titles, which start at margin.
    int x = list->margin + list->indentAmount;
    if (!m_picture.isNull()) {
        // The picture at its own size, up to the row's height less a little room.
        const int side = qMin(qMin(m_picture.width(), m_picture.height()), height() - 6);
        // The box is square and centred vertically. With the default 38-pixel row and a 32×32
        // picture, side is min(32, 32) = 32 and the top is (38 − 32) / 2 = 3.
        const QRect box(x, (height() - side) / 2, side, side);
        g.setRenderHint(QPainter::SmoothPixmapTransform);
        g.drawImage(box, m_picture);
        // The text begins 8 pixels right of the picture: with the defaults, x = 20 + 31 + 1 + 8 =
        // 60.
        x = box.right() + 1 + 8;
    }
    if (selected)
        f.setBold(true);
    g.setFont(f);
    // The text is highlighted text on the fill and window text otherwise, and it is elided on the
    // right to the space before the margin.
    g.setPen(list->palette().color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::WindowText));
    const QRect area(x, 0, width() - x - list->margin, height());
    g.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(f).elidedText(shownText(), Qt::ElideRight, area.width()));
}

// --- the list ----------------------------------------------------------------------------------

SourceList::SourceList(QWidget* parent)
    : QWidget(parent)
    , m_scroller(new QScrollBar(Qt::Vertical, this))
{
    static std::once_flag installed;
    // The accessibility factory is process-wide, so it is installed only once, however many lists
    // are built, and before any row of this list exists.
    std::call_once(installed, [] { QAccessible::installFactory(accessibleFactory); });
    // The drawing font starts as the widget's own font, and callers may replace it.
    font = QWidget::font();
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    m_scroller->setObjectName(QStringLiteral("SourceListScroller1"));
    // The bar begins empty and hidden. layoutRows sets its range to the overflow in pixels, so one
    // step is one pixel and a page is 20 pixels.
    m_scroller->setRange(0, 0);
    m_scroller->setSingleStep(1);
    m_scroller->setPageStep(20);
    // Without tracking, a drag moves the rows only when the thumb is released, since valueChanged
    // is raised only then.
    m_scroller->setTracking(false);
    m_scroller->hide();
    // Scrolling works by moving the row widgets: every value change lays them out again.
    connect(m_scroller, &QScrollBar::valueChanged, this, &SourceList::layoutRows);
}

QFont SourceList::drawnFont() const
{
    QFont f = font;
    // A textSize of 0 or less keeps the font's own size; a positive one is in pixels.
    if (textSize > 0)
        f.setPixelSize(textSize);
    return f;
}

void SourceList::AddTitle(const SourceListTitle& title)
{
    addRow(SourceListRow::Kind::Title, title.text, QImage(), QString());
}

SourceListItem* SourceList::AddItem(const QString& text, const QImage& picture, const QString& tag)
{
    return addRow(SourceListRow::Kind::Item, text, picture, tag);
}

void SourceList::AddDivider()
{
    addRow(SourceListRow::Kind::Divider, QString(), QImage(), QString());
}

SourceListRow* SourceList::addRow(SourceListRow::Kind kind, const QString& text, const QImage& picture, const QString& tag)
{
    // Rows are appended in call order, which is the display order. The layout runs before show, so
    // the new row appears already in place.
    auto* row = new SourceListRow(this, kind, text, picture, tag);
    m_rows.append(row);
    layoutRows();
    row->show();
    // A reader that sees the list hears of the new row there (a list out of sight is met anew).
    if (QAccessible::isActive() && window()->isVisible())
        AccessibleControls::rowChanged(QAccessible::queryAccessibleInterface(row), true);
    return row;
}

int SourceList::heightOf(SourceListRow::Kind kind) const
{
    // Every row is at least one text line plus 8 pixels high. With the defaults and a 14-pixel
    // line, an item is max(38, 22) = 38, a title max(25, 22) = 25, and a divider 16.
    const int line = QFontMetrics(drawnFont()).height();
    switch (kind) {
    case SourceListRow::Kind::Title: return qMax(rowHeight * 2 / 3, line + 8);
    case SourceListRow::Kind::Divider: return 2 * dividerIndent;
    case SourceListRow::Kind::Item: break;
    }
    return qMax(rowHeight, line + 8);
}

void SourceList::layoutRows()
{
    // Four pixels of room above the first row are counted in the total. For example, rows
    // totalling 400 in a 300-high list give 404 − 300, a range of 0 to 104.
    int total = 4;
    for (const SourceListRow* row : m_rows)
        total += heightOf(row->kind());
    const int overflow = qMax(0, total - height());
    m_scroller->setRange(0, overflow);
    m_scroller->setVisible(overflow > 0);
    // The rows are narrowed by the bar's width only while the bar shows. The bar is raised because
    // rows created after it would stack over it.
    const int barWidth = m_scroller->isVisible() ? m_scroller->sizeHint().width() : 0;
    m_scroller->setGeometry(width() - barWidth, 0, barWidth, height());
    m_scroller->raise();
    // At value 104, the first row starts at 4 − 104 = −100, and the list clips what lies above its
    // top.
    int y = 4 - m_scroller->value();
    for (SourceListRow* row : m_rows) {
        const int h = heightOf(row->kind());
        row->setGeometry(0, y, width() - barWidth, h);
        y += h;
    }
}

void SourceList::choose(SourceListItem* item)
{
    // Null and non-item rows are ignored. Choosing the item that is already chosen still repaints
    // it and raises the events and the signal again.
    if (!item || item->kind() != SourceListRow::Kind::Item)
        return;
    SourceListItem* before = m_selected;
    m_selected = item;
    // Only the old and new rows repaint, since isSelected reads m_selected.
    if (before)
        before->update();
    item->update();
    // Readers hear of a selection change on every choose, and of a focus change only while the
    // list holds the keyboard focus, matching focusChild.
    QAccessibleEvent changed(item, QAccessible::Selection);
    QAccessible::updateAccessibility(&changed);
    // With the keys on the list, a reader follows the chosen entry as the focus.
    if (hasFocus()) {
        QAccessibleEvent focus(item, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
    // The signal comes last, so handlers see the new selection already drawn and announced.
    Q_EMIT ItemSelected(item);
}

void SourceList::paintEvent(QPaintEvent*)
{
    QPainter g(this);
    // The list paints only its background and its right edge; the rows draw over it.
    g.fillRect(rect(), background());
    // A hairline on the right edge parts the list from the page beside it.
    g.setPen(mixed(background(), palette().color(QPalette::WindowText), 0.3));
    g.drawLine(width() - 1, 0, width() - 1, height());
}

QColor SourceList::background() const
{
    // The colour the list was given, on a light theme; on a dark one the window's own colour with a
    // hint of it, so that the list and its texts follow the theme.
    const QColor given = isEnabled() ? BackgroundColor : BackgroundColorDisabled;
    const QColor window = palette().color(QPalette::Window);
    // Lightness 128 and above counts as light. On a darker window the result moves only 8% of the
    // way toward the given colour.
    return window.lightness() >= 128 ? given : mixed(window, given, 0.08);
}

void SourceList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The width sets each row's width, and the height decides whether the bar is needed.
    layoutRows();
}

void SourceList::keyPressEvent(QKeyEvent* event)
{
    // Only Up and Down are handled; every other key goes to QWidget's handling.
    const int step = event->key() == Qt::Key_Down ? 1 : event->key() == Qt::Key_Up ? -1 : 0;
    if (step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    // With nothing chosen, the search starts just outside the rows, so Down picks the first item
    // and Up the last.
    int index = m_selected ? int(m_rows.indexOf(m_selected)) : (step > 0 ? -1 : int(m_rows.size()));
    // Titles and dividers are skipped. In Title, A, Divider, B with A chosen, Down lands on B; at
    // either end no item is found and the selection stays.
    for (index += step; index >= 0 && index < m_rows.size(); index += step) {
        if (m_rows.at(index)->kind() == SourceListRow::Kind::Item) {
            choose(m_rows.at(index));
            return;
        }
    }
}

void SourceList::wheelEvent(QWheelEvent* event)
{
    // angleDelta counts eighths of a degree, so one 120-unit notch scrolls 15 pixels, and wheel-up
    // moves toward the top; setValue clamps to the range. Without a bar, the wheel goes to
    // QWidget's handling.
    if (m_scroller->isVisible())
        m_scroller->setValue(m_scroller->value() - event->angleDelta().y() / 8);
    else
        QWidget::wheelEvent(event);
}

void SourceList::changeEvent(QEvent* event)
{
    // The background depends on isEnabled, so enabling or disabling the list repaints it.
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
