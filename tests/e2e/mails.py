#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reads the record file of tests/mail/smtp_server.py for the whole-program tests.

  count RECORD          how many messages the server took
  request RECORD N      message N (from 1) as `zorvik-tool compose` prints a request: "To: "
                        and the envelope recipients, "Subject: " and the decoded subject, an
                        empty line and the decoded body, line ends as LF, one at the end
  sender RECORD N       the envelope sender of message N
  find RECORD RCPT      the numbers of the messages sent to RCPT, one a line
  holding RECORD TEXT   how many messages hold TEXT in their data as it was sent
"""
import base64
import email
import email.policy
import sys


def records(path):
    with open(path, encoding="ascii") as f:
        for line in f:
            sender, rcpts, data = (base64.b64decode(x) for x in line.split())
            yield (sender.decode("utf-8", "surrogateescape"),
                   rcpts.decode("utf-8", "surrogateescape").split(","), data)


def message(path, n):
    recs = list(records(path))
    if not 1 <= n <= len(recs):
        sys.exit(f"mails.py: no message {n} (the server took {len(recs)})")
    return recs[n - 1]


def lf(text):
    text = text.replace(b"\r\n", b"\n")
    return text if text.endswith(b"\n") else text + b"\n"


def main():
    cmd, path = sys.argv[1], sys.argv[2]
    out = sys.stdout.buffer
    if cmd == "count":
        print(sum(1 for _ in records(path)))
    elif cmd == "sender":
        print(message(path, int(sys.argv[3]))[0])
    elif cmd == "holding":
        print(sum(1 for _, _, data in records(path) if sys.argv[3].encode() in data))
    elif cmd == "find":
        for i, (_, rcpts, _) in enumerate(records(path), 1):
            if sys.argv[3] in rcpts:
                print(i)
    elif cmd == "request":
        _, rcpts, data = message(path, int(sys.argv[3]))
        msg = email.message_from_bytes(data, policy=email.policy.default)
        body = msg.get_payload(decode=True) or b""
        out.write(b"To: " + ", ".join(rcpts).encode() + b"\n")
        out.write(b"Subject: " + str(msg.get("Subject", "")).encode() + b"\n\n")
        out.write(lf(body))
    else:
        sys.exit(f"mails.py: unknown command {cmd}")


if __name__ == "__main__":
    main()
