// Every window of the program at the desktop font sizes that GNOME and KDE use (9 to 12 pt): no label,
// check box, button or pop-up gets less room than its text needs, no text is clipped or wraps past its
// label into the next, pages grow past their drawn size but never below it, and drawn captions stay
// centred.
#include "controls/PillButton.h"
#include "mainwindow/QuorlinWindow.h"
#include "controls/GradiantCanvas.h"
#include "preferences/PrefWindow.h"
#include "support/PrefSession.h"
#include "support/ProgramWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetricsF>
#include <QLabel>
#include <QStackedWidget>
#include <QtTest>

namespace {

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QString::fromLatin1(w->metaObject()->className()));
}

// The faults of one drawn control: a caption wider than the room it is drawn in.
void captionFaults(const GradiantCanvas* canvas, QStringList& faults)
{
    const QFontMetricsF metrics(canvas->captionFont());
    const QList<QString> names = canvas->tabNames();
    const QList<int> widths = canvas->tabWidths();
    for (int i = 0; i < names.size() && i < widths.size(); ++i) {
        const qreal text = metrics.horizontalAdvance(names.at(i));
        if (text + canvas->textOffset() > widths.at(i))
            faults << QStringLiteral("%1: caption \"%2\" needs %3 of %4").arg(describe(canvas), names.at(i)).arg(text).arg(widths.at(i));
    }
}

// What in a window gets less room than its text needs.
QStringList layoutFaults(QWidget* window)
{
    QStringList faults;
    const auto tooNarrow = [&](QWidget* w) {
        const QSize hint = w->sizeHint();
        if (w->width() < hint.width())
            faults << QStringLiteral("%1: width %2 < %3").arg(describe(w)).arg(w->width()).arg(hint.width());
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || w->isWindow())
            continue;
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty())
                continue;
            // Wrapped lines must stay in the label's own height, or they run into what lies below.
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                if (needed > label->height())
                    faults << QStringLiteral("%1: wrapped \"%2\" needs %3 of %4").arg(describe(w), label->text()).arg(needed).arg(label->height());
                continue;
            }
            tooNarrow(w);
            // The text's ink must lie inside the label, also where the label is not as high as the
            // font's line (the large time display).
            const QFontMetricsF metrics(label->font());
            const QRectF ink = metrics.tightBoundingRect(label->text());
            const QRect room = label->contentsRect();
            if (metrics.horizontalAdvance(label->text()) > room.width() || ink.height() > room.height())
                faults << QStringLiteral("%1: \"%2\" clipped in %3 x %4")
                              .arg(describe(w), label->text()).arg(room.width()).arg(room.height());
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            tooNarrow(w);
            // A picture-only button's height is the strip's it sits in; a caption needs its line.
            if (!button->text().isEmpty() && w->height() < w->sizeHint().height())
                faults << QStringLiteral("%1: height %2 < %3").arg(describe(w)).arg(w->height()).arg(w->sizeHint().height());
        } else if (qobject_cast<QComboBox*>(w) || qobject_cast<PillButton*>(w)) {
            tooNarrow(w);
        } else if (auto* canvas = qobject_cast<GradiantCanvas*>(w)) {
            captionFaults(canvas, faults);
        }
    }
    return faults;
}

// The page sizes the preferences window was drawn with.
QSize drawnPageSize(int page)
{
    static const QSize sizes[] = {QSize(340, 400), QSize(601, 401), QSize(340, 84)};
    return sizes[page];
}

} // namespace

class TestDesktopFonts : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_font = QApplication::font(); }
    void cleanup() { QApplication::setFont(m_font); }

    void windowsFitTheirTexts_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("points");
        const QList<ProgramWindow> windows = programWindows();
        for (int i = 0; i < windows.size(); ++i) {
            for (int points : {9, 10, 11, 12})
                QTest::addRow("%s, %d pt", qPrintable(windows.at(i).name), points) << i << points;
        }
    }
    void windowsFitTheirTexts()
    {
        QFETCH(int, window);
        QFETCH(int, points);
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);
        PrefSession session;
        QWidget* shown = programWindows().at(window).open(session);
        QVERIFY(shown);
        const QStringList faults = layoutFaults(shown);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n"))));
        if (auto* prefs = qobject_cast<PrefWindow*>(shown)) {
            const int page = prefs->PagePanel1->currentIndex();
            QVERIFY(prefs->contentSize().width() >= drawnPageSize(page).width());
            QVERIFY(prefs->contentSize().height() >= drawnPageSize(page).height());
        }
    }

    // The tab bar's and the start button's captions are centred in the font they are drawn in, not
    // in the desktop's.
    void captionsCentredAtEveryFont_data()
    {
        QTest::addColumn<int>("points");
        for (int points : {9, 12, 16})
            QTest::addRow("%d pt", points) << points;
    }
    void captionsCentredAtEveryFont()
    {
        QFETCH(int, points);
        QFont font = m_font;
        font.setPointSize(points);
        QApplication::setFont(font);
        PrefSession session;
        auto* window = qobject_cast<QuorlinWindow*>(programWindows().at(0).open(session));
        QVERIFY(window);
        for (GradiantCanvas* canvas : {window->GradiantCanvas1(), window->butActivateQuorlin()}) {
            const QFontMetricsF metrics(canvas->captionFont());
            const QList<QString> names = canvas->tabNames();
            const QList<int> widths = canvas->tabWidths();
            // Every tab but the last (which also takes the rest of the bar) has equal room either side.
            for (int i = 0; i + 1 < names.size(); ++i) {
                const int text = int(metrics.horizontalAdvance(names.at(i)));
                QCOMPARE(widths.at(i) - text - canvas->textOffset(), canvas->textOffset());
            }
            if (names.size() == 1) {
                const int text = int(metrics.horizontalAdvance(names.first()));
                QVERIFY(qAbs(canvas->width() - text - 2 * canvas->textOffset()) <= 1);
            }
        }
    }

private:
    QFont m_font;
};

QTEST_MAIN(TestDesktopFonts)
#include "tst_desktopfonts.moc"
