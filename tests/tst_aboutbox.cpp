// The About box: one window, its texts and icon, the links that open the browser, and Close.
#include "controls/NativeButton.h"
#include "platform/Picture.h"
#include "app/App.h"
#include "core/AppInfo.h"
#include "platform/AppFolders.h"
#include "service/ZOKAAboutBox.h"
#include "service/ZOKAAboutBoxLang.h"
#include "support/TestApp.h"
#include "support/UrlCatcher.h"

#include <QAccessible>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// init gives each case a fresh TestApp, and cleanup removes the box and the resources override
// before that app goes.
class TestAboutBox : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void layoutAndTexts();
    void oneWindowAtATime();
    void linksOpenTheBrowser_data();
    void linksOpenTheBrowser();
    void closeButtonAndCloseBox_data();
    void closeButtonAndCloseBox();
    void iconWithItsMask();
    void missingIconLeavesTheAreaEmpty();

private:
    std::unique_ptr<TestApp> m_app;
};

void TestAboutBox::init()
{
    m_app = std::make_unique<TestApp>();
}

void TestAboutBox::cleanup()
{
    // After close(), the box still waits for deferred deletion. Flushing it here makes sure the
    // next case starts with no box.
    if (ZOKAAboutBox* box = ZOKAAboutBox::existing())
        box->close();
    flushDeferredDeletes();
    // missingIconLeavesTheAreaEmpty sets this override; without clearing it, later cases would
    // find no icon.
    AppFolders::setResourcesFolderOverride(QString());
    m_app.reset();
}

void TestAboutBox::layoutAndTexts()
{
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    QVERIFY(box->isVisible());
    QCOMPARE(box->windowTitle(), QStringLiteral("About ZOKA Restolo"));
    QCOMPARE(box->content()->size(), QSize(562, 290));
    // Equal minimum and maximum sizes mean the window cannot be resized.
    QCOMPARE(box->minimumSize(), box->maximumSize());
    QCOMPARE(box->Canvas1->geometry(), QRect(20, 14, 256, 256));
    QCOMPARE(box->lAboutAppName->text(), QCoreApplication::applicationName());
    QCOMPARE(box->lAboutAppName->font().pixelSize(), 24);
    QVERIFY(box->lAboutAppName->font().bold());
    QCOMPARE(box->Label1->text(), AppInfo::VersionLabelText());
    // Matches, for example, "Version: 1.4.2 (Build: 317)": three dotted numbers and a build
    // number.
    QVERIFY(QRegularExpression(QStringLiteral("^Version: \\d+\\.\\d+\\.\\d+ \\(Build: \\d+\\)$")).match(box->Label1->text()).hasMatch());
    QVERIFY(!box->Label1->isEnabled());
    QCOMPARE(box->Label2->text(), QStringLiteral("ZOKA Restolo is a smart Tool which can shutdown, restart, sleep or logout your computer at a given time (e.g. in 1 hour)."));
    QCOMPARE(box->Label3->text(), QStringLiteral("Website:"));
    QCOMPARE(box->Label5->text(), QStringLiteral("Help Desk:"));
    QCOMPARE(box->Label7->text(), ZOKAAboutBoxLang::label_copyright_text());
    QVERIFY(box->Label7->text().contains(QLatin1String("ZOKA Software")));
    QVERIFY(!box->Label7->isEnabled());
    // Each link shows the address it opens, underlined in the theme's link colour.
    QCOMPARE(box->Label4->text(), App::websiteAddress());
    QCOMPARE(box->Label6->text(), App::helpdeskAddress());
    QVERIFY(box->Label4->font().underline());
    QCOMPARE(box->Label6->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Link));
    // A theme that changes while the box is open brings its own link colour (one that reads on the
    // window: a colour that does not is made to, see tst_desktoplook).
    const QPalette before = QApplication::palette();
    QPalette other = before;
    other.setColor(QPalette::Link, QColor(0x1a, 0x5f, 0xb4));
    QApplication::setPalette(other);
    // What a running program's widgets receive (the test runs no application loop that would send it).
    QEvent themeChanged(QEvent::ApplicationPaletteChange);
    // Sent to one label only, as the application loop would deliver it; the label then takes the
    // new link colour.
    QApplication::sendEvent(box->Label4, &themeChanged);
    QCOMPARE(box->Label4->palette().color(QPalette::WindowText), QColor(0x1a, 0x5f, 0xb4));
    QApplication::setPalette(before);
}

void TestAboutBox::oneWindowAtATime()
{
    // instance() must return the open box rather than build a new one: text set on it survives the
    // second call.
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    box->Label2->setText(QStringLiteral("marked"));
    QCOMPARE(ZOKAAboutBox::instance(), box);
    QCOMPARE(box->Label2->text(), QStringLiteral("marked"));
}

