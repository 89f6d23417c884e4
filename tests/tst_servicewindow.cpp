// The service center window: its frame, source list and pages, what the forms fill in, the release
// notes, the remembered place, and what a screen reader finds and can press.
#include "controls/NativeButton.h"
#include "controls/PillButton.h"
#include "controls/SourceList.h"
#include "core/AppInfo.h"
#include "core/Preferences.h"
#include "platform/MessageDialog.h"
#include "platform/SyslogClient.h"
#include "service/ServiceLang.h"
#include "service/ServiceWindow.h"
#include "service/ZOKASenderButton.h"
#include "core/ZOKAServices.h"
#include "service/applicationInfos.h"
#include "support/TestApp.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextEdit>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {
// Lists the menu rows of a pill button in order, writing each separator as "-" so that a test can
// compare a whole menu against one string list.
QStringList rowTexts(const PillButton* pill)
{
    QStringList rows;
    for (const QAction* action : pill->menu()->actions())
        rows << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return rows;
}

// Triggers every menu action whose text matches exactly, as a user picking that row would. If no
// row matches, nothing happens and the caption stays as it was.
void chooseRow(PillButton* pill, const QString& text)
{
    for (QAction* action : pill->menu()->actions()) {
        if (action->text() == text)
            action->trigger();
    }
}

// Walks the source list rows from the top and returns the first row whose tag matches, or null
// when none does. Titles and dividers have empty tags, so the tags "releasenotes", "bugreport" and
// "feedback" pick out one item each.
SourceListRow* rowTagged(ServiceWindow* w, const QString& tag)
{
    for (int i = 0; i < w->CenterList->rowCount(); ++i) {
        if (w->CenterList->row(i)->rowTag() == tag)
            return w->CenterList->row(i);
    }
    return nullptr;
}

// Finds an accessible object by role and name below the given one, as a screen reader walks the tree.
QAccessibleInterface* findAccessible(QAccessibleInterface* from, QAccessible::Role role, const QString& name)
{
    if (!from)
        return nullptr;
    // Checks the node itself before its children, so the search is depth-first in tree order and
    // returns the first match. A name shared by a heading and a list item is still told apart by
    // the role.
    if (from->role() == role && from->text(QAccessible::Name) == name)
        return from;
    for (int i = 0; i < from->childCount(); ++i) {
        if (QAccessibleInterface* found = findAccessible(from->child(i), role, name))
            return found;
    }
    return nullptr;
}

// Gives the top-left corner that centres the 878 x 570 content on the primary screen's available
// area, since 439 and 285 are half of those sizes. For example, a 1920 x 1080 area gives (960 -
// 439, 540 - 285) = (521, 255).
QPoint centred()
{
    const QSize area = QGuiApplication::primaryScreen()->availableGeometry().size();
    return {int(area.width() / 2.0 - 439.0), int(area.height() / 2.0 - 285.0)};
}

// Whether the bold run of the text area covers exactly the first n characters.
int boldLength(QTextEdit* area)
{
    // The cursor's char format is that of the character just before its position, so position n +
    // 1 reads character n.
    QTextCursor cursor(area->document());
    int n = 0;
    for (;; ++n) {
        cursor.setPosition(n + 1);
        // Once n + 1 passes the end of the document, the cursor does not land there. The position
        // check then ends the loop, so text that is bold throughout returns its full length. For
        // "V1\nnew" that length is 6.
        if (cursor.position() != n + 1 || cursor.charFormat().fontWeight() != QFont::Bold)
            return n;
    }
}
} // namespace

class TestServiceWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void frameAndList();
    void choosingAnEntrySwitchesThePage_data();
    void choosingAnEntrySwitchesThePage();
    void screenReaderChoosesAndPresses();
    void formsArePrefilled();
    void productName_data();
    void productName();
    void classificationPills();
    void typedTextSurvivesPageSwitches();
    void fieldsHaveNoLengthLimit_data();
    void fieldsHaveNoLengthLimit();
    void messageTextIsSentAsTyped_data();
    void messageTextIsSentAsTyped();
    void everyTypedLineEndIsALineFeed();
    void reportButtonOpensOneViewer();
    void sendButtonsFillTheirHosts();
    void sidePanelColour();
    void releaseNotesPage();
    void releaseNotesBoldRun_data();
    void releaseNotesBoldRun();
    void placement_data();
    void placement();
    void movesAreRemembered();
    void reopenedWindowStartsAfresh();

private:
    // Each test gets a fresh TestApp from init, and cleanup resets it last, after the windows that
    // use it have been closed and deleted.
    std::unique_ptr<TestApp> m_app;
    // Registered as the system log for the length of a test. It is unregistered in cleanup and
    // replaced by the next init.
    std::unique_ptr<SyslogClient> m_log;
    // Collects the text of every message box shown during the current test. The message answerer
    // in init fills it.
    QStringList m_cautions;
};

void TestServiceWindow::init()
{
    m_app = std::make_unique<TestApp>();
    Preferences::init();
    // The log path lies under the test's own root folder, so every test writes its log somewhere
    // fresh.
    m_log = std::make_unique<SyslogClient>(QStringLiteral("test"), m_app->folders().root() + QStringLiteral("/no-log"));
    ZOKAServices::setSystemLog(m_log.get());
    m_cautions.clear();
    // The answerer stands in for a user: it records the box text and presses the box's first
    // button. A caution dialog therefore returns at once instead of blocking the test.
    MessageDialog::setAnswerer([this](QMessageBox& box) -> QAbstractButton* {
        m_cautions << box.text();
        return box.buttons().value(0);
    });
}

void TestServiceWindow::cleanup()
{
    // The info viewer is closed before the service window it belongs to. Any test that opened
    // either one therefore leaves nothing behind for the next.
    if (applicationInfos* viewer = applicationInfos::existing())
        viewer->close();
    if (ServiceWindow* w = ServiceWindow::existing())
        w->close();
    // Closing only schedules the deletion. Flushing here ensures that existing() is null and that
    // the next instance() builds a new window.
    flushDeferredDeletes();
    MessageDialog::setAnswerer({});
    ZOKAServices::setSystemLog(nullptr);
    // formsArePrefilled sets EMAIL, so it is cleared here to keep other tests from seeing an
    // address in their forms.
    qunsetenv("EMAIL");
    m_app.reset();
}

void TestServiceWindow::frameAndList()
{
    ServiceWindow* w = ServiceWindow::instance();
    QCOMPARE(w->windowTitle(), QStringLiteral("ZOKA Software - Service Center"));
    QCOMPARE(w->content()->size(), QSize(878, 570));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    QCOMPARE(w->minimumSize(), w->maximumSize());
    QVERIFY(w->isVisible());
    // The list spans x = -1 to 248 and the panel starts at 249 and ends at 877. Both begin one
    // pixel above the content and stop at its bottom edge, 570.
    QCOMPARE(w->CenterList->geometry(), QRect(-1, -1, 250, 571));
    QCOMPARE(w->CenterPanel->geometry(), QRect(249, -1, 629, 571));
    QCOMPARE(w->CenterPanel->count(), 4);
    QCOMPARE(w->CenterPanel->currentIndex(), 0);
    QVERIFY(!w->Canvas1->pixmap().isNull());
    QCOMPARE(w->Canvas1->size(), QSize(500, 94));

    // The rows run in this order: a title, an item, an empty divider, a title and two items. Only
    // items carry tags, and only items lead to a page.
    const QStringList shown = {"APPLICATION INFORMATIONS", "Release Notes", "", "ZOKA SERVICES", "Create A Bugreport",
                               "Create A Feedback"};
    const QStringList tags = {"", "releasenotes", "", "", "bugreport", "feedback"};
    const QList<SourceListRow::Kind> kinds = {SourceListRow::Kind::Title, SourceListRow::Kind::Item,
                                              SourceListRow::Kind::Divider, SourceListRow::Kind::Title,
                                              SourceListRow::Kind::Item, SourceListRow::Kind::Item};
    QCOMPARE(w->CenterList->rowCount(), 6);
    for (int i = 0; i < 6; ++i) {
        QCOMPARE(w->CenterList->row(i)->shownText(), shown.at(i));
        QCOMPARE(w->CenterList->row(i)->rowTag(), tags.at(i));
        QCOMPARE(w->CenterList->row(i)->kind(), kinds.at(i));
    }
    // The row's text() is the language string, while the check above tested shownText(), so both
    // views of the row are checked.
    QCOMPARE(w->CenterList->row(5)->text(), ServiceLang::service_list_item_feddback());
    // On opening, no row is selected and the panel shows page 0, which none of the items leads to.
    QCOMPARE(w->CenterList->selectedItem(), nullptr);
    QCOMPARE(w->CenterList->BackgroundColor, QColor(221, 227, 234));
    QCOMPARE(w->CenterList->rowHeight, 38);
}

