#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A raw SMTP server on loopback that stalls at a chosen step, for the whole-program tests of
what a kill in the middle of a send leaves behind.

  stall_smtp.py --record FILE [--port N] [--stall-quit TEXT]... [--stall-data TEXT]...

Prints "PORT <n>" once it listens and serves until it is killed, each connection in a thread
of its own. Every message it accepts is appended to FILE as tests/mail/smtp_server.py records
it (sender, recipients joined by ",", data; each base64, parted by blanks), so mails.py reads
it. A message whose data holds the text of a --stall-data is not answered after its final ".";
one that holds the text of a --stall-quit is accepted and recorded, and then its QUIT is never
answered. Each text stalls the first message that holds it only; later ones go through. When
it stalls it prints "STALLED DATA <text>" or "STALLED QUIT <text>" and waits until the client
goes away.
"""
import argparse
import base64
import socket
import sys
import threading

lock = threading.Lock()


def b64(data):
    return base64.b64encode(data).decode("ascii")


def say(line):
    with lock:
        print(line, flush=True)


class Server:
    def __init__(self, record, stall_quit, stall_data):
        self.record = record
        self.stall_quit = list(stall_quit)
        self.stall_data = list(stall_data)

    def take_stall(self, texts, data):
        """The first text not used yet that data holds, now used; None when none."""
        with lock:
            for text in texts:
                if text.encode() in data:
                    texts.remove(text)
                    return text
        return None

    def serve(self, conn):
        with conn:
            reader = conn.makefile("rb")

            def send(line):
                conn.sendall(line.encode() + b"\r\n")

            def stall(what, text):
                say(f"STALLED {what} {text}")
                while reader.readline():  # until the client is gone
                    pass

            send("220 stall ESMTP ready")
            sender, rcpts, quit_stall = b"", [], None
            while True:
                line = reader.readline()
                if not line:
                    return
                cmd = line.rstrip(b"\r\n")
                word = cmd.split(b" ", 1)[0].upper()
                if word in (b"HELO", b"EHLO"):
                    send("250 stall")
                elif word == b"MAIL":
                    sender, rcpts = cmd.split(b":", 1)[1].strip(b" <>"), []
                    send("250 OK")
                elif word == b"RCPT":
                    rcpts.append(cmd.split(b":", 1)[1].strip(b" <>"))
                    send("250 OK")
                elif word == b"DATA":
                    send("354 go ahead")
                    lines = []
                    while True:
                        text = reader.readline()
                        if not text:
                            return
                        text = text.rstrip(b"\r\n")
                        if text == b".":
                            break
                        lines.append(text[1:] if text.startswith(b".") else text)
                    data = b"".join(t + b"\r\n" for t in lines)
                    text = self.take_stall(self.stall_data, data)
                    if text is not None:
                        return stall("DATA", text)
                    with lock, open(self.record, "a", encoding="ascii") as f:
                        f.write(" ".join([b64(sender), b64(b",".join(rcpts)), b64(data)]) + "\n")
                    quit_stall = self.take_stall(self.stall_quit, data)
                    send("250 2.0.0 Queued")
                elif word == b"QUIT":
                    if quit_stall is not None:
                        return stall("QUIT", quit_stall)
                    send("221 bye")
                    return
                elif word in (b"RSET", b"NOOP"):
                    send("250 OK")
                else:
                    send("502 not here")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--record", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--stall-quit", action="append", default=[])
    parser.add_argument("--stall-data", action="append", default=[])
    args = parser.parse_args()
    server = Server(args.record, args.stall_quit, args.stall_data)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", args.port))
    listener.listen(8)
    say(f"PORT {listener.getsockname()[1]}")
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=server.serve, args=(conn,), daemon=True).start()


if __name__ == "__main__":
    sys.exit(main())
