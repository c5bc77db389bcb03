"""What the scenarios inside the test VM share: named checks that go on after
a failure, a summary line CTest-style, and runs of programs with a limit.

A scenario is a function; `Checks.scenario` runs it, turns an exception into
a failure of that scenario, and the script ends with `sys.exit(checks.done())`.
"""

import os
import subprocess
import sys
import time
import traceback


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []
        self.only = set(os.environ.get("VM_ONLY", "").split(",")) - {""}
        self.started = time.monotonic()

    def check(self, condition, what, detail=""):
        if condition:
            self.passed += 1
        else:
            self.failed.append(what)
            print(f"FAIL {what}" + (f": {detail}" if detail else ""), flush=True)
        return bool(condition)

    def equal(self, got, expected, what):
        return self.check(got == expected, what, f"got {got!r}, expected {expected!r}")

    def scenario(self, function, *args):
        """Runs function(self, *args) as one scenario (VM_ONLY=name,... picks
        some, for a developer)."""
        name = function.__name__
        if self.only and name not in self.only:
            return
        began = time.monotonic()
        print(f"-- {name}", flush=True)
        try:
            function(self, *args)
        except Exception:
            self.failed.append(name)
            print(f"FAIL {name}: stopped by an exception", flush=True)
            traceback.print_exc(file=sys.stdout)
        print(f"   {name}: {time.monotonic() - began:.1f} s", flush=True)

    def done(self):
        print(f"{self.passed} passed, {len(self.failed)} failed "
              f"({time.monotonic() - self.started:.0f} s in the VM)", flush=True)
        for what in self.failed:
            print(f"  failed: {what}")
        return 1 if self.failed else 0


class Run:
    """One finished run of a program: status, output, how long it took."""

    def __init__(self, argv, timeout=30, env=None, user=None):
        if user is not None:
            argv = ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups"] + list(argv)
        began = time.monotonic()
        try:
            done = subprocess.run(argv, capture_output=True, text=True, timeout=timeout,
                                  env={**os.environ, **(env or {})})
            self.status, self.out, self.err = done.returncode, done.stdout, done.stderr
        except subprocess.TimeoutExpired as e:
            self.status, self.out, self.err = None, e.stdout or "", e.stderr or ""
        self.seconds = time.monotonic() - began
        self.argv = argv

    def __repr__(self):
        return f"{' '.join(self.argv)} -> {self.status} ({self.seconds:.1f} s) out={self.out!r} err={self.err!r}"


def wait_until(predicate, timeout, step=0.05):
    """predicate()'s first true answer within timeout seconds, else None."""
    end = time.monotonic() + timeout
    while True:
        answer = predicate()
        if answer or time.monotonic() >= end:
            return answer or None
        time.sleep(step)
