#!/usr/bin/env python3
"""Runs one program inside a QEMU virtual machine that boots Debian's own
kernel, so that our tests meet the real uvcvideo driver, V4L2 core and USB/IP
host controller instead of fakes.

The machine shares this machine's root filesystem read-only (9p), so every
program installed here, the build tree among them, runs inside unchanged at
the same path. /tmp, /run, /var/tmp and /dev/shm are fresh tmpfs; $VM_OUT is a
writable directory shared back to the host. The modules a USB webcam needs
(vhci-hcd, usbip-core, uvcvideo and what they depend on) are loaded before the
program starts, and the machine powers off when it ends.

The kernel is the linux-image-amd64 package's, fetched with apt into a cache
(never installed as this machine's kernel): $LUMAREL_VM_CACHE, by default
~/.cache/lumarel-vm.

Exit status: the program's; 124 when the time limit ends the machine; 77 (and
one line saying why) when no machine can be run here at all.
"""

import argparse
import os
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

SKIP = 77
TIMED_OUT = 124

# Loaded in this order's dependency closure; uvcvideo brings the V4L2 core,
# vhci-hcd the USB core.
MODULES = ["virtio_pci", "9pnet_virtio", "9p", "vhci-hcd", "uvcvideo"]

# Passed into the machine when set here.
PASSED_ENV = ["LANG", "LC_ALL", "QT_LOGGING_RULES", "LUMAREL_VM_VERBOSE", "VM_ONLY"]

INIT = r"""#!/bin/busybox sh
/bin/busybox --install -s /bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in $(cat /modules.order); do
    insmod "/modules/$m" || echo "vm: could not load $m" > /dev/console
done
ip link set lo up
hostname lumarel-vm
mkdir -p /newroot
mount -t 9p -o ro,trans=virtio,version=9p2000.L,msize=524288,cache=loose hostroot /newroot \
    || { echo "vm: the host's root filesystem could not be mounted"; poweroff -f; }
mount -t proc proc /newroot/proc
mount -t sysfs sys /newroot/sys
mount -t devtmpfs dev /newroot/dev
mkdir -p /newroot/dev/pts /newroot/dev/shm
mount -t devpts -o gid=5,mode=620,ptmxmode=666 devpts /newroot/dev/pts
for d in /tmp /run /var/tmp /dev/shm; do mount -t tmpfs -o mode=1777 tmpfs "/newroot$d"; done
chmod 755 /newroot/run
mkdir -p /newroot/run/vm-out /newroot/run/user /newroot/run/dbus /newroot/run/udev
mount -t 9p -o trans=virtio,version=9p2000.L,msize=524288 out /newroot/run/vm-out \
    || { echo "vm: the results share could not be mounted"; poweroff -f; }
# The program's machine: the host's root becomes this machine's root, so that
# what refuses to work in a chroot (udevadm) works.
exec switch_root /newroot /bin/busybox sh /run/vm-out/.vm/stage2
"""


# PID 1 once the host's root is the root: runs the program, keeps its status,
# powers off.
STAGE2 = r"""
echo $(/bin/busybox cat /proc/uptime) > /run/vm-out/.vm/booted
echo "@@vm-program@@"
/bin/sh /run/vm-out/.vm/run.sh < /dev/console > /dev/console 2>&1
echo $? > /run/vm-out/.vm/status
/bin/busybox sync
/bin/busybox poweroff -f
"""


def say(text):
    print(f"vm: {text}", file=sys.stderr, flush=True)


def cache_dir():
    root = os.environ.get("LUMAREL_VM_CACHE")
    if root:
        return Path(root)
    base = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return Path(base) / "lumarel-vm"


def apt_kernel_package():
    """The versioned image package that linux-image-amd64 stands for today."""
    out = subprocess.run(["apt-cache", "depends", "linux-image-amd64"],
                         capture_output=True, text=True).stdout
    for line in out.splitlines():
        line = line.strip()
        if line.startswith("Depends: linux-image-"):
            return line.split()[1]
    return None


def fetch_kernel(cache):
    """The unpacked kernel tree in the cache, fetched first when missing."""
    package = apt_kernel_package()
    if package is None and shutil.which("apt-get"):
        subprocess.run(["apt-get", "update", "-qq"], capture_output=True)
        package = apt_kernel_package()
    if package:
        tree = cache / package
        if (tree / "done").exists():
            return tree
        with tempfile.TemporaryDirectory(dir=cache) as tmp:
            got = subprocess.run(["apt-get", "download", package], cwd=tmp, capture_output=True, text=True)
            debs = list(Path(tmp).glob("*.deb"))
            if got.returncode == 0 and debs:
                unpacked = Path(tmp) / "tree"
                subprocess.run(["dpkg-deb", "-x", str(debs[0]), str(unpacked)], check=True)
                shutil.rmtree(tree, ignore_errors=True)
                unpacked.rename(tree)
                (tree / "done").write_text(package + "\n")
                return tree
            say(f"apt could not fetch {package}: {got.stderr.strip().splitlines()[-1:]}")
    # Offline: any kernel fetched before will do.
    trees = sorted(p.parent for p in cache.glob("linux-image-*/done"))
    return trees[-1] if trees else None