void TestServiceWindow::choosingAnEntrySwitchesThePage_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<int>("page");
    QTest::newRow("release notes") << "releasenotes" << 3;
    QTest::newRow("bug report") << "bugreport" << 1;
    QTest::newRow("feedback") << "feedback" << 2;
}

void TestServiceWindow::choosingAnEntrySwitchesThePage()
{
    QFETCH(QString, tag);
    QFETCH(int, page);
    ServiceWindow* w = ServiceWindow::instance();
    SourceListRow* row = rowTagged(w, tag);
    // The click lands 40 pixels in and at half the row's height, so it hits the row rather than
    // its edge.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(40, row->height() / 2));
    QCOMPARE(w->CenterPanel->currentIndex(), page);
    QCOMPARE(w->CenterList->selectedItem(), row);
    // Clicking a title changes nothing.
    QTest::mouseClick(w->CenterList->row(0), Qt::LeftButton);
    QCOMPARE(w->CenterPanel->currentIndex(), page);
    // The arrow keys walk the items, over titles and dividers.
    QTest::keyClick(w->CenterList, Qt::Key_Up);
    // Up moves to the previous item and skips titles and dividers. From feedback (page 2) it
    // reaches bug report (page 1), and from bug report it reaches release notes (page 3). From
    // release notes, the first item, it stays on page 3.
    QCOMPARE(w->CenterPanel->currentIndex(), page == 3 ? 3 : page == 1 ? 3 : 1);
}

