#!/usr/bin/env python3
"""uvcc-helper against the kernel's own uvcvideo, on the virtual webcam. Runs
inside the test VM (tests/vm/vm.py): every check holds what the helper said
against v4l2-ctl and against the bytes that reached the camera.

    helper_scenarios.py BIN-DIR       (VM_ONLY=scenario,... for some)
"""

import contextlib
import json
import os
import re
import select
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from uvccam import CONTROLS, VirtualCamera  # noqa: E402
from vmcheck import Checks, Run, wait_until  # noqa: E402

HELPER = os.path.join(sys.argv[1] if len(sys.argv) > 1 else "build/bin", "uvcc-helper")
NOBODY = 65534
# The 16 controls the helper knows, by the names the camera's record uses.
KNOWN = [n for n in CONTROLS if n not in ("power_line_frequency", "auto_exposure_priority")]
V4L2_NAMES = {"absolute_exposure_time": "exposure_time_absolute", "absolute_focus": "focus_absolute",
              "absolute_zoom": "zoom_absolute", "auto_focus": "focus_automatic_continuous",
              "auto_white_balance_temperature": "white_balance_automatic", "auto_exposure_mode": "auto_exposure"}


def helper(*args, timeout=30, user=None):
    return Run([HELPER, *map(str, args)], timeout=timeout, user=user)


@contextlib.contextmanager
def cameras(*configs):
    """Cameras plugged in for the scenario, pulled out after it."""
    plugged = []
    try:
        for n, config in enumerate(configs):
            cam = VirtualCamera(record=f"/tmp/record-{time.monotonic_ns()}-{n}.jsonl", **config)
            plugged.append(cam)
            cam.node = cam.attach(timeout=30)
        yield plugged
    finally:
        for cam in plugged:
            cam.stop()


def le(value, size, signed=False):
    return int(value).to_bytes(size, "little", signed=signed).hex()


def v4l2_ctrls(node):
    """name -> {min, max, step, default, value, flags} as v4l2-ctl lists them."""
    out = Run(["v4l2-ctl", "-d", node, "--list-ctrls"]).out
    found = {}
    for line in out.splitlines():
        m = re.match(r"\s*(\w+) 0x\w+ \((\w+)\)\s*: (.*)", line)
        if m:
            fields = dict(re.findall(r"(\w+)=(-?\d+)", m.group(3)))
            found[m.group(1)] = {k: int(v) for k, v in fields.items()}
            found[m.group(1)]["flags"] = m.group(3).split("flags=")[-1] if "flags=" in m.group(3) else ""
    return found


def one_line_diagnostic(run):
    return run.err.startswith("uvcc-helper: ") and run.err.count("\n") == 1


def what_the_camera_holds(c):
    """devices, ranges, export and controls agree with the camera and with v4l2-ctl."""
    config = dict(vid=0x1209, pid=0x5a01, manufacturer="Acme Optics", product="Studio Cam",
                  controls={"brightness": {"min": -10, "max": 20, "def": 3, "cur": 7},
                            "white_balance_temperature": {"min": 2800, "max": 6500, "res": 10, "def": 4600},
                            "iris_absolute": {"info": 0x01}},   # the camera offers it for reading only
                  exposure_modes=1 | 2 | 4 | 8)
    with cameras(config) as (cam,):
        devices = helper("devices")
        c.equal(json.loads(devices.out or "null"),
                [{"vid": "1209", "pid": "5a01", "name": "Studio Cam", "manufacturer": "Acme Optics"}], "devices")
        ranges = json.loads(helper("ranges").out or "{}")
        values = json.loads(helper("export").out or "{}")
        theirs = v4l2_ctrls(cam.node)
        for name in KNOWN:
            control = cam.controls[name]
            if control.info & 0x02 == 0:
                continue
            mine = ranges.get(name, {})
            if name not in ("auto_exposure_mode",) and control.size > 1:
                c.equal((mine.get("min"), mine.get("max"), mine.get("step"), mine.get("default")),
                        (control.min, control.max, control.res, control.default), f"ranges: {name}")
                v = theirs.get(V4L2_NAMES.get(name, name), {})
                c.equal((v.get("min"), v.get("max"), v.get("step"), v.get("default")),
                        (control.min, control.max, control.res, control.default), f"v4l2-ctl agrees: {name}")
            c.equal(values.get(name), cam.value(name), f"export: {name}")
        c.equal(ranges.get("auto_exposure_mode", {}).get("modes"), [1, 2, 4, 8], "ranges: exposure modes")
        listing = helper("controls").out
        iris = next((l for l in listing.splitlines() if l.split()[:1] == ["iris_absolute"]), "")
        c.check("read-only" in iris, "controls marks a read-only control", iris)
        c.check("read-only" in theirs.get("iris_absolute", {}).get("flags", ""), "v4l2-ctl sees it read-only too")


