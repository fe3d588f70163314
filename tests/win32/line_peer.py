#!/usr/bin/env python3
"""The Linux end of the lines in the Win32 platform's tests (tests/win32/).

The Windows test program plays the tool and asserts; this peer plays the device at the
other end of a pseudo-terminal that Wine shows the program as a COM port, and does what
the program tells it over a TCP connection on 127.0.0.1, one line per command and one
line per answer ("ok ..." or "error ..."), bytes as hexadecimal:

  open                     a new line: a pseudo-terminal pair, raw, its terminal mapped
                           to a free COM port of the prefix -> "ok COMn /dev/pts/N"
  map-file                 a COM port mapped to an ordinary file, no terminal -> "ok COMn"
  map-missing              a COM port mapped to a path that does not exist -> "ok COMn"
  send HEX                 the device sends the bytes -> "ok"
  receive COUNT MS         the bytes the tool wrote, until COUNT have come or MS have
                           passed -> "ok HEX"
  drain MS                 reads and throws away what the tool writes until it has been
                           quiet for MS -> "ok COUNT"
  reply-during-write HEX COUNT
                           sends the bytes, waits 100 ms, then reads COUNT bytes (the tool's
                           long write, which waits meanwhile) -> "ok COUNT-READ"
  line                     the terminal's settings -> "ok rate=115200 csize=8 parity=0
                           stopbits=1 rtscts=0 xonxoff=0 raw=1"
  hang-up [MS]             the device goes away (its end of the pair closes), after MS
                           if given (the answer comes at once) -> "ok"
  interrupt PID            SIGINT to the Linux process PID (Wine makes it Ctrl-C) -> "ok"

Closing the connection gives the COM ports back and closes the line. One connection is
one line; a test opens as many as it needs. Started by scripts/wine-run --beside, which
reads the first line it prints, QUILLON_LINE_PEER=127.0.0.1:PORT; it ends when that
script does.
"""
import os
import select
import signal
import socket
import subprocess
import sys
import tempfile
import termios
import threading
import time
import tty

WINE_RUN = os.environ["QUILLON_WINE_RUN"]
PREFIX = os.environ["WINEPREFIX"]

RATES = {getattr(termios, name): int(name[1:]) for name in dir(termios) if name[0] == "B" and name[1:].isdigit()}


def take_com(path):
    return subprocess.run([WINE_RUN, "--prefix", PREFIX, "--take-com", path],
                          check=True, capture_output=True, text=True).stdout.strip()


def give_back(name):
    subprocess.run([WINE_RUN, "--prefix", PREFIX, "--give-back", name], check=False, capture_output=True)