void TestServiceWindow::screenReaderChoosesAndPresses()
{
    ServiceWindow* w = ServiceWindow::instance();
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(w);
    QAccessibleInterface* entry = findAccessible(window, QAccessible::ListItem, QStringLiteral("Create A Feedback"));
    QVERIFY(entry);
    // Before it is pressed, the entry is selectable but not selected.
    QVERIFY(entry->state().selectable);
    QVERIFY(!entry->state().selected);
    // Pressed to choose it; the focus asked for, as the keys give it.
    QCOMPARE(entry->actionInterface()->actionNames(),
             (QStringList{QAccessibleActionInterface::pressAction(), QAccessibleActionInterface::setFocusAction()}));
    entry->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressing through the screen reader goes the same way as a click: the feedback page (index 2)
    // is shown and the entry is marked selected.
    QCOMPARE(w->CenterPanel->currentIndex(), 2);
    QVERIFY(entry->state().selected);
    // Titles are exposed as headings, so a screen reader can tell them from items that can be
    // chosen.
    QVERIFY(findAccessible(window, QAccessible::Heading, QStringLiteral("ZOKA SERVICES")));
    QCOMPARE(QAccessible::queryAccessibleInterface(w->CenterList)->role(), QAccessible::List);

    QAccessibleInterface* send = findAccessible(window, QAccessible::Button, QStringLiteral("Send Feedback"));
    QVERIFY(send);
    QVERIFY(send->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
    // The forms are still empty here, so sending must stop at the caution dialog instead of
    // sending.
    send->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    // Pressed (Qt animates the click) with an empty form: the caution dialog answers.
    QTRY_COMPARE(m_cautions, QStringList{ServiceLang::service_warning_feedback()});
}

void TestServiceWindow::formsArePrefilled()
{
    // The address is read from EMAIL when the window is built, so the variable must be set before
    // instance().
    qputenv("EMAIL", "first@example.org");
    ServiceWindow* w = ServiceWindow::instance();
    QCOMPARE(w->tFeedbackEmail->text(), QStringLiteral("first@example.org"));
    QCOMPARE(w->tBugEmail->text(), QStringLiteral("first@example.org"));
    QVERIFY(!w->tFeedbackName->text().isEmpty());
    QCOMPARE(w->tBugName->text(), w->tFeedbackName->text());
    QCOMPARE(w->tFeedbackCompany->text(), QString());
    const QRegularExpression version(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+ \\(Build: \\d+\\)$"));
    QVERIFY(version.match(w->LFeedbackVersion->text()).hasMatch());
    QCOMPARE(w->LBugVersion->text(), w->LFeedbackVersion->text());
    // The version line is built from the four AppInfo numbers in the order major, minor, bug and
    // build.
    QCOMPARE(w->LBugVersion->text(), QStringLiteral("Version: %1.%2.%3 (Build: %4)")
                                         .arg(AppInfo::MajorVersion()).arg(AppInfo::MinorVersion())
                                         .arg(AppInfo::BugVersion()).arg(AppInfo::NonReleaseVersion()));
    QCOMPARE(w->lFeedbackProduct->text(), ServiceWindow::productName(QCoreApplication::applicationName()));
    QCOMPARE(w->lBugProduct->text(), w->lFeedbackProduct->text());
    for (QCheckBox* box : {w->checkFeedbackPersonalInfo, w->checkFeedbackAppInfo, w->checkBugPersonalInfo, w->checkBugAppInfo})
        QVERIFY(!box->isChecked());
    // The window is closed and deleted so that the next instance() builds a new one, which reads
    // EMAIL again.
    w->close();
    flushDeferredDeletes();

    // No address known: both fields stay empty and the rest is filled.
    qunsetenv("EMAIL");
    w = ServiceWindow::instance();
    QCOMPARE(w->tFeedbackEmail->text(), QString());
    QCOMPARE(w->tBugEmail->text(), QString());
    QVERIFY(!w->tFeedbackName->text().isEmpty());
    // An empty address does not lead to a caution dialog when the window opens.
    QCOMPARE(m_cautions, QStringList());
}

void TestServiceWindow::productName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("product");
    // The product name is the part before the first point. With no point it is the whole name,
    // "a.b.c" gives "a", and a leading point gives an empty name.
    QTest::newRow("no point") << "ZOKA Restolo" << "ZOKA Restolo";
    QTest::newRow("an extension") << "ZOKA Restolo.app" << "ZOKA Restolo";
    QTest::newRow("several points") << "a.b.c" << "a";
    QTest::newRow("leading point") << ".hidden" << "";
}

void TestServiceWindow::productName()
{
    QFETCH(QString, name);
    QFETCH(QString, product);
    QCOMPARE(ServiceWindow::productName(name), product);
}

void TestServiceWindow::classificationPills()
{
    ServiceWindow* w = ServiceWindow::instance();
    // Each classification pill starts on the first row of its menu.
    QCOMPARE(rowTexts(w->PFeedbackClassification), (QStringList{"Feedback", "Feature Request", "Suggestion"}));
    QCOMPARE(w->PFeedbackClassification->caption(), QStringLiteral("Feedback"));
    QCOMPARE(rowTexts(w->PBugClassification),
             (QStringList{"Crash", "Application freezed", "Data loss", "Security Problem", "Performance",
                          "User Interface", "Userbility", "Bug", "Important Bug"}));
    QCOMPARE(w->PBugClassification->caption(), QStringLiteral("Crash"));
    QVERIFY(w->PBugClassification->hasMenu());
    chooseRow(w->PBugClassification, QStringLiteral("Data loss"));
    QCOMPARE(w->PBugClassification->caption(), QStringLiteral("Data loss"));
    // Choosing a bug classification leaves the feedback pill as it was, since each pill keeps its
    // own caption.
    QCOMPARE(w->PFeedbackClassification->caption(), QStringLiteral("Feedback"));
    // Both info buttons are plain buttons with no menu and share one caption.
    QVERIFY(!w->PillButton1->hasMenu());
    QCOMPARE(w->PillButton1->caption(), QStringLiteral("Show App Informations"));
    QCOMPARE(w->PillButton2->caption(), QStringLiteral("Show App Informations"));
}

void TestServiceWindow::typedTextSurvivesPageSwitches()
{
    ServiceWindow* w = ServiceWindow::instance();
    // The rows are chosen through the row API, which switches the page as a click does.
    rowTagged(w, QStringLiteral("bugreport"))->choose();
    QTest::keyClicks(w->tBugDiscription, QStringLiteral("It froze"));
    w->checkBugAppInfo->setChecked(true);
    rowTagged(w, QStringLiteral("feedback"))->choose();
    QTest::keyClicks(w->tFeedbackDiscription, QStringLiteral("Nice"));
    // Switching away from a page and back keeps the text and check marks on both forms, because
    // the pages stay alive inside the stack.
    rowTagged(w, QStringLiteral("bugreport"))->choose();
    QCOMPARE(w->CenterPanel->currentIndex(), 1);
    QCOMPARE(w->tBugDiscription->toPlainText(), QStringLiteral("It froze"));
    QCOMPARE(w->tFeedbackDiscription->toPlainText(), QStringLiteral("Nice"));
    QVERIFY(w->checkBugAppInfo->isChecked());
    // Asked for again while open: the same window, page and text.
    QCOMPARE(ServiceWindow::instance(), w);
    QCOMPARE(w->CenterPanel->currentIndex(), 1);
}

void TestServiceWindow::fieldsHaveNoLengthLimit_data()
{
    QTest::addColumn<QString>("field");
    // Each of the six one-line fields becomes its own data row and is looked up by object name.
    for (const char* name : {"tFeedbackName", "tFeedbackCompany", "tFeedbackEmail", "tBugName", "tBugCompany", "tBugEmail"})
        QTest::newRow(name) << QString::fromLatin1(name);
}

void TestServiceWindow::fieldsHaveNoLengthLimit()
{
    QFETCH(QString, field);
    auto* edit = ServiceWindow::instance()->findChild<QLineEdit*>(field);
    QVERIFY(edit);
    // Past the 32,767 characters a line field keeps by default: set, then pasted and typed on.
    const QString longText(40000, QLatin1Char('x'));
    edit->setText(longText);
    QCOMPARE(edit->text().size(), 40000);
    edit->end(false);
    // Insert is placed after the cursor, which has moved to the end, so the field then holds
    // 80,000 characters and the typed "yz" brings it to 80,002.
    edit->insert(longText);
    QTest::keyClicks(edit, QStringLiteral("yz"));
    QCOMPARE(edit->text(), longText + longText + QStringLiteral("yz"));
}

void TestServiceWindow::messageTextIsSentAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("sent");
    const QChar nbsp(QChar::Nbsp);
    const QChar lineSeparator(QChar::LineSeparator);
    // typedText keeps the no-break space and a pasted line separator. It turns CR LF, a lone CR
    // and a paragraph separator into one line feed each, and leaves blanks and empty lines as
    // typed.
    QTest::newRow("no-break space stays") << QStringLiteral("10") + nbsp + QStringLiteral("km") << QStringLiteral("10") + nbsp + QStringLiteral("km");
    QTest::newRow("pasted line separator stays") << QStringLiteral("a") + lineSeparator + QStringLiteral("b")
                                                 << QStringLiteral("a") + lineSeparator + QStringLiteral("b");
    QTest::newRow("line ends as \\n") << QStringLiteral("a\r\nb\rc\nd") << QStringLiteral("a\nb\nc\nd");
    QTest::newRow("paragraph separator is a line end") << QStringLiteral("a") + QChar(QChar::ParagraphSeparator) + QStringLiteral("b")
                                                       << QStringLiteral("a\nb");
    QTest::newRow("blanks and empty lines") << QStringLiteral(" \n\n\t x \n") << QStringLiteral(" \n\n\t x \n");
    QTest::newRow("empty") << QString() << QString();
}

