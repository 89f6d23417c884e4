#!/usr/bin/env python3
"""How a power action that the system does not carry out is said, and whether the panel's menu goes on
answering meanwhile: the real program on buses of its own, the real ayatana-indicator-application panel,
a countdown record of 2 s (shut down) started from the menu's start/stop entry.

    /usr/bin/python3 tests/bench_poweraction.py build/zoka-restolo stopped|nologind

stopped: the system bus daemon stopped (SIGSTOP) before the click; nologind: a system bus with no logind.
Prints when the failure was said after the click (the countdown itself takes 2 s) and the slowest of the
menu's answers (GetLayout, every 20 ms) until 12 s after the click.
"""
import dbus, os, subprocess, sys, time, signal, sqlite3, tempfile, json
def bus():
    out = subprocess.check_output(["dbus-daemon","--session","--fork","--print-address=1","--print-pid=1","--nopidfile"]).decode().split()
    return out[0], int(out[1])
sess, spid = bus(); sysa, ypid = bus()
root = tempfile.mkdtemp()
for d in ["cfg","data/com.tarnwick.restolo","run"]: os.makedirs(f"{root}/{d}", exist_ok=True)
os.chmod(f"{root}/run", 0o700)
db = sqlite3.connect(f"{root}/data/com.tarnwick.restolo/restolo.sqlite")
db.execute("CREATE TABLE [zoka_restolo] (restoloID integer PRIMARY KEY AUTOINCREMENT,hours integer DEFAULT 0,minutes integer DEFAULT 0,seconds integer DEFAULT 0,running_hours integer DEFAULT 0,running_minutes integer DEFAULT 0,running_seconds integer DEFAULT 0,type integer DEFAULT 0,isEnabled boolean DEFAULT false,hasNotification integer DEFAULT 0,notificationTime integer DEFAULT 0,is_user_template boolean DEFAULT false,template_sound text DEFAULT none,template_notification integer DEFAULT 0,template_time integer DEFAULT 0)")
db.execute("INSERT INTO zoka_restolo (running_seconds, type) VALUES (2, 0)"); db.commit(); db.close()
env = dict(os.environ, DBUS_SESSION_BUS_ADDRESS=sess, DBUS_SYSTEM_BUS_ADDRESS=sysa, QT_QPA_PLATFORM="offscreen",
           XDG_CONFIG_HOME=f"{root}/cfg", XDG_DATA_HOME=f"{root}/data", XDG_RUNTIME_DIR=f"{root}/run", RESTOLO_UPDATE_HOST="http://127.0.0.1:9")
errf = open(f"{root}/err","w+")
ind = subprocess.Popen(["/usr/libexec/ayatana-indicator-application/ayatana-indicator-application-service"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
time.sleep(1)
prog = subprocess.Popen([sys.argv[1]], env=env, stderr=errf)
try:
    b = dbus.bus.BusConnection(sess)
    for _ in range(100):
        if b.name_has_owner("com.tarnwick.restolo"): break
        time.sleep(0.1)
    time.sleep(1.5)
    owner = b.get_name_owner("org.kde.StatusNotifierItem-%d-1" % prog.pid)
    menu = dbus.Interface(b.get_object(owner, "/MenuBar"), "com.canonical.dbusmenu")
    rev, layout = menu.GetLayout(0, -1, dbus.Array([], signature="s"))
    ids = [int(c[0]) for c in layout[2] if c[1].get("label") == "Start Restolo"]
    if sys.argv[2] == "stopped": os.kill(ypid, signal.SIGSTOP)
    t0 = time.monotonic()
    menu.Event(ids[0], "clicked", dbus.String("", variant_level=1), dbus.UInt32(0))
    slow = 0; said = None
    while time.monotonic() - t0 < 12:
        c = time.monotonic(); menu.GetLayout(0, 0, dbus.Array([], signature="s")); slow = max(slow, time.monotonic() - c)
        errf.seek(0); text = errf.read()
        if said is None and "was not" in text: said = time.monotonic() - t0
        time.sleep(0.02)
    print(f"{sys.argv[2]}: failure said {said and round(said,2)} s after the click (countdown of 2 s); slowest menu answer {round(slow*1000,1)} ms")
    errf.seek(0); print([l for l in errf.read().splitlines() if "was not" in l])
finally:
    os.kill(ypid, signal.SIGCONT); prog.terminate(); prog.wait(10); ind.terminate(); ind.wait(10)
    os.kill(spid, signal.SIGTERM); os.kill(ypid, signal.SIGTERM)
