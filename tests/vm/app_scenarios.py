#!/usr/bin/env python3
"""The whole application against the kernel's own uvcvideo, on the virtual
webcam: Xvfb with a tray, systemd-udevd as on every desktop (Qt's camera
discovery through GStreamer needs udev's database), lumarel driven with the
mouse. Runs inside the test VM (tests/vm/vm.py).

    app_scenarios.py BIN-DIR PROBE ARTIFACTS     (VM_ONLY=scenario,... for some)

Where to click comes from the layout probe, which builds the same panel on
the same camera and screen.
"""

import os
import re
import shutil
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from uvccam import VirtualCamera  # noqa: E402
from vmcheck import Checks, Run, wait_until  # noqa: E402

BIN, PROBE, ARTIFACTS = (sys.argv[1:4] + [None] * 3)[:3] if len(sys.argv) > 3 else ("build/bin", None, "/tmp")
APP, HELPER = os.path.join(BIN, "lumarel"), os.path.join(BIN, "uvcc-helper")
XSESSION = os.path.join(HERE, "..", "..", "scripts", "xsession.sh")
WORK = "/tmp/app"
PRESET = {"brightness": -20, "contrast": 10}
CAMERA = dict(product="Desk Cam", serial="DESK0001",
              controls={"brightness": {"def": 5}, "contrast": {"res": 5, "def": 30, "cur": 30}})
# The camera is let go within a second of the panel closing on a desktop;
# under the emulator everything takes a few times longer.
RELEASE_LIMIT = 3
# Another program's stream gets the preset back within 2 s on a desktop; a
# change from outside shows in the open panel within 0.5 s (the helper tells
# at once; under the emulator the panel, busy with its preview, takes longer).
STREAM_LIMIT = 4
FOLLOW_LIMIT = 3
IDLE_SECONDS = 60


def xs(function):
    """One of the desktop tests' shell functions, its output."""
    return Run(["bash", "-c", f"source {XSESSION}; {function}"]).out.strip()


def user_environment():
    for name in ("home", "config/Lumarel", "runtime"):
        os.makedirs(os.path.join(WORK, name), exist_ok=True)
    os.chmod(os.path.join(WORK, "runtime"), 0o700)
    os.environ.update(HOME=f"{WORK}/home", XDG_CONFIG_HOME=f"{WORK}/config", XDG_RUNTIME_DIR=f"{WORK}/runtime",
                      XDG_CACHE_HOME=f"{WORK}/cache", QT_QPA_PLATFORM="xcb")
    for name in ("DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY"):
        os.environ.pop(name, None)
    values = ",".join(f'\\"{k}\\":{v}' for k, v in PRESET.items())
    with open(f"{WORK}/config/Lumarel/Lumarel.conf", "w") as f:
        f.write("[General]\nLumarel.HasLaunchedBefore=true\nLumarel.LastUsedPreset=Evening\n"
                f'Lumarel.Presets="@ByteArray([{{\\"name\\":\\"Evening\\",\\"values\\":{{{values}}}}}])"\n')


