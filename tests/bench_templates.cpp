// Benchmark, not a test: the status menu and the template editor with many user templates. For each
// count it reports the cost of building the whole status menu the first time and of rebuilding it (a
// tray that appears again; both also per entry), of the panel's
// GetLayout of the menu and of the template submenu, and of adding, editing and removing one template
// in the preferences window, the status menu's update included.
//   bench_templates [count...]        (default 10 1000 10000; offscreen unless QT_QPA_PLATFORM is set)
#include "app/App.h"
#include "core/Templates.h"
#include "preferences/TemplateEditor.h"
#include "platform/DBusMenuExporter.h"
#include "platform/SqliteDb.h"
#include "platform/StatusItem.h"
#include "platform/StatusNotifierItem.h"
#include "preferences/PrefWindow.h"
#include "support/PrefSession.h"
#include "support/TemplateRows.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

namespace {

double threadMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Median processor time of the step over some rounds, in milliseconds; the event loop runs after each
// (the panel is told of a change on the next turn of the loop, and an old menu goes then). Processor
// time of this thread, not wall time, so that other programs on a shared machine do not count.
double medianMs(int rounds, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int round = 0; round < rounds; ++round) {
        const double start = threadMs();
        step();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        ms.push_back(threadMs() - start);
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

void fill(SqliteDb& db, int count)
{
    db.execute(QStringLiteral("BEGIN"));
    for (int i = 0; i < count; ++i)
        insertTemplate(db, {.notes = QStringLiteral("Notes of template %1").arg(i),
                            .titel = QStringLiteral("Template %1").arg(i)});
    db.execute(QStringLiteral("COMMIT"));
}

int countEntries(const DBusMenuLayoutItem& item)
{
    int n = 1;
    for (const DBusMenuLayoutItem& child : item.children)
        n += countEntries(child);
    return n;
}

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(0, std::atoi(argv[i])));
    if (counts.empty())
        counts = {10, 1000, 10000};

    std::printf("%8s %10s %10s %12s %10s %14s %14s %14s %9s %9s %9s\n", "templates", "build ms", "us/entry", "rebuild ms", "us/entry",
                "GetLayout all", "GetLayout top", "GetLayout tpl", "add ms", "edit ms", "remove ms");
    for (int count : counts) {
        PrefSession session;
        class App* app = session.app();
        fill(*app->TemplateDB, count);
        const int rounds = count >= 10000 ? 9 : 21;
        // The first build fills the template submenu anew; a rebuild takes over the one there is.
        const double build = medianMs(rounds, [app] {
            app->templateSubMenu = nullptr;
            app->CreateMainMenu();
        });
        const double rebuild = medianMs(rounds, [app] { app->CreateMainMenu(); });
        const auto perEntry = [count](double ms) { return ms * 1000.0 / (57 + count); };

        DBusMenuExporter* exporter = app->statusItem->notifierItem()->menuExporter();
        const qint32 templatesId = exporter->layout(0, 1, {}).children.value(3).id;
        int entries = 0;
        const double all = medianMs(rounds, [&] { entries = countEntries(exporter->layout(0, -1, {})); });
        const double top = medianMs(rounds, [&] { exporter->layout(0, 1, {}); });
        const double submenu = medianMs(rounds, [&] { exporter->layout(templatesId, 1, {}); });

        PrefWindow* window = session.open();
        window->TemplateList->setCurrentRow(window->TemplateList->count() / 2);
        window->selectedRow = window->TemplateList->count() / 2;
        const double add = medianMs(rounds, [window] { window->ActionBar1_AddButtonPressed(); });
        int edits = 0;
        const double edit = medianMs(rounds, [window, &edits] {
            window->txtTempTitel->setText(QStringLiteral("Edited %1").arg(++edits));
            Templates::updateTemplate(window->selectedRow);
        });
        window->selectedRow = window->TemplateList->count() / 2;
        const double remove = medianMs(rounds, [window] { window->ActionBar1_RemoveButtonPressed(); });
        session.closeWindow();
        if (entries != 58 + count)
            std::fprintf(stderr, "the panel saw %d entries, not %d\n", entries, 58 + count);
        std::printf("%8d %10.2f %10.2f %12.2f %10.2f %14.2f %14.3f %14.2f %9.2f %9.2f %9.2f\n", count, build,
                    perEntry(build), rebuild, perEntry(rebuild), all,
                    top, submenu, add, edit, remove);
        std::fflush(stdout);
    }
    return 0;
}