void TestServiceWindow::messageTextIsSentAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, sent);
    ServiceWindow* w = ServiceWindow::instance();
    // The bug report page is shown first, so the text goes into a visible editor.
    w->CenterPanel->setCurrentIndex(1);
    w->tBugSteps->insertPlainText(typed);
    QCOMPARE(ServiceWindow::typedText(w->tBugSteps), sent);
}

void TestServiceWindow::everyTypedLineEndIsALineFeed()
{
    ServiceWindow* w = ServiceWindow::instance();
    w->CenterPanel->setCurrentIndex(2);
    QPlainTextEdit* area = w->tFeedbackDiscription;
    QTest::keyClicks(area, QStringLiteral("one"));
    QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, QStringLiteral("two"));
    // Shift+Return and the keypad Enter with Shift are typed line ends too. Each must come out of
    // typedText as a single line feed, unlike the pasted line separator in the rows above.
    QTest::keyClick(area, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(area, QStringLiteral("three"));
    QTest::keyClick(area, Qt::Key_Enter, Qt::ShiftModifier | Qt::KeypadModifier);
    QTest::keyClicks(area, QString(QChar(QChar::Nbsp)));
    QCOMPARE(ServiceWindow::typedText(area), QStringLiteral("one\ntwo\nthree\n") + QChar(QChar::Nbsp));
}

