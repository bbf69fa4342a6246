#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""Reply mails for the fetch benchmark, as gateways send them: MAILS mails in OUT/mails/, in
a shuffled order, the files they carry in OUT/files/. About three quarters are UUencoded
files split over five "(k/n)" mails each, the rest MIME mails with one base64 attachment.

  mails.py OUT MAILS [SEED]
"""
import base64
import binascii
import os
import random
import sys

PARTS = 5
GATEWAY = "Gateway <query@saildocs.com>"  # a gateway of the shipped directory


def mail(subject, body, n, more=""):
    return (f"From: {GATEWAY}\nTo: me@example.org\nSubject: {subject}\n{more}"
            f"Message-ID: <bench{n}@saildocs.com>\n\n{body}")


def uu_parts(name, data):
    lines = [f"begin 644 {name}\n"]
    lines += [binascii.b2a_uu(data[at:at + 45], backtick=True).decode("ascii")
              for at in range(0, len(data), 45)]
    lines += ["`\n", "end\n"]
    per = -(-len(lines) // PARTS)
    return ["".join(lines[k * per:(k + 1) * per]) for k in range(PARTS)]


def main():
    out, total = sys.argv[1], int(sys.argv[2])
    rng = random.Random(int(sys.argv[3]) if len(sys.argv) > 3 else 1)
    os.makedirs(f"{out}/mails", exist_ok=True)
    os.makedirs(f"{out}/files", exist_ok=True)
    uu_files = max(1, (total * 3 // 4) // PARTS)
    mime_files = max(0, total - uu_files * PARTS)
    mails = []
    for i in range(uu_files):
        name = f"uu-{i:03}.bin"
        data = rng.randbytes(70000 + rng.randrange(10000))
        open(f"{out}/files/{name}", "wb").write(data)
        for k, part in enumerate(uu_parts(name, data), 1):
            body = f"Here is part {k} of your file.\n\n{part}\n-- \nThe gateway\n"
            mails.append(mail(f"Re: http://web.example/{name} ({k}/{PARTS})", body, len(mails)))
    for i in range(mime_files):
        name = f"mime-{i:03}.bin"
        data = rng.randbytes(20000 + rng.randrange(10000))
        open(f"{out}/files/{name}", "wb").write(data)
        encoded = base64.encodebytes(data).decode("ascii")
        body = ("--b\nContent-Type: text/plain\n\nYour file.\n--b\n"
                f"Content-Type: application/octet-stream; name=\"{name}\"\n"
                "Content-Transfer-Encoding: base64\n"
                f"Content-Disposition: attachment; filename=\"{name}\"\n\n{encoded}--b--\n")
        mails.append(mail(f"Re: http://web.example/{name}", body, len(mails),
                          "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n"))
    rng.shuffle(mails)
    for n, text in enumerate(mails):
        with open(f"{out}/mails/{n:05}.eml", "w", encoding="ascii", newline="\n") as f:
            f.write(text)
    print(f"{len(mails)} mails: {uu_files} files in {PARTS} UU parts, {mime_files} MIME")


if __name__ == "__main__":
    main()
