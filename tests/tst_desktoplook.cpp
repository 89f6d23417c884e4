// How the windows look on desktops that are not Qt's plain defaults: under a dark palette every text
// that sits on a fixed background or picture keeps its fixed colour, and on a scaled screen the
// pictures are drawn from their 2x files. Runs at 1x and, as tst_desktoplook_2x, at 200 %. With
// RESTOLO_SCREENSHOT_DIR set, every window is saved there in both palettes for a person to look at.
// RESTOLO_ALSO_AT_2X
#include "platform/Picture.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/SourceList.h"
#include "core/Pictures.h"
#include "controls/AutoButton.h"
#include "controls/DisplayLabel.h"
#include "controls/MyTextField.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"
#include "support/Screenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QStyle>
#include <QStyleOptionButton>
#include <QtTest>
#include <functional>

namespace {

QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2b, 0x2b, 0x2e), text(0xee, 0xee, 0xee), base(0x1d, 0x1d, 0x20), dim(0x78, 0x78, 0x7c);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        p.setColor(group, QPalette::Window, window);
        p.setColor(group, QPalette::WindowText, disabled ? dim : text);
        p.setColor(group, QPalette::Base, base);
        p.setColor(group, QPalette::AlternateBase, window);
        p.setColor(group, QPalette::Text, disabled ? dim : text);
        p.setColor(group, QPalette::Button, QColor(0x3a, 0x3a, 0x3e));
        p.setColor(group, QPalette::ButtonText, disabled ? dim : text);
        p.setColor(group, QPalette::Highlight, QColor(0x35, 0x84, 0xe4));
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Light, QColor(0x50, 0x50, 0x55));
        p.setColor(group, QPalette::Mid, QColor(0x44, 0x44, 0x48));
        p.setColor(group, QPalette::Dark, QColor(0x18, 0x18, 0x1a));
        p.setColor(group, QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
    }
    return p;
}

// The window as drawn, and a region of it (logical coordinates) in device pixels.
struct Shot {
    QImage image;
    QImage region(const QRect& area) const
    {
        const qreal r = image.devicePixelRatio();
        return image.copy(QRect((area.topLeft() * r), area.size() * r));
    }
};

Shot shoot(QWidget* window)
{
    QTest::qWait(30);
    return {window->grab().toImage().convertToFormat(QImage::Format_ARGB32)};
}

QRect areaIn(QWidget* window, const QWidget* child)
{
    return QRect(child->mapTo(window, QPoint(0, 0)), child->size());
}

// Grey level of the darkest and of the brightest opaque pixel, and the most frequent colour.
struct Inks {
    int darkest = 255;
    int brightest = 0;
    QRgb commonest = 0;
};

Inks inksOf(const QImage& image)
{
    Inks inks;
    QMap<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) < 200)
                continue;
            inks.darkest = qMin(inks.darkest, qGray(pixel));
            inks.brightest = qMax(inks.brightest, qGray(pixel));
            ++counts[pixel | 0xff000000];
        }
    }
    int best = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            inks.commonest = it.key();
        }
    }
    return inks;
}

void saveScaledShot(const QImage& image, const QString& name)
{
    saveShot(image, QString(name).replace(QLatin1Char(' '), QLatin1Char('-'))
                        + QStringLiteral("@%1x").arg(image.devicePixelRatio()));
}

// A text on a fixed background: which widget, and what its ink and background must be.
struct PinnedText {
    const char* name;
    int window;          // the row of programWindows()
    std::function<QWidget*(QWidget*)> find;
    bool dimmed;         // a disabled caption: the pinned ink, dimmed
    QRgb background;     // 0: the window picture, not checked here
};

const QList<PinnedText>& pinnedTexts()
{
    static const QList<PinnedText> texts = {
        {"action label", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->TypeLabel()); }, false, 0},
        {"time display", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->TimeDisplay()); }, false, 0},
        {"hr caption", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->Label3()); }, true, 0},
        {"min caption", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->Label4()); }, true, 0},
        {"colon", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->Label5()); }, false, 0},
        {"hours field", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->hoursField()); }, false, 0xffffffff},
        {"minutes field", 0, [](QWidget* w) { return static_cast<QWidget*>(static_cast<QuorlinWindow*>(w)->minutesField()); }, false, 0xffffffff},
        {"side panel box", 7, [](QWidget* w) { return static_cast<QWidget*>(static_cast<ServiceWindow*>(w)->checkFeedbackPersonalInfo); }, false, 0},
        {"side panel text", 7, [](QWidget* w) { return static_cast<QWidget*>(static_cast<ServiceWindow*>(w)->Label1); }, false, 0},
        {"release notes", 8, [](QWidget* w) { return static_cast<QWidget*>(static_cast<ServiceWindow*>(w)->TextArea1); }, false, 0},
    };
    return texts;
}