class Line:
    def __init__(self):
        self.master = None
        self.slave = None
        self.names = []
        self.folder = None
        self.lock = threading.Lock()

    def open(self):
        self.master, self.slave = os.openpty()
        # Raw at once (TCSANOW): the default would throw away bytes already queued.
        tty.setraw(self.master, termios.TCSANOW)
        tty.setraw(self.slave, termios.TCSANOW)
        path = os.ttyname(self.slave)
        name = take_com(path)
        self.names.append(name)
        return f"{name} {path}"

    def map_file(self):
        self.folder = self.folder or tempfile.TemporaryDirectory(prefix="quillon-line-peer-")
        path = os.path.join(self.folder.name, "not-a-terminal")
        with open(path, "w"):
            pass
        name = take_com(path)
        self.names.append(name)
        return name

    def map_missing(self):
        name = take_com("/nonexistent/quillon-no-such-terminal")
        self.names.append(name)
        return name

    def send(self, data):
        view = memoryview(data)
        while view:
            select.select([], [self.master], [], 5)
            written = os.write(self.master, view)
            view = view[written:]

    def receive(self, count, seconds):
        got = b""
        end = time.monotonic() + seconds
        while len(got) < count:
            left = end - time.monotonic()
            if left <= 0:
                break
            ready, _, _ = select.select([self.master], [], [], left)
            if not ready:
                break
            try:
                data = os.read(self.master, count - len(got))
            except OSError:
                break
            if not data:
                break
            got += data
        return got

    def drain(self, quiet):
        count = 0
        while True:
            ready, _, _ = select.select([self.master], [], [], quiet)
            if not ready:
                return count
            try:
                data = os.read(self.master, 65536)
            except OSError:
                return count
            if not data:
                return count
            count += len(data)

    def line(self):
        iflag, oflag, cflag, lflag, ispeed, ospeed, cc = termios.tcgetattr(self.slave)
        size = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
        raw = not (lflag & (termios.ICANON | termios.ECHO | termios.ISIG)) and not (
            iflag & (termios.ICRNL | termios.INLCR | termios.IGNCR | termios.ISTRIP)) and not (oflag & termios.OPOST)
        return (f"rate={RATES.get(ospeed, 0)} csize={size} parity={int(bool(cflag & termios.PARENB))} "
                f"stopbits={2 if cflag & termios.CSTOPB else 1} rtscts={int(bool(cflag & termios.CRTSCTS))} "
                f"xonxoff={int(bool(iflag & (termios.IXON | termios.IXOFF)))} raw={int(raw)}")

    def hang_up(self):
        with self.lock:
            for fd in (self.master, self.slave):
                if fd is not None:
                    os.close(fd)
            self.master = self.slave = None

    def close(self):
        self.hang_up()
        for name in self.names:
            give_back(name)
        if self.folder:
            self.folder.cleanup()


SERVING = set()


def serve(connection):
    line = Line()
    reader = connection.makefile("r")
    try:
        for request in reader:
            words = request.split()
            if not words:
                continue
            try:
                command, arguments = words[0], words[1:]
                if command == "open":
                    answer = line.open()
                elif command == "map-file":
                    answer = line.map_file()
                elif command == "map-missing":
                    answer = line.map_missing()
                elif command == "send":
                    line.send(bytes.fromhex(arguments[0] if arguments else ""))
                    answer = ""
                elif command == "receive":
                    answer = line.receive(int(arguments[0]), int(arguments[1]) / 1000).hex()
                elif command == "drain":
                    answer = str(line.drain(int(arguments[0]) / 1000))
                elif command == "reply-during-write":
                    line.send(bytes.fromhex(arguments[0]))
                    time.sleep(0.1)
                    answer = str(len(line.receive(int(arguments[1]), 20)))
                elif command == "line":
                    answer = line.line()
                elif command == "hang-up":
                    if arguments:
                        threading.Timer(int(arguments[0]) / 1000, line.hang_up).start()
                    else:
                        line.hang_up()
                    answer = ""
                elif command == "interrupt":
                    os.kill(int(arguments[0]), signal.SIGINT)
                    answer = ""
                else:
                    raise ValueError(f"unknown command {command}")
                connection.sendall(f"ok {answer}".rstrip().encode() + b"\n")
            except Exception as error:  # told to the test, which fails with it
                connection.sendall(f"error {error}".replace("\n", " ").encode() + b"\n")
    finally:
        line.close()
        connection.close()
        SERVING.discard(threading.current_thread())


def main():
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.bind(("127.0.0.1", 0))
    server.listen(16)
    print(f"QUILLON_LINE_PEER=127.0.0.1:{server.getsockname()[1]}", flush=True)
    parent = os.getppid()

    def end(*_):
        # The lines still served give their COM ports back first.
        for thread in list(SERVING):
            thread.join(5)
        os._exit(0)

    def watch_parent():
        # Ends with the script that started it, however that ended.
        while os.getppid() == parent:
            time.sleep(0.5)
        end()

    threading.Thread(target=watch_parent, daemon=True).start()
    signal.signal(signal.SIGTERM, end)
    while True:
        connection, _ = server.accept()
        thread = threading.Thread(target=serve, args=(connection,), daemon=True)
        SERVING.add(thread)
        thread.start()


if __name__ == "__main__":
    sys.exit(main())
