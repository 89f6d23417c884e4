#!/usr/bin/python3
# The robustness probes of tests/run-tray-benchmark.sh (RESTOLO_BENCH_PROBES), run inside its private
# environment (session bus, the real panel service, temporary folders). Figures, not verdicts:
#   menu:    oversized panel-menu requests (GetGroupProperties with 1,000,000 ids, GetLayout with
#            1,000,000 property names, 20,000 GetLayout calls whose replies are never read, GetLayout of
#            the template submenu with 100,000 templates of 1 KB titles): the longest wait of another
#            caller meanwhile, beside its wait while the same is sent to a method the program does not
#            have (what the bus alone costs), whether the program kept its bus names, resident growth;
#   starts:  twenty copies started at the same moment, per round: copies left running;
#   signals: 100 mixed bursts of SIGTERM, SIGINT and SIGHUP: exit status and the saved record;
#   busloss: the session bus ends under the program;
#   oversized: one call of 64 MB and one of 127 MiB (the protocol allows 128 MiB) to a method the program
#            does not have: another caller's longest wait after it, bus names kept, the time until the
#            resident memory is back within 8 MiB of before, SIGTERM to the end;
#   lockpath: the lock path taken by a folder, a dangling link, a mode-000 file, or the runtime folder
#            read-only: whether the program runs alone, how soon, and what it says;
#   earlyterm: SIGTERM 0, 10, 50, 100 and 300 ms after the start: exit status and the record;
#   flood:   one call with a 10 MB string (Scroll, Event, Properties.Get) and 200 connections of 100
#            calls each: resident growth at the peak and 10 s after.
#   bench_robustness.py PROGRAM menu|starts|signals|busloss|oversized|lockpath|earlyterm|flood [runs]
import multiprocessing
import os
import random
import signal
import sqlite3
import subprocess
import sys
import time

import dbus

PROGRAM = sys.argv[1]
MENU_IFACE = "com.canonical.dbusmenu"
DOOR = "com.tarnwick.restolo"
DATA = os.path.join(os.environ["XDG_DATA_HOME"], "com.tarnwick.restolo")
CONFIG = os.path.join(os.environ["XDG_CONFIG_HOME"], "com.tarnwick.restolo")


def bus():
    return dbus.bus.BusConnection(os.environ["DBUS_SESSION_BUS_ADDRESS"])


def owned(name):
    try:
        return bool(bus().name_has_owner(name))
    except dbus.DBusException:
        return False


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def settings():
    os.makedirs(CONFIG, exist_ok=True)
    with open(os.path.join(CONFIG, "preferences.json"), "w") as f:
        f.write('{"first_run": false, "mainWindow": false, "SecondLaunchFlag": "true",'
                ' "automaticallyChecksForUpdates": "false"}')


def record(state="True"):
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "restolo.sqlite")
    if os.path.exists(path):
        os.remove(path)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE [zoka_restolo] (restoloID integer PRIMARY KEY AUTOINCREMENT,hours integer DEFAULT 0,"
               "minutes integer DEFAULT 0,seconds integer DEFAULT 0,running_hours integer DEFAULT 0,"
               "running_minutes integer DEFAULT 0,running_seconds integer DEFAULT 0,type integer DEFAULT 0,"
               "isEnabled boolean DEFAULT false,hasNotification integer DEFAULT 0,notificationTime integer DEFAULT 0,"
               "is_user_template boolean DEFAULT false,template_sound text DEFAULT none,"
               "template_notification integer DEFAULT 0,template_time integer DEFAULT 0)")
    db.execute("INSERT INTO zoka_restolo (hours, running_minutes, isEnabled, template_sound) VALUES (5, 7, ?, 'Hero')",
               (state,))
    db.commit()
    db.close()


def stored_enabled():
    try:
        db = sqlite3.connect(os.path.join(DATA, "restolo.sqlite"))
        value = db.execute("SELECT isEnabled FROM zoka_restolo").fetchone()[0]
        db.close()
        return value
    except Exception as error:  # noqa: BLE001 - a figure, whatever went wrong
        return f"unreadable ({error})"


