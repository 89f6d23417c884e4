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
#   busloss: the session bus ends under the program.
#   bench_robustness.py PROGRAM menu|starts|signals|busloss [runs]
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