def writes_reach_the_camera(c):
    """Signed, unsigned, stepped and clamped values arrive as the right bytes."""
    config = dict(controls={"white_balance_temperature": {"min": 2800, "max": 6500, "res": 10, "def": 4600}})
    with cameras(config) as (cam,):
        cases = [("brightness", -7, le(-7, 2, True)), ("brightness", 999, le(64, 2, True)),
                 ("brightness", -999, le(-64, 2, True)), ("contrast", 40, le(40, 2)),
                 ("contrast", -5, le(0, 2)), ("auto_white_balance_temperature", 0, "00"),
                 ("white_balance_temperature", 5003, le(5000, 2)),
                 ("white_balance_temperature", 9000, le(6500, 2)), ("absolute_zoom", 250, le(250, 2))]
        for name, value, expected in cases:
            before = len(cam.set_curs(name))
            run = helper("set", name, value)
            c.equal(run.status, 0, f"set {name} {value}: exit status")
            c.equal(cam.set_curs(name)[before:], [expected], f"set {name} {value}: bytes at the camera")
        c.equal(json.loads(helper("export").out)["brightness"], -64, "export reads the written value back")
        v4l2 = Run(["v4l2-ctl", "-d", cam.node, "-C", "brightness"]).out
        c.check(v4l2.strip().endswith("-64"), "v4l2-ctl reads what the helper wrote", v4l2)


def exposure_modes(c):
    """Modes 1, 2, 4 and 8 on cameras that have them and that lack them."""
    for modes, asked, sent in [(1 | 8, 8, "08"), (1 | 8, 1, "01"), (1 | 2, 8, "02"), (1 | 2, 2, "02"),
                               (1 | 2 | 4 | 8, 4, "04"), (1 | 2 | 4 | 8, 2, "02")]:
        with cameras(dict(exposure_modes=modes)) as (cam,):
            run = helper("set", "auto_exposure_mode", asked)
            c.equal((run.status, cam.set_curs("auto_exposure_mode")), (0, [sent]),
                    f"modes {modes:04b}: set {asked} sends {sent}")
    with cameras(dict(exposure_modes=1 | 8)) as (cam,):
        run = helper("set", "auto_exposure_mode", 4)
        c.equal(run.status, 6, "a mode the camera lacks is refused")
        c.check(one_line_diagnostic(run) and "offers" in run.err, "and the refusal says what it offers", run.err)
        c.equal(cam.set_curs("auto_exposure_mode"), [], "and nothing reached the camera")


def exposure_time_follows_the_mode(c):
    """The driver locks the exposure time in every mode but manual."""
    with cameras(dict(exposure_modes=1 | 2 | 4 | 8)) as (cam,):
        for mode in (2, 4, 8):
            helper("set", "auto_exposure_mode", mode)
            run = helper("set", "absolute_exposure_time", 300)
            c.equal(run.status, 6, f"exposure time refused in mode {mode}")
            c.check("Auto Exposure" in run.err, f"mode {mode}: the refusal names Auto Exposure", run.err)
        c.equal(cam.set_curs("absolute_exposure_time"), [], "no locked write reached the camera")
        helper("set", "auto_exposure_mode", 1)
        run = helper("set", "absolute_exposure_time", 300)
        c.equal((run.status, cam.set_curs("absolute_exposure_time")), (0, [le(300, 4)]),
                "in manual mode the exposure time is written")


def refusals(c):
    """Each UVC request error code is a refusal: exit 6 and a sentence."""
    for code in range(1, 9):
        with cameras(dict(refuse={"brightness": code})) as (cam,):
            run = helper("set", "brightness", 5)
            c.equal(run.status, 6, f"error code {code}: exit status")
            c.check(one_line_diagnostic(run) and "brightness" in run.err and "character" not in run.err,
                    f"error code {code}: a readable sentence", run.err)
    with cameras(dict(exposure_modes=1 | 2, refuse={"iris_absolute": {"code": 2, "while_auto": True}})) as (cam,):
        helper("set", "auto_exposure_mode", 2)
        run = helper("set", "iris_absolute", 300)
        c.equal(run.status, 6, "iris refused while automatic: exit status")
        c.check("Auto Exposure" in run.err, "iris refused while automatic: names the automatic mode", run.err)
        helper("set", "auto_exposure_mode", 1)
        c.equal(helper("set", "iris_absolute", 300).status, 0, "iris taken in manual mode")