void TestServiceWindow::reportButtonOpensOneViewer()
{
    ServiceWindow* w = ServiceWindow::instance();
    QVERIFY(!applicationInfos::existing());
    // Both info buttons open one shared viewer. A second click does not create another one.
    QTest::mouseClick(w->PillButton1, Qt::LeftButton);
    applicationInfos* viewer = applicationInfos::existing();
    QVERIFY(viewer);
    QTest::mouseClick(w->PillButton2, Qt::LeftButton);
    QCOMPARE(applicationInfos::existing(), viewer);
    // The viewer appears exactly once among the top-level widgets, so no hidden second copy
    // exists.
    QCOMPARE(QApplication::topLevelWidgets().count(viewer), 1);
    QVERIFY(viewer->isVisible());
    // A window of the service center's: transient for it, and opened over it, not at a screen corner.
    QVERIFY(viewer->isWindow());
    QVERIFY(viewer->windowHandle() && w->windowHandle());
    QCOMPARE(viewer->windowHandle()->transientParent(), w->windowHandle());
    // The two centres may differ by at most 2 pixels in x and y combined, which leaves room for
    // rounding when the viewer is centred over the window. On failure, the message gives both
    // geometries.
    QVERIFY2((viewer->geometry().center() - w->geometry().center()).manhattanLength() <= 2,
             qPrintable(QStringLiteral("viewer at (%1, %2) %3x%4, service center at (%5, %6) %7x%8").arg(viewer->x()).arg(viewer->y()).arg(viewer->width()).arg(viewer->height()).arg(w->x()).arg(w->y()).arg(w->width()).arg(w->height())));
}

