/*
 * Checks the action bar widget on screen. Each test builds a bar through shownBar with the add and
 * remove buttons switched on or off, shows it and waits for it to appear, then inspects the
 * buttons. One test runs all four on/off combinations and checks which buttons are visible and
 * where they sit from left to right. The other clicks both buttons under signal spies and checks
 * that a disabled remove button raises no signal until it is enabled again.
 */
#include "controls/ActionBar.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>

namespace {
// Returns a bar the caller owns. If the bar never gets exposed, this only logs a warning, so the
// checks that follow still run.
std::unique_ptr<ActionBar> shownBar(bool add, bool remove)
{
    auto bar = std::make_unique<ActionBar>();
    bar->resize(199, 23);
    bar->setHasAddButton(add);
    bar->setHasRemovebutton(remove);
    // In Qt a child widget's isVisible is true only while its window is shown, so the bar is shown
    // before any button is inspected.
    bar->show();
    if (!QTest::qWaitForWindowExposed(bar.get()))
        qWarning("the action bar did not come on screen");
    return bar;
}
} // namespace

class ActionBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void buttonsShowAsTurnedOn_data()
    {
        QTest::addColumn<bool>("add");
        QTest::addColumn<bool>("remove");
        // The four rows cover every combination of the two flags.
        QTest::newRow("neither") << false << false;
        QTest::newRow("add only") << true << false;
        QTest::newRow("remove only") << false << true;
        QTest::newRow("both") << true << true;
    }
    void buttonsShowAsTurnedOn()
    {
        QFETCH(bool, add);
        QFETCH(bool, remove);
        const auto shown = shownBar(add, remove);
        const ActionBar& bar = *shown;
        QCOMPARE(bar.addButton()->isVisible(), add);
        QCOMPARE(bar.removeButton()->isVisible(), remove);
        // The shown buttons stand side by side from the left edge, the add button first.
        if (add && remove)
            QVERIFY(bar.addButton()->geometry().right() < bar.removeButton()->geometry().left());
        // With only the remove button shown, it takes the first place: its x is 0 or 1, with no
        // gap left for the hidden add button.
        if (!add && remove)
            QVERIFY(bar.removeButton()->x() <= 1);
    }

    void clicksRaiseTheirSignal()
    {
        const auto shown = shownBar(true, true);
        ActionBar& bar = *shown;
        QSignalSpy added(&bar, &ActionBar::AddButtonPressed);
        QSignalSpy removed(&bar, &ActionBar::RemoveButtonPressed);

        // A click on add must raise AddButtonPressed and nothing else, so the second spy also
        // shows that the two signals are not crossed.
        QTest::mouseClick(bar.addButton(), Qt::LeftButton);
        QCOMPARE(added.count(), 1);
        QCOMPARE(removed.count(), 0);
        QTest::mouseClick(bar.removeButton(), Qt::LeftButton);
        QCOMPARE(removed.count(), 1);

        // While disabled, the button takes no click and the count stays at 1. Once enabled again,
        // the next click brings it to 2.
        bar.setRemoveButtonEnabled(false);
        QTest::mouseClick(bar.removeButton(), Qt::LeftButton);
        QCOMPARE(removed.count(), 1);
        QVERIFY(!bar.removeButtonEnabled());
        bar.setRemoveButtonEnabled(true);
        QTest::mouseClick(bar.removeButton(), Qt::LeftButton);
        QCOMPARE(removed.count(), 2);
        QCOMPARE(added.count(), 1);
    }
};

QTEST_MAIN(ActionBarTest)
#include "tst_actionbar.moc"