def templates(count, title_bytes):
    os.makedirs(DATA, exist_ok=True)
    path = os.path.join(DATA, "templates.sqlite")
    if os.path.exists(path):
        os.remove(path)
    if not count:
        return
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE [quorlin_templates] (quorlin_id integer PRIMARY KEY AUTOINCREMENT,hours integer,"
               "minutes integer,type integer,notification integer,notification_sound integer,notes text,"
               "titel text,notification_time integer)")
    db.executemany("INSERT INTO quorlin_templates (hours, minutes, type, notification, notification_sound, notes, "
                   "titel, notification_time) VALUES (0, 10, 0, 0, 0, '', ?, 0)",
                   ((f"{i:08d}" + "x" * (title_bytes - 8),) for i in range(count)))
    db.commit()
    db.close()


def start(wait_for_item=True, env=None):
    process = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
    item = f"org.kde.StatusNotifierItem-{process.pid}-1"
    deadline = time.time() + 120
    while wait_for_item and time.time() < deadline and not (owned(item) and owned(DOOR)):
        time.sleep(0.05)
    return process, item


def stop(process):
    if process.poll() is None:
        process.terminate()
    try:
        return process.wait(15)
    except subprocess.TimeoutExpired:
        process.kill()
        return process.wait()


def settle(item):
    """Waits until the program is at rest: its menu built, the panel done reading it."""
    menu = dbus.Interface(bus().get_object(item, "/MenuBar"), MENU_IFACE)
    quick = 0
    deadline = time.time() + 600
    while quick < 10 and time.time() < deadline:
        begin = time.monotonic()
        try:
            menu.GetLayout(0, 0, dbus.Array([], signature="s"), timeout=600)
        except dbus.DBusException:
            pass
        quick = quick + 1 if time.monotonic() - begin < 0.05 else 0
        time.sleep(0.2)
    time.sleep(1)


def prober(item, stop_at, result):
    """Another caller, as a panel reading the menu: small GetLayout calls one after another."""
    connection = bus()
    menu = dbus.Interface(connection.get_object(item, "/MenuBar"), MENU_IFACE)
    slowest, failures = 0.0, 0
    while not stop_at.is_set():
        begin = time.monotonic()
        try:
            menu.GetLayout(0, 0, dbus.Array([], signature="s"), timeout=60)
        except dbus.DBusException:
            failures += 1
            time.sleep(0.05)
        slowest = max(slowest, time.monotonic() - begin)
        time.sleep(0.01)
    result.put((slowest, failures))


def entry_ids(connection, item, parent=0, depth=-1):
    menu = dbus.Interface(connection.get_object(item, "/MenuBar"), MENU_IFACE)
    _, root = menu.GetLayout(parent, depth, dbus.Array(["label", "children-display"], signature="s"), timeout=120)
    ids, stack = [], list(root[2])
    while stack:
        child = stack.pop()
        ids.append(int(child[0]))
        stack.extend(child[2])
    return root, ids


def menu_probe(name, load, template_count=0):
    """The load against the program while another caller reads the menu; with the same load sent to a
    method the program lacks first (what the bus alone costs the other caller), side by side."""
    settings()
    record("false")
    templates(template_count, 1024)
    process, item = start()
    settle(item)
    before = resident_kib(process.pid)

    def while_probed(member):
        stop_at = multiprocessing.Event()
        result = multiprocessing.Queue()
        watcher = multiprocessing.Process(target=prober, args=(item, stop_at, result))
        watcher.start()
        time.sleep(0.3)
        try:
            outcome = load(item, member)
        except dbus.DBusException as error:
            outcome = error.get_dbus_name()
        time.sleep(3)
        stop_at.set()
        slowest, failures = result.get()
        watcher.join()
        return outcome, slowest, failures

    _, alone, _ = while_probed("NoSuchMethod") if template_count == 0 else (None, None, None)
    outcome, slowest, failures = while_probed(None)
    after = resident_kib(process.pid)
    kept = owned(item) and owned(DOOR)
    alive = process.poll() is None
    yardstick = f" (the bus alone: {alone * 1000:.0f} ms)" if alone is not None else ""
    print(f"{name}: reply {outcome}; another caller waited at most {slowest * 1000:.0f} ms{yardstick}"
          f"{f' ({failures} calls failed)' if failures else ''}; bus names kept: {'yes' if kept else 'NO'}; "
          f"resident {before} -> {after} KiB ({(after - before) / 1024:+.1f} MB); running: {'yes' if alive else 'no'}",
          flush=True)
    stop(process)
    templates(0, 0)


