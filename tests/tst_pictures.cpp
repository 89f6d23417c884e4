/*
 * Tests Picture loading and the picture accessors that read files from the resources folder, whose
 * location AppFolders can override. Each accessor caches its first successful load and hands every
 * caller the same object afterwards. A missing or unreadable file gives nullptr and is tried again
 * on the next call. Other cases check the 2x forms, composing with transparency and a mask, the
 * sizes of the shipped resources, and the program icon named by the menu entry.
 */
#include "platform/Picture.h"
#include "core/Pictures.h"
#include "platform/AppFolders.h"

#include <QDir>
#include <QIcon>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A failed save records a test failure. Because QVERIFY returns only from this helper, the calling
// case keeps running.
void writePng(const QString& path, const QColor& colour, int size = 8)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    QVERIFY(image.save(path, "PNG"));
}

// The shipped resource files; each one becomes a data row of shippedPicturesAllLoad.
const QStringList kFiles = {"app_icon.png", "app_icon_hit.png", "app_icon_mask.png", "main_window.png",
                            "main_window_mask.png", "close_button.tiff", "reload.png", "not_window.png",
                            "not_window_mask.png", "general.png", "templates.png", "updates.png",
                            "logo_servicecenter.png", "bugreport.png", "feedback.png", "release_notes.png"};
} // namespace

class PicturesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The caches live for the whole process, so one case walks through a picture's whole life.
    void loadsOnceAndRetriesWhileMissing()
    {
        QTemporaryDir folder;
        // Points every accessor at an empty temporary folder, so the first lookups find no files.
        AppFolders::setResourcesFolderOverride(folder.path());

        QCOMPARE(app_icon(), nullptr);
        QCOMPARE(templates1(), nullptr);
        // The file now exists but holds text bytes, so loading still fails.
        writeTextFileJunk(folder.path() + "/templates.png");
        QCOMPARE(templates1(), nullptr);   // no picture Qt can read: still nothing, tried again next time

        writePng(folder.path() + "/app_icon.png", Qt::white);
        writePng(folder.path() + "/templates.png", Qt::red);
        Picture* icon = app_icon();
        QVERIFY(icon);
        // The icon's loading call sets Transparent to 1.
        QCOMPARE(icon->Transparent, 1);
        QVERIFY(app_icon() == icon);
        Picture* templates = templates1();
        QVERIFY(templates);
        QCOMPARE(templates->image.pixelColor(0, 0), QColor(Qt::red));

        // One caller's change is seen by all; the file is not read again.
        templates->Transparent = 1;
        // Overwriting the file would show up only if the accessor read it again; the checks below
        // expect the cached red picture.
        writePng(folder.path() + "/templates.png", Qt::blue);
        QVERIFY(templates1() == templates);
        QCOMPARE(templates1()->Transparent, 1);
        QCOMPARE(templates1()->image.pixelColor(0, 0), QColor(Qt::red));
        icon->Transparent = 0;
        QCOMPARE(app_icon()->Transparent, 0);   // transparency is set on the loading call only

        // Without a resources folder nothing loads.
        AppFolders::setResourcesFolderOverride(folder.path() + "/missing");
        // updates() has not been loaded before, so this call is its first lookup and finds no
        // folder.
        QCOMPARE(updates(), nullptr);
        // An empty override restores the default lookup for the cases that follow.
        AppFolders::setResourcesFolderOverride(QString());
    }

    void shippedPicturesAllLoad_data()
    {
        QTest::addColumn<QString>("file");
        for (const QString& file : kFiles)
            QTest::newRow(qPrintable(file)) << file;
    }
    void shippedPicturesAllLoad()
    {
        QFETCH(QString, file);
        // Without an override, the folder is looked up beside the test binary.
        const QString folder = AppFolders::resourcesFolder();
        QVERIFY2(!folder.isEmpty(), "no resources folder beside the test");
        const auto picture = Picture::open(folder + "/" + file);
        QVERIFY2(picture, qPrintable(file));
        QVERIFY(picture->Width() > 0 && picture->Height() > 0);
        // Every picture comes at 2x too, for scaled screens.
        QVERIFY2(picture->hasHiRes(), qPrintable(file));
        // A 2x form must be exactly double the 1x size in each direction.
        QCOMPARE(picture->image2x.size(), picture->image.size() * 2);
    }

    // A 2x file of the wrong size is not taken; composing at ratio 2 gives the 2x form at the same
    // logical size, and falls back to 1x where the mask has no 2x form.
    void hiResForm()
    {
        QTemporaryDir folder;
        writePng(folder.path() + "/p.png", Qt::red, 4);
        // An 8 by 8 file is exactly double the 4 by 4 base, so it is taken as the 2x form.
        writePng(folder.path() + "/p@2x.png", Qt::blue, 8);
        writePng(folder.path() + "/q.png", Qt::red, 4);
        // A 6 by 6 file is not double 4 by 4, so q gets no 2x form.
        writePng(folder.path() + "/q@2x.png", Qt::blue, 6);
        const auto p = Picture::open(folder.path() + "/p.png");
        const auto q = Picture::open(folder.path() + "/q.png");
        QVERIFY(p && q);
        QVERIFY(p->hasHiRes());
        QVERIFY(!q->hasHiRes());
        const QImage big = p->composedAt(2.0);
        QCOMPARE(big.devicePixelRatio(), 2.0);
        // Eight by eight pixels at ratio 2 is still 4 by 4 logical pixels, and the pixel comes
        // from the blue 2x file.
        QCOMPARE(big.size(), QSize(8, 8));
        QCOMPARE(big.pixelColor(3, 3), QColor(Qt::blue));
        QCOMPARE(p->composedAt(1.0).size(), QSize(4, 4));
        Picture mask(4, 4);
        p->mask = &mask;
        // The mask has only a 1x form, so composing at ratio 2 falls back to the 4 by 4 result.
        QCOMPARE(p->composedAt(2.0).size(), QSize(4, 4));
        // With that mask, only one icon size is offered; removing the mask gives both the 1x and
        // 2x sizes.
        QCOMPARE(p->toIcon().availableSizes().size(), 1);
        p->mask = nullptr;
        QCOMPARE(p->toIcon().availableSizes().size(), 2);
    }

    // The menu entry names our own icon, and the resources hold it at every theme size.
    void programIconAsTheMenuEntryNamesIt()
    {
        // The menu entry template is read as an INI file from the source tree named by
        // RESTOLO_SOURCE_DIR.
        QSettings entry(qEnvironmentVariable("RESTOLO_SOURCE_DIR") + "/data/zoka-restolo.desktop.in", QSettings::IniFormat);
        const QString name = entry.value("Desktop Entry/Icon").toString();
        QCOMPARE(name, QStringLiteral("zoka-restolo"));
        // Each standard hicolor theme size must be present, square and carry an alpha channel.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QImage icon(AppFolders::resourcesFolder() + QStringLiteral("/icons/hicolor/%1x%1/apps/").arg(size) + name + ".png");
            QCOMPARE(icon.size(), QSize(size, size));
            QVERIFY(icon.hasAlphaChannel());
        }
        QVERIFY(program_icon_file().endsWith("/256x256/apps/zoka-restolo.png"));
        QVERIFY(program_icon().availableSizes().contains(QSize(48, 48)));
    }

    void windowPicturesHaveTheirLayoutSizes_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QSize>("size");
        QTest::newRow("main window") << "main_window.png" << QSize(358, 220);
        QTest::newRow("main window mask") << "main_window_mask.png" << QSize(358, 220);
        QTest::newRow("notification") << "not_window.png" << QSize(555, 180);
        QTest::newRow("notification mask") << "not_window_mask.png" << QSize(555, 180);
    }
    void windowPicturesHaveTheirLayoutSizes()
    {
        QFETCH(QString, file);
        QFETCH(QSize, size);
        const auto picture = Picture::open(AppFolders::resourcesFolder() + "/" + file);
        QVERIFY(picture);
        QCOMPARE(picture->image.size(), size);
    }

    void composedAppliesTransparencyAndMask()
    {
        Picture picture(2, 1);
        picture.image.setPixelColor(1, 0, QColor(10, 20, 30));
        Picture mask(2, 1);
        mask.image.setPixelColor(0, 0, QColor(0, 0, 0));
        mask.image.setPixelColor(1, 0, QColor(128, 128, 128));
        // A newly constructed 2 by 1 picture has a white pixel at (0, 0), and composing it without
        // transparency keeps it opaque.
        QCOMPARE(qAlpha(picture.composed().pixel(0, 0)), 255);   // new pictures start white and opaque
        picture.Transparent = 1;
        picture.mask = &mask;
        const QImage out = picture.composed();
        // With Transparent set, the white pixel becomes fully see-through even though its mask
        // pixel is black.
        QCOMPARE(qAlpha(out.pixel(0, 0)), 0);                    // white is see-through
        // The mask's grey 128 takes that much opacity away, so the alpha is 255 × 127 / 255 = 127,
        // while the colour is kept.
        QCOMPARE(qAlpha(out.pixel(1, 0)), 255 * (255 - 128) / 255);
        QCOMPARE(qRed(out.pixel(1, 0)), 10);
    }

private:
    // Writes text bytes, giving a file that exists but that Qt cannot read as an image.
    static void writeTextFileJunk(const QString& path)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
};

QTEST_MAIN(PicturesTest)
#include "tst_pictures.moc"
