// Spell checking in the service center's message areas and the report viewer, against a tiny
// dictionary of the test's own (tests/spellcheck), found through a private Enchant configuration so
// that neither the machine's dictionaries nor the user's word list take part.
// Mouse clicks go through the window system as a user's do, so that a right-click makes a context menu.
#define QTEST_QPA_MOUSE_HANDLING
#include "controls/SpellCheckArea.h"
#include "core/Preferences.h"
#include "platform/SpellChecker.h"
#include "platform/SyslogClient.h"
#include "service/ServiceWindow.h"
#include "core/ZOKAServices.h"
#include "service/applicationInfos.h"
#include "support/TestApp.h"
#include "support/TestDictionary.h"

#include <QDialog>
#include <QDir>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>
#include <memory>

namespace {
// The words of a block that carry the spell-check underline.
QStringList markedWords(const QTextBlock& block)
{
    QStringList words;
    // Only ranges with the spell-check underline count, so any other formats on the layout are
    // ignored. Each range's start and length cut the word out of the block's text.
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
            words << block.text().mid(range.start, range.length);
    }
    return words;
}

QStringList markedWords(const QPlainTextEdit* area)
{
    QStringList words;
    // Block by block from the first, so the marks of every paragraph end up in one list.
    for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
        words << markedWords(block);
    return words;
}

bool enchantIsMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Reads the process's memory map, which only Linux provides. Once the library is loaded this
    // stays true, even with no checker alive. A map that fails to open reads as not loaded.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libenchant");
}

QAction* actionNamed(QMenu* menu, const QString& text)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// The context menu at a character of the area.
std::unique_ptr<QMenu> menuAt(QPlainTextEdit* area, int position)
{
    QTextCursor cursor(area->document());
    cursor.setPosition(position);
    // The point is the centre of the cursor rectangle just before the character, i.e. on the
    // character's left edge. The caller owns the returned menu.
    return std::unique_ptr<QMenu>(SpellCheckArea::contextMenu(area, area->cursorRect(cursor).center()));
}
} // namespace

class TestSpellCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // First: nothing before it may have loaded Enchant.
    void areasLoadTheDictionaryOnlyWhenNeeded();
    void checkerUsesTheGivenDictionary();
    void addedWordsGoToThePrivateList();
    void noDictionaryMarksNothing();
    void areasMarkWhileTyping_data();
    void areasMarkWhileTyping();
    void contextMenuReplacesAndAdds();
    void contextMenuOpensOnTheWord_data();
    void contextMenuOpensOnTheWord();
    void viewerMarksTheReport();
    void preferredLanguages_data();
    void preferredLanguages();
    void words_data();
    void words();

private:
    // The private Enchant configuration for the whole run. Words added to en_US are written to
    // en_US.dic in this folder.
    QTemporaryDir m_config;
    std::unique_ptr<TestApp> m_app;
    // Handed to ZOKAServices in init and replaced by a new one at each init. It writes under the
    // current TestApp's root.
    std::unique_ptr<SyslogClient> m_log;
};

void TestSpellCheck::initTestCase()
{
    QVERIFY(m_config.isValid());
    // Done once, before any test, so every SpellChecker finds only the test dictionary.
    QVERIFY(useTestDictionary(m_config.path()));
    // Nothing in the program loads Enchant before a text area needs it.
    QVERIFY(!SpellChecker::sharedExists());
}

void TestSpellCheck::init()
{
    // Each test gets a fresh TestApp and freshly initialised preferences. The system log is set
    // before any window is made.
    m_app = std::make_unique<TestApp>();
    Preferences::init();
    m_log = std::make_unique<SyslogClient>(QStringLiteral("test"), m_app->folders().root() + QStringLiteral("/no-log"));
    ZOKAServices::setSystemLog(m_log.get());
}