// Where a widget draws its text, in window coordinates; empty when it shows none worth measuring.
QRect textArea(QWidget* window, QWidget* widget)
{
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().trimmed().isEmpty() || !label->pixmap().isNull())
            return QRect();
        const QRect room = label->contentsRect();
        if (label->wordWrap())
            return room.translated(origin);
        const QSize text = QFontMetrics(label->font()).size(Qt::TextSingleLine, label->text());
        return QStyle::alignedRect(label->layoutDirection(), label->alignment(), text.boundedTo(room.size()), room)
            .translated(origin);
    }
    if (!widget->isEnabled())
        return QRect();  // a control that is off says so by the theme's dimmed colour, as everywhere
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        if (box->text().isEmpty())
            return QRect();
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).translated(origin);
    }
    if (auto* view = qobject_cast<QPlainTextEdit*>(widget)) {
        if (view->toPlainText().trimmed().isEmpty())
            return QRect();
        return QRect(view->viewport()->mapTo(window, QPoint(0, 0)), view->viewport()->size());
    }
    if (qobject_cast<PillButton*>(widget))
        return widget->rect().adjusted(widget->height() / 2, 3, -widget->height() / 2, -3).translated(origin);
    if (auto* row = qobject_cast<SourceListRow*>(widget)) {
        if (row->kind() == SourceListRow::Kind::Divider || row->isSelected())
            return QRect();
        return widget->rect().adjusted(0, 2, 0, -2).translated(origin);
    }
    return QRect();
}

// The contrast of a text against its background: the background is the commonest colour of the area,
// the ink the pixel that stands off it most (the full colour of the glyphs' stems).
double measuredContrast(const QImage& area)
{
    const QColor background(inksOf(area).commonest);
    double best = 1.0;
    for (int y = 0; y < area.height(); ++y)
        for (int x = 0; x < area.width(); ++x)
            best = qMax(best, PinnedColours::contrastRatio(QColor(area.pixel(x, y)), background));
    return best;
}

} // namespace

