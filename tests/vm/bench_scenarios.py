#!/usr/bin/env python3
"""What a user pays for with a real camera, on the kernel's own uvcvideo and
the virtual webcam, each figure beside the floor this machine reaches in the
same run: processor time and memory with the live preview, the wait for the
first picture, the control transfers a slider step and a preset send, and
what an idle lumarel costs. Runs inside the test VM (tests/vm/vm.py), from
make bench; prints the benchmark table's rows through BENCH-ROW.

    bench_scenarios.py BIN-DIR PROBE ARTIFACTS BENCH-ROW TRAY-BASELINE
"""

import os
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import app_scenarios as app  # noqa: E402  (reads BIN-DIR PROBE ARTIFACTS)
from uvccam import VirtualCamera  # noqa: E402
from vmcheck import Run, wait_until  # noqa: E402

BENCH_ROW, TRAY_BASELINE = sys.argv[4:6]
TICK = os.sysconf("SC_CLK_TCK")
PAGE = os.sysconf("SC_PAGE_SIZE")
# What a common 1080p webcam offers: raw pictures up to 640 x 480, larger ones too.
CAMERA = dict(product="Bench Cam", serial="BENCH001", large_sizes=((1280, 720), (1920, 1080)))
CONTROLS = {"brightness": 10, "contrast": 40, "saturation": 70, "sharpness": 4, "gain": 20,
            "white_balance_temperature": 4000, "backlight_compensation": 0, "absolute_exposure_time": 300,
            "absolute_focus": 50, "absolute_zoom": 120, "hue": 5, "gamma": 120, "iris_absolute": 300,
            "auto_white_balance_temperature": 0, "auto_focus": 0, "auto_exposure_mode": 1}
CPU_SECONDS = 10
IDLE_SECONDS = 60
missed = 0


def row(measure, figure, goal, met=True):
    global missed
    missed += not met
    subprocess.run([BENCH_ROW, measure, figure, goal, "met" if met else "missed"])


def cpu_ms(pid):
    """Processor time of a process and all its threads so far, in ms."""
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / TICK


def rss_mb(pid):
    return int(open(f"/proc/{pid}/statm").read().split()[1]) * PAGE / 1e6


def cpu_per_second(pid, seconds=CPU_SECONDS):
    before, began = cpu_ms(pid), time.monotonic()
    time.sleep(seconds)
    return (cpu_ms(pid) - before) / (time.monotonic() - began)


def requests_since(cam, start):
    """The control requests that reached the camera since record `start`,
    streaming's own (probe, commit) left out."""
    return [r for r in cam.records()[start:] if r.get("req") and r.get("control") not in ("probe", "commit")]


def count(requests, *kinds):
    return sum(r["req"] in kinds for r in requests)


def streaming(cam):
    events = [r["event"] for r in cam.records() if r.get("event") in ("stream_start", "stream_stop")]
    return bool(events) and events[-1] == "stream_start"


def stream_format(cam):
    started = [r for r in cam.records() if r.get("event") == "stream_start"]
    if not started:
        return None
    last = started[-1]
    return last["width"], last["height"], round(1e7 / last["interval"])


def user_environment():
    app.user_environment()
    values = ",".join(f'\\"{k}\\":{v}' for k, v in CONTROLS.items())
    with open(f"{app.WORK}/config/Lumarel/Lumarel.conf", "w") as f:
        f.write("[General]\nLumarel.HasLaunchedBefore=true\nLumarel.LastUsedPreset=Everything\n"
                f'Lumarel.Presets="@ByteArray([{{\\"name\\":\\"Everything\\",\\"values\\":{{{values}}}}}])"\n')


class Pipeline:
    """A gst-launch-1.0 pipeline from the camera, in the format `fmt`."""

    def __init__(self, node, fmt, tail):
        w, h, fps = fmt
        caps = f"video/x-raw,format=YUY2,width={w},height={h},framerate={fps}/1"
        log = open(os.path.join(app.ARTIFACTS, f"gst-{tail[-1]}.log"), "w")
        self.process = subprocess.Popen(["gst-launch-1.0", "-q", "v4l2src", f"device={node}", "!", caps, "!"] + tail,
                                        stdout=log, stderr=subprocess.STDOUT)

    def measure(self, cam):
        wait_until(lambda: streaming(cam), 30)
        time.sleep(3)
        figures = cpu_per_second(self.process.pid), rss_mb(self.process.pid)
        self.process.terminate()
        self.process.wait(timeout=30)
        time.sleep(1)
        return figures