void TestSpellCheck::cleanup()
{
    // Both windows are closed, and deferred deletes are flushed, so that existing() and instance()
    // in the next test start from nothing.
    if (applicationInfos* viewer = applicationInfos::existing())
        viewer->close();
    if (ServiceWindow* w = ServiceWindow::existing())
        w->close();
    flushDeferredDeletes();
    // The log pointer is cleared before the app it writes under goes away.
    ZOKAServices::setSystemLog(nullptr);
    m_app.reset();
}

void TestSpellCheck::preferredLanguages_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QStringList>("languages");
    // The locale's own language comes first, then en_US, en_GB and en. The C locale yields only
    // the English entries.
    QTest::newRow("German") << "de_DE" << QStringList{"de_DE", "en_US", "en_GB", "en"};
    QTest::newRow("British") << "en_GB" << QStringList{"en_GB", "en_US", "en"};
    QTest::newRow("American") << "en_US" << QStringList{"en_US", "en_GB", "en"};
    QTest::newRow("C locale: English only") << "C" << QStringList{"en_US", "en_GB", "en"};
}

void TestSpellCheck::preferredLanguages()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, languages);
    QCOMPARE(SpellChecker::preferredLanguages(QLocale(locale)), languages);
}

void TestSpellCheck::words_data()
{
    using Words = QList<std::pair<int, int>>;
    QTest::addColumn<QString>("text");
    QTest::addColumn<Words>("words");
    // Pairs are (start, length): "world" begins at 7 and is 5 long.
    QTest::newRow("punctuation") << "Hello, world!" << Words{{0, 5}, {7, 5}};
    // Straight and curly apostrophes inside a word belong to it, but quotes around a word do not:
    // 'quoted' gives (12, 6).
    QTest::newRow("apostrophes inside words") << QString::fromUtf8("don't it’s 'quoted'") << Words{{0, 5}, {6, 4}, {12, 6}};
    // Tokens with digits or an underscore are dropped whole, so only "ok" at 14 remains.
    QTest::newRow("numbers and names are no words") << "abc123 x_y 42 ok" << Words{{14, 2}};
    QTest::newRow("hyphen parts") << "well-known" << Words{{0, 4}, {5, 5}};
    // "cafe" plus U+0301 is five UTF-16 units, counted as one word.
    QTest::newRow("combining accent") << QString::fromUtf8("cafe\u0301 noir") << Words{{0, 5}, {6, 4}};
    QTest::newRow("no-break space separates") << QString::fromUtf8("a\u00a0b") << Words{{0, 1}, {2, 1}};
    QTest::newRow("empty") << "" << Words{};
}

void TestSpellCheck::words()
{
    using Words = QList<std::pair<int, int>>;
    QFETCH(QString, text);
    QFETCH(Words, words);
    QCOMPARE(SpellHighlighter::words(text), words);
}

void TestSpellCheck::checkerUsesTheGivenDictionary()
{
    // With the C locale, en_US is the first entry the test dictionary serves.
    SpellChecker checker(SpellChecker::preferredLanguages(QLocale::c()));
    QVERIFY(checker.isAvailable());
    QCOMPARE(checker.language(), QStringLiteral("en_US"));
    QVERIFY(!checker.isMisspelt(QStringLiteral("hello")));
    QVERIFY(!checker.isMisspelt(QStringLiteral("message")));
    QVERIFY(checker.isMisspelt(QStringLiteral("mesage")));
    // Known to every English dictionary but not to the test's: the test's is the one in use.
    QVERIFY(checker.isMisspelt(QStringLiteral("colour")));
    // Suggestions come from the same dictionary, one edit away in both cases.
    QVERIFY(checker.suggestions(QStringLiteral("mesage")).contains(QStringLiteral("message")));
    QVERIFY(checker.suggestions(QStringLiteral("helo")).contains(QStringLiteral("hello")));
}

