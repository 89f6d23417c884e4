// What a screen reader hears as a list's rows come and go, and what becomes of its requests that meet
// an open menu or a window that does not become active. The test is its own reader
// (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/ActionBar.h"
#include "controls/LinkLabel.h"
#include "controls/MyTextField.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefWindow.h"
#include "service/ServiceWindow.h"
#include "service/ZOKAAboutBox.h"
#include "support/SilentServer.h"
#include "support/TemplateRows.h"
#include "support/TimeBounds.h"
#include "update/UpdateWindow.h"

#include <QAccessible>
#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <functional>
#include <memory>

namespace {

// The key presses a control is given; it may go with its window before this does.
class KeysSeen : public QObject {
public:
    explicit KeysSeen(QWidget* control) { control->installEventFilter(this); }
    QList<int> keys;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress)
            keys << static_cast<QKeyEvent*>(event)->key();
        return false;
    }
};

} // namespace

class TestReaderRequests : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // A row that comes or goes is reported on its list, once, naming the row and its index among the
    // list's children (where it came, or where it was): in the template list (Add and Remove pressed
    // from the keys), the service center's list and a pop-up's list. The focus stays where it was, the
    // other rows keep their objects, and the list's children say so.
    void rowsComeAndGoOnTheList_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("added");
        QTest::newRow("templates: Add") << "templates Add" << true;
        QTest::newRow("templates: Remove") << "templates Remove" << false;
        QTest::newRow("service center: an entry added") << "service add" << true;
        QTest::newRow("a pop-up's list: an entry added") << "pop-up add" << true;
        QTest::newRow("a pop-up's list: an entry put first") << "pop-up first" << true;
        QTest::newRow("a pop-up's list: an entry removed") << "pop-up remove" << false;
    }
    void rowsComeAndGoOnTheList()
    {
        QFETCH(QString, change);
        QFETCH(bool, added);
        QWidget* window = nullptr;
        QWidget* focus = nullptr;
        QString list;
        std::function<QString()> act;  // makes the change; the row's path and, for a new one, its name
        QString name;
        if (change.startsWith(QLatin1String("templates"))) {
            PrefWindow* prefs = openTemplates({"Tea", "Film", "Cake"});
            QVERIFY(prefs);
            window = prefs;
            QListWidget* rows = prefs->TemplateList;
            list = BusReader::path(rows);
            focus = added ? prefs->ActionBar1->addButton() : prefs->ActionBar1->removeButton();
            if (!added) {
                rows->setFocus(Qt::TabFocusReason);
                QTest::keyClick(rows, Qt::Key_Down);
                QVERIFY(m_reader->waitFor([&] { return rows->currentRow() == 1; }));
            }
            act = [this, rows, focus, added, &name]() -> QString {
                const QString film = pathOfRow(rows, 1);
                QTest::keyClick(focus, Qt::Key_Space);
                if (!m_reader->waitFor([&] { return rows->count() == (added ? 4 : 2); }))
                    return QString();
                if (!added)
                    return film;
                name = rows->item(3)->text();
                return pathOfRow(rows, 3);
            };
        } else if (change.startsWith(QLatin1String("service"))) {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            QVERIFY(activate(center));
            window = center;
            SourceList* rows = center->CenterList;
            list = BusReader::path(rows);
            focus = rows;
            rows->row(1)->choose();
            name = QStringLiteral("Another Entry");
            act = [rows, &name] { return BusReader::path(rows->AddItem(name, QImage(), QStringLiteral("another"))); };
        } else {
            PrefWindow* prefs = m_session->open();
            QVERIFY(activate(prefs));
            window = prefs;
            QComboBox* box = prefs->popSounds;
            focus = box;
            list = BusReader::path(box->view());
            QVERIFY(box->count() >= 2 && box->currentIndex() != box->count() - 1);
            name = QStringLiteral("Another Sound");
            act = [box, change, &name] {
                const int last = box->count() - 1;
                if (change.endsWith(QLatin1String("remove"))) {
                    const QString gone = pathOfRow(box->view(), last);
                    box->removeItem(last);
                    return gone;
                }
                const int at = change.endsWith(QLatin1String("first")) ? 0 : last + 1;
                box->insertItem(at, name);
                return pathOfRow(box->view(), at);
            };
        }
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(window));
        // The rows as a reader met them.
        QStringList before = m_reader->children(list);
        QVERIFY(before.size() >= 2);
        QStringList namesBefore;
        for (const QString& met : before)
            namesBefore << m_reader->name(met);
        QVERIFY(caughtUp(*m_reader, window));
        m_reader->events.clear();
        const QString row = act();
        QVERIFY(!row.isEmpty());
        QVERIFY(caughtUp(*m_reader, window));
        QStringList heard;
        for (const ReaderEvent& e : m_reader->events)
            if (e.member == QLatin1String("ChildrenChanged"))
                heard << QStringLiteral("%1 %2 at %3 on %4").arg(e.kind, e.data.toString()).arg(e.detail1).arg(e.path);
        QStringList now = m_reader->children(list);
        const qsizetype index = added ? now.indexOf(row) : before.indexOf(row);
        QVERIFY(index >= 0);
        const QString expected =
            QStringLiteral("%1 %2 at %3 on %4").arg(added ? QStringLiteral("add") : QStringLiteral("remove"), row).arg(index).arg(list);
        QCOMPARE(heard, QStringList{expected});
        // The others are the objects the reader met, in their order, named as they were.
        QCOMPARE(now.contains(row), added);
        if (added) {
            now.removeAll(row);
        } else {
            namesBefore.removeAt(before.indexOf(row));
            before.removeAll(row);
        }
        QCOMPARE(now, before);
        QStringList namesNow;
        for (const QString& met : now)
            namesNow << m_reader->name(met);
        QCOMPARE(namesNow, namesBefore);
        if (added)
            QCOMPARE(m_reader->name(row), name);
        // The focus stayed where it was: no event moved it, one object holds it.
        QVERIFY2(m_reader->focusTrail().isEmpty(), qPrintable(m_reader->names(m_reader->focusTrail())));
        QVERIFY(focus->hasFocus());
        const QStringList focused = m_reader->focused(BusReader::path(window));
        QCOMPARE(focused.size(), 1);
    }

    // A window's lists come whole with the window: no row is reported one by one while the window is
    // made (a reader would be flooded with a long list's rows), the list's children hold them all.
    void listsComeWholeWithTheirWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("preferences (templates, pop-ups)") << "preferences";
        QTest::newRow("service center") << "service";
    }
    void listsComeWholeWithTheirWindow()
    {
        QFETCH(QString, window);
        QWidget* list = nullptr;
        int rows = 0;
        // The program sends what a reader asked for before the window is made.
        QWidget marker;
        QVERIFY(m_reader->hearsUs(&marker));
        if (window == QLatin1String("preferences")) {
            for (const char* title : {"Tea", "Film", "Cake"}) {
                TemplateRow row;
                row.titel = QString::fromLatin1(title);
                QVERIFY(insertTemplate(*m_session->app()->TemplateDB, row));
            }
            PrefWindow* prefs = m_session->open();
            QVERIFY(QTest::qWaitForWindowExposed(prefs));
            list = prefs->TemplateList;
            rows = 3;
        } else {
            ServiceWindow* center = ServiceWindow::instance();
            center->Show();
            QVERIFY(QTest::qWaitForWindowExposed(center));
            list = center->CenterList;
            rows = center->CenterList->rowCount();
        }
        QVERIFY(caughtUp(*m_reader, list->window()));
        QVERIFY2(!m_reader->heardAny([](const ReaderEvent& e) { return e.member == QLatin1String("ChildrenChanged"); }),
                 qPrintable(m_reader->heardLog()));
        QVERIFY(m_reader->children(BusReader::path(list)).size() >= rows);
    }

    // A reader's focus request while a menu of the window is open (F10, or the menu's key), or a
    // pop-up's list, closes it first: the control asked for is then the one focused object, the keys
    // go to it, and Escape does not take the focus back to where it was before the menu opened.
    void focusRequestLeavesTheMenu_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("opener");
        QTest::addColumn<QString>("target");
        QTest::newRow("preferences, F10, a field") << "preferences" << "F10" << "field";
        QTest::newRow("preferences, Alt+H, a field") << "preferences" << "Alt" << "field";
        QTest::newRow("preferences, F10, a template row") << "preferences" << "F10" << "row";
        QTest::newRow("preferences, Alt+H, a template row") << "preferences" << "Alt" << "row";
        QTest::newRow("preferences, a pop-up's list, a field") << "preferences" << "pop-up" << "field";
        QTest::newRow("service center, F10, a field") << "service" << "F10" << "field";
        QTest::newRow("service center, Alt+H, an entry") << "service" << "Alt" << "row";
        QTest::newRow("about box, F10, a link") << "about" << "F10" << "field";
        QTest::newRow("about box, Alt+H, a link") << "about" << "Alt" << "field";
    }
    void focusRequestLeavesTheMenu()
    {
        QFETCH(QString, window);
        QFETCH(QString, opener);
        QFETCH(QString, target);
        QWidget* frame = nullptr;
        QWidget* below = nullptr;    // the control that has the focus as the menu opens
        QWidget* control = nullptr;  // the one that holds the focus the reader asks for
        QString asked;               // what the reader asks to focus
        if (window == QLatin1String("preferences")) {
            PrefWindow* prefs = openTemplates({"Tea", "Film"});
            QVERIFY(prefs);
            frame = prefs;
            below = opener == QLatin1String("pop-up") ? static_cast<QWidget*>(prefs->popTempType) : prefs->txtTempHours;
            control = target == QLatin1String("row") ? static_cast<QWidget*>(prefs->TemplateList) : prefs->txtTempTitel;
            asked = target == QLatin1String("row") ? pathOfRow(prefs->TemplateList, 1) : BusReader::path(control);
        } else if (window == QLatin1String("service")) {
            ServiceWindow* center = openBugReport();
            QVERIFY(center);
            frame = center;
            below = center->tBugName;
            control = target == QLatin1String("row") ? static_cast<QWidget*>(center->CenterList) : center->tBugEmail;
            asked = target == QLatin1String("row") ? BusReader::path(center->CenterList->row(5)) : BusReader::path(control);
        } else {
            ZOKAAboutBox* about = ZOKAAboutBox::instance();
            about->Show();
            QVERIFY(activate(about));
            frame = about;
            below = about->Label4;
            control = about->Label6;
            asked = BusReader::path(control);
        }
        const KeysSeen keys(control);
        below->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return below->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(frame));
        QPointer<QWidget> open;  // what holds the keys
        if (opener == QLatin1String("pop-up")) {
            auto* box = qobject_cast<QComboBox*>(below);
            QVERIFY(box);
            QTest::keyClick(box, Qt::Key_Space);
            open = box->view()->window();
            QVERIFY(m_reader->waitFor([&] { return open->isVisible() && box->view()->hasFocus(); }));
        } else {
            auto* bar = frame->findChild<QMenuBar*>();
            QVERIFY(bar && bar->actions().size() >= 2);
            QAction* title = opener == QLatin1String("F10") ? bar->actions().constFirst() : bar->actions().at(1);
            if (opener == QLatin1String("F10")) {
                QTest::keyClick(below, Qt::Key_F10);
            } else {
                const QKeySequence keysOfTitle = QKeySequence::mnemonic(title->text());
                QVERIFY(!keysOfTitle.isEmpty());
                QTest::keyClick(below, keysOfTitle[0].key(), keysOfTitle[0].keyboardModifiers());
            }
            open = title->menu();
            QVERIFY(m_reader->waitFor([&] { return title->menu()->isVisible() && title->menu()->activeAction(); }));
        }
        QVERIFY(caughtUp(*m_reader, frame));

        const QDBusMessage reply = m_reader->call(asked, QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY2(reply.arguments().value(0).toBool(), qPrintable(reply.errorMessage()));
        QVERIFY(m_reader->waitFor([&] { return control->hasFocus(); }));
        QVERIFY(caughtUp(*m_reader, frame));
        QVERIFY(!open->isVisible());
        QVERIFY(!QApplication::activePopupWidget());
        const QStringList focused = m_reader->focusedEverywhere();
        QVERIFY2(focused.size() == 1 && focused.constFirst().startsWith(asked + QLatin1Char(' ')),
                 qPrintable(QStringLiteral("asked for %1, focused: %2").arg(asked, focused.join(QLatin1String(", ")))));
        // Keys as the keyboard sends them (to the window, which hands them on): Escape reaches the
        // control, and the window's own answer to it (closing) is all it does.
        const QPointer<QWidget> before = below;
        QTest::keyClick(frame->windowHandle(), Qt::Key_Escape);
        QVERIFY2(m_reader->waitFor([&] { return keys.keys.contains(Qt::Key_Escape); }),
                 qPrintable(QStringLiteral("focus on %1").arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString())));
        QVERIFY(!before || !before->hasFocus());
        QVERIFY(!open || !open->isVisible());
    }

    // A reader's request on a window that is not active, whose activation is not granted (a modal
    // window holds the program), is dropped: it is not taken up when the user brings the window
    // forward a second later. Every request that waits for its window: a menu or a pop-up's list to
    // open, a row, an entry, a pop-up or a control of Qt's own to focus.
    void requestNotGrantedIsDropped_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("control");  // for a control's focus or a pop-up opened: which
        QTest::newRow("preferences: Help menu") << "preferences" << "menu" << "";
        QTest::newRow("service center: Help menu") << "service" << "menu" << "";
        QTest::newRow("about box: Help menu") << "about" << "menu" << "";
        QTest::newRow("preferences: a template row") << "preferences" << "row" << "";
        QTest::newRow("preferences: a pop-up") << "preferences" << "pop-up" << "";
        QTest::newRow("service center: an entry") << "service" << "row" << "";
        QTest::newRow("preferences: a pop-up's entry") << "preferences" << "entry" << "popTempType";
        QTest::newRow("preferences: Check for new Versions") << "updates page" << "focus" << "CheckBox1";
        QTest::newRow("preferences: a check box") << "general page" << "focus" << "chkShowTime";
        QTest::newRow("preferences: the title field") << "preferences" << "focus" << "txtTempTitel";
        QTest::newRow("preferences: the notes field") << "preferences" << "focus" << "txtTempNotes";
        QTest::newRow("preferences: Remove") << "preferences" << "focus" << "Remove";
        QTest::newRow("service center: a field") << "service" << "focus" << "tBugEmail";
        QTest::newRow("update window: Remind Me Later") << "update" << "focus" << "LaterButton";
        QTest::newRow("update window: Install Update") << "update" << "focus" << "InstallButton";
        QTest::newRow("preferences: a pop-up's list opened") << "general page" << "open" << "popSounds";
        QTest::newRow("timer window: a drawn pop-up's list opened") << "timer" << "open" << "NotificationMenu";
    }
    void requestNotGrantedIsDropped()
    {
        QFETCH(QString, window);
        QFETCH(QString, request);
        QFETCH(QString, control);
        QWidget* frame = nullptr;
        QWidget* asked = nullptr;  // the control that would take the focus
        QString at;                // what the reader acts on
        std::function<bool()> untouched = [] { return true; };
        std::unique_ptr<SilentServer> server;
        if (window == QLatin1String("preferences")) {
            PrefWindow* prefs = openTemplates({"Tea", "Film"});
            QVERIFY(prefs);
            frame = prefs;
            prefs->txtTempHours->setFocus(Qt::TabFocusReason);
            if (request == QLatin1String("row")) {
                asked = prefs->TemplateList;
                at = pathOfRow(prefs->TemplateList, 1);
                untouched = [prefs] { return prefs->TemplateList->currentRow() == 0; };
            } else if (request == QLatin1String("pop-up")) {
                asked = prefs->popTempType;
                at = BusReader::path(asked);
            }
        } else if (window.endsWith(QLatin1String("page"))) {
            PrefWindow* prefs = m_session->open();
            if (window == QLatin1String("updates page")) {
                clickToolItem(prefs, "update_pref");
                QVERIFY(waitForPage(prefs, 2));
            }
            QVERIFY(activate(prefs));
            frame = prefs;
            // The focus on another control of the page.
            (window == QLatin1String("updates page") ? static_cast<QWidget*>(prefs->PopupMenu1) : prefs->popKey)->setFocus(Qt::TabFocusReason);
        } else if (window == QLatin1String("service")) {
            ServiceWindow* center = openBugReport();
            QVERIFY(center);
            frame = center;
            center->tBugName->setFocus(Qt::TabFocusReason);
            if (request == QLatin1String("row")) {
                asked = center->CenterList;
                at = BusReader::path(center->CenterList->row(5));
                untouched = [center] { return center->CenterList->selectedItem() == center->CenterList->row(4); };
            }
        } else if (window == QLatin1String("update")) {
            server = std::make_unique<SilentServer>();
            QVERIFY(server->isListening());
            UpdateWindow* update = offerUpdate(*server);
            QVERIFY(activate(update));
            frame = update;
            update->SkipButton->setFocus(Qt::TabFocusReason);
        } else if (window == QLatin1String("timer")) {
            frame = openTimer();
            QVERIFY(frame);
            QVERIFY(activate(frame));
        } else {
            ZOKAAboutBox* about = ZOKAAboutBox::instance();
            about->Show();
            QVERIFY(activate(about));
            frame = about;
        }
        QWidget* list = nullptr;  // what a pop-up asked to open would open
        if (!control.isEmpty()) {
            if (control == QLatin1String("Remove"))
                asked = static_cast<PrefWindow*>(frame)->ActionBar1->removeButton();
            else if (control == QLatin1String("NotificationMenu"))
                asked = static_cast<QuorlinWindow*>(frame)->NotificationMenu();
            else
                asked = frame->findChild<QWidget*>(control);
            QVERIFY2(asked && asked->isVisible() && asked->isEnabled(), qPrintable(control));
            at = BusReader::path(asked);
            if (request == QLatin1String("entry")) {
                auto* box = qobject_cast<QComboBox*>(asked);
                QVERIFY(box && !box->view()->isVisible());
                at = pathOfRow(box->view(), (box->currentIndex() + 1) % box->count());
            } else if (request == QLatin1String("open")) {
                auto* box = qobject_cast<QComboBox*>(asked);
                list = box ? box->view()->window() : static_cast<QWidget*>(static_cast<PillButton*>(asked)->menu());
            }
        }
        QMenu* help = nullptr;
        if (request == QLatin1String("menu")) {
            auto* bar = frame->findChild<QMenuBar*>();
            QVERIFY(bar && bar->actions().size() >= 2);
            help = bar->actions().at(1)->menu();
            at = BusReader::path(bar->actions().at(1));
        }
        QVERIFY(m_reader->hearsUs(frame));
        // A modal window of the program's: the window asked for is not let become active.
        QDialog modal;
        modal.setWindowModality(Qt::ApplicationModal);
        QVERIFY(activate(&modal));
        QVERIFY(!frame->isActiveWindow());
        const QString action = help || list ? QAccessibleActionInterface::showMenuAction() : QAccessibleActionInterface::setFocusAction();
        QVERIFY(m_reader->act(at, action));
        QTest::qWait(int(kReaderRequestDroppedMs));
        QVERIFY(!frame->isActiveWindow());
        if (list)
            QVERIFY2(!list->isVisible(), "the list opened behind the modal window");
        modal.close();
        // The user brings the window forward.
        QVERIFY(activate(frame));
        QVERIFY(caughtUp(*m_reader, frame));
        QCoreApplication::processEvents();
        QVERIFY(caughtUp(*m_reader, frame));
        QVERIFY(!QApplication::activePopupWidget());
        if (help)
            QVERIFY(!help->isVisible());
        if (list)
            QVERIFY(!list->isVisible());
        if (asked)
            QVERIFY2(!asked->hasFocus(), qPrintable(asked->objectName()));
        QVERIFY(untouched());
    }

    // A reader's focus request on a control of a preferences page that is not shown changes nothing:
    // the control does not take the focus, the page stays, and a key typed goes where it went.
    void requestOnAPageNotShownChangesNothing_data()
    {
        QTest::addColumn<QString>("shown");  // the page shown, by its tool item
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("control");
        QTest::newRow("Sound:, templates shown") << "ToolItem3" << 1 << "popSounds";
        QTest::newRow("Check for new Versions, general shown") << "ToolItem1" << 0 << "CheckBox1";
        QTest::newRow("a template's title, updates shown") << "update_pref" << 2 << "txtTempTitel";
    }
    void requestOnAPageNotShownChangesNothing()
    {
        QFETCH(QString, shown);
        QFETCH(int, page);
        QFETCH(QString, control);
        PrefWindow* prefs = openTemplates({"Tea"});
        QVERIFY(prefs);
        clickToolItem(prefs, shown.toLatin1().constData());
        QVERIFY(waitForPage(prefs, page));
        QVERIFY(activate(prefs));
        auto* asked = prefs->findChild<QWidget*>(control);
        QVERIFY(asked && asked->isEnabled() && !asked->isVisible());
        QToolBar* bar = prefs->findChild<QToolBar*>();
        QWidget* tab = bar->widgetForAction(bar->findChild<QAction*>(shown));
        QVERIFY(tab);
        tab->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return tab->hasFocus(); }));
        const auto value = [asked]() -> QString {
            if (auto* box = qobject_cast<QComboBox*>(asked))
                return box->currentText();
            if (auto* line = qobject_cast<QLineEdit*>(asked))
                return line->text();
            return QString::number(static_cast<QAbstractButton*>(asked)->isChecked());
        };
        const QString before = value();
        QVERIFY(m_reader->hearsUs(prefs));
        m_reader->call(BusReader::path(asked), QStringLiteral("Component"), QStringLiteral("GrabFocus"));
        QVERIFY(caughtUp(*m_reader, prefs));
        QCoreApplication::processEvents();
        QVERIFY2(!asked->hasFocus(), qPrintable(control));
        QCOMPARE(QApplication::focusWidget(), tab);
        const KeysSeen atTab(tab), atAsked(asked);
        QTest::keyClick(prefs->windowHandle(), Qt::Key_T);
        QVERIFY(m_reader->waitFor([&] { return atTab.keys.contains(Qt::Key_T) || atAsked.keys.contains(Qt::Key_T); }));
        QVERIFY(atAsked.keys.isEmpty());
        QCOMPARE(value(), before);
        QVERIFY(waitForPage(prefs, page));
    }

private:
    // The service center, active, on its bug report (its entry chosen, its fields shown).
    ServiceWindow* openBugReport()
    {
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        if (!activate(center))
            return nullptr;
        center->CenterList->row(4)->choose();
        return m_reader->waitFor([&] { return center->tBugName->isVisible(); }) ? center : nullptr;
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderRequests)

#include "tst_readerrequests.moc"
