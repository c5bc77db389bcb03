#!/usr/bin/env python3
"""The virtual camera's USB/IP framing, driven through a socketpair the way
vhci-hcd drives it, without a kernel: python3 tests/vm/test_uvccam_framing.py"""

import json
import os
import socket
import struct
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import uvccam  # noqa: E402

IN, OUT = 1, 0
ERROR_CODE = (0x0200, 0x0000)   # VC request error code control: wValue, wIndex


class Host:
    """The vhci side of the connection."""

    def __init__(self, **config):
        self.cam = uvccam.VirtualCamera(**config)
        self.sock, theirs = socket.socketpair()
        self.sock.settimeout(5)
        self.cam.serve(theirs)
        self.seq = 0
        self.directions = {}

    def close(self):
        self.sock.close()
        self.cam.stop()

    def replug(self):
        """Drops the connection as vhci does on detach, then plugs the camera in again."""
        self.sock.close()
        time.sleep(0.2)   # the camera notices the end before it is plugged in again
        self.sock, theirs = socket.socketpair()
        self.sock.settimeout(5)
        self.cam.serve(theirs)

    def send_submit(self, direction, ep=0, setup=bytes(8), data=b"", length=None):
        self.seq += 1
        length = len(data) if length is None else length
        self.directions[self.seq] = direction
        self.sock.sendall(uvccam.BASE.pack(1, self.seq, 0x10002, direction, ep)
                          + uvccam.SUBMIT.pack(0, length, 0, 0, 0, setup) + data)
        return self.seq

    def send_unlink(self, target):
        self.seq += 1
        self.sock.sendall(uvccam.BASE.pack(2, self.seq, 0x10002, 0, 0) + struct.pack(">I24x", target))
        return self.seq

    def read(self):
        """(command, seqnum, status, data) of the next reply, read in pieces."""
        head = b""
        while len(head) < 48:
            head += self.sock.recv(48 - len(head))
        command, seqnum = struct.unpack_from(">II", head)
        status, actual = struct.unpack_from(">ii", head, 20)
        data = b""
        if command == 3 and self.directions[seqnum] == IN:   # OUT data is not echoed
            while len(data) < actual:
                data += self.sock.recv(actual - len(data))
        return command, seqnum, status, data

    def control(self, request_type, request, value, index, data=b"", length=0):
        direction = IN if request_type & 0x80 else OUT
        setup = struct.pack("<BBHHH", request_type, request, value, index, length or len(data))
        seq = self.send_submit(direction, 0, setup, data, length or len(data))
        command, rseq, status, reply = self.read()
        assert (command, rseq) == (3, seq)
        return status, reply

    def get(self, request, value, index, length):
        return self.control(0xA1, request, value, index, length=length)

    def set(self, value, index, data, request=0x01):
        return self.control(0x21, request, value, index, data)


def ctl(name):
    unit, selector = uvccam.CONTROLS[name][:2]
    return selector << 8, unit << 8