void TestServiceWindow::sendButtonsFillTheirHosts()
{
    ServiceWindow* w = ServiceWindow::instance();
    // Each case pairs a send button with the widget that hosts it, its sender type (1 for
    // feedback, 0 for a bug report) and its title.
    const struct {
        ZOKASenderButton* button;
        QWidget* host;
        int type;
        QString title;
    } cases[] = {{w->FeedbackButton, w->CocoaControlMBS2, 1, "Send Feedback"},
                 {w->BugreportButton, w->CocoaControlMBS1, 0, "Send Bugreport"}};
    for (const auto& c : cases) {
        QVERIFY(c.button);
        QCOMPARE(c.button->parentWidget(), c.host);
        // The button fills its 168 x 22 host exactly, starting at the host's origin.
        QCOMPARE(c.button->geometry(), QRect(0, 0, 168, 22));
        QCOMPARE(c.host->size(), QSize(168, 22));
        QCOMPARE(c.button->SenderType, c.type);
        QCOMPARE(c.button->Title(), c.title);
        QCOMPARE(c.button->bezelStyle(), 11);
    }
}

void TestServiceWindow::sidePanelColour()
{
    ServiceWindow* w = ServiceWindow::instance();
    // The feedback page is shown so that the panel is laid out and painted before it is grabbed.
    rowTagged(w, QStringLiteral("feedback"))->choose();
    QCOMPARE(w->Canvas2->size(), QSize(200, 419));
    const QImage panel = w->Canvas2->grab().toImage();
    // Inside, clear of the children: the panel's colour; the very corner lies outside its rounding.
    QCOMPARE(QColor(panel.pixel(panel.width() / 2, 250 - 131 + 2)), QColor(218, 223, 230));
    QVERIFY(QColor(panel.pixel(0, 0)) != QColor(218, 223, 230));
}

