// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// template editor: fields a reader fills, the list's keys. The test is its own reader
// (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "app/App.h"
#include "controls/ActionBar.h"
#include "platform/SqliteDb.h"
#include "preferences/PrefWindow.h"
#include "support/TemplateRows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QToolButton>
#include <map>
#include <QtTest>

class TestReaderTemplates : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // A template field a reader fills through its editable text (no key, so no textEdited), with the
    // focus in it or not, is the user's edit: the title renames its row at once, and every field is
    // stored when the window closes.
    void prefsTemplateFieldSetByReaderIsStored_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("focused");
        QTest::newRow("title") << "txtTempTitel" << "Nap" << true;
        QTest::newRow("hours") << "txtTempHours" << "12" << true;
        QTest::newRow("minutes") << "txtTempMinutes" << "45" << true;
        QTest::newRow("notes") << "txtTempNotes" << "A note" << true;
        // A reader edits a field where it is, wherever the keyboard focus is.
        QTest::newRow("title, focus elsewhere") << "txtTempTitel" << "Nap" << false;
        QTest::newRow("hours, focus elsewhere") << "txtTempHours" << "12" << false;
        QTest::newRow("minutes, focus elsewhere") << "txtTempMinutes" << "45" << false;
        QTest::newRow("notes, focus elsewhere") << "txtTempNotes" << "A note" << false;
    }
    void prefsTemplateFieldSetByReaderIsStored()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(bool, focused);
        const auto openTemplates = [this] {
            PrefWindow* prefs = m_session->open();
            clickToolItem(prefs, "ToolItem3");
            return waitForPage(prefs, 1) && activate(prefs) ? prefs : nullptr;
        };
        PrefWindow* prefs = openTemplates();
        QVERIFY(prefs);
        prefs->ActionBar1->addButton()->click();
        QTRY_COMPARE(prefs->TemplateList->count(), 1);
        const auto shown = [&field](PrefWindow* window) {
            QWidget* control = window->findChild<QWidget*>(field);
            auto* line = qobject_cast<QLineEdit*>(control);
            return line ? line->text() : qobject_cast<QPlainTextEdit*>(control)->toPlainText();
        };
        QVERIFY(shown(prefs) != text);
        QWidget* control = prefs->findChild<QWidget*>(field);
        QWidget* focus = focused ? control : prefs->popTempType;
        focus->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return focus->hasFocus(); }));
        const QList<QVariant> reply =
            m_reader->call(BusReader::path(control), QStringLiteral("EditableText"), QStringLiteral("SetTextContents"), {text}).arguments();
        QVERIFY2(reply.value(0).toBool(), qPrintable(reply.value(0).toString()));
        QCOMPARE(shown(prefs), text);
        if (field == QLatin1String("txtTempTitel"))
            QCOMPARE(prefs->TemplateList->item(0)->text(), text);
        m_session->closeWindow();
        prefs = openTemplates();
        QVERIFY(prefs);
        QCOMPARE(shown(prefs), text);
    }
    // However the template list's current row moves with the keys (arrows, Home, End, the page keys,
    // type-ahead), the editor shows the highlighted template, and typing in the title changes that one
    // and leaves the other as stored.
    void templateListKeysChooseTheEditedTemplate_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("Down") << QStringList{"Down"} << "Film";
        QTest::newRow("Down, Up") << QStringList{"Down", "Up"} << "Tea";
        QTest::newRow("Down, Home") << QStringList{"Down", "Home"} << "Tea";
        QTest::newRow("End") << QStringList{"End"} << "Film";
        QTest::newRow("Down, Page Up") << QStringList{"Down", "PageUp"} << "Tea";
        QTest::newRow("Page Down") << QStringList{"PageDown"} << "Film";
        QTest::newRow("Down, type-ahead T") << QStringList{"Down", "T"} << "Tea";
        QTest::newRow("type-ahead F") << QStringList{"F"} << "Film";
    }
    void templateListKeysChooseTheEditedTemplate()
    {
        QFETCH(QStringList, keys);
        QFETCH(QString, chosen);
        const QStringList titles{"Tea", "Film"};
        for (const QString& title : titles) {
            TemplateRow row;
            row.titel = title;
            QVERIFY(insertTemplate(*m_session->app()->TemplateDB, row));
        }
        PrefWindow* prefs = m_session->open();
        clickToolItem(prefs, "ToolItem3");
        QVERIFY(waitForPage(prefs, 1));
        QVERIFY(activate(prefs));
        QListWidget* list = prefs->TemplateList;
        QCOMPARE(list->count(), 2);
        list->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return list->hasFocus(); }));
        // Each key of the table moves the highlight to the other of the two rows; a key reaches the
        // program once the accessibility bus has offered it to the readers.
        const std::map<QString, std::pair<Qt::Key, int>> named{{"Down", {Qt::Key_Down, 1}}, {"Up", {Qt::Key_Up, 0}},
            {"Home", {Qt::Key_Home, 0}}, {"End", {Qt::Key_End, 1}}, {"PageUp", {Qt::Key_PageUp, 0}},
            {"PageDown", {Qt::Key_PageDown, 1}}, {"T", {Qt::Key_T, 0}}, {"F", {Qt::Key_F, 1}}};
        for (const QString& key : keys) {
            const auto [code, to] = named.at(key);
            QTest::keyClick(list, code);
            QVERIFY2(m_reader->waitFor([&] { return list->currentRow() == to; }), qPrintable(key));
        }
        const int row = int(titles.indexOf(chosen));
        QCOMPARE(list->currentRow(), row);
        // What the reader finds: the chosen row highlighted, its template in the editor.
        const QStringList rows = m_reader->children(BusReader::path(list));
        QCOMPARE(rows.size(), 2);
        QVERIFY(m_reader->waitFor([&] { return m_reader->states(rows.at(row)).contains(AtspiState::Selected); }));
        QVERIFY(!m_reader->states(rows.at(1 - row)).contains(AtspiState::Selected));
        QCOMPARE(m_reader->text(BusReader::path(prefs->txtTempTitel)), chosen);

        prefs->txtTempTitel->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->hasFocus(); }));
        prefs->txtTempTitel->end(false);
        QTest::keyClicks(prefs->txtTempTitel, QStringLiteral("Z"));
        QVERIFY(m_reader->waitFor([&] { return prefs->txtTempTitel->text().endsWith(QLatin1Char('Z')); }));
        QCOMPARE(list->currentRow(), row);
        QCOMPARE(list->item(row)->text(), chosen + QLatin1Char('Z'));
        QCOMPARE(list->item(1 - row)->text(), titles.at(1 - row));
        m_session->closeWindow();
        QStringList stored;
        auto query = m_session->app()->TemplateDB->select(QStringLiteral("SELECT titel FROM quorlin_templates ORDER BY quorlin_id"));
        while (query && query->next())
            stored << query->text(0);
        QStringList expected = titles;
        expected[row] += QLatin1Char('Z');
        QCOMPARE(stored, expected);
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderTemplates)

#include "tst_readertemplates.moc"
