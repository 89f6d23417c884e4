// Benchmark, not a test: starts the real program on an X server with a tray (a fresh trayer for every
// run, as a panel at login) and reports the time from process start until its status item stands in
// the tray, and its resident and proportional memory once it is at rest. Further programs (a bare Qt
// tray program as the yardstick) are started in turn with it, run by run, and compared with the first.
//   bench_traystartup <program> [runs] [other program...]        (DISPLAY names the X server)
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string windowClass(xcb_connection_t* c, xcb_window_t window)
{
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 64), nullptr);
    std::string name;
    if (reply) {
        name.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    strnlen(static_cast<const char*>(xcb_get_property_value(reply)),
                            size_t(xcb_get_property_value_length(reply))));
        std::free(reply);
    }
    return name;
}

std::vector<xcb_window_t> children(xcb_connection_t* c, xcb_window_t window)
{
    std::vector<xcb_window_t> list;
    if (auto* reply = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr)) {
        const xcb_window_t* kids = xcb_query_tree_children(reply);
        list.assign(kids, kids + xcb_query_tree_children_length(reply));
        std::free(reply);
    }
    return list;
}

bool viewable(xcb_connection_t* c, xcb_window_t window)
{
    auto* reply = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
}

// A window of the program that the tray has taken in and shows: below a top-level window, not the root.
// Qt names a program's windows after its executable.
bool inTray(xcb_connection_t* c, xcb_window_t root, const std::string& name)
{
    for (xcb_window_t top : children(c, root))
        for (xcb_window_t socket : children(c, top))
            for (xcb_window_t icon : children(c, socket))
                if (windowClass(c, icon) == name && viewable(c, icon))
                    return true;
    return false;
}

xcb_window_t trayOwner(xcb_connection_t* c)
{
    static const char name[] = "_NET_SYSTEM_TRAY_S0";
    auto* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof name - 1, name), nullptr);
    if (!atom)
        return XCB_NONE;
    auto* owner = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
    const xcb_window_t window = owner ? owner->owner : XCB_NONE;
    std::free(owner);
    std::free(atom);
    return window;
}

bool waitForTray(xcb_connection_t* c, bool present)
{
    for (int i = 0; i < 500; ++i) {
        if ((trayOwner(c) != XCB_NONE) == present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

pid_t spawn(const char* program, char* const args[])
{
    pid_t pid = 0;
    return posix_spawnp(&pid, program, nullptr, nullptr, args, environ) == 0 ? pid : -1;
}

long residentKiB(pid_t pid, const char* field, const char* file = "status")
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::strtol(line.c_str() + std::strlen(field), nullptr, 10);
    return -1;
}

struct Figures {
    std::vector<double> startMs;
    std::vector<long> rss, pss;
};

template <typename T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One start of the program with a fresh tray; false when its icon never reached the tray.
bool measure(xcb_connection_t* c, xcb_window_t root, const char* program, Figures& figures, int run)
{
    char* const trayArgs[] = {const_cast<char*>("trayer"), const_cast<char*>("--edge"), const_cast<char*>("top"),
                              const_cast<char*>("--align"), const_cast<char*>("right"), nullptr};
    const pid_t tray = spawn("trayer", trayArgs);
    if (tray < 0 || !waitForTray(c, true)) {
        std::fprintf(stderr, "trayer did not start\n");
        return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string path = program;
    const std::string name = path.substr(path.rfind('/') + 1);
    char* const args[] = {const_cast<char*>(program), nullptr};
    const Clock::time_point start = Clock::now();
    const pid_t pid = spawn(program, args);
    if (pid < 0) {
        std::perror("posix_spawn");
        return false;
    }
    bool found = false;
    while (Clock::now() - start < std::chrono::seconds(20)) {
        if (inTray(c, root, name)) {
            found = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    // At rest: nothing left to do after start-up.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long resident = residentKiB(pid, "VmRSS:");
    const long anonymous = residentKiB(pid, "RssAnon:");
    const long proportional = residentKiB(pid, "Pss:", "smaps_rollup");
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    kill(tray, SIGTERM);
    waitpid(tray, nullptr, 0);
    waitForTray(c, false);
    if (!found) {
        std::fprintf(stderr, "%s, run %d: the status item did not reach the tray in 20 s\n", name.c_str(), run);
        return false;
    }
    std::printf("%s, run %d: in the tray after %.1f ms; resident %ld KiB (anonymous %ld KiB), proportional %ld KiB\n",
                name.c_str(), run, ms, resident, anonymous, proportional);
    figures.startMs.push_back(ms);
    figures.rss.push_back(resident);
    figures.pss.push_back(proportional);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <program> [runs] [other program...]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    std::vector<const char*> programs = {argv[1]};
    for (int i = 3; i < argc; ++i)
        programs.push_back(argv[i]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X server on DISPLAY\n");
        return 2;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;

    // Interleaved, so that a slow moment of the machine weighs on every program alike.
    std::vector<Figures> figures(programs.size());
    for (int run = 1; run <= runs; ++run)
        for (size_t p = 0; p < programs.size(); ++p)
            if (!measure(c, root, programs[p], figures[p], run))
                return 1;
    for (size_t p = 0; p < programs.size(); ++p) {
        const Figures& f = figures[p];
        const std::string path = programs[p];
        std::printf("%s, median of %d runs: in the tray after %.1f ms (min %.1f, max %.1f); resident %ld KiB, "
                    "proportional %ld KiB\n",
                    path.substr(path.rfind('/') + 1).c_str(), runs, median(f.startMs),
                    *std::min_element(f.startMs.begin(), f.startMs.end()),
                    *std::max_element(f.startMs.begin(), f.startMs.end()), median(f.rss), median(f.pss));
        if (p > 0)
            std::printf("  first against this one: start %.2f x, resident %+.1f MB, proportional %+.1f MB\n",
                        median(figures[0].startMs) / median(f.startMs),
                        (median(figures[0].rss) - median(f.rss)) / 1024.0,
                        (median(figures[0].pss) - median(f.pss)) / 1024.0);
    }
    xcb_disconnect(c);
    return 0;
}