class TestDesktopLook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_palette = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(m_palette); }

    void pinnedTextsKeepTheirColours_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("text");
        for (bool dark : {false, true}) {
            for (int i = 0; i < pinnedTexts().size(); ++i)
                QTest::addRow("%s, %s", dark ? "dark" : "light", pinnedTexts().at(i).name) << dark << i;
        }
    }
    void pinnedTextsKeepTheirColours()
    {
        QFETCH(bool, dark);
        QFETCH(int, text);
        if (dark)
            QApplication::setPalette(darkPalette());
        PrefSession session;
        const PinnedText& pinned = pinnedTexts().at(text);
        QWidget* window = programWindows().at(pinned.window).open(session);
        QWidget* widget = pinned.find(window);
        const Inks inks = inksOf(shoot(window).region(areaIn(window, widget)));
        if (pinned.dimmed)
            QVERIFY2(qAbs(inks.darkest - qGray(PinnedColours::dimmed(Qt::black).rgb())) <= 8,
                     qPrintable(QStringLiteral("darkest grey %1").arg(inks.darkest)));
        else
            QVERIFY2(inks.darkest < 90, qPrintable(QStringLiteral("darkest grey %1").arg(inks.darkest)));
        if (pinned.background)
            QCOMPARE(QColor(inks.commonest), QColor(pinned.background));
    }

    // Every text of every window reads against what it is drawn on (4.5:1 at least), in the light and
    // the dark palette: the colours we fix, the dimmed secondary lines and the theme's own alike.
    void everyTextReads_data() { screenshots_data(); }
    void everyTextReads()
    {
        PrefSession session;
        QWidget* shown = openInPalette(session);
        const Shot shot = shoot(shown);
        QStringList faint;
        int measured = 0;
        for (QWidget* widget : shown->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(shown) || widget->window() != shown)
                continue;
            const QRect area = textArea(shown, widget).intersected(shown->rect());
            if (area.width() < 2 || area.height() < 2)
                continue;
            ++measured;
            const double contrast = measuredContrast(shot.region(area));
            if (contrast < 4.5)
                faint << QStringLiteral("%1 \"%2\": %3:1").arg(widget->objectName(), QString::fromLatin1(widget->metaObject()->className()))
                             .arg(contrast, 0, 'f', 2);
        }
        QVERIFY(measured > 0);
        QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("\n"))));
    }

    // The About box's links read on the window they stand on, measured as drawn: under a dark theme
    // whose link colour is too dark for its window (Adwaita-dark's #308cc6 on #323232 reads 3.48:1)
    // and a light one whose link colour is too pale. A link colour that reads is drawn as it is.
    void linksReadOnTheirWindow_data()
    {
        QTest::addColumn<QColor>("background");
        QTest::addColumn<QColor>("link");
        QTest::newRow("dark, link too dark") << QColor(0x32, 0x32, 0x32) << QColor(0x30, 0x8c, 0xc6);
        QTest::newRow("dark, link reads") << QColor(0x2b, 0x2b, 0x2e) << QColor(0x8a, 0xb4, 0xf8);
        QTest::newRow("light, link too pale") << QColor(0xef, 0xef, 0xef) << QColor(0x8a, 0xb4, 0xf8);
        QTest::newRow("light, link reads") << QColor(0xef, 0xef, 0xef) << QColor(0x1a, 0x5f, 0xb4);
    }
    void linksReadOnTheirWindow()
    {
        QFETCH(QColor, background);
        QFETCH(QColor, link);
        QPalette theme = background.lightness() < 128 ? darkPalette() : m_palette;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            theme.setColor(group, QPalette::Window, background);
            theme.setColor(group, QPalette::Link, link);
        }
        QApplication::setPalette(theme);
        PrefSession session;
        QWidget* window = nullptr;
        for (const ProgramWindow& row : programWindows()) {
            if (row.name == QLatin1String("About box"))
                window = row.open(session);
        }
        auto* box = qobject_cast<ZOKAAboutBox*>(window);
        QVERIFY(box);
        const Shot shot = shoot(box);
        for (LinkLabel* label : {box->Label4, box->Label6}) {
            const QImage drawn = shot.region(textArea(box, label));
            QCOMPARE(QColor(inksOf(drawn).commonest), background);
            const double contrast = measuredContrast(drawn);
            QVERIFY2(contrast >= 4.5, qPrintable(QStringLiteral("%1: %2:1").arg(label->text()).arg(contrast, 0, 'f', 2)));
            if (PinnedColours::contrastRatio(link, background) >= 4.5)
                QCOMPARE(label->palette().color(QPalette::WindowText), link);
        }
    }

    void notificationTextsStayLight_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void notificationTextsStayLight()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        PrefSession session;
        auto* window = static_cast<NotificationWindow*>(programWindows().at(1).open(session));
        const Shot shot = shoot(window);
        for (QLabel* label : {window->MessageLabel(), window->timeLabel()}) {
            const Inks inks = inksOf(shot.region(areaIn(window, label)));
            QVERIFY2(inks.brightest > 220, qPrintable(label->text()));
        }
    }

    // The template list paints fixed light rows; their titles stay black in a dark theme.
    void templateRowsKeepBlackTitles_data() { notificationTextsStayLight_data(); }
    void templateRowsKeepBlackTitles()
    {
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        PrefSession session;
        auto* window = static_cast<PrefWindow*>(programWindows().at(3).open(session));
        QListWidget* list = window->TemplateList;
        QCOMPARE(list->count(), 2);
        const Shot shot = shoot(window);
        for (int row = 0; row < 2; ++row) {
            if (list->item(row)->isSelected())
                continue;
            const QRect cell = list->visualItemRect(list->item(row));
            const QRect area(list->viewport()->mapTo(window, cell.topLeft()), cell.size());
            const Inks inks = inksOf(shot.region(area));
            QCOMPARE(QColor(inks.commonest), row % 2 == 0 ? QColor(0xef, 0xef, 0xef) : QColor(0xf7, 0xf7, 0xf7));
            QVERIFY2(inks.darkest < 90, qPrintable(QStringLiteral("row %1: darkest grey %2").arg(row).arg(inks.darkest)));
        }
    }

    // On a scaled screen the windows draw the 2x pictures at the same logical size.
    void picturesAtTheScreensScale()
    {
        PrefSession session;
        auto* window = static_cast<QuorlinWindow*>(programWindows().at(0).open(session));
        const Shot shot = shoot(window);
        const qreal ratio = window->devicePixelRatioF();
        QCOMPARE(shot.image.size(), window->size() * ratio);
        QCOMPARE(window->size(), QSize(main_window()->Width(), main_window()->Height()));
        // The close button as drawn equals its picture at this scale, pixel for pixel where opaque.
        const QImage drawn = shot.region(areaIn(window, window->AutoButton1()));
        const QImage expected = close_button()->composedAt(ratio);
        QCOMPARE(drawn.size(), expected.size());
        int compared = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                if (qAlpha(want) < 255)
                    continue;
                ++compared;
                QVERIFY2(qAbs(qGray(drawn.pixel(x, y)) - qGray(want)) <= 2, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        QVERIFY(compared > expected.width() * expected.height() / 3);
        if (ratio > 1.0)
            QCOMPARE(window->hiResWindowImage().size(), window->size() * 2);
    }

    void screenshots_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<bool>("dark");
        const QList<ProgramWindow> windows = programWindows();
        for (int i = 0; i < windows.size(); ++i) {
            for (bool dark : {false, true})
                QTest::addRow("%s, %s", qPrintable(windows.at(i).name), dark ? "dark" : "light") << i << dark;
        }
    }
    void screenshots()
    {
        QFETCH(int, window);
        QFETCH(bool, dark);
        PrefSession session;
        QWidget* shown = openInPalette(session);
        const Shot shot = shoot(shown);
        QCOMPARE(shot.image.size(), shown->size() * shown->devicePixelRatioF());
        saveScaledShot(shot.image, programWindows().at(window).name + (dark ? QStringLiteral("-dark") : QStringLiteral("-light")));
    }

private:
    // The window of the row's "window" column, opened under the palette of its "dark" column.
    QWidget* openInPalette(PrefSession& session)
    {
        QFETCH(int, window);
        QFETCH(bool, dark);
        if (dark)
            QApplication::setPalette(darkPalette());
        return programWindows().at(window).open(session);
    }

    QPalette m_palette;
};

QTEST_MAIN(TestDesktopLook)
#include "tst_desktoplook.moc"
