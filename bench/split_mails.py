#!/usr/bin/python3
"""Shares WORK/data.uu and WORK/data.bin out over N mails as a by-mail gateway sends them.

split_mails.py WORK N: WORK/uu/ (LF line ends) and WORK/uu-crlf/ hold the UUencoded file in N
mails, "(k/n)" subjects, a greeting and a signature around each part's lines; WORK/partial/
holds the same file as a MIME message/partial series of N mails, named in a shuffled order
(the enclosed message is the file alone: uudeview reads a multipart one as text).
"""
import base64
import os
import random
import sys


def uu_parts(work, n):
    lines = open(os.path.join(work, "data.uu"), "rb").read().split(b"\n")
    if lines[-1] == b"":
        lines.pop()
    body, tail = lines[:-2], lines[-2:]  # the zero-length line and "end" go with the last part
    per = (len(body) + n - 1) // n
    for eol, folder in ((b"\n", "uu"), (b"\r\n", "uu-crlf")):
        os.makedirs(os.path.join(work, folder))
        for k in range(1, n + 1):
            data = body[per * (k - 1):per * k] + (tail if k == n else [])
            head = [b"From: ftpmail@gateway.example", b"To: me@example.net",
                    b"Subject: data.bin (%d/%d)" % (k, n),
                    b"Message-ID: <%d.series@gateway.example>" % k,
                    b"Date: Mon, 1 Jan 2024 00:00:00 +0000", b"",
                    b"Here is part %d of data.bin." % k, b""]
            sig = [b"", b"-- ", b"The ftpmail gateway"]
            with open(os.path.join(work, folder, "part%03d.txt" % k), "wb") as f:
                f.write(eol.join(head + data + sig) + eol)


def partial_series(work, n):
    raw = open(os.path.join(work, "data.bin"), "rb").read()
    inner = (b"Subject: data.bin\nMIME-Version: 1.0\n"
             b"Content-Type: application/octet-stream; name=\"data.bin\"\n"
             b"Content-Transfer-Encoding: base64\n"
             b"Content-Disposition: attachment; filename=\"data.bin\"\n\n"
             + base64.encodebytes(raw))
    cut = (len(inner) + n - 1) // n
    pieces, at = [], 0
    while at < len(inner):
        end = inner.find(b"\n", min(len(inner), at + cut) - 1)
        end = len(inner) if end < 0 else end + 1
        pieces.append(inner[at:end])
        at = end
    order = list(range(len(pieces)))
    random.Random(7).shuffle(order)
    os.makedirs(os.path.join(work, "partial"))
    for slot, i in enumerate(order):
        head = (b"From: ftpmail@gateway.example\nSubject: data.bin\nMIME-Version: 1.0\n"
                b"Content-Type: message/partial; id=\"series@gateway.example\"; "
                b"number=%d; total=%d\n\n" % (i + 1, len(pieces)))
        with open(os.path.join(work, "partial", "part%03d.txt" % slot), "wb") as f:
            f.write(head + pieces[i])


if __name__ == "__main__":
    uu_parts(sys.argv[1], int(sys.argv[2]))
    partial_series(sys.argv[1], int(sys.argv[2]))
