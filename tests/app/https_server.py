#!/usr/bin/python3
"""A small HTTPS server for the network tests.

Usage: https_server.py CERT KEY DIR
Listens on 127.0.0.1 on a free port, writes the port to DIR/port, appends the
path of every request to DIR/requests and answers as DIR/mode says:
  version:<text>  200 with <v version="<text>"/>
  404             404 with an HTML page
  big             200 with 70,000 bytes
  stall           accepts and never answers
  download|<type>|<name>|<size>
                  200 with <size> bytes, "Content-Type: <type>" ("content-type"
                  when <type> starts with "lc-", left out when empty) and,
                  when <name> is not empty, a Content-Disposition naming it
"""
import http.server
import os
import ssl
import sys
import time

cert, key, folder = sys.argv[1:4]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(folder, "requests"), "a") as f:
            f.write(self.path + "\n")
        try:
            with open(os.path.join(folder, "mode")) as f:
                mode = f.read().strip()
        except OSError:
            mode = "version:1.0"
        if mode == "stall":
            time.sleep(60)
            return
        status, body, kind = 200, b"", "text/xml"
        if mode.startswith("download|"):
            _, kind, name, size = mode.split("|")
            body = bytes((i * 7) % 251 for i in range(int(size)))
            self.send_response(200)
            if kind.startswith("lc-"):
                self.send_header("content-type", kind[3:])
            elif kind:
                self.send_header("Content-Type", kind)
            if name:
                self.send_header("Content-Disposition", 'attachment; filename="%s"' % name)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            for i in range(0, len(body), 16384):
                self.wfile.write(body[i:i + 16384])
                self.wfile.flush()
            return
        if mode.startswith("version:"):
            body = ('<v version="%s"/>' % mode[8:]).encode()
        elif mode == "404":
            status, kind = 404, "text/html"
            body = b"<html><body><h1>Not Found</h1></body></html>"
        elif mode == "big":
            body = b"<v version=\"9.9\">" + b"x" * 70000 + b"</v>"
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