def inverted_bounds(c):
    """A camera whose bounds run backwards: what it holds is said."""
    with cameras(dict(controls={"gain": {"min": 100, "max": 0, "def": 0, "cur": 0}})) as (cam,):
        run = helper("set", "gain", 50)
        held = cam.set_curs("gain")
        c.equal(run.status, 0, "inverted bounds: the write succeeds")
        c.check(held and run.err.startswith("uvcc-helper:") and str(cam.value("gain")) in run.err,
                "inverted bounds: standard error says what the camera holds", f"{run.err!r}, camera got {held}")


def two_cameras_of_one_model(c):
    """Two of one vid:pid: each addressed by its designator, each write only its own."""
    same = dict(vid=0x1209, pid=0x5a02, product="Twin Cam")
    with cameras(dict(same, serial="TWIN-A"), dict(same, serial="TWIN-B")) as (a, b):
        listed = json.loads(helper("devices").out or "[]")
        designators = [f"{d['vid']}:{d['pid']}" for d in listed]
        c.equal(len(designators), 2, "both cameras are listed")
        c.check(len(set(designators)) == 2 and designators[0] == "1209:5a02", "with distinct designators",
                designators)
        for value, designator in zip((11, 22), designators):
            c.equal(helper("set", "brightness", value, designator).status, 0, f"write to {designator}")
        writes = sorted([a.set_curs("brightness"), b.set_curs("brightness")])
        c.equal(writes, sorted([[le(11, 2, True)], [le(22, 2, True)]]), "each write reached one camera only")
        c.equal(json.loads(helper("export", designators[1]).out or "{}").get("brightness"), 22,
                "the second camera reads back its own value")


def hotplug(c):
    """watch prints the change when a camera comes and goes."""
    watch = subprocess.Popen([HELPER, "watch"], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    lines = []

    def next_line(timeout):
        ready, _, _ = select.select([watch.stdout], [], [], timeout)
        return watch.stdout.readline().strip() if ready else None
    try:
        lines.append(next_line(10))
        with cameras(dict(pid=0x5a03, product="Plug Cam")) as (cam,):
            began = time.monotonic()
            lines.append(next_line(15))
            c.check(lines[-1] and "5a03" in lines[-1], "watch prints the attached camera", lines)
            print(f"   attach seen by watch {time.monotonic() - began:.1f} s after the node appeared")
            cam.detach()
            lines.append(next_line(15))
            c.equal(lines[-1], "[]", "watch prints the camera gone")
    finally:
        watch.stdin.close()
        c.equal(watch.wait(timeout=10), 0, "watch ends when its input closes")


def permissions(c):
    """A user without access to the node: exit 7 and the reason."""
    with cameras({}) as (cam,):
        os.chmod(cam.node, 0o600)
        for command in (("export",), ("set", "brightness", 3)):
            run = helper(*command, user=NOBODY)
            c.equal(run.status, 7, f"{command[0]} without access: exit status")
            c.check(one_line_diagnostic(run), f"{command[0]} without access: one line", run.err)
        c.equal(cam.set_curs("brightness"), [], "nothing reached the camera")


def a_camera_that_stops_answering(c):
    """Helper runs end, and say so, when the camera no longer answers."""
    with cameras({}) as (cam,):
        cam.slow["*"] = "never"
        for command in (("set", "brightness", 9), ("export",), ("controls",)):
            run = helper(*command, timeout=60)
            c.check(run.status == 1 and run.seconds < 12, f"{command[0]} on a silent camera ends, status 1", run)
            c.check(one_line_diagnostic(run) and "answer" in run.err, f"{command[0]}: and says why", run.err)
            print(f"   {command[0]} on the silent camera ended after {run.seconds:.1f} s: {run.err.strip()}")


def main():
    c = Checks()
    for scenario in (what_the_camera_holds, writes_reach_the_camera, exposure_modes,
                     exposure_time_follows_the_mode, refusals, inverted_bounds, two_cameras_of_one_model,
                     hotplug, permissions, a_camera_that_stops_answering):
        c.scenario(scenario)
    return c.done()


if __name__ == "__main__":
    sys.exit(main())