def time_pictures(cam):
    """The layout probe's panel shown anew: {"first": [ms], "painted":
    [count, ms]}, and the frames per second the camera sent meanwhile."""
    probe = subprocess.Popen([app.PROBE, "--pictures", app.HELPER, f"/tmp/probe-pictures.conf"],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    found, sent = {}, []
    for line in probe.stdout:
        what, _, rest = line.partition(" ")
        found[what] = [int(v) for v in rest.split()]
        sent.append((time.monotonic(), cam._frame_count))
    probe.wait(timeout=60)
    if len(sent) < 2:
        return found, None
    (began, first), (ended, last) = sent[:2]
    return found, (last - first) / (ended - began)


def v4l2_first_frame(node, fmt):
    """Seconds from starting v4l2-ctl to its first frame, median of three."""
    w, h, _ = fmt
    times = []
    for _ in range(3):
        began = time.monotonic()
        Run(["v4l2-ctl", "-d", node, f"--set-fmt-video=width={w},height={h},pixelformat=YUYV",
             "--stream-mmap", "--stream-count=1"], timeout=60)
        times.append(time.monotonic() - began)
    return statistics.median(times)


def main():
    pids = []
    cam = VirtualCamera(record="/tmp/bench-camera.jsonl", **CAMERA)
    try:
        user_environment()
        if not app.start_desktop(pids):
            print("bench: no desktop in the VM")
            return 1
        node = cam.node = cam.attach(timeout=30)
        layout = app.probe()
        session = app.Session(cam)
        pids.append(session.app)
        pid = session.app.pid
        time.sleep(8)
        rss_before = rss_mb(pid)

        # The panel open, the preview running.
        opened = time.monotonic()
        if not (session.open_panel() and wait_until(session.streams, 60)):
            print("bench: the panel did not open or stream")
            return 1
        fmt = stream_format(cam)
        print(f"   preview format: {fmt[0]}x{fmt[1]} YUYV at {fmt[2]} fps, streaming "
              f"{time.monotonic() - opened:.1f} s after the click")
        time.sleep(3)
        sent = cam._frame_count
        app_cpu, app_rss = cpu_per_second(pid), rss_mb(pid)
        sent = (cam._frame_count - sent) / CPU_SECONDS
        print(f"   panel open: {app_cpu:.0f} ms/s while the camera sent {sent:.1f} frames/s", flush=True)

        # One step of the Brightness slider, with the keyboard.
        app.click(*session.at(layout["brightness"]))
        time.sleep(2)
        start = len(cam.records())
        app.key("Right")
        wait_until(lambda: count(requests_since(cam, start), "SET_CUR"), 15)
        time.sleep(2)
        step = requests_since(cam, start)

        app.key("Escape")
        closed = time.monotonic()
        wait_until(lambda: app.node_handles(pid, node) == 0, 10, step=0.02)
        release = time.monotonic() - closed
        time.sleep(10)
        rss_after = rss_mb(pid)
        # Idle threads of the preview's pools end half a minute after their
        # last task: that is the preview's, not the idle application's.
        time.sleep(25)

        # Idle with a preset to keep.
        start, woke, idle_cpu = len(cam.records()), app.wakeups(pid), cpu_ms(pid)
        time.sleep(IDLE_SECONDS)
        idle_requests = requests_since(cam, start)
        woke_after = app.wakeups(pid)
        idle_wakeups = app.woken(woke, woke_after, False) + app.woken(woke, woke_after, True)
        idle_cpu = (cpu_ms(pid) - idle_cpu) / IDLE_SECONDS

        # Another program streams: the 16-control preset comes back.
        start = len(cam.records())
        other = subprocess.Popen(["v4l2-ctl", "-d", node, "--stream-mmap", "--stream-count=150"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: count(requests_since(cam, start), "SET_CUR") >= len(CONTROLS), 30)
        time.sleep(3)
        preset = requests_since(cam, start)
        other.wait(timeout=120)
        session.quit()
        time.sleep(2)

        # The floors, in the same format.
        pictures, fps = time_pictures(cam)
        first_floor = v4l2_first_frame(node, fmt)
        capture_cpu, capture_rss = Pipeline(node, fmt, ["fakesink"]).measure(cam)
        w, h = layout["preview"][2:4] if layout.get("preview") else (288, 180)
        window_cpu, window_rss = Pipeline(node, fmt, ["videoconvert", "!", "videoscale", "!",
                                                      f"video/x-raw,width={w},height={h}", "!", "ximagesink"]
                                          ).measure(cam)
        tray = subprocess.Popen([TRAY_BASELINE], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        pids.append(tray)
        time.sleep(8)
        tray_rss = rss_mb(tray.pid)
    finally:
        cam.stop()
        for p in reversed(pids):
            p.terminate()

    subprocess.run([BENCH_ROW, "--header", f"camera on the real driver (VM, {fmt[0]}x{fmt[1]} YUYV at {fmt[2]} fps)"])
    # A figure taken while the camera sent next to nothing would flatter us.
    streamed = sent >= fmt[2] / 2
    if not streamed:
        row("processor, panel open with preview", f"{sent:.1f} frames/s", "camera streamed", False)
    row("processor, panel open with preview", f"{app_cpu:.0f} ms/s", "<= 1.3x bare window",
        streamed and app_cpu <= 1.3 * window_cpu)
    row("  bare preview window (gst ximagesink)", f"{window_cpu:.0f} ms/s", "baseline")
    row("  capture alone (gst fakesink)", f"{capture_cpu:.0f} ms/s", "reported")
    row("  ratio", f"{app_cpu / max(window_cpu, 1):.2f} x", "<= 1.30 x", app_cpu <= 1.3 * window_cpu)
    # The processor time is counted in ticks of the kernel's; the wake-ups
    # tell whether any was spent.
    row(f"processor, panel closed, {IDLE_SECONDS} s", f"{idle_cpu:.1f} ms/s", "0 ms/s: no wake-ups", idle_wakeups == 0)
    row("  wake-ups, lumarel and its helper runs", f"{idle_wakeups}", "0", idle_wakeups == 0)
    row("  control transfers", f"{len(idle_requests)}", "0", not idle_requests)
    first = pictures.get("first", [None])[0] if pictures else None
    if first is None:
        row("panel shown to first picture", "none", "<= 1.5x v4l2-ctl", False)
    else:
        first_ms = first
        row("panel shown to first picture", f"{first_ms:.0f} ms", "<= 1.5x v4l2-ctl", first_ms <= 1.5e3 * first_floor)
        row("  v4l2-ctl open to first frame", f"{first_floor * 1e3:.0f} ms", "baseline")
        row("  ratio", f"{first_ms / (first_floor * 1e3):.2f} x", "<= 1.50 x", first_ms <= 1.5e3 * first_floor)
    row("panel closed to device released", f"{release * 1e3:.0f} ms", "<= 1000 ms", release <= 1)
    sets, gets = count(step, "SET_CUR"), len(step) - count(step, "SET_CUR")
    row("transfers per slider step: SET_CUR", f"{sets}", "exactly 1", sets == 1)
    row("  other requests (GET_CUR, GET_INFO, ...)", f"{gets}", "0", gets == 0)
    sets, gets = count(preset, "SET_CUR"), len(preset) - count(preset, "SET_CUR")
    row("transfers to apply a 16-control preset: SET_CUR", f"{sets}", "16", sets == 16)
    row("  reads the driver made meanwhile", f"{gets}", "reported")
    floor = tray_rss + window_rss
    row("memory, preview running", f"{app_rss:.1f} MB", "<= 1.3x floor", app_rss <= 1.3 * floor)
    row("  bare Qt tray + bare preview window", f"{tray_rss:.1f} + {window_rss:.1f} MB", "baseline")
    row("  capture alone (gst fakesink)", f"{capture_rss:.1f} MB", "reported")
    row("memory, 10 s after the panel closed", f"{rss_after:.1f} MB", "<= 1.1x before opening",
        rss_after <= 1.1 * rss_before)
    row("  before the first opening", f"{rss_before:.1f} MB", "baseline")
    painted = pictures.get("painted") if pictures else None
    shown = painted[0] * 1000 / painted[1] if painted else 0
    # The camera's count and the probe's differ by the frames in flight.
    row("frame rate shown in the preview", f"{shown:.1f} fps", f"= camera's ({fps or 0:.1f} fps)",
        bool(fps) and shown >= 0.95 * fps)
    return 1 if missed else 0


if __name__ == "__main__":
    sys.exit(main())
