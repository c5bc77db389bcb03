#!/usr/bin/env python3
"""A virtual UVC 1.1 webcam in user space, attached to the kernel through
USB/IP (vhci-hcd), so that tests meet the real uvcvideo driver.

    cam = VirtualCamera(record="/tmp/rec.jsonl", serial="A1")
    node = cam.attach(timeout=20)     # "/dev/videoN", the capture node
    ...
    cam.set_curs("brightness")       # ["0a00", ...]: the bytes that arrived
    cam.stop()

or from a shell (runs until SIGTERM/SIGINT, prints the node on stdout):

    python3 tests/vm/uvccam.py --config c.json --record r.jsonl

Every request that reaches the camera is appended to the record, one JSON
object a line, flushed at once so that a test can read it while the camera
runs. Standard library only: it runs inside the test VM's read-only root.
"""

import argparse
import glob
import heapq
import json
import os
import signal
import socket
import struct
import sys
import threading
import time

VHCI = "/sys/devices/platform/vhci_hcd.0"

CMD_SUBMIT, CMD_UNLINK, RET_SUBMIT, RET_UNLINK = 1, 2, 3, 4
EPIPE, ECONNRESET = 32, 104
BASE = struct.Struct(">IIIII")          # command seqnum devid direction ep
SUBMIT = struct.Struct(">IiiiI8s")      # flags length start_frame packets interval setup
RET = struct.Struct(">iiiii8x")         # status actual start_frame packets errors
SETUP = struct.Struct("<BBHHH")
PROBE = struct.Struct("<HBBIHHHHHIIIBBBB")  # the 34-byte UVC 1.1 streaming control

SET_CUR, GET_CUR, GET_MIN, GET_MAX, GET_RES, GET_LEN, GET_INFO, GET_DEF = (
    0x01, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87)
CLASS_REQS = {SET_CUR: "SET_CUR", GET_CUR: "GET_CUR", GET_MIN: "GET_MIN", GET_MAX: "GET_MAX",
              GET_RES: "GET_RES", GET_LEN: "GET_LEN", GET_INFO: "GET_INFO", GET_DEF: "GET_DEF"}
STD_REQS = {0: "GET_STATUS", 1: "CLEAR_FEATURE", 3: "SET_FEATURE", 5: "SET_ADDRESS",
            6: "GET_DESCRIPTOR", 8: "GET_CONFIGURATION", 9: "SET_CONFIGURATION",
            10: "GET_INTERFACE", 11: "SET_INTERFACE"}
# UVC request error codes
NOT_READY, WRONG_STATE, OUT_OF_RANGE, INVALID_UNIT, INVALID_CONTROL, INVALID_REQUEST = 1, 2, 4, 5, 6, 7

CT, PU, OT = 1, 2, 3
ENTITY_NAMES = {CT: "camera_terminal", PU: "processing_unit"}
# name: (unit, selector, size, signed, min, max, res, def)
CONTROLS = {
    "auto_exposure_mode":             (CT, 0x02, 1, False, 1, 8, 9, 8),
    "auto_exposure_priority":         (CT, 0x03, 1, False, 0, 1, 1, 0),
    "absolute_exposure_time":         (CT, 0x04, 4, False, 3, 2047, 1, 250),
    "absolute_focus":                 (CT, 0x06, 2, False, 0, 250, 5, 0),
    "auto_focus":                     (CT, 0x08, 1, False, 0, 1, 1, 1),
    "iris_absolute":                  (CT, 0x09, 2, False, 100, 800, 10, 200),
    "absolute_zoom":                  (CT, 0x0B, 2, False, 100, 500, 1, 100),
    "backlight_compensation":         (PU, 0x01, 2, False, 0, 2, 1, 1),
    "brightness":                     (PU, 0x02, 2, True, -64, 64, 1, 0),
    "contrast":                       (PU, 0x03, 2, False, 0, 64, 1, 32),
    "gain":                           (PU, 0x04, 2, False, 0, 100, 1, 0),
    "power_line_frequency":           (PU, 0x05, 1, False, 0, 2, 1, 1),
    "hue":                            (PU, 0x06, 2, True, -40, 40, 1, 0),
    "saturation":                     (PU, 0x07, 2, False, 0, 128, 1, 64),
    "sharpness":                      (PU, 0x08, 2, False, 0, 6, 1, 3),
    "gamma":                          (PU, 0x09, 2, False, 72, 500, 1, 100),
    "white_balance_temperature":      (PU, 0x0A, 2, False, 2800, 6500, 10, 4600),
    "auto_white_balance_temperature": (PU, 0x0B, 1, False, 0, 1, 1, 1),
}
AUTO_EXPOSURE_MODES = (2, 4, 8)   # auto, shutter priority, aperture priority

