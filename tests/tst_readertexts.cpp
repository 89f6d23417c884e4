// What a screen reader hears and does on the accessibility bus while the keyboard works the program: the
// texts and the update window: read-only texts and their caret, spelling, the warning window, Install
// Update. The test is its own reader (support/BusReader.h), on a real X server of its own.
#include "support/ReaderBusTest.h"
#include "controls/PillButton.h"
#include "controls/PinnedColours.h"
#include "controls/SourceList.h"
#include "controls/SpellCheckArea.h"
#include "mainwindow/NotificationWindow.h"
#include "service/ServiceWindow.h"
#include "service/applicationInfos.h"
#include "support/SilentServer.h"
#include "support/TestDictionary.h"
#include "update/UpdateWindow.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextEdit>
#include <QTextDocument>
#include <QTextLayout>
#include <QtTest>

using Attributes = QMap<QString, QString>;

class TestReaderTexts : public ReaderBusTest {
    Q_OBJECT
private Q_SLOTS:
    // A read-only text counts its characters as its text has them.
    void readOnlyTextCountsItsCharacters()
    {
        applicationInfos* details = applicationInfos::instance();
        details->Show();
        const QString text = QStringLiteral("first line\nsecond line");
        details->iDetails()->setPlainText(text);
        QVERIFY(QTest::qWaitForWindowExposed(details));
        const QString at = BusReader::path(details->iDetails());
        QCOMPARE(m_reader->text(at), text);
        QCOMPARE(m_reader->property(m_reader->service(), at, QStringLiteral("org.a11y.atspi.Text"), QStringLiteral("CharacterCount")).toInt(),
                 int(text.size()));
    }
    // The read-only texts: the caret walks them, so a reader reads them line by line.
    void caretWalksReadOnlyText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("Application Details") << "Application Details";
        QTest::newRow("release notes") << "release notes";
        QTest::newRow("service center's release notes") << "service center";
    }
    void caretWalksReadOnlyText()
    {
        QFETCH(QString, text);
        QWidget* area = nullptr;
        if (text == QLatin1String("Application Details")) {
            applicationInfos* details = applicationInfos::instance();
            details->Show();
            details->iDetails()->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
            area = details->iDetails();
        } else if (text == QLatin1String("service center")) {
            ServiceWindow* center = openReleaseNotes();
            QVERIFY(center);
            center->TextArea1->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
            area = center->TextArea1;
        } else {
            UpdateWindow* update = UpdateWindow::instance();
            update->Init(QStringLiteral("1.1"), QString(), QStringLiteral("https://127.0.0.1:1/a.deb"), 10, QString(),
                         QStringLiteral("ZOKA Restolo"));
            update->web->setPlainText(QStringLiteral("first line\nsecond line\nthird line"));
            area = update->web;
        }
        QVERIFY(activate(area->window()));
        area->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return area->hasFocus(); }));
        const QString at = BusReader::path(area);
        const QTextDocument* document = area->findChild<QTextDocument*>();
        QVERIFY(document);
        // Laid out, as on screen, so that the caret has lines to move between.
        area->repaint();
        QVERIFY(m_reader->waitFor([&] { return document->lastBlock().layout()->lineCount() > 0; }));
        // The program hands each key to the reader first (as to a real one), so a key arrives a moment
        // after it is sent: each step waits for the caret to get where the key takes it.
        const int end = int(m_reader->text(at).size());
        QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
        QVERIFY(m_reader->waitFor([&] { return m_reader->caret(at) == end; }));
        int was = end;
        for (int line = 0; line < 2; ++line) {
            QTest::keyClick(area, Qt::Key_Up);
            QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) < was; }), "Up");
            was = m_reader->caret(at);
        }
        QVERIFY(was <= 10);  // on the first line
        QTest::keyClick(area, Qt::Key_Right);
        QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) == was + 1; }), "Right");
        QTest::keyClick(area, Qt::Key_Down);
        QVERIFY2(m_reader->waitFor([&] { return m_reader->caret(at) > was + 1; }), "Down");
        QCOMPARE(m_reader->text(at), QStringLiteral("first line\nsecond line\nthird line"));
    }
    // The service center's release notes are reached by Tab from the version pop-up, and left by Tab
    // and Shift+Tab: a read-only text that says it takes the focus and is heard taking it.
    void serviceNotesReachedByTab()
    {
        ServiceWindow* center = openReleaseNotes();
        QVERIFY(center);
        PillButton* version = center->PillButton3;
        version->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return version->hasFocus(); }));
        QVERIFY(m_reader->hearsUs(center));
        QVERIFY(caughtUp(*m_reader, center));
        m_reader->events.clear();
        const QString notes = BusReader::path(center->TextArea1);
        QTest::keyClick(version, Qt::Key_Tab);
        QVERIFY2(m_reader->waitFor([&] { return center->TextArea1->hasFocus(); }),
                 qPrintable(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString()));
        QVERIFY(caughtUp(*m_reader, center));
        QCOMPARE(m_reader->focusTrail(), QStringList{notes});
        const QList<int> states = m_reader->states(notes);
        QVERIFY(states.contains(AtspiState::Focusable) && states.contains(AtspiState::Focused));
        QVERIFY(states.contains(AtspiState::ReadOnly) && !states.contains(AtspiState::Editable));
        QCOMPARE(m_reader->text(notes), center->TextArea1->toPlainText());
        QTest::keyClick(center->TextArea1, Qt::Key_Backtab, Qt::ShiftModifier);
        QVERIFY(m_reader->waitFor([&] { return version->hasFocus(); }));
        QTest::keyClick(version, Qt::Key_Tab);
        QVERIFY(m_reader->waitFor([&] { return center->TextArea1->hasFocus(); }));
        QTest::keyClick(center->TextArea1, Qt::Key_Tab);
        QVERIFY(m_reader->waitFor([&] { return !center->TextArea1->hasFocus() && QApplication::focusWidget(); }));
        QCOMPARE(QApplication::focusWidget()->window(), center);
    }
    // A misspelt word carries "invalid: spelling" in the text attributes, where the underline is.
    void misspeltWordInTextAttributes()
    {
        QTemporaryDir config;
        QVERIFY(useTestDictionary(config.path()));
        QWidget window;
        auto* area = new QPlainTextEdit(&window);
        area->resize(300, 100);
        SpellCheckArea::enable(area);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        area->setFocus();
        const QString typed = QStringLiteral("this is a repotr");
        area->setPlainText(typed);
        const QString at = BusReader::path(area);
        const int word = int(typed.indexOf(QLatin1String("repotr")));
        QList<QVariant> run;
        QVERIFY(m_reader->waitFor([&] {
            run = m_reader->call(at, QStringLiteral("Text"), QStringLiteral("GetAttributeRun"), {word + 2, false}).arguments();
            return !run.isEmpty() && qdbus_cast<Attributes>(run.value(0)).value(QStringLiteral("invalid")) == QLatin1String("spelling");
        }));
        QCOMPARE(run.value(1).toInt(), word);
        QCOMPARE(run.value(2).toInt(), word + 6);
        const QList<QVariant> plain = m_reader->call(at, QStringLiteral("Text"), QStringLiteral("GetAttributeRun"), {1, false}).arguments();
        QVERIFY(!qdbus_cast<Attributes>(plain.value(0)).contains(QStringLiteral("invalid")));
        QCOMPARE(plain.value(2).toInt(), word);
        qunsetenv("ENCHANT_CONFIG_DIR");
    }
    // The warning window's new lines are announced: its name and description change.
    void noticeAnnouncesNewLines()
    {
        NotificationWindow* notice = NotificationWindow::instance();
        notice->MessageLabel()->setText(QStringLiteral("Shutdown in:"));
        notice->timeLabel()->setText(QStringLiteral("10 Minutes"));
        notice->Show();
        QVERIFY(QTest::qWaitForWindowExposed(notice));
        // Heard through a line of it, so that no event of the window's own is in the air.
        QVERIFY(m_reader->hearsUs(notice->MessageLabel()));
        m_reader->events.clear();
        notice->MessageLabel()->setText(QStringLiteral("Log Out in:"));
        notice->timeLabel()->setText(QStringLiteral("5 Minutes"));
        notice->Show();
        const QString at = BusReader::path(notice);
        for (const char* kind : {"accessible-name", "accessible-description"})
            QVERIFY2(m_reader->waitFor([&] {
                         return m_reader->heardAny([&](const ReaderEvent& e) { return e.path == at && e.kind == QLatin1String(kind); });
                     }),
                     kind);
        QCOMPARE(m_reader->name(at), QStringLiteral("Log Out in:"));
        QCOMPARE(m_reader->property(m_reader->service(), at, QStringLiteral("org.a11y.atspi.Accessible"), QStringLiteral("Description")).toString(),
                 QStringLiteral("5 Minutes"));
        notice->close();
    }
    // The release notes' links read on the notes' background under a dark theme whose link colour
    // is too dark (Adwaita-dark: #308cc6 on #242424, 4.21:1).
    void releaseNotesLinkReads()
    {
        const QPalette before = QApplication::palette();
        QPalette dark = before;
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            dark.setColor(group, QPalette::Window, QColor(0x24, 0x24, 0x24));
            dark.setColor(group, QPalette::Base, QColor(0x24, 0x24, 0x24));
            dark.setColor(group, QPalette::Link, QColor(0x30, 0x8c, 0xc6));
        }
        QApplication::setPalette(dark);
        UpdateWindow* update = UpdateWindow::instance();
        update->web->setHtml(QStringLiteral("<p>Fixed. <a href=\"https://127.0.0.1/more\">more</a></p>"));
        const QPalette shown = update->web->palette();
        QApplication::setPalette(before);
        QVERIFY2(PinnedColours::contrastRatio(shown.color(QPalette::Active, QPalette::Link), shown.color(QPalette::Active, QPalette::Base)) >= 4.5,
                 qPrintable(shown.color(QPalette::Link).name()));
        update->close();
    }
    // Install Update: the focus waits while the buttons hide, then goes to Cancel, never to the buttons
    // that hide or to the notes.
    void installFocusesCancel()
    {
        SilentServer server;
        QVERIFY(server.isListening());
        UpdateWindow* update = offerUpdate(server);
        QVERIFY(activate(update));
        QVERIFY(m_reader->hearsUs(update));
        update->InstallButton->setFocus(Qt::TabFocusReason);
        QVERIFY(m_reader->waitFor([&] { return update->InstallButton->hasFocus(); }));
        const QString install = BusReader::path(update->InstallButton), cancel = BusReader::path(update->CancelButton);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(install); }));
        QTest::keyClick(update->InstallButton, Qt::Key_Space);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrailAfter(install).contains(cancel); }));
        const QStringList trail = m_reader->focusTrailAfter(install);
        for (QWidget* hidden : std::initializer_list<QWidget*>{update->LaterButton, update->SkipButton, update->web})
            QVERIFY2(!trail.contains(BusReader::path(hidden)), qPrintable(m_reader->names(trail)));
        QCOMPARE(trail.last(), cancel);
        QCOMPARE(QApplication::focusWidget(), update->CancelButton);
        update->CancelButton->click();
    }
    // However Install Update is pressed, the focus goes to the progress bar and then to Cancel, as
    // it does from the button: Return from the notes (where the focus is when the window opens) or a
    // reader's press of the button.
    void updateInstallMovesTheFocus_data()
    {
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return from the notes") << true;
        QTest::newRow("a reader's press") << false;
    }
    void updateInstallMovesTheFocus()
    {
        QFETCH(bool, byReturn);
        SilentServer server;
        QVERIFY(server.isListening());
        UpdateWindow* update = offerUpdate(server);
        QVERIFY(activate(update));
        QVERIFY(m_reader->hearsUs(update));
        update->web->setFocus(Qt::TabFocusReason);
        const QString notes = BusReader::path(update->web), bar = BusReader::path(update->bar),
                      cancel = BusReader::path(update->CancelButton);
        QVERIFY(m_reader->waitFor([&] { return m_reader->focusTrail().contains(notes); }));
        if (byReturn)
            QTest::keyClick(update->web, Qt::Key_Return);
        else
            QVERIFY(m_reader->press(BusReader::path(update->InstallButton)));
        QVERIFY2(m_reader->waitFor([&] { return m_reader->focusTrailAfter(notes).contains(cancel); }),
                 qPrintable(m_reader->names(m_reader->focusTrailAfter(notes))));
        QCOMPARE(m_reader->focusTrailAfter(notes), (QStringList{bar, cancel}));
        QCOMPARE(QApplication::focusWidget(), update->CancelButton);
        update->CancelButton->click();
    }

private:
    // The service center, active, on its release notes.
    ServiceWindow* openReleaseNotes()
    {
        ServiceWindow* center = ServiceWindow::instance();
        center->Show();
        if (!activate(center))
            return nullptr;
        for (int i = 0; i < center->CenterList->rowCount(); ++i)
            if (center->CenterList->row(i)->rowTag() == QLatin1String("releasenotes"))
                center->CenterList->row(i)->choose();
        return m_reader->waitFor([&] { return center->TextArea1->isVisible(); }) ? center : nullptr;
    }
};

RESTOLO_READER_BUS_TEST_MAIN(TestReaderTexts)

#include "tst_readertexts.moc"
