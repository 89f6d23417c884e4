// Picture-shaped windows take the size of their picture and show it through its mask; without the
// picture they still open, as a plain panel of the layout size.
#include "platform/Picture.h"
#include "mainwindow/NotificationWindow.h"
#include "mainwindow/QuorlinWindow.h"
#include "platform/AppFolders.h"
#include "support/TestApp.h"

#include <QTemporaryDir>
#include <QtTest>

class TestPictureWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void missingPictureGivesLayoutPanel();
    void pictureGivesSizeAndShape();
    void reopeningShapesAgain();

private:
    // One temporary resources folder serves the whole class, and the cases depend on their order.
    // pictureGivesSizeAndShape writes the pictures that reopeningShapesAgain reads.
    QTemporaryDir m_resources;
};

void TestPictureWindow::initTestCase()
{
    AppFolders::setResourcesFolderOverride(m_resources.path());
}

void TestPictureWindow::cleanupTestCase()
{
    // An empty override restores the default lookup once all cases have run.
    AppFolders::setResourcesFolderOverride(QString());
}

void TestPictureWindow::missingPictureGivesLayoutPanel()
{
    TestApp t;
    QuorlinWindow* w = QuorlinWindow::instance();
    // With no picture, the window takes the 358 by 220 layout size and has no picture of its own.
    QCOMPARE(w->size(), QSize(358, 220));
    QCOMPARE(w->windowPicture(), nullptr);
    QCOMPARE(qAlpha(w->windowImage().pixel(0, 0)), 0);
    // The corner is fully transparent while the centre, (179, 110) or half of 358 by 220, is
    // opaque.
    QCOMPARE(qAlpha(w->windowImage().pixel(179, 110)), 255);
    NotificationWindow* n = NotificationWindow::instance();
    QCOMPARE(n->size(), QSize(555, 180));
}

void TestPictureWindow::pictureGivesSizeAndShape()
{
    // A 300 x 200 picture whose mask hides the top left block, half shows a middle block.
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(qRgb(40, 90, 160));
    QImage mask(300, 200, QImage::Format_Grayscale8);
    mask.fill(Qt::black);
    // In the mask, white hides, grey 128 half shows and black shows. The 20 by 20 top-left block
    // is white, and the 10 by 10 block at (100, 100) is grey.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            mask.setPixelColor(x, y, QColor(255, 255, 255));
    for (int y = 100; y < 110; ++y)
        for (int x = 100; x < 110; ++x)
            mask.setPixelColor(x, y, QColor(128, 128, 128));
    QVERIFY(picture.save(m_resources.path() + QStringLiteral("/main_window.png")));
    QVERIFY(mask.save(m_resources.path() + QStringLiteral("/main_window_mask.png")));

    TestApp t;
    QuorlinWindow* w = QuorlinWindow::instance();
    QCOMPARE(w->size(), QSize(300, 200));
    const QImage shown = w->windowImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(qAlpha(shown.pixel(5, 5)), 0);
    // The half-shown block has alpha 255 × (255 − 128) / 255 = 127.
    QCOMPARE(qAlpha(shown.pixel(105, 105)), 127);
    QCOMPARE(shown.pixel(200, 150), qRgb(40, 90, 160));
    // (25, 5) lies just right of the hidden block, where the mask is black, so it is fully opaque.
    QCOMPARE(qAlpha(shown.pixel(25, 5)), 255);
}

void TestPictureWindow::reopeningShapesAgain()
{
    TestApp t;
    QuorlinWindow* first = QuorlinWindow::instance();
    const QImage before = first->windowImage();
    first->Close();
    // Lets the closed window be deleted, so the next instance() call opens a new window that
    // shapes itself from the pictures again.
    flushDeferredDeletes();
    QuorlinWindow* second = QuorlinWindow::instance();
    QCOMPARE(second->size(), QSize(300, 200));
    // The new window's image must match the first window's exactly.
    QCOMPARE(second->windowImage(), before);
}

QTEST_MAIN(TestPictureWindow)
#include "tst_picturewindow.moc"
