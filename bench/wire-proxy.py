#!/usr/bin/env python3
"""Sits on the wire between veltrin and a veltrin-linesim modem and times events on it.

    wire-proxy.py MODEM_PTY LINK DATA_FOLDER EVENTS_FILE

Opens the modem's pty, makes a new pty for the program (LINK points at it) and copies bytes both
ways. It writes one line per measured latency to EVENTS_FILE:
    dtmf_stop_ms N   a key from the modem while the program sends voice -> the program ends
                     or abandons its voice data (DLE ETX, DLE CAN, DLE !)
    cid_log_ms N     the last caller-ID line from the modem -> DATA_FOLDER/CALL.LOG changed
"""
import os
import select
import sys
import termios
import time
import tty

DLE = 0x10


def raw(fd):
    tty.setraw(fd)
    attrs = termios.tcgetattr(fd)
    attrs[3] &= ~termios.ECHO
    termios.tcsetattr(fd, termios.TCSANOW, attrs)


def main():
    modem_path, link, data, events_path = sys.argv[1:5]
    modem = os.open(modem_path, os.O_RDWR | os.O_NOCTTY)
    raw(modem)
    master, slave = os.openpty()
    raw(slave)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    events = open(events_path, "a", buffering=1)
    log = os.path.join(data, "CALL.LOG")

    def log_size():
        try:
            return os.stat(log).st_size
        except OSError:
            return -1

    host_sending_voice = False  # between the host's AT+VTX ... CONNECT and its end
    host_line = b""
    modem_line = b""
    modem_dle = False
    host_dle = False
    key_at = None
    cid_at = None
    cid_size = None
    while True:
        timeout = 0.001 if cid_at is not None else None
        try:
            ready, _, _ = select.select([modem, master], [], [], timeout)
        except InterruptedError:
            continue
        now = time.monotonic()
        if cid_at is not None and log_size() != cid_size:
            events.write("cid_log_ms %.1f\n" % ((now - cid_at) * 1000))
            cid_at = None
        for fd in ready:
            try:
                data_in = os.read(fd, 65536)
            except OSError:
                data_in = b""
            if not data_in:
                if fd == master:
                    # The program closed its end: wait for it to open it again.
                    time.sleep(0.05)
                    continue
                return
            if fd == modem:
                os.write(master, data_in)
                for b in data_in:
                    if modem_dle:
                        modem_dle = False
                        if host_sending_voice and key_at is None and (
                                chr(b).isdigit() or chr(b) in "*#ABCD"):
                            key_at = now
                        continue
                    if b == DLE:
                        modem_dle = True
                        continue
                    if b in (10, 13):
                        text = modem_line.strip().upper()
                        modem_line = b""
                        if text.startswith((b"NMBR", b"NAME", b"DATE", b"TIME")):
                            cid_at = now
                            cid_size = log_size()
                        if text == b"CONNECT" and host_line_last[0].endswith(b"AT+VTX"):
                            host_sending_voice = True
                        if os.environ.get("WIRE_PROXY_DEBUG") and text:
                            events.write("# modem %r (host %r, voice %s)\n" % (text, host_line_last[0], host_sending_voice))
                    elif b >= 32 and len(modem_line) < 200:
                        modem_line += bytes([b])
            else:
                os.write(modem, data_in)
                for b in data_in:
                    if host_dle:
                        host_dle = False
                        if b in (0x03, 0x18, ord("!")):
                            if key_at is not None:
                                events.write("dtmf_stop_ms %.1f\n" % ((now - key_at) * 1000))
                                key_at = None
                            host_sending_voice = False
                        continue
                    if host_sending_voice:
                        if b == DLE:
                            host_dle = True
                        continue
                    if b == 13:
                        host_line_last[0] = host_line.strip().upper()
                        host_line = b""
                    elif b >= 32 and len(host_line) < 200:
                        host_line += bytes([b])


host_line_last = [b""]

if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
