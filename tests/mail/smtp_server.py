#!/usr/bin/python3
# SPDX-License-Identifier: MIT
"""SMTP server on loopback for the SMTP session tests.

Binds --port (0, the default, for a free one), prints "PORT <n>" on a line of its own once
it listens, and serves until it is killed. Every message it takes is appended to the record
file as one line of three fields parted by blanks, each base64: the envelope sender, the
envelope recipients (joined by "," before encoding) and the data as received (dot-stuffing
undone).

Modes:
  accept       take every message
  reject_rcpt  550 for every RCPT TO
  reject_mail  451 for MAIL FROM
  drop_data    354 for DATA, then close the connection while the text comes in
  stall        take the text but never answer the final "."
  mute         accept the TCP connection and never say a word
  drip         greet with "220-" continuation lines, one every 0.2 s, without end
  quit_close   take the message, then close without answering QUIT
  quit_error   take the message, then answer QUIT with 554

Security (with --cert and --key, a PEM certificate chain and its key):
  --tls starttls   offer STARTTLS and refuse everything but EHLO, NOOP and QUIT before it
  --tls implicit   TLS from the first byte
  --auth USER:PASSWORD   every mail needs this login (AUTH PLAIN or LOGIN, inside TLS only
                   unless --auth-in-clear); each attempt is appended to the record file
                   plus ".auth" as the login, base64, and "ok" or "refused"
  --auth-mechs LOGIN     offer only these mechanisms (blank-separated)
"""
import argparse
import asyncio
import base64
import logging
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult


def b64(data):
    return base64.b64encode(data).decode("ascii")


class Handler:
    def __init__(self, mode, record):
        self.mode = mode
        self.record = record

    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if self.mode == "reject_mail":
            return "451 4.3.0 Try again later"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if self.mode == "reject_rcpt":
            return "550 5.1.1 No such user"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        if self.mode == "stall":
            await asyncio.sleep(3600)
        with open(self.record, "a", encoding="ascii") as f:
            f.write(" ".join([
                b64(envelope.mail_from.encode("utf-8", "surrogateescape")),
                b64(",".join(envelope.rcpt_tos).encode("utf-8", "surrogateescape")),
                b64(envelope.original_content or b""),
            ]) + "\n")
        return "250 2.0.0 Queued"


class Authenticator:
    def __init__(self, login, record):
        self.user, _, self.password = login.partition(":")
        self.record = record

    def __call__(self, server, session, envelope, mechanism, auth_data):
        login = auth_data.login.decode("utf-8", "surrogateescape")
        password = auth_data.password.decode("utf-8", "surrogateescape")
        ok = login == self.user and password == self.password
        with open(self.record, "a", encoding="ascii") as f:
            f.write(f"{b64(auth_data.login)} {'ok' if ok else 'refused'}\n")
        return AuthResult(success=ok, handled=False)


class TestSMTP(SMTP):
    def __init__(self, handler, mode, **security):
        super().__init__(handler, hostname="testserver", decode_data=False, **security)
        self.mode = mode

    async def smtp_DATA(self, arg):
        if self.mode == "drop_data":
            await self.push("354 End data with <CR><LF>.<CR><LF>")
            await asyncio.sleep(0.2)
            self.transport.abort()
            return
        await super().smtp_DATA(arg)

    async def smtp_QUIT(self, arg):
        if self.mode == "quit_close":
            self.transport.abort()
            return
        if self.mode == "quit_error":
            await self.push("554 5.0.0 Not now")
            return
        await super().smtp_QUIT(arg)


async def mute(reader, writer):
    try:
        while await reader.read(4096):
            pass
    finally:
        writer.close()


async def drip(reader, writer):
    try:
        while True:
            writer.write(b"220-still greeting\r\n")
            await writer.drain()
            await asyncio.sleep(0.2)
    except (ConnectionError, OSError):
        pass
    finally:
        writer.close()


async def main():
    # Lines that arrive after a deliberate drop would only be logged as noise.
    logging.getLogger("mail.log").setLevel(logging.CRITICAL)
    # The login in clear is what a test asks for, to see that the client will not use it.
    warnings.filterwarnings("ignore", "Requiring AUTH while not requiring TLS")
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", default="accept")
    parser.add_argument("--record", required=True)
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--tls", choices=["starttls", "implicit"])
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--auth")
    parser.add_argument("--auth-mechs")
    parser.add_argument("--auth-in-clear", action="store_true")
    args = parser.parse_args()
    open(args.record, "w").close()
    loop = asyncio.get_running_loop()
    security = {}
    context = None
    if args.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
    if args.tls == "starttls":
        security.update(tls_context=context, require_starttls=True)
    if args.auth:
        open(args.record + ".auth", "w").close()
        security.update(auth_required=True,
                        authenticator=Authenticator(args.auth, args.record + ".auth"),
                        # The implicit TLS server is encrypted without aiosmtpd knowing.
                        auth_require_tls=not args.auth_in_clear and args.tls != "implicit")
        if args.auth_mechs:
            offered = set(args.auth_mechs.split())
            security["auth_exclude_mechanism"] = [m for m in ("PLAIN", "LOGIN")
                                                  if m not in offered]
    if args.mode in ("mute", "drip"):
        server = await asyncio.start_server(mute if args.mode == "mute" else drip,
                                            args.host, args.port)
    else:
        handler = Handler(args.mode, args.record)
        server = await loop.create_server(
            lambda: TestSMTP(handler, args.mode, **security), args.host, args.port,
            ssl=context if args.tls == "implicit" else None)
    port = server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)
    async with server:
        await server.serve_forever()


if __name__ == "__main__":
    try:
        asyncio.run(main())
    except KeyboardInterrupt:
        sys.exit(0)
