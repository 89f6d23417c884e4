// Benchmark yardstick, not a test: the smallest Qt tray program (QApplication, QSystemTrayIcon and a
// QMenu), started by tests/run-tray-benchmark.sh beside the real program so both are measured alike.
// Its icon is the program's own 22 px picture from the resources folder beside the executable.
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    QMenu menu;
    menu.addAction(QStringLiteral("Show"));
    menu.addAction(QStringLiteral("Start"));
    menu.addSeparator();
    QMenu* presets = menu.addMenu(QStringLiteral("Presets"));
    for (int minutes : {10, 20, 30, 40, 50, 60})
        presets->addAction(QStringLiteral("in %1 min.").arg(minutes));
    menu.addSeparator();
    menu.addAction(QStringLiteral("About"));
    menu.addAction(QStringLiteral("Preferences"));
    menu.addAction(QStringLiteral("Quit"), &application, &QCoreApplication::quit);

    QSystemTrayIcon tray(QIcon(QCoreApplication::applicationDirPath()
                               + QStringLiteral("/resources/icons/hicolor/22x22/apps/zoka-restolo.png")));
    tray.setContextMenu(&menu);
    tray.show();
    return application.exec();
}