void TestSpellCheck::addedWordsGoToThePrivateList()
{
    SpellChecker checker({QStringLiteral("en_US")});
    // Exactly one dictionaryChanged signal is expected for the single add below.
    QSignalSpy changed(&checker, &SpellChecker::dictionaryChanged);
    QVERIFY(checker.isMisspelt(QStringLiteral("Restolo")));
    checker.addToDictionary(QStringLiteral("Restolo"));
    QVERIFY(!checker.isMisspelt(QStringLiteral("Restolo")));
    QCOMPARE(changed.count(), 1);

    // Kept in the private configuration's word list, and known to a checker made later.
    QFile list(m_config.filePath(QStringLiteral("en_US.dic")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    // The word list holds one word per line.
    QVERIFY(list.readAll().split('\n').contains("Restolo"));
    QVERIFY(!SpellChecker({QStringLiteral("en_US")}).isMisspelt(QStringLiteral("Restolo")));
    // Nothing was written where Enchant keeps the user's own list.
    QVERIFY(!QFileInfo::exists(QDir::homePath() + QStringLiteral("/.config/enchant")));
    QVERIFY(!QFileInfo::exists(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/enchant")));
}

void TestSpellCheck::noDictionaryMarksNothing()
{
    // Any warning fails the test: a missing dictionary must be handled silently.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // No dictionary exists for qz_QZ, so the checker is unavailable and acts as if every word were
    // right.
    SpellChecker checker({QStringLiteral("qz_QZ")});
    QVERIFY(!checker.isAvailable());
    QVERIFY(checker.language().isEmpty());
    QVERIFY(!checker.isMisspelt(QStringLiteral("mesage")));
    QVERIFY(checker.suggestions(QStringLiteral("mesage")).isEmpty());
    // Adding a word without a dictionary writes no word list.
    checker.addToDictionary(QStringLiteral("Restolo"));
    QVERIFY(!QFileInfo::exists(m_config.filePath(QStringLiteral("qz_QZ.dic"))));

    QTextDocument document(QStringLiteral("Thsi mesage\nhello wrld"));
    SpellHighlighter highlighter(&document, checker);
    highlighter.rehighlight();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        QVERIFY(markedWords(block).isEmpty());
    // No dialog may have been shown about the missing dictionary either.
    for (const QWidget* window : QApplication::topLevelWidgets())
        QVERIFY(!(window->isVisible() && qobject_cast<const QDialog*>(window)));
}

void TestSpellCheck::areasLoadTheDictionaryOnlyWhenNeeded()
{
    // This must run first. instance() builds and shows the window, yet no area has a highlighter
    // yet.
    ServiceWindow* w = ServiceWindow::instance();
    // Also once the window is on screen and the event loop has run its pending work.
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QTest::qWait(50);
    QVERIFY(!SpellChecker::sharedExists());
    QVERIFY(!enchantIsMapped());
    QVERIFY(!SpellCheckArea::highlighter(w->tBugSteps));

    // Page 1 holds tBugSteps. Merely showing the page does not load Enchant.
    w->CenterPanel->setCurrentIndex(1);
    QTest::qWait(50);
    QVERIFY(!SpellChecker::sharedExists());
    QVERIFY(!enchantIsMapped());
    // The first typed text creates the area's highlighter and the shared checker, which maps
    // libenchant.
    QTest::keyClicks(w->tBugSteps, QStringLiteral("the"));
    QVERIFY(SpellCheckArea::highlighter(w->tBugSteps));
    QVERIFY(SpellChecker::sharedExists());
    QVERIFY(enchantIsMapped());
    QCOMPARE(SpellChecker::shared().language(), QStringLiteral("en_US"));
}

void TestSpellCheck::areasMarkWhileTyping_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("area");
    // Pages of CenterPanel: the feedback area is on page 2, the two bug areas on page 1.
    QTest::newRow("feedback") << 2 << "tFeedbackDiscription";
    QTest::newRow("description") << 1 << "tBugDiscription";
    QTest::newRow("steps") << 1 << "tBugSteps";
}

void TestSpellCheck::areasMarkWhileTyping()
{
    QFETCH(int, page);
    QFETCH(QString, area);
    ServiceWindow* w = ServiceWindow::instance();
    w->CenterPanel->setCurrentIndex(page);
    auto* edit = w->findChild<QPlainTextEdit*>(area);
    QVERIFY(edit);
    QTest::keyClicks(edit, QStringLiteral("Thsi is the mesage"));
    // QTRY allows for marking that happens after the keystrokes. "the" and "is" are in the
    // dictionary.
    QTRY_COMPARE(markedWords(edit), (QStringList{"Thsi", "mesage"}));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClicks(edit, QStringLiteral("hello wrld, 2nd report"));
    // Marks are kept per line: the second line adds only "wrld", since "2nd" is no word.
    QCOMPARE(markedWords(edit), (QStringList{"Thsi", "mesage", "wrld"}));
    // Marks are the desktop's spell-check underline.
    const QTextLayout::FormatRange first = edit->document()->begin().layout()->formats().value(0);
    QCOMPARE(first.format.underlineStyle(), QTextCharFormat::SpellCheckUnderline);
    QCOMPARE(first.format.underlineColor(), QColor(Qt::red));

    // Mended while typing: the mark goes.
    QTest::keyClick(edit, Qt::Key_Home);
    // Home goes to the start of the second line. Seven steps right put the cursor between "w" and
    // "r" of "hello wrld", so typing "o" makes "world".
    for (int i = 0; i < 7; ++i)
        QTest::keyClick(edit, Qt::Key_Right);
    QTest::keyClicks(edit, QStringLiteral("o"));
    QCOMPARE(markedWords(edit), (QStringList{"Thsi", "mesage"}));
}

void TestSpellCheck::contextMenuReplacesAndAdds()
{
    ServiceWindow* w = ServiceWindow::instance();
    w->CenterPanel->setCurrentIndex(2);
    QPlainTextEdit* area = w->tFeedbackDiscription;
    QTest::keyClicks(area, QStringLiteral("the mesage to Zokaland"));
    // "Zokaland" is not in the test dictionary.
    QTRY_COMPARE(markedWords(area), (QStringList{"mesage", "Zokaland"}));

    // A right word: only the area's own entries.
    std::unique_ptr<QMenu> plain = menuAt(area, 1);
    QVERIFY(!actionNamed(plain.get(), QStringLiteral("Add to dictionary")));
    QVERIFY(!plain->actions().isEmpty());

    // Position 6 lies inside "mesage", which starts at 4.
    std::unique_ptr<QMenu> menu = menuAt(area, 6);
    QAction* suggestion = actionNamed(menu.get(), QStringLiteral("message"));
    QVERIFY(suggestion);
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Add to dictionary")));
    // Suggestions are listed above "Add to dictionary".
    QVERIFY(menu->actions().indexOf(suggestion) < menu->actions().indexOf(actionNamed(menu.get(), QStringLiteral("Add to dictionary"))));
    suggestion->trigger();
    QCOMPARE(ServiceWindow::typedText(area), QStringLiteral("the message to Zokaland"));
    QCOMPARE(markedWords(area), QStringList{"Zokaland"});

    // After the replacement, "Zokaland" spans 15 to 22, so position 17 lies inside it.
    std::unique_ptr<QMenu> unknown = menuAt(area, 17);
    QAction* add = actionNamed(unknown.get(), QStringLiteral("Add to dictionary"));
    QVERIFY(add);
    // Adding the word removes its mark and writes it to the private en_US list, while the text
    // stays unchanged.
    add->trigger();
    QCOMPARE(markedWords(area), QStringList());
    QCOMPARE(ServiceWindow::typedText(area), QStringLiteral("the message to Zokaland"));
    QFile list(m_config.filePath(QStringLiteral("en_US.dic")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QVERIFY(list.readAll().split('\n').contains("Zokaland"));
}

void TestSpellCheck::contextMenuOpensOnTheWord_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("at"); // 0: the word's first letter, 1: its middle, 2: its last letter
    for (const char* how : {"right-click", "Shift+F10"}) {
        QTest::addRow("%s at the start", how) << how << 0;
        QTest::addRow("%s in the middle", how) << how << 1;
        QTest::addRow("%s at the end", how) << how << 2;
    }
}

void TestSpellCheck::contextMenuOpensOnTheWord()
{
    QFETCH(QString, how);
    QFETCH(int, at);
    ServiceWindow* w = ServiceWindow::instance();
    w->CenterPanel->setCurrentIndex(2);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w));
    QPlainTextEdit* area = w->tFeedbackDiscription;
    area->setFocus();
    QTest::keyClicks(area, QStringLiteral("the mesage to"));
    QTRY_COMPARE(markedWords(area), QStringList{"mesage"});
    // In "the mesage to", the word "mesage" starts at 4 and is 6 long.
    constexpr int start = 4;
    constexpr int length = 6;
    QTextCursor cursor(area->document());
    if (how == QLatin1String("right-click")) {
        // On the left half of the first letter, between the middle letters, on the right half of the last.
        cursor.setPosition(start);
        const QRect first = area->cursorRect(cursor);
        cursor.setPosition(start + length);
        const QRect after = area->cursorRect(cursor);
        // The x offsets are 2 px in from the first letter's left edge, halfway between the word's
        // two edges, and 2 px before the edge after its last letter.
        const int x = at == 0 ? first.left() + 2 : at == 1 ? (first.left() + after.left()) / 2 : after.left() - 2;
        QTest::mouseClick(area->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(x, first.center().y()));
    } else {
        // Shift+F10 uses the text cursor, which is at 4, 7 or 10. Position 10 sits right after the
        // word, yet the menu must still find it.
        cursor.setPosition(at == 0 ? start : at == 1 ? start + length / 2 : start + length);
        area->setTextCursor(cursor);
        QTest::keyClick(area, Qt::Key_F10, Qt::ShiftModifier);
    }
    QMenu* menu = nullptr;
    // A menu opened by a real event becomes the active popup, possibly a little later, hence QTRY
    // and the assignment inside it.
    QTRY_VERIFY((menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())));
    QVERIFY(actionNamed(menu, QStringLiteral("message")));
    QVERIFY(actionNamed(menu, QStringLiteral("Add to dictionary")));
    // Closed here so that the popup does not hold input for later tests.
    menu->close();
}

void TestSpellCheck::viewerMarksTheReport()
{
    // instance() builds the viewer with its report; its details area already has a highlighter.
    applicationInfos* viewer = applicationInfos::instance();
    QPlainTextEdit* details = viewer->iDetails();
    QVERIFY(SpellCheckArea::highlighter(details));
    // The report's own label "Inteface" is not a word of the dictionary.
    QTextBlock block = details->document()->begin();
    // The label line is searched for because its place in the report is not fixed.
    while (block.isValid() && !block.text().startsWith(QLatin1String("Network Inteface count: ")))
        block = block.next();
    QVERIFY(block.isValid());
    QTRY_VERIFY(markedWords(block).contains(QStringLiteral("Inteface")));

    // Read-only: no replacements offered, but the word can be added.
    details->setPlainText(QStringLiteral("the mesage"));
    QTRY_COMPARE(markedWords(details), QStringList{"mesage"});
    std::unique_ptr<QMenu> menu = menuAt(details, 5);
    QVERIFY(actionNamed(menu.get(), QStringLiteral("Add to dictionary")));
    QVERIFY(!actionNamed(menu.get(), QStringLiteral("message")));
    const std::unique_ptr<QMenu> standard(details->createStandardContextMenu());
    // The read-only menu is the standard one plus exactly two more entries.
    QCOMPARE(menu->actions().size(), standard->actions().size() + 2);
}

QTEST_MAIN(TestSpellCheck)
#include "tst_spellcheck.moc"
