#!/usr/bin/env python3
"""A real HTTP proxy (tinyproxy) on loopback for the test suites.

Started by a test (under Wine, through CreateProcess of this script):
    kproxy.py --port-file F --log L [--basic-auth USER PASSWORD] [--lifetime S]
It starts tinyproxy on a free port of 127.0.0.1 with its log in L, writes the port to F once the
proxy accepts connections, and stops the proxy when F is deleted or after --lifetime seconds.
"""
import argparse
import os
import socket
import subprocess
import sys
import tempfile
import time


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


def start(conf_dir, log, basic_auth):
    # Another program may take the free port before tinyproxy binds it: then try another one.
    for _ in range(5):
        port = free_port()
        conf = os.path.join(conf_dir, "tinyproxy.conf")
        with open(conf, "w") as f:
            f.write(f"Port {port}\nListen 127.0.0.1\nTimeout 120\nMaxClients 50\n")
            f.write(f'LogFile "{log}"\nLogLevel Info\n')
            if basic_auth:
                f.write(f"BasicAuth {basic_auth[0]} {basic_auth[1]}\n")
        proc = subprocess.Popen(["tinyproxy", "-d", "-c", conf], stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if proc.poll() is not None:
                break
            if accepts(port):
                return proc, port
            time.sleep(0.05)
        proc.kill()
        proc.wait()
    raise SystemExit("tinyproxy did not start")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port-file", required=True)
    ap.add_argument("--log", required=True)
    ap.add_argument("--basic-auth", nargs=2, metavar=("USER", "PASSWORD"))
    ap.add_argument("--lifetime", type=float, default=900)
    a = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="kproxy") as conf_dir:
        proc, port = start(conf_dir, os.path.abspath(a.log), a.basic_auth)
        try:
            tmp = a.port_file + ".tmp"
            with open(tmp, "w") as f:
                f.write(str(port))
            os.replace(tmp, a.port_file)
            end = time.time() + a.lifetime
            while os.path.exists(a.port_file) and time.time() < end and proc.poll() is None:
                time.sleep(0.2)
        finally:
            proc.terminate()
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()


if __name__ == "__main__":
    sys.exit(main())