void TestServiceWindow::releaseNotesPage()
{
    ServiceWindow* w = ServiceWindow::instance();
    QCOMPARE(w->Label22->text(), QStringLiteral("Release Notes"));
    QCOMPARE(w->PillButton3->caption(), QStringLiteral("Version 1.0.0"));
    // The version pill's menu holds "Show all Versions", a separator and one row for each version,
    // and it opens on the newest version.
    QCOMPARE(rowTexts(w->PillButton3), (QStringList{"Show all Versions", "-", "Version 1.0.0"}));
    const QString text = w->TextArea1->toPlainText();
    QCOMPARE(text, QStringLiteral("Version 1.0.0\n- This is the first release."));
    QCOMPARE(boldLength(w->TextArea1), 13);
    chooseRow(w->PillButton3, QStringLiteral("Show all Versions"));
    QCOMPARE(w->PillButton3->caption(), QStringLiteral("Show all Versions"));
    // With only one version, "Show all Versions" leaves the same text in the notes.
    QCOMPARE(w->TextArea1->toPlainText(), text);
    chooseRow(w->PillButton3, QStringLiteral("Version 1.0.0"));
    QCOMPARE(w->PillButton3->caption(), QStringLiteral("Version 1.0.0"));
    // The user cannot type into the notes, but reaches them by Tab to read and scroll them.
    QVERIFY(w->TextArea1->isReadOnly());
    QVERIFY(w->TextArea1->isEnabled());
    QVERIFY(w->TextArea1->focusPolicy() & Qt::TabFocus);
    QVERIFY(w->TextArea1->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QCOMPARE(w->TextArea1->geometry().size(), QSize(583, 455));
}

void TestServiceWindow::releaseNotesBoldRun_data()
{
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<int>("bold");
    // The bold run always covers the first 13 characters and runs past the end of the first line
    // when that line is shorter. "V 1.0" + "\n" + "- first" makes the 13. A text shorter than 13
    // is bold throughout: "V1\nnew" gives 6.
    QTest::newRow("13 characters: the first line") << "Version 1.0.0" << "notes" << 13;
    QTest::newRow("longer first line: only 13 of it") << "Versione 1.0.0 finale" << "note" << 13;
    QTest::newRow("shorter first line: over the line end") << "V 1.0" << "- first release" << 13;
    QTest::newRow("whole text shorter than 13") << "V1" << "new" << 6;
}

void TestServiceWindow::releaseNotesBoldRun()
{
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(int, bold);
    // A free-standing editor lets fillReleaseNotes be tested without building the window.
    QTextEdit area;
    ServiceWindow::fillReleaseNotes(&area, line1, line2);
    QCOMPARE(area.toPlainText(), line1 + QLatin1Char('\n') + line2);
    QCOMPARE(boldLength(&area), bold);
}

void TestServiceWindow::placement_data()
{
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<bool>("centre");
    // A top of -100 means "never placed" and centres the window whatever the left is. A left of
    // -100 with a real top is used as it is. A position on no screen is centred.
    QTest::newRow("never placed") << -100 << -100 << true;
    QTest::newRow("top -100 centres whatever the left") << 300 << -100 << true;
    QTest::newRow("remembered") << 40 << 30 << false;
    QTest::newRow("left -100 beside a real top is applied") << -100 << 30 << false;
    QTest::newRow("off every screen: centred") << 20000 << 20000 << true;
}

void TestServiceWindow::placement()
{
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(bool, centre);
    // The preferences are written before instance(), because the position is read when the window
    // is built.
    Preferences::setPrefIntegerValue(QStringLiteral("service_window_left"), left);
    Preferences::setPrefIntegerValue(QStringLiteral("service_window_top"), top);
    ServiceWindow* w = ServiceWindow::instance();
    QCOMPARE(w->pos(), centre ? centred() : QPoint(left, top));
}

void TestServiceWindow::movesAreRemembered()
{
    ServiceWindow* w = ServiceWindow::instance();
    w->move(70, 60);
    // A move is written to the stored preference data at once, not only when the window closes.
    QCOMPARE(Preferences::prefData.value(QStringLiteral("service_window_left")).toInt(), 70);
    QCOMPARE(Preferences::prefData.value(QStringLiteral("service_window_top")).toInt(), 60);
    QCOMPARE(Preferences::getPrefIntegerValue(QStringLiteral("service_window_left"), 0), 70);
    QCOMPARE(Preferences::getPrefIntegerValue(QStringLiteral("service_window_top"), 0), 60);
    w->close();
    flushDeferredDeletes();
    // Read back at the next start.
    Preferences::init();
    QCOMPARE(ServiceWindow::instance()->pos(), QPoint(70, 60));
}

void TestServiceWindow::reopenedWindowStartsAfresh()
{
    ServiceWindow* w = ServiceWindow::instance();
    rowTagged(w, QStringLiteral("bugreport"))->choose();
    w->tBugSteps->setPlainText(QStringLiteral("1. start"));
    w->tFeedbackCompany->setText(QStringLiteral("ACME"));
    w->checkFeedbackPersonalInfo->setChecked(true);
    chooseRow(w->PFeedbackClassification, QStringLiteral("Suggestion"));
    // The QPointer becomes null once the window is deleted, which shows that closing destroyed it
    // rather than hiding it.
    QPointer<ServiceWindow> old = w;
    w->close();
    flushDeferredDeletes();
    QVERIFY(!old);
    QVERIFY(!ServiceWindow::existing());

    w = ServiceWindow::instance();
    // The new window shows page 0 with no row selected, empty fields, cleared boxes and default
    // classifications. Nothing typed into the old window carries over.
    QCOMPARE(w->CenterPanel->currentIndex(), 0);
    QCOMPARE(w->CenterList->selectedItem(), nullptr);
    QCOMPARE(w->tBugSteps->toPlainText(), QString());
    QCOMPARE(w->tFeedbackCompany->text(), QString());
    QVERIFY(!w->checkFeedbackPersonalInfo->isChecked());
    QCOMPARE(w->PFeedbackClassification->caption(), QStringLiteral("Feedback"));
}

QTEST_MAIN(TestServiceWindow)
#include "tst_servicewindow.moc"