def elf_modinfo(path):
    """The key=value strings of a kernel module's .modinfo section."""
    data = path.read_bytes()
    shoff, = struct.unpack_from("<Q", data, 0x28)
    shentsize, shnum, shstrndx = struct.unpack_from("<HHH", data, 0x3A)
    def section(i):
        base = shoff + i * shentsize
        name, _, _, _, offset, size = struct.unpack_from("<IIQQQQ", data, base)
        return name, offset, size
    _, stroff, _ = section(shstrndx)
    for i in range(shnum):
        name, offset, size = section(i)
        end = data.index(b"\0", stroff + name)
        if data[stroff + name:end] == b".modinfo":
            fields = data[offset:offset + size].split(b"\0")
            return dict(f.decode(errors="replace").split("=", 1) for f in fields if b"=" in f)
    return {}


def module_order(tree):
    """The modules to load, each after those it depends on."""
    version = next((tree / "lib/modules").iterdir()).name
    moddir = tree / "lib/modules" / version
    files = {p.stem.replace("-", "_"): p for p in moddir.rglob("*.ko")}
    order = []
    def visit(name):
        name = name.replace("-", "_")
        if name in order or name not in files:
            return  # built in, or already placed
        for dep in filter(None, elf_modinfo(files[name]).get("depends", "").split(",")):
            visit(dep)
        order.append(name)
    for m in MODULES:
        if m.replace("-", "_") not in files:
            raise RuntimeError(f"the kernel has no module {m}")
        visit(m)
    return [files[m] for m in order]


def cpio_newc(entries):
    """An uncompressed initramfs archive of (name, mode, data) entries."""
    out = bytearray()
    for ino, (name, mode, data) in enumerate(entries + [("TRAILER!!!", 0, b"")], start=1):
        encoded = name.encode() + b"\0"
        header = "070701" + "".join(f"{v:08X}" for v in (
            ino, mode, 0, 0, 1, 0, len(data), 0, 0, 0, 0, len(encoded), 0))
        out += header.encode() + encoded
        out += b"\0" * (-len(out) % 4)
        out += data
        out += b"\0" * (-len(out) % 4)
    return bytes(out)


def build_initramfs(tree):
    target = tree / "lumarel-initrd.img"
    busybox = Path("/bin/busybox")
    if target.exists() and target.stat().st_mtime >= max(busybox.stat().st_mtime, Path(__file__).stat().st_mtime):
        return target
    modules = module_order(tree)
    entries = [(d, stat.S_IFDIR | 0o755, b"") for d in ("bin", "dev", "proc", "sys", "modules", "newroot")]
    entries.append(("bin/busybox", stat.S_IFREG | 0o755, busybox.read_bytes()))
    entries.append(("init", stat.S_IFREG | 0o755, INIT.encode()))
    entries.append(("modules.order", stat.S_IFREG | 0o644, "".join(m.name + "\n" for m in modules).encode()))
    entries += [(f"modules/{m.name}", stat.S_IFREG | 0o644, m.read_bytes()) for m in modules]
    partial = target.with_suffix(".part")
    partial.write_bytes(cpio_newc(entries))
    partial.rename(target)
    return target


def qemu_command(tree, initrd, out, kvm, memory):
    kernel = next((tree / "boot").glob("vmlinuz-*"))
    command = [
        "qemu-system-x86_64", "-nodefaults", "-no-user-config", "-nographic", "-no-reboot",
        "-m", str(memory), "-smp", "2",
        "-kernel", str(kernel), "-initrd", str(initrd),
        "-append", "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init",
        "-serial", "stdio", "-monitor", "none",
        "-virtfs", "local,path=/,mount_tag=hostroot,security_model=none,readonly=on,multidevs=remap",
        "-virtfs", f"local,path={out},mount_tag=out,security_model=none",
    ]
    if kvm:
        command += ["-enable-kvm", "-cpu", "host"]
    else:
        command += ["-accel", "tcg,thread=multi", "-cpu", "max"]
    return command


MARKER = b"@@vm-program@@"


def relay(stream, quiet):
    """The program's console output, without the firmware's and the boot's."""
    started = False
    for line in iter(stream.readline, b""):
        if not started:
            started = MARKER in line
            if not started and os.environ.get("LUMAREL_VM_VERBOSE"):
                sys.stderr.buffer.write(line)
            continue
        if quiet or line.rstrip().endswith(b"reboot: Power down"):
            continue
        sys.stdout.buffer.write(line.replace(b"\r\n", b"\n"))
        sys.stdout.buffer.flush()