class FramingTest(unittest.TestCase):
    def host(self, **config):
        h = Host(**config)
        self.addCleanup(h.close)
        return h

    def test_descriptors(self):
        h = self.host(vid=0x1234, pid="0x5678", serial="XY9")
        status, dev = h.control(0x80, 6, 0x0100, 0, length=64)
        self.assertEqual((status, len(dev)), (0, 18))
        self.assertEqual(struct.unpack_from("<HH", dev, 8), (0x1234, 0x5678))
        status, head = h.control(0x80, 6, 0x0200, 0, length=9)
        self.assertEqual((status, len(head)), (0, 9))   # truncated to wLength
        total = struct.unpack_from("<H", head, 2)[0]
        _, conf = h.control(0x80, 6, 0x0200, 0, length=total)
        self.assertEqual(len(conf), total)
        offset, kinds = 0, []
        while offset < total:   # every descriptor's length chains to the end
            self.assertGreater(conf[offset], 0)
            kinds.append(tuple(conf[offset:offset + 3]))
            offset += conf[offset]
        self.assertEqual(offset, total)
        self.assertEqual(kinds.count((34, 0x24, 5)), 4)   # 3 base sizes + 1280x720
        _, serial = h.control(0x80, 6, 0x0303, 0x0409, length=255)
        self.assertEqual(serial[2:].decode("utf-16-le"), "XY9")
        self.assertEqual(h.control(0x80, 6, 0x0600, 0, length=10)[0], -32)   # no qualifier

    def test_control_values_and_ranges(self):
        h = self.host(controls={"gain": {"min": 100, "max": 0}})
        self.assertEqual(h.set(*ctl("brightness"), bytes.fromhex("0a00")), (0, b""))
        self.assertEqual(h.get(0x81, *ctl("brightness"), 2), (0, bytes.fromhex("0a00")))
        self.assertEqual(h.get(0x82, *ctl("brightness"), 2)[1], (-64).to_bytes(2, "little", signed=True))
        self.assertEqual(h.get(0x82, *ctl("gain"), 2)[1], (100).to_bytes(2, "little"))
        self.assertEqual(h.get(0x85, *ctl("absolute_exposure_time"), 2)[1], b"\x04\x00")
        self.assertEqual(h.get(0x86, *ctl("auto_focus"), 1)[1], b"\x03")
        self.assertEqual(h.get(0x84, *ctl("auto_exposure_mode"), 1)[1], b"\x09")
        # out of range on purpose: the camera keeps what arrived
        h.set(*ctl("gain"), bytes.fromhex("ffff"))
        self.assertEqual(h.cam.set_curs("brightness"), ["0a00"])
        self.assertEqual(h.cam.set_curs("gain"), ["ffff"])
        self.assertEqual(h.cam.value("gain"), 0xFFFF)

    def test_every_override_key(self):
        wb = {"min": 2500, "max": 7000, "res": 50, "def": 4000, "cur": 5000, "info": 0x0F}
        h = self.host(controls={"white_balance_temperature": wb})
        answers = [h.get(request, *ctl("white_balance_temperature"), length)[1]
                   for request, length in ((0x82, 2), (0x83, 2), (0x84, 2), (0x87, 2), (0x81, 2), (0x86, 1))]
        self.assertEqual(answers, [(2500).to_bytes(2, "little"), (7000).to_bytes(2, "little"),
                                   (50).to_bytes(2, "little"), (4000).to_bytes(2, "little"),
                                   (5000).to_bytes(2, "little"), b"\x0f"])

    def test_replug_powers_up_afresh(self):
        threads = set(threading.enumerate())
        record = os.path.join(tempfile.mkdtemp(), "rec.jsonl")
        h = Host(record=record, controls={"brightness": {"cur": 12}}, slow={"contrast": 0.05})
        h.set(*ctl("brightness"), b"\x05\x00")
        h.set(0x0200, 0x0001, uvccam.PROBE.pack(0, 1, 3, 333333, *([0] * 12)))   # streaming
        h.replug()
        self.assertEqual(h.get(0x81, *ctl("brightness"), 2), (0, b"\x0c\x00"))   # configured, not last set
        self.assertEqual(h.get(0x81, *ctl("contrast"), 2), (0, b"\x20\x00"))   # late answers still come
        held = h.send_submit(IN, ep=1, length=16384)   # no stream after power-up: held, not answered
        unlink = h.send_unlink(held)
        self.assertEqual(h.read()[:3], (4, unlink, -104))
        h.close()
        self.assertEqual(set(threading.enumerate()), threads)
        with open(record, encoding="utf-8") as f:
            lines = [json.loads(line) for line in f]
        self.assertEqual(lines, h.cam.records())
        self.assertEqual(h.cam.set_curs("brightness"), ["0500"])   # the record spans both plugs

    def test_refusal_and_error_code(self):
        h = self.host(refuse={"iris_absolute": {"code": 2, "while_auto": True}, "gain": 4})
        self.assertEqual(h.set(*ctl("iris_absolute"), b"\x2c\x01")[0], -32)
        self.assertEqual(h.get(0x81, *ERROR_CODE, 1), (0, b"\x02"))
        self.assertEqual(h.get(0x81, *ERROR_CODE, 1), (0, b"\x02"))   # reading keeps it
        self.assertEqual(h.set(*ctl("gain"), b"\x01\x00")[0], -32)
        self.assertEqual(h.get(0x81, *ERROR_CODE, 1), (0, b"\x04"))
        h.set(*ctl("auto_exposure_mode"), b"\x01")   # manual: iris allowed
        self.assertEqual(h.get(0x81, *ERROR_CODE, 1), (0, b"\x00"))
        self.assertEqual(h.set(*ctl("iris_absolute"), b"\x2c\x01")[0], 0)
        self.assertEqual(h.get(0x81, 0x0C00, 0x0200, 4)[0], -32)   # white balance component: absent
        self.assertEqual(h.get(0x81, *ERROR_CODE, 1), (0, b"\x06"))
        stalls = [r for r in h.cam.records() if r.get("status") == "stall"]
        self.assertEqual([(r.get("control"), r["error_code"]) for r in stalls],
                         [("iris_absolute", 2), ("gain", 4), (None, 6)])

    def test_stream_frames(self):
        # 160x120 YUY2 is 38400 bytes; 5636-byte URBs make the second payload
        # fill one exactly, which only a zero-length transfer can end.
        h = self.host(max_payload=32768, reset_on_stream=True)
        h.set(*ctl("brightness"), b"\x05\x00")
        probe = uvccam.PROBE.pack(0, 1, 3, 333333, *([0] * 12))
        h.set(0x0100, 0x0001, probe)
        _, cur = h.get(0x81, 0x0100, 0x0001, 34)
        fields = uvccam.PROBE.unpack(cur)
        self.assertEqual((fields[2], fields[9], fields[10]), (3, 38400, 32768))
        h.set(0x0200, 0x0001, cur)
        self.assertEqual(h.cam.value("brightness"), 0)   # reset at COMMIT
        frames, current, size, header, fids = [], b"", 0, None, []
        while len(frames) < 3:
            seq = h.send_submit(IN, ep=1, length=5636)
            command, rseq, status, data = h.read()
            self.assertEqual((command, rseq, status), (3, seq, 0))
            size += len(data)
            if header is None:
                header = data[:data[0]]
            current += data[len(header):] if size == len(data) else data
            if len(data) < 5636 or size >= 32768:   # payload end, as uvcvideo detects it
                if header[1] & 0x02:
                    frames.append(current)
                    fids.append(header[1] & 0x01)
                    current = b""
                size, header = 0, None
        self.assertEqual([len(f) for f in frames], [38400] * 3)
        self.assertEqual(fids[0] ^ fids[1], 1)
        self.assertEqual(fids[1] ^ fids[2], 1)
        self.assertNotEqual(frames[0], frames[1])
        h.control(0x02, 1, 0, 0x81)   # CLEAR_FEATURE(ENDPOINT_HALT)
        events = [r["event"] for r in h.cam.records() if "event" in r]
        self.assertEqual(events, ["controls_reset", "stream_start", "stream_stop"])

    def test_unlink(self):
        h = self.host(slow={"brightness": "never", "contrast": 0.05})
        held = h.send_submit(IN, ep=1, length=16384)   # nothing committed: held
        unlink = h.send_unlink(held)
        self.assertEqual(h.read()[:3], (4, unlink, -104))
        h.set(0x0200, 0x0001, uvccam.PROBE.pack(0, 1, 3, 333333, *([0] * 12)))
        fresh = h.send_submit(IN, ep=1, length=16384)
        self.assertEqual(h.read()[:3], (3, fresh, 0))   # the unlinked URB stays unanswered
        stuck = h.send_submit(IN, 0, struct.pack("<BBHHH", 0xA1, 0x81, *ctl("brightness"), 2), length=2)
        unlink = h.send_unlink(stuck)
        self.assertEqual(h.read()[:3], (4, unlink, -104))
        self.assertEqual(h.get(0x81, *ctl("contrast"), 2), (0, b"\x20\x00"))   # late, not lost
        unlink = h.send_unlink(stuck)
        self.assertEqual(h.read()[:3], (4, unlink, 0))   # already gone


if __name__ == "__main__":
    unittest.main()