BASE_SIZES = [(640, 480), (320, 240), (160, 120)]
INTERVALS = [333333, 666666]      # 30 and 15 fps, ascending as uvcvideo assumes
YUY2 = bytes.fromhex("5955593200001000800000aa00389b71")
# YUY2 colour bars: white, yellow, cyan, green, magenta, red, blue, black (Y, U, V)
BARS = [(235, 128, 128), (210, 16, 146), (170, 166, 16), (145, 54, 34),
        (106, 202, 222), (81, 90, 240), (41, 240, 110), (16, 128, 128)]
PATTERN_FRAMES = 8

_attach_lock = threading.Lock()


def _bits(*bits):
    return sum(1 << b for b in bits)


def _int(v):
    return int(v, 0) if isinstance(v, str) else int(v)


class Control:
    # The overrides arrive as a dict, never as keywords: their names ("res",
    # "def", ...) would otherwise meet this constructor's own parameters.
    def __init__(self, name, spec, over):
        self.name = name
        self.unit, self.selector, self.size, self.signed, lo, hi, res, default = spec
        self.min = over.get("min", lo)
        self.max = over.get("max", hi)
        self.res = over.get("res", res)
        self.default = over.get("def", default)
        self.info = over.get("info", 0x03)
        self.initial = self.encode(over.get("cur", self.default))
        self.cur = self.initial

    def encode(self, value):
        return int(value).to_bytes(self.size, "little", signed=self.signed)

    def decode(self, data):
        return int.from_bytes(data, "little", signed=self.signed)


