#!/usr/bin/python3
"""A small SMTP sink for the mail tests.

Usage: smtp_server.py CERT KEY DIR MODE
Listens on 127.0.0.1 on a free port and writes the port to DIR/port. MODE
"starttls" offers STARTTLS and requires it before AUTH; "plain" offers no
TLS. AUTH accepts the user "mailer" with the password "s3cret-pass". Each
accepted mail n (from 1) leaves DIR/mail-n (the DATA as received) and
DIR/rcpt-n (one recipient a line).
"""
import os
import socket
import ssl
import sys
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

cert, key, folder, mode = sys.argv[1:5]
count = 0


class Handler:
    async def handle_DATA(self, server, session, envelope):
        global count
        count += 1
        with open(os.path.join(folder, "rcpt-%d" % count), "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        data = envelope.original_content or envelope.content
        with open(os.path.join(folder, "mail-%d.tmp" % count), "wb") as f:
            f.write(data)
        os.rename(os.path.join(folder, "mail-%d.tmp" % count), os.path.join(folder, "mail-%d" % count))
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = getattr(auth_data, "login", None) == b"mailer" and getattr(auth_data, "password", None) == b"s3cret-pass"
    return AuthResult(success=ok)


probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()

kwargs = dict(hostname="127.0.0.1", port=port, authenticator=authenticator, auth_require_tls=(mode == "starttls"))
if mode == "starttls":
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    kwargs.update(tls_context=context, require_starttls=True)
controller = Controller(Handler(), **kwargs)
controller.start()
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(port))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
while True:
    time.sleep(3600)
