// The preferences window on a real X server: where it opens and what a move stores, the hot key that
// its controls register, and every page laid out without a control cut off or overlapping another,
// with a screenshot of each page in <build>/screenshots for a person to look at.
#include "app/App.h"
#include "core/Keys.h"
#include "core/Preferences.h"
#include "platform/HotKey.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefToolBar.h"
#include "preferences/PrefWindow.h"
#include "support/PrefSession.h"
#include "support/TemplateRows.h"
#include "support/X11TestMain.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QStackedWidget>
#include <QtTest>
#include <limits>

namespace {
// Gives the top-left corner the window is expected at when no usable place is stored: the middle
// of the primary screen's available area, moved up and left by fixed amounts. For example, a
// 1920×1080 area gives (960 − 170, 540 − 200) = (790, 340).
QPoint centred()
{
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    return QPoint(qint32(area.width() / 2.0 - 170.0), qint32(area.height() / 2.0 - 200.0));
}


// Uses RESTOLO_BUILD_DIR, or the current folder when it is unset. The folder is made on each call,
// and mkpath also succeeds when it already exists.
QString screenshotFolder()
{
    const QString build = qEnvironmentVariable("RESTOLO_BUILD_DIR", QDir::currentPath());
    QDir().mkpath(build + QStringLiteral("/screenshots"));
    return build + QStringLiteral("/screenshots");
}

// The controls of a page that a person sees.
QList<QWidget*> shownControls(QWidget* page)
{
    QList<QWidget*> shown;
    // findChildren searches the whole tree, so nested controls count too. isVisibleTo judges
    // visibility against the page, not the screen. Unnamed widgets and group boxes are left out of
    // every check.
    for (QWidget* child : page->findChildren<QWidget*>()) {
        if (child->isVisibleTo(page) && !child->objectName().isEmpty() && !child->inherits("QGroupBox"))
            shown.append(child);
    }
    return shown;
}

// QVERIFY only returns from this helper. A failed insert is recorded, but the calling test runs on
// with one template fewer.
void addTemplate(PrefSession& session, const QString& title, int notification)
{
    TemplateRow row;
    row.titel = title;
    row.hours = 1;
    row.minutes = 30;
    row.notification = notification;
    row.notes = QStringLiteral("Shut down after the backup has run.");
    QVERIFY(insertTemplate(*session.app()->TemplateDB, row));
}
} // namespace