class VirtualCamera:
    """One camera on one vhci port. Keyword arguments (all optional, the same
    keys as the command line's JSON config):

    vid, pid, manufacturer, product, serial: identity
    controls: {name: {"min", "max", "res", "def", "cur", "info"}} overrides
    exposure_modes: GET_RES bitmap of auto_exposure_mode (1 manual, 2 auto, 4, 8)
    large_sizes: [[w, h], ...] frame sizes after 640x480, 320x240, 160x120
    refuse: {name: code} or {name: {"code": n, "while_auto": true}}: SET_CUR stalls
    slow: {name or "*": seconds or "never"}: control requests answered late
    reset_on_stream: control values go back to defaults at COMMIT
    max_payload: dwMaxPayloadTransferSize

    detach() then attach() plugs the same camera in again, as a real one is
    re-plugged: it powers up afresh, so control values go back to their
    configured initial ones ("cur", else "def") and streaming state is gone,
    while the configuration and the record (in memory and on file) carry on.
    """

    def __init__(self, record=None, vid=0x1209, pid=0x0001, manufacturer="Lumarel Test",
                 product="Virtual UVC Camera", serial="VCAM0001", controls=None,
                 exposure_modes=1 | 8, large_sizes=((1280, 720),), refuse=None, slow=None,
                 reset_on_stream=False, max_payload=32768):
        self.vid, self.pid = _int(vid), _int(pid)
        self.strings = ["", manufacturer, product, serial]
        self.serial = serial
        over = controls or {}
        unknown = set(over) | set(refuse or {}) | (set(slow or {}) - {"*"})
        unknown -= set(CONTROLS)
        if unknown:
            raise ValueError(f"unknown controls: {sorted(unknown)}")
        self.controls = {n: Control(n, spec, over.get(n, {})) for n, spec in CONTROLS.items()}
        self.by_address = {(c.unit, c.selector): c for c in self.controls.values()}
        self.exposure_modes = _int(exposure_modes)
        self.sizes = BASE_SIZES + [tuple(s) for s in large_sizes]
        self.refuse = {n: (r if isinstance(r, dict) else {"code": r}) for n, r in (refuse or {}).items()}
        self.slow = dict(slow or {})
        self.reset_on_stream = reset_on_stream
        self.max_payload = max_payload
        self.port = None

        self._lock = threading.Lock()
        self._wake = threading.Condition(self._lock)
        self._record_path = record
        self._record_file = open(record, "a", encoding="utf-8") if record else None
        self._records = []
        self._sock = None
        self._threads = []
        self._frames = {}
        self._power_on()

    # ---- descriptors ---------------------------------------------------

    def device_descriptor(self):
        return struct.pack("<BBHBBBBHHHBBBB", 18, 1, 0x0200, 0xEF, 2, 1, 64,
                           self.vid, self.pid, 0x0100, 1, 2, 3, 1)

    def config_descriptor(self):
        ct = struct.pack("<BBBBHBBHHHB", 18, 0x24, 2, CT, 0x0201, 0, 0, 0, 0, 0, 3)
        ct += _bits(1, 2, 3, 5, 7, 9, 17).to_bytes(3, "little")
        pu = struct.pack("<BBBBBHB", 12, 0x24, 5, PU, CT, 0, 2)
        pu += _bits(0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 12).to_bytes(2, "little") + bytes([0, 0])
        ot = struct.pack("<BBBBHBBB", 9, 0x24, 3, OT, 0x0101, 0, PU, 0)
        units = ct + pu + ot
        vc_header = struct.pack("<BBBHHIBB", 13, 0x24, 1, 0x0110, 13 + len(units), 48000000, 1, 1)
        vc = vc_header + units

        frames = b""
        for index, (w, h) in enumerate(self.sizes, 1):
            frames += struct.pack("<BBBBBHHIIIIB", 26 + 4 * len(INTERVALS), 0x24, 5, index, 0,
                                  w, h, w * h * 16 * 15, w * h * 16 * 30, w * h * 2,
                                  INTERVALS[0], len(INTERVALS))
            frames += b"".join(struct.pack("<I", i) for i in INTERVALS)
        fmt = struct.pack("<BBBBB", 27, 0x24, 4, 1, len(self.sizes)) + YUY2 + bytes([16, 1, 0, 0, 0, 0])
        vs_len = 14 + len(fmt) + len(frames)
        vs = struct.pack("<BBBBHBBBBBBBB", 14, 0x24, 1, 1, vs_len, 0x81, 0, OT, 0, 0, 0, 1, 0)
        vs += fmt + frames

        iad = struct.pack("<BBBBBBBB", 8, 0x0B, 0, 2, 0x0E, 3, 0, 2)
        vc_intf = struct.pack("<BBBBBBBBB", 9, 4, 0, 0, 0, 0x0E, 1, 0, 0)
        vs_intf = struct.pack("<BBBBBBBBB", 9, 4, 1, 0, 1, 0x0E, 2, 0, 0)
        ep = struct.pack("<BBBBHB", 7, 5, 0x81, 2, 512, 0)
        body = iad + vc_intf + vc + vs_intf + vs + ep
        return struct.pack("<BBHBBBBB", 9, 2, 9 + len(body), 2, 1, 0, 0x80, 250) + body

    def string_descriptor(self, index):
        if index == 0:
            return bytes([4, 3, 0x09, 0x04])
        if index >= len(self.strings):
            return None
        text = self.strings[index].encode("utf-16-le")
        return bytes([2 + len(text), 3]) + text

    # ---- record --------------------------------------------------------

    def _log(self, **entry):
        entry = {"t": round(time.monotonic(), 4), **entry}
        self._records.append(entry)
        if self._record_file:
            self._record_file.write(json.dumps(entry) + "\n")
            self._record_file.flush()

    def records(self):
        """Every request and stream event so far, oldest first."""
        with self._lock:
            return list(self._records)

    def set_curs(self, control):
        """The hex bytes of every SET_CUR of `control` that reached the camera."""
        return [r["data"] for r in self.records() if r.get("req") == "SET_CUR" and r.get("control") == control]

    def value(self, control):
        with self._lock:
            c = self.controls[control]
            return c.decode(c.cur)

    def wait_for(self, predicate, timeout=10.0):
        """The first record for which predicate(record) holds, or None after timeout."""
        end = time.monotonic() + timeout
        while True:
            found = next((r for r in self.records() if predicate(r)), None)
            if found or time.monotonic() >= end:
                return found
            time.sleep(0.05)

    # ---- USB/IP transport -----------------------------------------------

    def serve(self, sock):
        """Answer USB/IP commands arriving on `sock` (what attach() uses; tests
        without a kernel pass one end of a socketpair). A camera served before
        is plugged in again: the earlier connection ends first."""
        self._end_connection()
        self._power_on()
        self._sock = sock
        for target in (self._reader, self._scheduler):
            t = threading.Thread(target=target, daemon=True)
            t.start()
            self._threads.append(t)

    def _power_on(self):
        # Everything a camera forgets when it loses power; the threads of the
        # previous connection have ended, so nothing else touches it meanwhile.
        self._closed = threading.Event()
        self._error_code = 0
        self._delayed = []        # heap of (due, seqnum, packet)
        self._delayed_seqs = set()
        self._held = []           # bulk IN URBs waiting for a frame: (seqnum, length)
        self._probe = self._negotiate(b"")
        self._commit = self._probe
        self._streaming = False
        self._reset_stream()
        for c in self.controls.values():
            c.cur = c.initial

    def _end_connection(self):
        """Stops serving the current connection and waits for its threads."""
        if self._sock is None:
            return
        self._closed.set()
        try:
            self._sock.shutdown(socket.SHUT_RDWR)   # wakes the reader out of recv
        except OSError:
            pass
        with self._lock:
            self._wake.notify_all()
        for t in self._threads:
            t.join(timeout=5)
        self._threads = [t for t in self._threads if t.is_alive()]
        self._sock.close()
        self._sock = None

    def _recv_exact(self, n):
        buf = bytearray()
        while len(buf) < n:
            chunk = self._sock.recv(n - len(buf))
            if not chunk:
                return None
            buf += chunk
        return bytes(buf)

    def _reader(self):
        try:
            while True:
                head = self._recv_exact(48)
                if head is None:
                    break
                command, seqnum, _devid, direction, ep = BASE.unpack_from(head)
                if command == CMD_SUBMIT:
                    _flags, length, _sf, _np, _iv, setup = SUBMIT.unpack_from(head, 20)
                    data = b""
                    if direction == 0 and length > 0:
                        data = self._recv_exact(length)
                        if data is None:
                            break
                    with self._lock:
                        self._submit(seqnum, direction, ep, length, setup, data)
                elif command == CMD_UNLINK:
                    with self._lock:
                        self._unlink(seqnum, struct.unpack_from(">I", head, 20)[0])
                else:
                    with self._lock:
                        self._log(event="protocol_error", command=command)
                    break
        except OSError:
            pass
        finally:
            self._closed.set()
            with self._lock:
                self._wake.notify_all()

    def _send_submit(self, seqnum, status, actual, data=b""):
        try:
            self._sock.sendall(BASE.pack(RET_SUBMIT, seqnum, 0, 0, 0) + RET.pack(status, actual, 0, 0, 0) + data)
        except OSError:
            pass   # the kernel detached; the reader sees the end too

    def _unlink(self, seqnum, target):
        status, what = 0, None
        if target in self._delayed_seqs:
            self._delayed_seqs.discard(target)
            status, what = -ECONNRESET, "control"
        else:
            held = [u for u in self._held if u[0] == target]
            if held:
                self._held.remove(held[0])
                status, what = -ECONNRESET, "bulk"
        self._log(event="unlink", seqnum=target, found=what)
        try:
            self._sock.sendall(BASE.pack(RET_UNLINK, seqnum, 0, 0, 0) + struct.pack(">i24x", status))
        except OSError:
            pass

    def _scheduler(self):
        with self._lock:
            while not self._closed.is_set():
                now = time.monotonic()
                while self._delayed and self._delayed[0][0] <= now:
                    _due, seqnum, args = heapq.heappop(self._delayed)
                    if seqnum in self._delayed_seqs:
                        self._delayed_seqs.discard(seqnum)
                        self._send_submit(seqnum, *args)
                self._pump()
                waits = [self._delayed[0][0] - now] if self._delayed else []
                if self._held and self._streaming and self._frame is None:
                    waits.append(self._next_due - now)
                self._wake.wait(max(0.0, min(waits)) if waits else None)

    def _submit(self, seqnum, direction, ep, length, setup, data):
        if ep == 0:
            self._control(seqnum, direction, length, setup, data)
        elif ep == 1 and direction == 1:
            self._held.append((seqnum, length))
            self._pump()
            self._wake.notify_all()
        else:
            self._send_submit(seqnum, -EPIPE, 0)

    # ---- control requests -----------------------------------------------

    def _control(self, seqnum, direction, length, setup, data):
        request_type, request, value, index, w_length = SETUP.unpack(setup)
        if request_type & 0x60 == 0x20:
            entry, reply, delay = self._class_request(request, value, index, data)
        else:
            (entry, reply), delay = self._standard_request(request_type, request, value, index), 0
        if data:
            entry["data"] = data.hex()
        stalled = reply is None
        entry["status"] = "stall" if stalled else "ok"
        if not stalled and direction == 1:
            reply = reply[:min(w_length, length)]
            entry["reply"] = reply.hex()
        if delay:
            entry["delay"] = delay
        self._log(**entry)
        if stalled:
            args = (-EPIPE, 0)
        else:
            args = (0, len(reply), reply) if direction == 1 else (0, len(data))
        if not delay:
            self._send_submit(seqnum, *args)
            return
        self._delayed_seqs.add(seqnum)
        if delay != "never":
            heapq.heappush(self._delayed, (time.monotonic() + delay, seqnum, args))
            self._wake.notify_all()

    def _standard_request(self, request_type, request, value, index):
        entry = {"req": STD_REQS.get(request, f"0x{request:02x}"), "entity": "device",
                 "value": value, "index": index}
        reply = b""
        if request == 0:
            reply = bytes(2)
        elif request == 6:
            kind, number = value >> 8, value & 0xFF
            # No qualifier or BOS: a high-speed-only USB 2.0 device may stall them.
            reply = {1: self.device_descriptor, 2: self.config_descriptor,
                     3: lambda: self.string_descriptor(number)}.get(kind, lambda: None)()
        elif request == 8:
            reply = bytes([1])
        elif request == 10:
            reply = bytes([0])
        elif request == 1 and request_type & 0x1F == 2 and value == 0 and index == 0x81:
            self._stop_stream()   # uvcvideo's way to end a bulk stream
        elif request == 11 and index == 1:
            self._stop_stream()
        elif request not in STD_REQS:
            reply = None
        return entry, reply

    def _class_request(self, request, value, index, data):
        interface, unit, selector = index & 0xFF, index >> 8, value >> 8
        name = CLASS_REQS.get(request, f"0x{request:02x}")
        if interface == 1:
            entry = {"req": name, "entity": "streaming", "selector": selector,
                     "control": {1: "probe", 2: "commit"}.get(selector)}
            reply, code = self._streaming_request(request, selector, data)
        elif interface == 0 and unit == 0:
            entry = {"req": name, "entity": "vc", "selector": selector,
                     "control": "request_error_code" if selector == 2 else None}
            if selector == 2 and request in (GET_CUR, GET_INFO):
                reply = bytes([self._error_code if request == GET_CUR else 0x01])
                entry["error_code"] = 0
                return entry, reply, 0   # reading the code leaves it as it was
            reply, code = None, INVALID_CONTROL
        elif interface == 0 and unit in (CT, PU, OT):
            ctl = self.by_address.get((unit, selector))
            entry = {"req": name, "entity": ENTITY_NAMES.get(unit, "output_terminal"),
                     "control": ctl.name if ctl else None, "selector": selector}
            reply, code = self._unit_request(ctl, request, data) if ctl else (None, INVALID_CONTROL)
        else:
            entry = {"req": name, "entity": None, "unit": unit, "selector": selector}
            reply, code = None, INVALID_UNIT
        self._error_code = code
        entry["error_code"] = code
        delay = 0
        if entry.get("entity") in ("camera_terminal", "processing_unit") and entry["control"]:
            delay = self.slow.get(entry["control"], self.slow.get("*", 0)) or 0
        return entry, reply, delay

    def _unit_request(self, ctl, request, data):
        if request == SET_CUR:
            rule = self.refuse.get(ctl.name)
            if rule and (not rule.get("while_auto") or self._exposure_is_auto()):
                return None, int(rule["code"])
            if len(data) != ctl.size:
                return None, INVALID_REQUEST
            ctl.cur = bytes(data)   # unclamped: tests assert what the host sent
            return b"", 0
        if request == GET_RES and ctl.name == "auto_exposure_mode":
            return ctl.encode(self.exposure_modes), 0
        values = {GET_CUR: lambda: ctl.cur, GET_MIN: lambda: ctl.encode(ctl.min),
                  GET_MAX: lambda: ctl.encode(ctl.max), GET_RES: lambda: ctl.encode(ctl.res),
                  GET_DEF: lambda: ctl.encode(ctl.default),
                  GET_LEN: lambda: struct.pack("<H", ctl.size), GET_INFO: lambda: bytes([ctl.info])}
        if request not in values:
            return None, INVALID_REQUEST
        return values[request](), 0

    def _exposure_is_auto(self):
        c = self.controls["auto_exposure_mode"]
        return c.decode(c.cur) in AUTO_EXPOSURE_MODES

    # ---- streaming ------------------------------------------------------

    def _negotiate(self, data):
        """What the camera makes of a probe the host proposes: a frame it has and
        the nearest interval it offers."""
        _hint, _fmt, frame, interval = struct.unpack_from("<HBBI", data.ljust(8, b"\0"))
        if not 1 <= frame <= len(self.sizes):
            frame = 1
        if interval not in INTERVALS:
            interval = min(INTERVALS, key=lambda i: abs(i - interval)) if interval else INTERVALS[0]
        return (1, frame, interval)

    def _pack_probe(self, state):
        fmt, frame, interval = state
        w, h = self.sizes[frame - 1]
        return PROBE.pack(0, fmt, frame, interval, 0, 0, 0, 0, 0, w * h * 2, self.max_payload,
                          48000000, 0x03, 0, 0, 0)

    def _streaming_request(self, request, selector, data):
        if selector not in (1, 2):
            return None, INVALID_CONTROL
        if request == GET_LEN:
            return struct.pack("<H", PROBE.size), 0
        if request == GET_INFO:
            return bytes([0x03]), 0
        if request == SET_CUR:
            if len(data) < 26:
                return None, INVALID_REQUEST
            if selector == 1:
                self._probe = self._negotiate(data)
            else:
                self._start_stream(self._negotiate(data))
            return b"", 0
        if request == GET_CUR:
            return self._pack_probe(self._probe if selector == 1 else self._commit), 0
        if selector == 1 and request in (GET_MIN, GET_MAX, GET_DEF):
            frame = self._probe[1] if request != GET_DEF else 1
            interval = {GET_MIN: INTERVALS[0], GET_MAX: INTERVALS[-1], GET_DEF: INTERVALS[0]}[request]
            return self._pack_probe((1, frame, interval)), 0
        return None, INVALID_REQUEST

    def _start_stream(self, state):
        self._commit = state
        self._reset_stream()
        self._streaming = True
        if self.reset_on_stream:
            for c in self.controls.values():
                c.cur = c.encode(c.default)
            self._log(event="controls_reset")

    def _stop_stream(self):
        if self._streaming:
            self._log(event="stream_stop", frames=self._frame_count)
        self._streaming = False
        self._reset_stream()

    def _reset_stream(self):
        self._frame = None
        self._payload = None
        self._zlp = False
        self._fid = 0
        self._frame_count = 0
        self._next_due = 0.0
        self._announced = False

    def _pattern(self, w, h, n):
        key = (w, h)
        if key not in self._frames:
            self._frames.clear()   # one size at a time: 1080p frames are 4 MB each
            row = b"".join(bytes([BARS[x * 8 // w][0], BARS[x * 8 // w][1],
                                  BARS[x * 8 // w][0], BARS[x * 8 // w][2]]) for x in range(0, w, 2))
            step = (w // PATTERN_FRAMES) & ~1
            self._frames[key] = [(row[2 * step * k:] + row[:2 * step * k]) * h
                                 for k in range(PATTERN_FRAMES)]
        return self._frames[key][n % PATTERN_FRAMES]

    def _pump(self):
        """Answer held bulk URBs while a frame is being sent or the next is due."""
        while self._held and self._streaming:
            now = time.monotonic()
            if self._frame is None:
                if now < self._next_due:
                    return
                w, h = self.sizes[self._commit[1] - 1]
                self._frame = memoryview(self._pattern(w, h, self._frame_count))
                self._offset = 0
                self._fid ^= 1
                self._next_due = max(self._next_due + self._commit[2] / 1e7, now)
            seqnum, length = self._held.pop(0)
            chunk = self._next_chunk(length)
            if not self._announced:
                self._announced = True
                w, h = self.sizes[self._commit[1] - 1]
                self._log(event="stream_start", width=w, height=h, interval=self._commit[2])
            self._send_submit(seqnum, 0, len(chunk), chunk)

    def _next_chunk(self, length):
        # A payload ends with a short transfer; one that fills the URB exactly
        # and is below the maximum payload size needs a zero-length one.
        if self._zlp:
            self._zlp = False
            self._end_frame_if_sent()
            return b""
        if self._payload is None:
            n = min(self.max_payload - 2, len(self._frame) - self._offset)
            eof = self._offset + n == len(self._frame)
            header = bytes([2, 0x80 | self._fid | (0x02 if eof else 0)])
            self._payload = header + self._frame[self._offset:self._offset + n]
            self._offset += n
            self._ppos = 0
        chunk = self._payload[self._ppos:self._ppos + length]
        self._ppos += len(chunk)
        if self._ppos == len(self._payload):
            self._zlp = len(chunk) == length and len(self._payload) < self.max_payload
            self._payload = None
            if not self._zlp:
                self._end_frame_if_sent()
        return chunk

    def _end_frame_if_sent(self):
        if self._offset >= len(self._frame):
            self._frame = None
            self._frame_count += 1

    # ---- vhci attach/detach ---------------------------------------------

    @staticmethod
    def _hs_ports():
        """(port, free) of the high-speed ports, in the order vhci numbers them."""
        ports = []
        with open(os.path.join(VHCI, "status")) as f:
            for line in f.read().splitlines()[1:]:
                cols = line.split()
                if len(cols) >= 3 and cols[0] == "hs":
                    ports.append((int(cols[1]), cols[2] == "004"))
        return ports

    def attach(self, timeout=20.0):
        """Plugs the camera into a free high-speed vhci port; returns its capture
        node (/dev/videoN) once uvcvideo has made it."""
        if self.port is not None:
            raise RuntimeError(f"camera already attached on vhci port {self.port}")
        mine, theirs = socket.socketpair(socket.AF_UNIX, socket.SOCK_STREAM)
        self.serve(mine)
        try:
            with _attach_lock:
                error = None
                for attempt in range(5):   # another process may take a port we saw free
                    ports = self._hs_ports()
                    free = [p for p, ok in ports if ok]
                    if not free:
                        raise RuntimeError("no free high-speed vhci port")
                    port = free[0]
                    try:
                        with open(os.path.join(VHCI, "attach"), "w") as f:
                            f.write(f"{port} {theirs.fileno()} {(os.getpid() & 0x7FFF) << 16 | port} 3")
                        self.port, self._rhport = port, [p for p, _ in ports].index(port)
                        break
                    except OSError as e:
                        error = e
                        time.sleep(0.2)
                else:
                    raise RuntimeError(f"vhci refused the attach: {error}")
        except BaseException:
            self._end_connection()
            raise
        finally:
            theirs.close()   # the kernel holds its own reference once attached
        with self._lock:
            self._log(event="attach", port=self.port)
        return self._wait_node(timeout)

    def usb_device_dir(self):
        for hub in glob.glob(os.path.join(VHCI, "usb[0-9]*")):
            with open(os.path.join(hub, "speed")) as f:
                if f.read().strip() != "480":
                    continue
            bus = os.path.basename(hub)[3:]
            return os.path.join(hub, f"{bus}-{self._rhport + 1}")
        return None

    def find_node(self):
        device = self.usb_device_dir()
        for path in sorted(glob.glob(os.path.join(device or "/nonexistent", "*", "video4linux", "video*"))):
            try:
                with open(os.path.join(path, "index")) as f:
                    if f.read().strip() == "0":
                        return "/dev/" + os.path.basename(path)
            except OSError:
                continue
        return None

    def _wait_node(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self._closed.is_set():
                raise RuntimeError("the kernel closed the USB/IP connection during enumeration")
            node = self.find_node()
            if node and os.path.exists(node):
                return node
            time.sleep(0.05)
        device = self.usb_device_dir()
        state = "no USB device appeared" if not device or not os.path.isdir(device) else \
            "the USB device appeared but no video node (is uvcvideo loaded? see dmesg)"
        raise TimeoutError(f"camera on vhci port {self.port}: {state} within {timeout} s")

    def detach(self, timeout=10.0):
        """Unplugs the camera; True once the kernel has let the USB device go."""
        if self.port is None:
            return True
        try:
            with open(os.path.join(VHCI, "detach"), "w") as f:
                f.write(str(self.port))
        except OSError:
            pass   # already gone, e.g. the kernel dropped the connection
        device = self.usb_device_dir()
        end = time.monotonic() + timeout
        while device and os.path.exists(device) and time.monotonic() < end:
            time.sleep(0.05)
        gone = not (device and os.path.exists(device))
        with self._lock:
            self._log(event="detach", port=self.port)
        self.port = None
        self._end_connection()
        return gone

    def stop(self):
        self.detach()
        self._end_connection()
        if self._record_file:
            self._record_file.close()
            self._record_file = None


def main(argv=None):
    parser = argparse.ArgumentParser(description="A virtual UVC webcam attached through vhci-hcd.")
    parser.add_argument("--config", help="JSON object of VirtualCamera keyword arguments")
    parser.add_argument("--record", help="append one JSON line per request here")
    parser.add_argument("--timeout", type=float, default=20.0, help="seconds to wait for the node")
    args = parser.parse_args(argv)
    config = {}
    if args.config:
        with open(args.config, encoding="utf-8") as f:
            config = json.load(f)
    cam = VirtualCamera(record=args.record, **config)
    done = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT):
        signal.signal(sig, lambda *_: done.set())
    try:
        print(cam.attach(timeout=args.timeout), flush=True)
        while not done.wait(0.5) and not cam._closed.is_set():
            pass
    except (RuntimeError, TimeoutError, OSError) as e:
        print(f"uvccam: {e}", file=sys.stderr)
        return 1
    finally:
        cam.stop()
    return 0


if __name__ == "__main__":
    sys.exit(main())