def send(connection, item, member, signature, *arguments):
    """One call of the member with the arguments, its reply awaited; the error's name if any."""
    call = dbus.lowlevel.MethodCallMessage(item, "/MenuBar", MENU_IFACE, member)
    call.append(*arguments, signature=signature)
    try:
        return connection.send_message_with_reply_and_block(call, 120).get_args_list()
    except dbus.DBusException as error:
        return error.get_dbus_name()


def group_properties(item, member=None):
    connection = bus()
    _, ids = entry_ids(connection, item)
    many = dbus.Array([ids[i % len(ids)] for i in range(1000000)], signature="i")
    reply = send(connection, item, member or "GetGroupProperties", "aias", many, dbus.Array([], signature="s"))
    return reply if isinstance(reply, str) else f"{len(reply[0])} entries"


def layout_names(item, member=None):
    connection = bus()
    names = dbus.Array([f"name-{i}" for i in range(999999)] + ["label"], signature="s")
    reply = send(connection, item, member or "GetLayout", "iias", 0, -1, names)
    return reply if isinstance(reply, str) else f"{len(reply[1][2])} entries at the top"


def unread_layouts(item, member=None):
    connection = bus()
    for _ in range(20000):
        call = dbus.lowlevel.MethodCallMessage(item, "/MenuBar", MENU_IFACE, member or "GetLayout")
        call.append(0, -1, dbus.Array([], signature="s"), signature="iias")
        connection.send_message(call)
    connection.flush()
    time.sleep(8)
    return "20000 sent, none read"


def template_submenu(item, member=None):
    connection = bus()
    menu = dbus.Interface(connection.get_object(item, "/MenuBar"), MENU_IFACE)
    _, root = menu.GetLayout(0, 1, dbus.Array(["label"], signature="s"), timeout=120)
    submenu = next(int(c[0]) for c in root[2] if c[1].get("label") == "Start Template")
    _, layout = menu.GetLayout(submenu, -1, dbus.Array([], signature="s"), timeout=120)
    return f"{len(layout[2])} templates"


def starts(rounds):
    settings()
    record("false")
    left = []
    for round_ in range(rounds):
        copies = [subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE) for _ in range(20)]
        deadline = time.time() + 25
        while time.time() < deadline and sum(c.poll() is None for c in copies) > 1:
            time.sleep(0.1)
        time.sleep(2)
        running = [c for c in copies if c.poll() is None]
        codes = sorted({c.returncode for c in copies if c.returncode is not None})
        left.append(len(running))
        print(f"round {round_ + 1}: {len(running)} copies running; exit codes of the others {codes}", flush=True)
        for c in running:
            stop(c)
        for c in copies:
            c.wait()
    print(f"copies left per round: {left}; rounds with more than one: {sum(n > 1 for n in left)} of {rounds}")


def signals(runs):
    settings()
    codes = []
    for run in range(runs):
        record("True")
        process, item = start()
        time.sleep(1)
        numbers = [signal.SIGTERM, signal.SIGINT, signal.SIGHUP]
        for _ in range(100):
            random.shuffle(numbers)
            for number in numbers:
                try:
                    os.kill(process.pid, number)
                except ProcessLookupError:
                    break
            time.sleep(0.001)
        code = process.wait(20)
        code = 128 - code if code < 0 else code  # as a shell shows an end by a signal
        codes.append(code)
        print(f"run {run + 1}: exit status {code}; record isEnabled {stored_enabled()}", flush=True)
    print(f"exit statuses: {codes}; ended by a signal: {sum(c != 0 for c in codes)} of {runs}")