class PrefX11Test : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        // Every test here needs real window placement and X key grabs, which only the xcb platform
        // gives.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X server of tests/run-tests.sh (RESTOLO_TEST_DISPLAY)");
    }

    void opensWhereItWasLeftOrCentred_data()
    {
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::addColumn<bool>("expectCentred");
        // A top of -100 marks an unplaced window, as the next rows show. With a real top, a left
        // of -100 is an ordinary place.
        QTest::newRow("never placed") << -100 << -100 << true;
        QTest::newRow("top unplaced, left stored") << 300 << -100 << true;
        QTest::newRow("stored place") << 200 << 120 << false;
        QTest::newRow("left of -100 is a place") << -100 << 30 << false;
        QTest::newRow("partly off the screen") << -200 << 10 << false;
        // A monitor removed since the window was last moved.
        QTest::newRow("beyond the right edge") << 5000 << 100 << true;
        QTest::newRow("below every screen") << 100 << 5000 << true;
        QTest::newRow("far to the left") << -3000 << 100 << true;
        // The far end of the window lies past the 32-bit range.
        QTest::newRow("left at the 32-bit limit") << std::numeric_limits<int>::max() << 100 << true;
        QTest::newRow("top at the 32-bit limit") << 100 << std::numeric_limits<int>::max() - 5 << true;
        QTest::newRow("both at the lower limit") << std::numeric_limits<int>::min() << std::numeric_limits<int>::min()
                                                 << true;
    }
    void opensWhereItWasLeftOrCentred()
    {
        QFETCH(int, left);
        QFETCH(int, top);
        QFETCH(bool, expectCentred);
        // The session starts from these stored values. The file's bytes are read before opening,
        // so any write made while placing the window would show.
        PrefSession session({{"pref_window_left", left}, {"pref_window_top", top}});
        const QByteArray before = session.settingsFileBytes();
        PrefWindow* window = session.open();
        QCOMPARE(window->pos(), expectCentred ? centred() : QPoint(left, top));
        // Being placed at opening is not a move: the stored place stays as it was.
        QCOMPARE(session.settingsFileBytes(), before);
    }


    void movingStoresThePlaceAtOnce()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        // On X a move is applied later, so the check waits until the server reports the new place.
        // The stored values are then expected without any further wait.
        window->move(140, 90);
        QTRY_COMPARE(window->pos(), QPoint(140, 90));
        QCOMPARE(Preferences::prefData.value("pref_window_left"), QVariant(140));
        QCOMPARE(Preferences::prefData.value("pref_window_top"), QVariant(90));
        QCOMPARE(session.storedSettings().value("pref_window_left"), QJsonValue(140));
        QCOMPARE(session.storedSettings().value("pref_window_top"), QJsonValue(90));

        // After a restart, settings come only from what was stored, so reopening at (140, 90)
        // shows the move survived.
        session.restart();
        QCOMPARE(session.open()->pos(), QPoint(140, 90));
    }

    void hotKeyChangesReachTheXServer()
    {
        PrefSession session;
        PrefWindow* window = session.open();
        QVERIFY(Keys::appHotKey->isRegistered());
        const quint8 upKey = Keys::appHotKey->xKeyCode();

        // The click lands near the left edge at mid-height, on the check box's box. It should
        // change the modifiers while keeping the hot key registered.
        QTest::mouseClick(window->chkOptionKey, Qt::LeftButton, {}, QPoint(8, window->chkOptionKey->height() / 2));
        QVERIFY(Keys::appHotKey->isRegistered());
        // xModifiersFor turns these flag values into X modifier bits. The registered grab must use
        // exactly that set.
        QCOMPARE(Keys::appHotKey->xModifiers(), HotKey::xModifiersFor(0x1000 | 0x800 | 0x100));

        // Picking another key must register a new key code while keeping the modifiers chosen
        // above.
        chooseRow(window->popKey, window->popKey->findText("F5"));
        QVERIFY(Keys::appHotKey->isRegistered());
        QVERIFY(Keys::appHotKey->xKeyCode() != upKey);
        QCOMPARE(Keys::appHotKey->xModifiers(), HotKey::xModifiersFor(0x1000 | 0x800 | 0x100));
    }

    void eachPageLooksFinished_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("file");
        QTest::newRow("General") << "ToolItem1" << 0 << "prefs-general.png";
        QTest::newRow("Templates") << "ToolItem3" << 1 << "prefs-templates.png";
        QTest::newRow("Updates") << "update_pref" << 2 << "prefs-updates.png";
    }
    void eachPageLooksFinished()
    {
        QFETCH(QString, item);
        QFETCH(int, page);
        QFETCH(QString, file);
        PrefSession session;
        addTemplate(session, QStringLiteral("Backup, then off"), 3);
        addTemplate(session, QStringLiteral("Movie night"), 2);
        addTemplate(session, QStringLiteral("Nap"), 0);
        PrefWindow* window = session.open();
        if (page != 1) {
            // Visit another page first, so that coming back to General is a real switch too.
            clickToolItem(window, "ToolItem3");
            QVERIFY(waitForPage(window, 1));
        }
        clickToolItem(window, item.toLatin1().constData());
        QVERIFY(waitForPage(window, page));
        // Gives events queued by the page switch a moment to run before geometry is read.
        QTest::qWait(50);

        // PagePanel1 stacks the pages, and only its current page is measured.
        QWidget* shown = window->PagePanel1->currentWidget();
        const QRect area = shown->rect();
        const QList<QWidget*> controls = shownControls(shown);
        QVERIFY(!controls.isEmpty());
        for (QWidget* control : controls) {
            // mapTo gives the control's place in page coordinates. This holds even when it sits
            // inside a group box, where geometry() would be relative to the box.
            const QRect place(control->mapTo(shown, QPoint(0, 0)), control->size());
            QVERIFY2(area.contains(place), qPrintable(control->objectName() + " lies outside its page"));
            QVERIFY2(control->width() >= control->minimumSizeHint().width(),
                     qPrintable(control->objectName() + " is narrower than its contents"));
            // For labels and buttons the full sizeHint is required, not only the minimum, so text
            // that would be elided fails.
            if (auto* label = qobject_cast<QLabel*>(control))
                QVERIFY2(label->width() >= label->sizeHint().width(), qPrintable(label->text() + " is cut off"));
            if (auto* button = qobject_cast<QAbstractButton*>(control))
                QVERIFY2(button->width() >= button->sizeHint().width(), qPrintable(button->text() + " is cut off"));
            for (QWidget* other : controls) {
                // A container always covers its children, so ancestor pairs are skipped. Every
                // other pair is compared both ways, so an overlap is reported twice.
                if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other))
                    continue;
                const QRect otherPlace(other->mapTo(shown, QPoint(0, 0)), other->size());
                QVERIFY2(!place.intersects(otherPlace),
                         qPrintable(control->objectName() + " overlaps " + other->objectName()));
            }
        }
        // Renders the whole window, not just the page. A failed save fails the row.
        QVERIFY(window->grab().toImage().save(screenshotFolder() + QLatin1Char('/') + file));
    }
};

RESTOLO_X11_TEST_MAIN(PrefX11Test)
#include "tst_prefx11.moc"
