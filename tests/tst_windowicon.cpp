// The program's icon on its windows: every window the window manager shows gets it as it is first shown,
// and it is made only then, once; the tray icon's window, menus and windows with an icon of their own
// are left as they are.
#include "platform/WindowIcon.h"

#include <QDialog>
#include <QMenu>
#include <QPixmap>
#include <QtTest>

namespace {
QIcon squareIcon(Qt::GlobalColor colour)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(colour);
    return QIcon(pixmap);
}
} // namespace

class TestWindowIcon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowsShownGetTheIcon_data();
    void windowsShownGetTheIcon();
    void theIconIsMadeOnceAndOnlyWhenNeeded();
};

void TestWindowIcon::windowsShownGetTheIcon_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("getsIt");
    QTest::newRow("window") << 0 << true;
    QTest::newRow("dialog") << 1 << true;
    QTest::newRow("tool window") << 2 << true;
    QTest::newRow("outside the window manager (the tray icon's)") << 3 << false;
    QTest::newRow("menu") << 4 << false;
    QTest::newRow("window with an icon of its own") << 5 << false;
}

void TestWindowIcon::windowsShownGetTheIcon()
{
    QFETCH(int, kind);
    QFETCH(bool, getsIt);
    const QIcon icon = squareIcon(Qt::red);
    const QIcon own = squareIcon(Qt::blue);
    WindowIcon hook([icon] { return icon; });
    std::unique_ptr<QWidget> window;
    switch (kind) {
    case 1: window = std::make_unique<QDialog>(); break;
    case 2: window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint); break;
    case 3: window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint); break;
    case 4: window = std::make_unique<QMenu>(); break;
    default: window = std::make_unique<QWidget>();
    }
    if (kind == 5)
        window->setWindowIcon(own);
    QVERIFY(QApplication::windowIcon().isNull());
    window->show();
    const qint64 expected = getsIt ? icon.cacheKey() : kind == 5 ? own.cacheKey() : QIcon().cacheKey();
    QCOMPARE(window->windowIcon().cacheKey(), expected);
    // A child widget shown is no window.
    QWidget child(window.get());
    child.show();
    QVERIFY(!child.testAttribute(Qt::WA_SetWindowIcon));
    QVERIFY(QApplication::windowIcon().isNull());
}

void TestWindowIcon::theIconIsMadeOnceAndOnlyWhenNeeded()
{
    int made = 0;
    WindowIcon hook([&made] {
        ++made;
        return squareIcon(Qt::green);
    });
    QWidget outside(nullptr, Qt::Window | Qt::BypassWindowManagerHint);
    outside.show();
    QCOMPARE(made, 0);
    QWidget first;
    QDialog second;
    first.show();
    second.show();
    first.hide();
    first.show();
    QCOMPARE(made, 1);
    QCOMPARE(first.windowIcon().cacheKey(), second.windowIcon().cacheKey());
    QVERIFY(!first.windowIcon().isNull());
}

QTEST_MAIN(TestWindowIcon)
#include "tst_windowicon.moc"