def busloss(runs):
    settings()
    for run in range(runs):
        record("True")
        daemon = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
                                  stdout=subprocess.PIPE, text=True)
        address = daemon.stdout.readline().strip()
        env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=address)
        process = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=env)
        time.sleep(4)
        daemon.terminate()
        daemon.wait()
        try:
            code = process.wait(10)
            print(f"run {run + 1}: ended with status {code} within 10 s of the bus going; "
                  f"record isEnabled {stored_enabled()}", flush=True)
        except subprocess.TimeoutExpired:
            print(f"run {run + 1}: still running 10 s after the bus went; record isEnabled {stored_enabled()}",
                  flush=True)
            stop(process)


def resident_back_within(pid, before_kib, margin_kib, seconds):
    """Seconds until the resident memory is back within margin of before, or None."""
    begin = time.monotonic()
    while time.monotonic() - begin < seconds:
        if resident_kib(pid) - before_kib <= margin_kib:
            return time.monotonic() - begin
        time.sleep(0.1)
    return None


def oversized(runs):
    settings()
    record("True")
    for size, label in ((64 * 1000 * 1000, "64 MB"), (127 * 1024 * 1024, "127 MiB")):
        for run in range(runs or 1):
            process, item = start()
            settle(item)
            before = resident_kib(process.pid)
            connection = bus()
            call = dbus.lowlevel.MethodCallMessage(DOOR, "/com/tarnwick/restolo", "com.tarnwick.restolo.Application",
                                                   "NoSuchMethod")
            call.append("x" * size, signature="s")
            begin = time.monotonic()
            try:
                connection.send_message_with_reply_and_block(call, 120)
                outcome = "a reply"
            except dbus.DBusException as error:
                outcome = error.get_dbus_name()
            carried = time.monotonic() - begin
            del call
            peak = resident_kib(process.pid)
            # Another caller right after: the panel reading the menu.
            menu = dbus.Interface(bus().get_object(item, "/MenuBar"), MENU_IFACE)
            begin = time.monotonic()
            try:
                menu.GetLayout(0, 0, dbus.Array([], signature="s"), timeout=20)
                answered = f"answered in {(time.monotonic() - begin) * 1000:.0f} ms"
            except dbus.DBusException as error:
                answered = f"NOT answered ({error.get_dbus_name()}) after {time.monotonic() - begin:.1f} s"
            kept = owned(item) and owned(DOOR)
            back = resident_back_within(process.pid, before, 8 * 1024, 10)
            after = resident_kib(process.pid)
            begin = time.monotonic()
            code = stop(process)
            ended = time.monotonic() - begin
            print(f"{label}, run {run + 1}: reply {outcome} after {carried:.1f} s; another caller {answered}; "
                  f"names kept: {'yes' if kept else 'NO'}; resident {before} -> {peak} -> {after} KiB, "
                  f"{f'back within 8 MiB after {back:.1f} s' if back is not None else 'NOT back within 8 MiB in 10 s'}; "
                  f"SIGTERM to end {ended:.2f} s, status {code}; record isEnabled {stored_enabled()}", flush=True)
            record("True")


def lockpath(runs):
    settings()
    record("false")
    runtime = os.environ["XDG_RUNTIME_DIR"]
    lock = os.path.join(runtime, f"zoka-restolo-{os.getuid()}.lock")

    def clear():
        os.chmod(runtime, 0o700)
        if os.path.islink(lock) or os.path.isfile(lock):
            os.chmod(lock, 0o600) if not os.path.islink(lock) else None
            os.remove(lock)
        elif os.path.isdir(lock):
            os.rmdir(lock)

    cases = {
        "a folder": lambda: os.mkdir(lock),
        "a dangling link": lambda: os.symlink(os.path.join(runtime, "missing"), lock),
        "a mode-000 file": lambda: (open(lock, "w").close(), os.chmod(lock, 0)),
        "the runtime folder read-only (0500)": lambda: os.chmod(runtime, 0o500),
    }
    for name, make in cases.items():
        for run in range(runs or 1):
            clear()
            make()
            begin = time.monotonic()
            first, item = start(wait_for_item=False)
            while time.monotonic() - begin < 20 and first.poll() is None and not owned(item):
                time.sleep(0.02)
            up = time.monotonic() - begin
            ran = owned(item)
            second = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
            try:
                second_code = second.wait(20)
            except subprocess.TimeoutExpired:
                second_code = "still running"
            alone = first.poll() is None and second_code != "still running"
            if second.poll() is None:
                stop(second)
            code = stop(first)
            said = [line for line in first.stderr.read().decode(errors="replace").splitlines() if "zoka-restolo" in line]
            print(f"lock path {name}, run {run + 1}: "
                  f"{f'running (icon up) after {up:.2f} s' if ran else f'NOT running (status {first.returncode})'}; "
                  f"a second start exited with {second_code}; alone: {'yes' if alone else 'NO'}; said: {said}",
                  flush=True)
            clear()


