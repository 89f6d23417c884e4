// What a screen reader meets in every window of the program, on the accessibility bus: the message a
// window opens with, the lists its pop-ups drop down, the state of its labels and the names of its
// controls. The test is its own reader (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "support/LocalWebServer.h"
#include "support/ProgramWindows.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "mainwindow/QuorlinWindow.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "update/UpdateWindow.h"

#include <QAbstractItemView>
#include <QAccessibleActionInterface>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

namespace {

constexpr int kEnabled = 8;

// The roles of what a reader works, as the bus names them: each is told apart by its name.
const QStringList kControlRoles{
    QStringLiteral("push button"), QStringLiteral("toggle button"), QStringLiteral("check box"),
    QStringLiteral("radio button"), QStringLiteral("combo box"),    QStringLiteral("text"),
    QStringLiteral("entry"),        QStringLiteral("password text"), QStringLiteral("spin button"),
    QStringLiteral("slider"),       QStringLiteral("page tab"),     QStringLiteral("page tab list"),
    QStringLiteral("list"),         QStringLiteral("progress bar"), QStringLiteral("link"),
    QStringLiteral("menu item"),
};

QString roleOf(BusReader& reader, const QString& at)
{
    return reader.call(at, QStringLiteral("Accessible"), QStringLiteral("GetRoleName")).arguments().value(0).toString();
}

QString description(BusReader& reader, const QString& at)
{
    return reader.property(reader.service(), at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description"))
        .toString();
}

// What a reader says of a text: the marks that keep a version's direction are not heard.
QString heard(QString text)
{
    return text.remove(QChar(0x2068)).remove(QChar(0x2069));
}

// The list a pop-up drops down: a pop-up of Qt's has a list view, a drawn one a menu.
QWidget* listOf(QWidget* popUp)
{
    if (auto* box = qobject_cast<QComboBox*>(popUp))
        return box->view();
    return static_cast<PillButton*>(popUp)->menu();
}

bool listOpen(QWidget* popUp)
{
    QWidget* list = listOf(popUp);
    return list->window()->isVisible() && (qobject_cast<QMenu*>(list) ? static_cast<QMenu*>(list)->activeAction() != nullptr : list->hasFocus());
}

// The entry of the open list that is current (highlighted), as the bus has it.
QString currentEntry(BusReader& reader, QWidget* popUp)
{
    QWidget* list = listOf(popUp);
    int row = -1;
    if (auto* menu = qobject_cast<QMenu*>(list))
        row = int(menu->actions().indexOf(menu->activeAction()));
    else
        row = static_cast<QAbstractItemView*>(list)->currentIndex().row();
    return reader.children(BusReader::path(list)).value(row);
}

} // namespace

class TestReaderWindows : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // The update window opens with its offer as its description, as a desktop dialog gives its
    // message; the focus goes to a control with a name, not to the notes before they have come; the
    // notes are a text named "Release notes" that holds what the server sent.
    void updateWindowOpensWithItsOffer()
    {
        LocalWebServer server;
        QVERIFY(server.isListening());
        // Notes that are slow to come: the window opens before them.
        server.route(QStringLiteral("/slow"), LocalWebServer::hanging());
        server.route(QStringLiteral("/notes"),
                     LocalWebServer::page("<p>Fixed the clock.</p><p>Faster start.</p>", 200, "text/html; charset=utf-8"));
        UpdateWindow* update = UpdateWindow::instance();
        const auto offer = [&](const QString& notes) {
            update->Init(QStringLiteral("99.0"), server.url(notes), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
        };
        offer(QStringLiteral("/slow"));
        QVERIFY(QTest::qWaitForWindowActive(update));
        QVERIFY(m_reader->hearsUs(update));
        const QString window = BusReader::path(update);
        const QString message = heard(description(*m_reader, window));
        QVERIFY2(message.startsWith(QLatin1String("A new version of ZOKA Restolo is available!")), qPrintable(message));
        QVERIFY2(message.contains(QLatin1String("ZOKA Restolo 99.0 is now available")), qPrintable(message));

        QVERIFY(m_reader->waitFor([&] { return QApplication::focusWidget() != nullptr; }));
        QVERIFY(caughtUp(*m_reader, update));
        const QStringList trail = m_reader->focusTrail();
        QVERIFY(!trail.isEmpty());
        const QString first = trail.constLast();
        const QString role = roleOf(*m_reader, first);
        QCOMPARE(m_reader->windowOf(first), window);
        QVERIFY2(!m_reader->name(first).isEmpty() && role != QLatin1String("label"), qPrintable(role + QLatin1Char(' ') + m_reader->name(first)));
        QVERIFY2(role != QLatin1String("text") || !m_reader->text(first).isEmpty(), "the focus on an empty text");

        const QString notes = BusReader::path(update->web);
        QCOMPARE(m_reader->name(notes), QStringLiteral("Release notes"));
        QCOMPARE(roleOf(*m_reader, notes), QStringLiteral("text"));
        offer(QStringLiteral("/notes"));
        QVERIFY2(m_reader->waitFor([&] { return m_reader->text(notes).contains(QLatin1String("Faster start.")); }),
                 qPrintable(m_reader->text(notes)));
        QVERIFY(m_reader->text(notes).contains(QLatin1String("Fixed the clock.")));
        update->close();
    }

    // Every pop-up, in every window, drops down a list that stands in the tree under it, named after
    // it; while the list is open its current entry is the one focused object, also after an arrow
    // key; Escape gives the focus back to the pop-up, and a reader hears it there.
    void popUpListsStandUnderTheirPopUp_data()
    {
        QTest::addColumn<QString>("popUp");
        for (const char* row : {"Notification:", "Not. Time:", "Classification:", "Version:", "Sound:", "update interval",
                                "Type:", "template Notification:"})
            QTest::newRow(row) << row;
    }
    void popUpListsStandUnderTheirPopUp()
    {
        QFETCH(QString, popUp);
        QWidget* control = openPopUp(popUp);
        QVERIFY(control && control->isEnabled());
        QVERIFY(activate(control->window()));
        control->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        const QString at = BusReader::path(control);
        const QString window = BusReader::path(control->window());
        QTest::keyClick(control, Qt::Key_Space);
        QVERIFY(m_reader->waitFor([&] { return listOpen(control); }));
        QVERIFY(caughtUp(*m_reader, control->window()));

        const QString list = BusReader::path(listOf(control));
        QCOMPARE(m_reader->parent(list), at);
        QVERIFY(m_reader->children(at).contains(list));
        QCOMPARE(m_reader->call(list, QStringLiteral("Accessible"), QStringLiteral("GetIndexInParent")).arguments().value(0).toInt(),
                 int(m_reader->children(at).indexOf(list)));
        QCOMPARE(m_reader->windowOf(list), window);
        QVERIFY(!m_reader->name(at).isEmpty());
        QCOMPARE(m_reader->name(list), m_reader->name(at));

        const auto focusedIs = [&](const QString& expected) {
            const QStringList focused = m_reader->focusedEverywhere();
            if (focused.size() == 1 && focused.constFirst().startsWith(expected + QLatin1Char(' ')))
                return true;
            qWarning("expected %s (%s), focused: %s", qPrintable(expected), qPrintable(m_reader->name(expected)),
                     qPrintable(focused.join(QLatin1String(", "))));
            return false;
        };
        const QString opened = currentEntry(*m_reader, control);
        QVERIFY(!opened.isEmpty());
        QVERIFY(focusedIs(opened));

        QTest::keyClick(listOf(control), Qt::Key_Down);
        QVERIFY(m_reader->waitFor([&] { return currentEntry(*m_reader, control) != opened; }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        const QString moved = currentEntry(*m_reader, control);
        QCOMPARE(m_reader->focusTrail().value(m_reader->focusTrail().size() - 1), moved);
        QVERIFY(focusedIs(moved));

        QTest::keyClick(listOf(control), Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !listOf(control)->window()->isVisible() && control->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        QVERIFY2(m_reader->focusTrailAfter(moved).contains(at), qPrintable(m_reader->names(m_reader->focusTrailAfter(moved))));
        QVERIFY(focusedIs(at));
    }

    // A pop-up a reader opens and closes while the focus is on another control leaves the focus
    // there: nothing says the pop-up took it.
    void popUpClosedAwayFromTheFocusLeavesIt_data()
    {
        QTest::addColumn<QString>("popUp");
        QTest::newRow("drawn") << "Notification:";
        QTest::newRow("Qt's") << "Sound:";
    }
    void popUpClosedAwayFromTheFocusLeavesIt()
    {
        QFETCH(QString, popUp);
        QWidget* control = openPopUp(popUp);
        QVERIFY(control && activate(control->window()));
        QWidget* focus = nullptr;
        for (QWidget* other : control->window()->findChildren<QWidget*>()) {
            if (other != control && other->isVisible() && other->isEnabled() && other->focusPolicy() == Qt::StrongFocus && !other->focusProxy()
                && !qobject_cast<QAbstractItemView*>(other)) {
                focus = other;
                break;
            }
        }
        QVERIFY(focus);
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(control));
        const QString at = BusReader::path(control);
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return listOf(control)->window()->isVisible(); }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        m_reader->events.clear();
        QVERIFY(m_reader->press(at));
        QVERIFY(m_reader->waitFor([&] { return !listOf(control)->window()->isVisible() && focus->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        QVERIFY2(!m_reader->focusTrail().contains(at), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(m_reader->focusedEverywhere().value(0).startsWith(BusReader::path(focus) + QLatin1Char(' ')));
    }

    // A drawn pop-up a reader opens in a window just opened, the focus on another control: while its
    // list is open, the list's current entry is the one focused object of all the windows; Escape
    // closes it, and the reader hears the focus where it is then.
    void drawnPopUpOpenedByReaderHoldsTheOneFocus_data()
    {
        QTest::addColumn<QString>("popUp");
        QTest::newRow("timer window: Notification:") << "Notification:";
        QTest::newRow("timer window: Not. Time:") << "Not. Time:";
        QTest::newRow("service center: Version:") << "Version:";
    }
    void drawnPopUpOpenedByReaderHoldsTheOneFocus()
    {
        QFETCH(QString, popUp);
        QWidget* control = openPopUp(popUp);
        QVERIFY(control && control->isEnabled());
        QVERIFY(QTest::qWaitForWindowActive(control->window()));
        QVERIFY(m_reader->hearsUs(control));
        QVERIFY(caughtUp(*m_reader, control->window()));
        QVERIFY(!control->hasFocus());
        QVERIFY(m_reader->act(BusReader::path(control), QAccessibleActionInterface::showMenuAction()));
        QVERIFY(m_reader->waitFor([&] { return listOpen(control); }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        const QString entry = currentEntry(*m_reader, control);
        QVERIFY(!entry.isEmpty());
        QStringList focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(entry + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("expected %1, focused: %2").arg(m_reader->name(entry), focused.join(QLatin1String(", ")))));
        m_reader->events.clear();
        QTest::keyClick(listOf(control), Qt::Key_Escape);
        QVERIFY(m_reader->waitFor([&] { return !listOf(control)->isVisible(); }));
        QVERIFY(caughtUp(*m_reader, control->window()));
        focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1, qPrintable(focused.join(QLatin1String(", "))));
        const QString holder = focused.constFirst().section(QLatin1Char(' '), 0, 0);
        QVERIFY2(m_reader->focusTrail().contains(holder), qPrintable(m_reader->names(m_reader->focusTrail())));
    }

    // A label reads as enabled wherever the controls around it are: some are dimmed for their look
    // alone (a unit beside a field, the About box's version and copyright lines). It is named by its
    // text, and a label of a control says so.
    void labelsCarryTheirWindowsEnabledState_data() { addProgramWindowRows(); }
    void labelsCarryTheirWindowsEnabledState()
    {
        QFETCH(int, window);
        QWidget* shown = programWindows().at(window).open(*m_session);
        QVERIFY(shown && m_reader->hearsUs(shown));
        QStringList wrong;
        int labels = 0;
        for (QLabel* label : shown->findChildren<QLabel*>()) {
            if (!label->isVisibleTo(shown) || label->text().isEmpty())
                continue;
            const QString at = BusReader::path(label);
            if (roleOf(*m_reader, at) != QLatin1String("label"))
                continue;
            ++labels;
            const bool live = label->parentWidget()->isEnabled();
            if (m_reader->states(at).contains(kEnabled) != live)
                wrong << QStringLiteral("'%1' %2").arg(label->text(), live ? QStringLiteral("dimmed") : QStringLiteral("enabled"));
            if (m_reader->name(at) != withoutMnemonic(label->text()))
                wrong << QStringLiteral("'%1' named '%2'").arg(label->text(), m_reader->name(at));
            if (label->buddy() && !m_reader->related(at, AtspiRelation::LabelFor).contains(BusReader::path(label->buddy())))
                wrong << QStringLiteral("'%1' labels nothing").arg(label->text());
        }
        if (labels == 0)
            QSKIP("no label in this window");
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1String(", "))));
    }

    // No two controls a reader meets in a window (on the page shown) go by the same name: each says
    // what it is for.
    void noTwoControlsShareAName_data() { addProgramWindowRows(); }
    void noTwoControlsShareAName()
    {
        QFETCH(int, window);
        QWidget* shown = programWindows().at(window).open(*m_session);
        QVERIFY(shown && m_reader->hearsUs(shown));
        QMultiHash<QString, QString> byName;
        for (const QString& at : m_reader->descendants(BusReader::path(shown), 20)) {
            const QString role = roleOf(*m_reader, at);
            if (!kControlRoles.contains(role) || !m_reader->states(at).contains(AtspiState::Showing))
                continue;
            byName.insert(m_reader->name(at), role);
        }
        if (byName.isEmpty())
            QSKIP("no control in this window");
        QStringList shared;
        for (const QString& name : byName.uniqueKeys()) {
            if (byName.count(name) > 1)
                shared << QStringLiteral("'%1' (%2)").arg(name, QStringList(byName.values(name)).join(QLatin1String(", ")));
        }
        QVERIFY2(shared.isEmpty(), qPrintable(shared.join(QLatin1String("; "))));
    }

private:
    QWidget* openPopUp(const QString& name)
    {
        if (name == QLatin1String("Classification:") || name == QLatin1String("Version:")) {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            const QString page = name == QLatin1String("Version:") ? QStringLiteral("releasenotes") : QStringLiteral("bugreport");
            for (int i = 0; i < center->CenterList->rowCount(); ++i) {
                if (center->CenterList->row(i)->rowTag() == page)
                    center->CenterList->row(i)->choose();
            }
            if (!QTest::qWaitForWindowExposed(center))
                return nullptr;
            return name == QLatin1String("Version:") ? center->PillButton3 : center->PBugClassification;
        }
        if (name == QLatin1String("template Notification:")) {
            auto* prefs = static_cast<PrefWindow*>(popUpNamed(QStringLiteral("Type:"))->window());
            return prefs->popTempNotification;
        }
        QWidget* popUp = popUpNamed(name);
        if (popUp)
            QTest::qWaitForWindowExposed(popUp->window());
        return popUp;
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderWindows)

#include "tst_readerwindows.moc"
