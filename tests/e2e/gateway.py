#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""A stand-in ByMail gateway for the whole-program tests: an SMTP server on loopback that
reads each request mail in the GetWeb command language, fetches the URL and mails the file
back into the test mailbox as such a gateway does: UUencoded, split over several mails with
"(k/n)" in their subjects, out of order, with an unrelated mail between them.

  gateway.py --deliver FIFO --outbox DIR [--port N] [--seed N] [--delay SECONDS]

Prints "PORT <n>" once it listens. Each reply mail is written into DIR and handed to the
test Dovecot by a "deliver FILE" line on FIFO (zorvik-test-dovecot's standard input). Each
request is logged on standard output: "REQUEST <url> <parts>" once its replies are
delivered, "IGNORED <recipient>" for a mail that asks for nothing, "FAILED <url> <why>".
--delay holds the replies back that long after the request, as a real gateway takes its
time: the reply then comes after the program's check that follows a sent request.
"""
import argparse
import asyncio
import binascii
import email
import email.policy
import os
import random
import re
import sys
import urllib.request

from aiosmtpd.smtp import SMTP

# GetWeb's words: GET URL, SEND [NOMIME] URL, SPLIT BYTES URL, inside begin/end or not.
REQUEST = re.compile(r"^\s*(?:GET|SEND)(?:\s+NOMIME)?\s+(\S+)\s*$"
                     r"|^\s*SPLIT\s+(\d+)\s+(\S+)\s*$", re.IGNORECASE)
DEFAULT_SPLIT = 20000  # GetWeb's own, about 20 kB


def uuencode(name, data):
    lines = [f"begin 644 {name}\n"]
    for at in range(0, len(data), 45):
        lines.append(binascii.b2a_uu(data[at:at + 45], backtick=True).decode("ascii"))
    lines += ["`\n", "end\n"]
    return lines


def parts_of(lines, size):
    parts, current, length = [], [], 0
    for line in lines:
        if current and length + len(line) > size:
            parts.append(current)
            current, length = [], 0
        current.append(line)
        length += len(line)
    parts.append(current)
    return parts


class Gateway:
    def __init__(self, args):
        self.fifo = open(args.deliver, "w", encoding="ascii")
        self.outbox = args.outbox
        self.random = random.Random(args.seed)
        self.count = 0
        self.delay = args.delay
        self.tasks = set()

    def deliver(self, text):
        self.count += 1
        path = os.path.join(self.outbox, f"reply{self.count:03}.eml")
        with open(path, "w", encoding="ascii", newline="\n") as f:
            f.write(text)
        self.fifo.write(f"deliver {path}\n")
        self.fifo.flush()

    def answer(self, sender, gateway, url, split):
        name = url.rstrip("/").rsplit("/", 1)[-1] or "index.html"
        with urllib.request.urlopen(url, timeout=20) as reply:
            data = reply.read()
        parts = parts_of(uuencode(name, data), split)
        n = len(parts)
        mails = []
        for k, lines in enumerate(parts, 1):
            body = (f"Here is part {k} of {n} of {url}.\n\n" + "".join(lines)
                    + "\n-- \nThe gateway\n")
            mails.append(f"From: {gateway}\nTo: {sender}\nSubject: Re: {url} ({k}/{n})\n"
                         f"Message-ID: <part{k}.{self.count}@gateway.localhost>\n\n{body}")
        self.random.shuffle(mails)
        if len(mails) > 1 and mails[0].find("(1/") >= 0:  # never in order by chance
            mails.append(mails.pop(0))
        unrelated = (f"From: Friend <friend@elsewhere.localhost>\nTo: {sender}\n"
                     "Subject: Lunch on Friday?\nMessage-ID: <lunch@elsewhere.localhost>\n\n"
                     "begin the week well\nSee you at noon.\n")
        mails.insert(len(mails) // 2, unrelated)
        for mail in mails:
            self.deliver(mail)
        return n

    async def handle_DATA(self, server, session, envelope):
        message = email.message_from_bytes(envelope.content, policy=email.policy.compat32)
        payload = message.get_payload(decode=True) or b""
        asked = []
        for line in payload.decode("latin-1").splitlines():
            m = REQUEST.match(line)
            if m:
                asked.append((m.group(1) or m.group(3),
                              int(m.group(2)) if m.group(2) else DEFAULT_SPLIT))
        gateway = envelope.rcpt_tos[0] if envelope.rcpt_tos else "gateway"
        if not asked:
            print(f"IGNORED {gateway}", flush=True)
        # Taken at once, answered later, as a gateway does.
        task = asyncio.get_running_loop().create_task(
            self.serve(envelope.mail_from, gateway, asked))
        self.tasks.add(task)
        task.add_done_callback(self.tasks.discard)
        return "250 OK"

    async def serve(self, sender, gateway, asked):
        for url, split in asked:
            await asyncio.sleep(self.delay)
            try:
                n = await asyncio.get_running_loop().run_in_executor(
                    None, self.answer, sender, gateway, url, split)
                print(f"REQUEST {url} {n}", flush=True)
            except Exception as e:  # told, so that the test says why no file came
                print(f"FAILED {url} {e}", flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deliver", required=True)
    parser.add_argument("--outbox", required=True)
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--seed", type=int, default=7)
    parser.add_argument("--delay", type=float, default=0)
    args = parser.parse_args()
    gateway = Gateway(args)
    server = await asyncio.get_running_loop().create_server(
        lambda: SMTP(gateway, hostname="gateway.localhost"), "127.0.0.1", args.port)
    print(f"PORT {server.sockets[0].getsockname()[1]}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