def flood_probe(name, load):
    settings()
    record("false")
    process, item = start()
    settle(item)
    before = resident_kib(process.pid)
    try:
        load(item)
    except dbus.DBusException:
        pass
    peak = resident_kib(process.pid)
    back = resident_back_within(process.pid, before, 8 * 1024, 10)
    after = resident_kib(process.pid)
    kept = owned(item) and owned(DOOR)
    print(f"{name}: resident {before} -> {peak} -> {after} KiB ({(after - before) / 1024:+.1f} MB after 10 s); "
          f"{f'back within 8 MiB after {back:.1f} s' if back is not None else 'NOT back within 8 MiB in 10 s'}; "
          f"names kept: {'yes' if kept else 'NO'}", flush=True)
    stop(process)


def ten_mb(item, path, interface, member, args, signature):
    call = dbus.lowlevel.MethodCallMessage(item, path, interface, member)
    call.append(*args, signature=signature)
    try:
        bus().send_message_with_reply_and_block(call, 60)
    except dbus.DBusException:
        pass


def many_connections(item):
    connections = [bus() for _ in range(200)]
    for connection in connections:
        for _ in range(100):
            call = dbus.lowlevel.MethodCallMessage(item, "/MenuBar", MENU_IFACE, "GetLayout")
            call.append(0, -1, dbus.Array([], signature="s"), signature="iias")
            connection.send_message(call)
        connection.flush()
    time.sleep(5)
    for connection in connections:
        connection.close()


def floods():
    big = "x" * 10000000
    flood_probe("Scroll, 10 MB string", lambda item: ten_mb(
        item, "/StatusNotifierItem", "org.kde.StatusNotifierItem", "Scroll", (1, big), "is"))
    flood_probe("Event, 10 MB string", lambda item: ten_mb(
        item, "/MenuBar", MENU_IFACE, "Event", (0, big, dbus.String("", variant_level=1), 0), "isvu"))
    flood_probe("Properties.Get, 10 MB string", lambda item: ten_mb(
        item, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get", (big, "Title"), "ss"))
    flood_probe("200 connections x 100 GetLayout calls", many_connections)


def earlyterm(runs):
    settings()
    for delay in (0, 10, 50, 100, 300):
        codes, records = [], []
        for _ in range(runs or 5):
            record("True")
            process = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(delay / 1000)
            process.send_signal(signal.SIGTERM)
            code = process.wait(30)
            codes.append(128 - code if code < 0 else code)
            records.append(stored_enabled())
        print(f"SIGTERM after {delay} ms: exit statuses {codes} ({sum(c == 0 for c in codes)} of {len(codes)} 0); "
              f"record isEnabled {sorted(set(map(str, records)))}", flush=True)


if __name__ == "__main__":
    what = sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    if what == "menu":
        menu_probe("GetGroupProperties, 1,000,000 ids", group_properties)
        menu_probe("GetLayout, 1,000,000 property names", layout_names)
        menu_probe("20,000 GetLayout calls, replies never read", unread_layouts)
        menu_probe("GetLayout of the template submenu, 100,000 templates of 1 KB titles", template_submenu,
                   template_count=100000)
    elif what == "starts":
        starts(count or 15)
    elif what == "signals":
        signals(count or 18)
    elif what == "busloss":
        busloss(count or 3)
    elif what == "oversized":
        oversized(count or 1)
    elif what == "lockpath":
        lockpath(count or 1)
    elif what == "earlyterm":
        earlyterm(count or 5)
    elif what == "flood":
        floods()
