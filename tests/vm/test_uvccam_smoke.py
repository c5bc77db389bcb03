#!/usr/bin/env python3
"""The virtual camera against the real kernel: run inside the test VM,
    python3 tests/vm/vm.py -- python3 tests/vm/test_uvccam_smoke.py
uvcvideo must enumerate it, show its controls with the camera's ranges, pass
a control change through unchanged, stream distinct frames, and let it go."""

import json
import os
import subprocess
import sys
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uvccam  # noqa: E402

OUT = os.environ.get("VM_OUT", "/tmp")


def v4l2(*args, timeout=60):
    result = subprocess.run(["v4l2-ctl", *args], capture_output=True, text=True, timeout=timeout)
    if result.returncode != 0:
        raise AssertionError(f"v4l2-ctl {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout


class SmokeTest(unittest.TestCase):
    def test_one_camera_end_to_end(self):
        cam = uvccam.VirtualCamera(record=os.path.join(OUT, "uvccam-smoke.jsonl"),
                                   controls={"brightness": {"min": -30, "max": 40, "def": 5},
                                             "gain": {"min": 100, "max": 0}})
        self.addCleanup(cam.stop)
        start = time.monotonic()
        node = cam.attach(timeout=60)
        print(f"attach to {node}: {time.monotonic() - start:.2f} s", file=sys.stderr)

        listing = v4l2("-d", node, "--list-ctrls")
        self.assertRegex(listing, r"brightness \S+ \(int\)\s*: min=-30 max=40 step=1 default=5")
        self.assertRegex(listing, r"white_balance_temperature")
        self.assertRegex(listing, r"exposure_time_absolute|exposure_absolute")

        v4l2("-d", node, "-c", "brightness=10")
        self.assertEqual(cam.set_curs("brightness"), ["0a00"])

        raw = os.path.join(OUT, "uvccam-smoke.yuyv")
        v4l2("-d", node, "--set-fmt-video=width=320,height=240,pixelformat=YUYV",
             "--stream-mmap", "--stream-count=5", f"--stream-to={raw}", timeout=120)
        with open(raw, "rb") as f:
            data = f.read()
        size = 320 * 240 * 2
        self.assertEqual(len(data), 5 * size)
        frames = [data[i * size:(i + 1) * size] for i in range(5)]
        self.assertTrue(all(a != b for a, b in zip(frames, frames[1:])))
        self.assertIsNotNone(cam.wait_for(lambda r: r.get("event") == "stream_stop", timeout=10))

        video = os.path.basename(node)
        self.assertTrue(cam.detach(timeout=30))
        end = time.monotonic() + 30
        while os.path.exists(f"/sys/class/video4linux/{video}") and time.monotonic() < end:
            time.sleep(0.1)
        self.assertFalse(os.path.exists(f"/sys/class/video4linux/{video}"))

    def test_replug_same_camera(self):
        threads = set(threading.enumerate())
        record = os.path.join(OUT, "uvccam-replug.jsonl")
        cam = uvccam.VirtualCamera(record=record, controls={"brightness": {"cur": 4}})
        self.addCleanup(cam.stop)
        node = cam.attach(timeout=60)
        v4l2("-d", node, "-c", "brightness=10")
        self.assertTrue(cam.detach(timeout=30))
        time.sleep(3)
        start = time.monotonic()
        node = cam.attach(timeout=60)
        print(f"re-attach to {node}: {time.monotonic() - start:.2f} s", file=sys.stderr)
        # a re-plugged camera has powered up: its configured value, not the last one set
        self.assertRegex(v4l2("-d", node, "--get-ctrl", "brightness"), r"brightness: 4\b")
        v4l2("-d", node, "-c", "brightness=11")
        self.assertEqual(cam.set_curs("brightness"), ["0a00", "0b00"])
        cam.stop()
        self.assertEqual(set(threading.enumerate()), threads)
        with open(record, encoding="utf-8") as f:
            self.assertEqual([json.loads(line) for line in f], cam.records())

    def test_two_cameras_refusal_and_silence(self):
        plain = uvccam.VirtualCamera(serial="TWIN-A")
        moody = uvccam.VirtualCamera(serial="TWIN-B", refuse={"iris_absolute": {"code": 2, "while_auto": True}})
        for cam in (plain, moody):
            self.addCleanup(cam.stop)
        nodes = [plain.attach(timeout=60), moody.attach(timeout=60)]
        self.assertNotEqual(nodes[0], nodes[1])
        with open(os.path.join(moody.usb_device_dir(), "serial")) as f:
            self.assertEqual(f.read().strip(), "TWIN-B")

        # aperture priority is an automatic mode, so uvcvideo hears "wrong state":
        # EILSEQ up to Linux 6.1, EACCES from 6.2 on
        refused = subprocess.run(["v4l2-ctl", "-d", nodes[1], "-c", "iris_absolute=300"],
                                 capture_output=True, text=True, timeout=60)
        self.assertNotEqual(refused.returncode, 0)
        self.assertRegex(refused.stderr, "Permission denied|Invalid or incomplete multibyte")
        self.assertIsNotNone(moody.wait_for(lambda r: r.get("control") == "request_error_code"
                                            and r.get("reply") == "02", timeout=5))

        # a camera that stops answering: the kernel gives up and unlinks the request
        moody.slow["brightness"] = "never"
        silent = subprocess.run(["v4l2-ctl", "-d", nodes[1], "-c", "brightness=3"],
                                capture_output=True, text=True, timeout=120)
        self.assertNotEqual(silent.returncode, 0)
        self.assertIsNotNone(moody.wait_for(lambda r: r.get("event") == "unlink"
                                            and r.get("found") == "control", timeout=5))
        v4l2("-d", nodes[0], "-c", "brightness=7")   # the other camera is unaffected
        self.assertEqual(plain.set_curs("brightness"), ["0700"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
