#!/usr/bin/env python3
"""nginx on loopback serving one folder, for the test suites.

Started by a test (under Wine, through CreateProcess of this script):
    knginx.py --root DIR --prefix DIR --port-file F [--lifetime S]
It writes nginx's configuration from nginx-site.conf.in (beside this script) into the prefix folder,
where nginx also keeps its pid file, logs and temporary files, starts nginx on a free port of
127.0.0.1 as the current user, writes the port to F once nginx accepts connections, and stops nginx
when F is deleted, after --lifetime seconds, or when this script ends. The prefix folder is removed
once nginx has stopped.
"""
import argparse
import ctypes
import os
import shutil
import signal
import socket
import subprocess
import sys
import time

TEMPLATE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "nginx-site.conf.in")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


def die_with_parent():
    # nginx ends when this script ends, however it ends.
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG


def nginx_binary():
    return shutil.which("nginx") or "/usr/sbin/nginx"


def start(root, prefix):
    with open(TEMPLATE) as f:
        template = f.read()
    # Another program may take the free port before nginx binds it: then try another one.
    for _ in range(5):
        port = free_port()
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(template.replace("@PORT@", str(port)).replace("@ROOT@", root).replace("@PREFIX@", prefix))
        with open(os.path.join(prefix, "nginx.out"), "ab") as out:
            proc = subprocess.Popen([nginx_binary(), "-p", prefix + "/", "-c", conf], stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out, preexec_fn=die_with_parent)
        for _ in range(100):
            if proc.poll() is not None:
                break
            if accepts(port):
                return proc, port
            time.sleep(0.05)
        stop(proc)
    raise SystemExit("nginx did not start (is nginx-light installed?); see " + prefix)


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGQUIT)  # graceful: ends the transfers under way
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--root", required=True)
    ap.add_argument("--prefix", required=True)
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--lifetime", type=float, default=600)
    a = ap.parse_args()
    prefix = os.path.abspath(a.prefix)
    os.makedirs(prefix, exist_ok=True)
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    proc = None
    try:
        proc, port = start(os.path.abspath(a.root), prefix)
        tmp = a.port_file + ".tmp"
        with open(tmp, "w") as f:
            f.write(str(port))
        os.replace(tmp, a.port_file)
        end = time.time() + a.lifetime
        while os.path.exists(a.port_file) and time.time() < end and proc.poll() is None:
            time.sleep(0.1)
    finally:
        if proc is not None:
            stop(proc)
        if os.path.exists(a.port_file):
            os.remove(a.port_file)
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