def run_machine(command, timeout, quiet=False):
    """Runs QEMU to its end or the time limit; True when it ended by itself."""
    process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, start_new_session=True)
    reader = threading.Thread(target=relay, args=(process.stdout, quiet), daemon=True)
    reader.start()
    try:
        process.wait(timeout=timeout)
        return True
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGKILL)
        process.wait()
        return False
    finally:
        reader.join(timeout=5)


def write_job(out, argv, cwd):
    job = out / ".vm"
    job.mkdir(exist_ok=True)
    env = {k: os.environ[k] for k in PASSED_ENV if k in os.environ}
    lines = ["export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin",
             "export HOME=/tmp/home TERM=dumb VM_OUT=/run/vm-out XDG_RUNTIME_DIR=/run/user/0",
             "mkdir -p /tmp/home /run/user/0 && chmod 700 /run/user/0"]
    lines += [f"export {k}={shlex.quote(v)}" for k, v in env.items()]
    lines += [f"cd {shlex.quote(cwd)} || exit 125", "exec " + " ".join(shlex.quote(a) for a in argv)]
    (job / "run.sh").write_text("\n".join(lines) + "\n")
    (job / "stage2").write_text(STAGE2)
    for name in ("status", "booted"):
        (job / name).unlink(missing_ok=True)
    return job


def kvm_usable(tree, initrd, memory):
    """KVM where a probe boot of this kernel under it reaches user space in
    time: on some hosts the kernel hangs early under a paravirtual KVM. The
    answer is kept for as long as this machine stays up."""
    if not os.access("/dev/kvm", os.R_OK | os.W_OK) or os.environ.get("LUMAREL_VM_KVM") == "0":
        return False
    boot_id = Path("/proc/sys/kernel/random/boot_id").read_text().strip()
    verdict = tree / f"kvm-{boot_id}"
    if verdict.exists():
        return verdict.read_text().strip() == "yes"
    with tempfile.TemporaryDirectory() as tmp:
        job = write_job(Path(tmp), ["true"], "/")
        ended = run_machine(qemu_command(tree, initrd, tmp, True, memory), 20, quiet=True)
        ok = ended and (job / "status").exists()
    verdict.write_text("yes\n" if ok else "no\n")
    return ok


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0],
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--timeout", type=float, default=300, help="seconds before the machine is ended (300)")
    parser.add_argument("--out", help="host directory shared as $VM_OUT (a temporary one by default)")
    parser.add_argument("--memory", type=int, default=2048, help="MiB of memory (2048)")
    parser.add_argument("program", nargs=argparse.REMAINDER, help="-- PROGRAM [ARGS...] to run inside")
    args = parser.parse_args()
    argv = args.program[1:] if args.program[:1] == ["--"] else args.program
    if not argv:
        parser.error("no program given")

    if not shutil.which("qemu-system-x86_64"):
        say("skipped: qemu-system-x86_64 is not installed (package qemu-system-x86)")
        return SKIP
    if not Path("/bin/busybox").exists():
        say("skipped: /bin/busybox is missing (package busybox-static)")
        return SKIP
    cache = cache_dir()
    cache.mkdir(parents=True, exist_ok=True)
    tree = fetch_kernel(cache)
    if tree is None:
        say("skipped: Debian's kernel package could not be fetched and none is cached")
        return SKIP
    initrd = build_initramfs(tree)

    out = Path(args.out) if args.out else Path(tempfile.mkdtemp(prefix="lumarel-vm-"))
    out.mkdir(parents=True, exist_ok=True)
    job = write_job(out, argv, os.getcwd())
    kvm = kvm_usable(tree, initrd, args.memory)
    started = time.monotonic()
    ended = run_machine(qemu_command(tree, initrd, out, kvm, args.memory), args.timeout)
    took = time.monotonic() - started
    booted = (job / "booted").read_text().split()[0] if (job / "booted").exists() else "?"
    if os.environ.get("LUMAREL_VM_VERBOSE"):
        say(f"{'KVM' if kvm else 'TCG'}, kernel {tree.name}: user space after {booted} s, all over after {took:.1f} s")
    if not ended:
        say(f"the machine did not finish within {args.timeout:g} s and was ended")
        return TIMED_OUT
    if not (job / "status").exists():
        say("the machine stopped before the program ended (see its console above)")
        return 1
    status = int((job / "status").read_text().strip() or 1)
    if not args.out:
        shutil.rmtree(out, ignore_errors=True)
    return status


if __name__ == "__main__":
    sys.exit(main())