void TestAboutBox::linksOpenTheBrowser_data()
{
    QTest::addColumn<bool>("website");
    QTest::addColumn<QString>("how");
    // Gives eight rows: each of the two links, activated in each of four ways.
    for (const char* how : {"click", "Return", "Space", "press action"}) {
        QTest::addRow("website, %s", how) << true << how;
        QTest::addRow("help desk, %s", how) << false << how;
    }
}

void TestAboutBox::linksOpenTheBrowser()
{
    QFETCH(bool, website);
    QFETCH(QString, how);
    UrlCatcher browser;
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    LinkLabel* link = website ? box->Label4 : box->Label6;
    if (how == "click") {
        QTest::mouseClick(link, Qt::LeftButton);
    } else if (how == "press action") {
        // Activates the link the way a screen reader would, through the accessibility interface
        // and its press action.
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(link);
        QCOMPARE(reader->role(), QAccessible::Link);
        QCOMPARE(reader->text(QAccessible::Name), link->text());
        QVERIFY(reader->state().focusable);
        reader->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    } else {
        // Reached from the keyboard: Tab walks to the link, which takes the key.
        QVERIFY(link->focusPolicy() & Qt::TabFocus);
        link->setFocus(Qt::TabFocusReason);
        QTest::keyClick(link, how == "Return" ? Qt::Key_Return : Qt::Key_Space);
    }
    // Exactly one address is opened, and the box stays open as the same instance.
    QCOMPARE(browser.opened, QList<QUrl>{QUrl(website ? App::websiteAddress() : App::helpdeskAddress())});
    QCOMPARE(ZOKAAboutBox::existing(), box);
    QVERIFY(box->isVisible());
}

void TestAboutBox::closeButtonAndCloseBox_data()
{
    QTest::addColumn<bool>("byButton");
    QTest::newRow("Close button") << true;
    QTest::newRow("close box") << false;
}

void TestAboutBox::closeButtonAndCloseBox()
{
    QFETCH(bool, byButton);
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    ZOKAAboutBoxCloseButton* close = box->AbouCloseButton;
    QVERIFY(close);
    QCOMPARE(close->geometry(), QRect(0, 0, 100, 22));
    QCOMPARE(close->Title(), QStringLiteral("Close"));
    QCOMPARE(close->bezelStyle(), 11);
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->role(), QAccessible::Button);
    QCOMPARE(QAccessible::queryAccessibleInterface(close)->text(QAccessible::Name), QStringLiteral("Close"));
    // A QPointer becomes null once the widget is deleted, which shows the box was destroyed and
    // not just hidden.
    QPointer<ZOKAAboutBox> watched = box;
    if (byButton)
        QTest::mouseClick(close, Qt::LeftButton);
    else
        box->close();
    // existing() is already null right after closing, although the deletion itself only happens at
    // the flush.
    QVERIFY(!ZOKAAboutBox::existing());
    flushDeferredDeletes();
    QVERIFY(!watched);
    // A box made after closing starts again from the stock description, not the text of the old
    // one.
    ZOKAAboutBox* fresh = ZOKAAboutBox::instance();
    QVERIFY(fresh->AbouCloseButton);
    QCOMPARE(fresh->Label2->text(), ZOKAAboutBoxLang::label_description_text());
}

void TestAboutBox::iconWithItsMask()
{
    const std::unique_ptr<Picture> icon = ZOKAAboutBox::GetIcon(256, 256);
    QVERIFY(icon);
    QCOMPARE(icon->image.size(), QSize(256, 256));
    QVERIFY(icon->mask);
    const QImage shown = icon->composed();
    // The icon is composed with its mask: the corner pixel is fully transparent and the middle
    // fully opaque.
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);        // the corner is outside the round badge
    QCOMPARE(qAlpha(shown.pixel(128, 120)), 255);  // the middle is the badge
    // The mask alone: white (hidden) outside, black (shown) inside.
    const std::unique_ptr<Picture> mask = ZOKAAboutBox::GetIconMask(QIcon(ZOKAAboutBox::iconPath()), 64, 64);
    QCOMPARE(qGray(mask->image.pixel(0, 0)), 255);
    QCOMPARE(qGray(mask->image.pixel(32, 30)), 0);

    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    QCOMPARE(box->Canvas1->pixmap().size(), QSize(256, 256));
}

void TestAboutBox::missingIconLeavesTheAreaEmpty()
{
    QTemporaryDir empty;
    // An empty folder as the resources folder leaves no icon file to find.
    AppFolders::setResourcesFolderOverride(empty.path());
    QVERIFY(!ZOKAAboutBox::GetIcon(256, 256));
    ZOKAAboutBox* box = ZOKAAboutBox::instance();
    QVERIFY(box->Canvas1->pixmap().isNull());
    // The image area keeps its 256×256 size, so the layout does not shift when the icon is
    // missing.
    QCOMPARE(box->Canvas1->size(), QSize(256, 256));
    QCOMPARE(box->Label1->text(), AppInfo::VersionLabelText());
    QVERIFY(box->AbouCloseButton);
}

QTEST_MAIN(TestAboutBox)
#include "tst_aboutbox.moc"