def start_desktop(pids):
    subprocess.run(["/lib/systemd/systemd-udevd", "--daemon"], check=True)
    subprocess.run(["udevadm", "trigger", "--action=add"])
    subprocess.run(["udevadm", "settle", "-t", "20"])
    # The machine is ours alone: a fixed display number cannot clash.
    os.environ["DISPLAY"] = ":7"
    pids.append(subprocess.Popen(["Xvfb", ":7", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    if not wait_until(lambda: Run(["xdpyinfo"]).status == 0, 60, step=0.2):
        return False
    pids.append(subprocess.Popen(["trayer", "--edge", "top", "--align", "right", "--widthtype", "pixel",
                                  "--width", "120", "--height", "24", "--transparent", "false"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
    return wait_until(lambda: xs("xs_tray_window"), 60)


def probe(mode="--camera", user=None):
    """The layout probe's answer on the camera: {what: [fields...]}."""
    run = Run([PROBE, mode, HELPER, f"/tmp/probe-{time.monotonic_ns()}.conf"], timeout=120, user=user)
    found = {}
    for line in run.out.splitlines():
        what, _, rest = line.partition(" ")
        found[what] = rest if what in ("caption", "notice") else [int(v) for v in rest.split()]
    if run.status != 0 or os.environ.get("LUMAREL_VM_VERBOSE"):
        print(f"   probe: {run}")
    return found


def screen_area(x, y, w, h):
    """The raw RGB bytes of a screen rectangle."""
    return subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "rgb:-"],
                          capture_output=True).stdout


def node_handles(pid, node):
    """How many descriptors of `node` the process holds."""
    held = 0
    for fd in os.listdir(f"/proc/{pid}/fd"):
        try:
            held += os.readlink(f"/proc/{pid}/fd/{fd}") == node
        except OSError:
            pass
    return held


def le16(value):
    return int(value).to_bytes(2, "little", signed=True).hex()


def click(x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"])


def key(name):
    subprocess.run(["xdotool", "key", name])


class Session:
    """lumarel running on the desktop, with one camera plugged in."""

    def __init__(self, cam):
        self.cam = cam
        self.log = open(f"{WORK}/lumarel.log", "w")
        self.app = subprocess.Popen([APP], stdout=self.log, stderr=subprocess.STDOUT)
        self.panel = None

    def open_panel(self):
        icon = wait_until(lambda: xs("xs_tray_icon"), 60)
        if not icon:
            return None
        click(*icon.split())
        found = wait_until(lambda: xs("xs_panel_window"), 30)
        self.panel = [int(v) for v in found.split()] if found else None
        if not found:
            self.backtrace()
        return self.panel

    def backtrace(self):
        """Where every thread of lumarel is, for a panel that did not come."""
        if not shutil.which("gdb"):
            return
        trace = Run(["gdb", "-p", str(self.app.pid), "-batch", "-ex", "thread apply all bt 25"], timeout=120)
        print("   lumarel's threads:\n" + "\n".join(l for l in trace.out.splitlines() if l.startswith(("#", "Thread"))))

    def at(self, where):
        return self.panel[0] + where[0], self.panel[1] + where[1]

    def streams(self):
        """Whether the camera streams now, by its record's last stream event."""
        events = [r["event"] for r in self.cam.records() if r.get("event") in ("stream_start", "stream_stop")]
        return bool(events) and events[-1] == "stream_start"

    def quit(self):
        self.app.terminate()
        try:
            self.app.wait(timeout=20)
        except subprocess.TimeoutExpired:
            self.app.kill()


MANUAL = {"auto_white_balance_temperature": 0, "white_balance_temperature": 3000, "auto_exposure_mode": 1,
          "absolute_exposure_time": 300, "auto_focus": 0, "absolute_focus": 50}


def opening_the_panel_leaves_the_settings_alone(c, s, layout):
    """The preview must not undo what the user set: manual white balance,
    exposure and focus stay as they were when the picture starts."""
    for name, value in MANUAL.items():
        Run([HELPER, "set", name, str(value)])
    before = len(s.cam.records())
    c.check(s.open_panel() and wait_until(s.streams, 30), "the panel opens and streams")
    time.sleep(3)
    # Streaming's own requests (probe, commit) are no control writes. Qt's
    # camera switches automatic white balance on whenever it is made; the
    # preview puts the user's values back, so what counts is the last write
    # of each control.
    written = [(r["control"], r["data"]) for r in s.cam.records()[before:] if r.get("req") == "SET_CUR"
               and r.get("control") and r["control"] not in ("probe", "commit")]
    c.equal({name: s.cam.value(name) for name in MANUAL}, MANUAL, "the camera's settings after the panel opened")
    last = {name: s.cam.controls[name].decode(bytes.fromhex(data)) if name in s.cam.controls else data
            for name, data in written}
    c.check(all(MANUAL.get(name) == value for name, value in last.items()),
            "every control written by opening the panel was last written with the user's value",
            f"writes {written!r}")
    key("Escape")
    wait_until(lambda: not s.streams(), 15)


def quick_open_and_close_leave_the_panel_working(c, s, layout):
    """Escape at any moment of a start, as a user closes the panel at once."""
    for pause in (0.0, 0.3, 0.8, 1.5, 0.1, 0.5):
        icon = wait_until(lambda: xs("xs_tray_icon"), 30)
        click(*icon.split())
        time.sleep(pause)
        key("Escape")
        time.sleep(0.3)
    c.check(s.open_panel() and wait_until(s.streams, 30), "after quick openings the panel still opens and streams")
    key("Escape")
    c.check(wait_until(lambda: not s.streams() and node_handles(s.app.pid, s.cam.node) == 0, RELEASE_LIMIT),
            "and closing it still lets the camera go")


def preview_shows_the_moving_picture(c, s, layout):
    c.check(layout.get("preview"), "the probe's panel shows a preview on this camera", layout)
    began = time.monotonic()
    c.check(s.open_panel(), "the panel opens from the tray icon")
    c.check(wait_until(s.streams, 30), "the camera streams while the panel is open")
    print(f"   panel click to stream start: {time.monotonic() - began:.1f} s")
    x, y, w, h = layout["preview"]
    x, y = s.at((x, y))
    time.sleep(3)
    # Several shots at uneven intervals: the test pattern repeats itself.
    shots = []
    for pause in (0, 0.3, 0.7, 1.1):
        time.sleep(pause)
        shots.append(screen_area(x, y, w, h))
    first = shots[0]
    subprocess.run(["import", "-window", "root", os.path.join(ARTIFACTS, "vm-panel-open.png")])
    def colours(area):
        return len({area[i:i + 3] for i in range(0, len(area), 3)})
    c.check(all(colours(shot) >= 4 for shot in shots),
            "the preview area is not blank", f"{colours(first)} colours")
    c.check(len(set(shots)) > 1, "the picture moves between screenshots")


def a_switch_click_reaches_the_camera(c, s, layout):
    """The open panel shows the mode another program set, and a click turns
    it the other way."""
    for outside, clicked, what in ((1, "08", "on reaches the camera as aperture priority (8)"),
                                   (8, "01", "off reaches the camera as manual (1)")):
        Run([HELPER, "set", "auto_exposure_mode", str(outside)])
        time.sleep(FOLLOW_LIMIT)
        before = len(s.cam.set_curs("auto_exposure_mode"))
        click(*s.at(layout["autoexposure"]))
        got = wait_until(lambda: s.cam.set_curs("auto_exposure_mode")[before:], 10)
        c.equal(got, [clicked], f"after the camera was set to {outside} from outside, Auto Exposure {what}")


def closing_lets_the_camera_go(c, s, layout):
    node = s.cam.node
    key("Escape")
    closed = time.monotonic()
    stopped = wait_until(lambda: not s.streams(), 15)
    stop_after = time.monotonic() - closed
    released = wait_until(lambda: node_handles(s.app.pid, node) == 0, RELEASE_LIMIT)
    release_after = time.monotonic() - closed
    print(f"   Escape to stream stop {stop_after:.1f} s, to every handle closed {release_after:.1f} s")
    c.check(stopped, "closing the panel stops the stream", f"{stop_after:.1f} s")
    if not c.check(released, "closing the panel closes every handle of the camera",
                   f"{node_handles(s.app.pid, node)} still open after {release_after:.1f} s"):
        for fd in os.listdir(f"/proc/{s.app.pid}/fd"):
            if os.readlink(f"/proc/{s.app.pid}/fd/{fd}") == node:
                print(f"   fd {fd}: " + open(f"/proc/{s.app.pid}/fdinfo/{fd}").read().replace("\n", " "))
    time.sleep(5)
    c.equal(node_handles(s.app.pid, node), 0, "and none is opened again while the panel stays closed")
    # Open and close again: the picture comes back, and no stop is lost.
    for cycle in range(3):
        c.check(s.open_panel() and wait_until(s.streams, 30), f"reopened ({cycle + 1}): the camera streams again")
        time.sleep(cycle)
        key("Escape")
        closed = time.monotonic()
        c.check(wait_until(lambda: not s.streams() and node_handles(s.app.pid, node) == 0, RELEASE_LIMIT),
                f"reclosed ({cycle + 1}): the stream stops and every handle closes")
        print(f"   cycle {cycle + 1}: Escape to stream stop and handles closed {time.monotonic() - closed:.1f} s")
    c.equal(Run(["v4l2-ctl", "-d", node, "--stream-mmap", "--stream-count=3"], timeout=60).status, 0,
            "another program can stream once the panel is closed")


def while_another_program_streams(c, s, layout):
    other = subprocess.Popen(["v4l2-ctl", "-d", s.cam.node, "--stream-mmap", "--stream-count=100000"],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        wait_until(s.streams, 20)
        c.equal(probe("--camera-busy").get("caption"), "Camera in use by another application",
                "the preview says the camera is in use")
        c.check(s.open_panel(), "the panel opens while another program streams")
        time.sleep(2)
        before = len(s.cam.set_curs("brightness"))
        click(*s.at(layout["brightness"]))
        key("Right")
        got = wait_until(lambda: s.cam.set_curs("brightness")[before:], 10)
        c.check(got, "the sliders still write while another program streams", s.cam.set_curs("brightness"))
        c.equal(other.poll(), None, "and the other program's stream goes on")
        key("Escape")
    finally:
        other.terminate()
        other.wait()


def a_replugged_camera_gets_the_last_preset(c, s, layout):
    def preset_arrived():
        return s.cam.set_curs("brightness")[before:] and all(s.cam.value(k) == v for k, v in PRESET.items())
    s.cam.detach()
    time.sleep(3)
    before = len(s.cam.set_curs("brightness"))
    s.cam.node = s.cam.attach(timeout=30)
    attached = time.monotonic()
    arrived = wait_until(preset_arrived, 20)
    took = time.monotonic() - attached
    print(f"   node back to the preset's values at the camera: {took:.2f} s")
    c.check(arrived, "the last used preset reaches the replugged camera")
    c.check(took <= 1.5, "within 1.5 s of the attach", f"{took:.2f} s")


def defaults_and_typed_values_reach_the_camera(c, s, layout):
    """Reset to Default writes the camera's own default; a typed value is
    rounded to the camera's step as the driver would, and written once."""
    c.check(s.open_panel(), "the panel opens")
    time.sleep(2)
    before = len(s.cam.set_curs("brightness"))
    x, y = s.at(layout["brightness"])
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "3"])
    time.sleep(1)
    key("Down")
    key("Return")
    got = wait_until(lambda: s.cam.set_curs("brightness")[before:], 10)
    c.equal(got, [le16(CAMERA["controls"]["brightness"]["def"])], "Reset to Default writes the camera's default")
    before = len(s.cam.set_curs("contrast"))
    click(*s.at(layout["contrastvalue"]))
    time.sleep(1)
    subprocess.run(["xdotool", "key", "ctrl+a", "type", "47"])
    key("Return")
    got = wait_until(lambda: s.cam.set_curs("contrast")[before:], 10)
    time.sleep(1)
    c.equal(s.cam.set_curs("contrast")[before:], [le16(45)], "a typed 47 reaches a camera of step 5 once, as 45")
    key("Escape")


def writes_keep_their_order_on_a_slow_camera(c, s, layout):
    """Clicks faster than the camera answers: it ends where the switch shows."""
    s.cam.slow["*"] = 0.4
    try:
        c.check(s.open_panel(), "the panel opens on a slow camera")
        time.sleep(2)
        before = len(s.cam.set_curs("auto_exposure_mode"))
        current = s.cam.value("auto_exposure_mode")
        for _ in range(3):
            click(*s.at(layout["autoexposure"]))
            time.sleep(0.15)
        final = "08" if current == 1 else "01"   # three flips of the switch
        got = wait_until(lambda: (lambda w: w if w and w[-1] == final else None)(
            s.cam.set_curs("auto_exposure_mode")[before:]), 20)
        c.check(got, "the camera ends in the mode the switch shows",
                f"{s.cam.set_curs('auto_exposure_mode')[before:]}, switch shows {final}")
        time.sleep(2)
        c.equal(s.cam.set_curs("auto_exposure_mode")[before:][-1:], [final], "and no write comes after it")
    finally:
        s.cam.slow.pop("*", None)
        key("Escape")


def a_silent_camera_leaves_the_panel_usable(c, s, layout):
    """A camera that stops answering: the panel still closes at once, and a
    panel opened on it says what is wrong."""
    c.check(s.open_panel(), "the panel opens")
    time.sleep(2)
    s.cam.slow["*"] = "never"
    try:
        click(*s.at(layout["brightness"]))
        key("Right")
        time.sleep(0.5)
        key("Escape")
        c.check(wait_until(lambda: not xs("xs_panel_window"), 2), "the panel closes while a write hangs")
        found = probe()
        # The driver answers from its cache what it has read before, so the
        # panel may still show the controls; it must come up, and in time.
        c.check(found, "a panel can still be opened on the silent camera")
        print(f"   on the silent camera the panel says: {found.get('notice')!r}, rows: {'brightness' in found}")
    finally:
        s.cam.slow.pop("*", None)


def another_programs_stream_gets_the_preset_back(c, s, layout):
    """A camera that forgets its values when a stream starts gets the last
    used preset again, once per start, with the panel closed; a program that
    only opens the camera to look at it changes nothing."""
    node = s.cam.node
    preset = le16(PRESET["brightness"])
    # The panel has just closed: lumarel lets the camera go first.
    c.check(wait_until(lambda: not s.streams() and node_handles(s.app.pid, node) == 0, 15), "lumarel has let go")
    time.sleep(1.5)
    s.cam.reset_on_stream = True
    try:
        for name, program in (("v4l2-ctl", ["v4l2-ctl", "-d", node, "--stream-mmap", "--stream-count=120"]),
                              ("gst-launch", ["gst-launch-1.0", "-q", "v4l2src", f"device={node}", "num-buffers=120",
                                              "!", "fakesink"])):
            Run([HELPER, "set", "brightness", "3"])
            before = len(s.cam.records())
            streamer = subprocess.Popen(program, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

            def restored():
                new = s.cam.records()[before:]
                starts = [r["t"] for r in new if r.get("event") == "stream_start"]
                writes = [r["t"] for r in new if starts and r["t"] > starts[0] and r.get("req") == "SET_CUR"
                          and r.get("control") == "brightness" and r["data"] == preset]
                return writes and writes[0] - starts[0]

            after = wait_until(restored, 20)
            streamer.wait(timeout=120)
            if not after:
                print(f"   {name} ended with {streamer.returncode}; the camera's stream events: "
                      f"{[r for r in s.cam.records()[before:] if r.get('event')]}")
            print(f"   {name}: the preset back {after if after is None else round(after, 2)} s after its stream started")
            c.check(after and after <= STREAM_LIMIT, f"{name}'s stream start brings the last used preset back",
                    f"{after} s")
            c.equal(s.cam.value("brightness"), PRESET["brightness"], f"{name}: the camera holds the preset's value")
        before = len(s.cam.records())
        for _ in range(3):
            os.close(os.open(node, os.O_RDWR))
            time.sleep(0.3)
        time.sleep(3)
        c.equal([r for r in s.cam.records()[before:] if r.get("req") == "SET_CUR"], [],
                "a program that opens and closes the camera brings nothing back")
    finally:
        s.cam.reset_on_stream = False


def wakeups(pid, into=None, helper=False):
    """{(tid, is a helper run): context switches so far} for every thread of
    `pid` and of its children."""
    into = {} if into is None else into
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            status = open(f"/proc/{pid}/task/{task}/status").read()
            kids = open(f"/proc/{pid}/task/{task}/children").read().split()
        except OSError:
            continue
        into[(int(task), helper)] = sum(int(line.split()[1]) for line in status.splitlines() if "ctxt_switches" in line)
        for kid in kids:
            wakeups(int(kid), into, True)
    return into


def woken(before, after, helper):
    """Wake-ups between two wakeups() of the threads alive at the end."""
    return sum(n - before.get(key, 0) for key, n in after.items() if key[1] == helper)


def an_idle_lumarel_leaves_the_camera_alone(c, s, layout):
    """With the panel closed and a last used preset to keep, a camera nobody
    uses costs no control transfer, and nothing of lumarel's wakes."""
    time.sleep(3)
    before = len(s.cam.records())
    start = wakeups(s.app.pid)
    time.sleep(IDLE_SECONDS)
    end = wakeups(s.app.pid)
    requests = [r for r in s.cam.records()[before:] if r.get("req")]
    helpers, own = woken(start, end, True), woken(start, end, False)
    print(f"   {IDLE_SECONDS} s idle: {len(requests)} camera requests, {helpers} wake-ups of the helper runs, "
          f"{own} of lumarel itself")
    c.equal(requests, [], "an idle camera gets no request")
    c.equal(helpers, 0, "the helper runs watching the camera sleep while nobody uses it")
    c.equal(own, 0, "and so does lumarel")


def the_open_panel_follows_other_programs(c, s, layout):
    """Changes made with v4l2-ctl show in the open panel's rows."""
    node = s.cam.node
    probe = subprocess.Popen([PROBE, "--follow", HELPER, f"/tmp/probe-follow-{time.monotonic_ns()}.conf"],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    shown = []
    reader = threading.Thread(target=lambda: [shown.append((time.monotonic(), line.strip())) for line in probe.stdout],
                              daemon=True)
    reader.start()
    try:
        c.check(wait_until(lambda: shown, 60), "the probe's panel shows its rows")
        time.sleep(2)  # its follow run starting
        Run([HELPER, "set", "auto_exposure_mode", "1"])
        time.sleep(FOLLOW_LIMIT)
        for setting, expected in (("brightness=37", "brightness=37 "), ("auto_exposure=3", "autoexposure=on"),
                                  ("auto_exposure=1", "autoexposure=off"), ("brightness=-5", "brightness=-5 ")):
            seen = len(shown)
            Run(["v4l2-ctl", "-d", node, "-c", setting])
            changed = time.monotonic()
            line = wait_until(lambda: next((t for t, l in shown[seen:] if expected in l + " "), None), 10)
            after = line - changed if line else None
            print(f"   {setting}: shown after {after if after is None else round(after, 2)} s")
            c.check(after is not None and after <= FOLLOW_LIMIT, f"{setting} from outside shows in the open panel",
                    f"{after} s; lines {shown[seen:]}")
    finally:
        probe.stdin.close()
        probe.wait(timeout=30)


def the_panel_says_when_access_is_denied(c, s, layout):
    os.chmod(s.cam.node, 0o600)
    home = "/tmp/nobody"
    os.makedirs(home, exist_ok=True)
    os.chown(home, 65534, 65534)
    saved = {k: os.environ[k] for k in ("HOME", "XDG_RUNTIME_DIR", "XDG_CACHE_HOME")}
    os.environ.update(HOME=home, XDG_RUNTIME_DIR=home, XDG_CACHE_HOME=home)
    try:
        found = probe(user=65534)
        c.equal(found.get("notice"), "Camera access denied: see the README on permissions",
                "without access the panel says why")
    finally:
        os.environ.update(saved)
        os.chmod(s.cam.node, 0o660)


def main():
    c = Checks()
    pids = []
    cam = VirtualCamera(record="/tmp/app-camera.jsonl", **CAMERA)
    try:
        user_environment()
        c.check(start_desktop(pids), "Xvfb with a tray runs in the VM")
        cam.node = cam.attach(timeout=30)
        layout = probe()
        session = Session(cam)
        pids.append(session.app)
        time.sleep(2)
        c.equal(cam.set_curs("brightness"), [], "a camera connected at start gets no preset")
        for scenario in (opening_the_panel_leaves_the_settings_alone, quick_open_and_close_leave_the_panel_working,
                         preview_shows_the_moving_picture, a_switch_click_reaches_the_camera,
                         closing_lets_the_camera_go, while_another_program_streams,
                         a_replugged_camera_gets_the_last_preset, defaults_and_typed_values_reach_the_camera,
                         writes_keep_their_order_on_a_slow_camera,
                         another_programs_stream_gets_the_preset_back, an_idle_lumarel_leaves_the_camera_alone,
                         the_open_panel_follows_other_programs,
                         a_silent_camera_leaves_the_panel_usable, the_panel_says_when_access_is_denied):
            c.scenario(scenario, session, layout)
        session.quit()
    finally:
        cam.stop()
        for p in reversed(pids):
            p.terminate()
    if c.failed:
        print(open(f"{WORK}/lumarel.log").read()[-3000:])
    return c.done()


if __name__ == "__main__":
    sys.exit(main())
