#!/usr/bin/env python3
"""The demonstration's configuration server: HTTPS on 127.0.0.1.

    server.py [--rate BYTES_PER_SECOND] TLS_DIR FOLDER

Makes a fresh test CA and a server certificate for 127.0.0.1 in TLS_DIR
(ca.pem is the CA a demonstration root trusts; the CA's key is removed once
the certificate is signed), listens on a free port and
prints its address ("https://127.0.0.1:PORT/") as the first line of standard
output. It serves:

  /item.xml          FOLDER/item.xml with "{{server}}" replaced by the
                     server's address (no trailing "/") and each
                     "{{md5:installers/NAME}}" by the MD5 digest of that
                     installer as served
  /installers/NAME   FOLDER/installers/NAME, padded with comment lines to
                     INSTALLER_SIZE bytes (the size of a small real setup
                     program) and sent at most at --rate bytes a second
                     (0: at once), so that a download's progress shows
  /                  a short text naming the server (the public site probe)

Anything else is 404. The server ends when its standard input closes, so
that it never outlives the script that started it.
"""
import argparse
import hashlib
import http.server
import os
import re
import ssl
import subprocess
import sys
import threading
import time

INSTALLER_SIZE = 300 * 1024
DEFAULT_RATE = 120 * 1024  # about 2.5 s for one installer
CHUNK = 8 * 1024
PLACEHOLDER = re.compile(r"\{\{(server|md5:installers/([A-Za-z0-9._-]+))\}\}")


def make_certificates(folder):
    """A CA and a certificate for 127.0.0.1 signed by it, made with openssl."""
    os.makedirs(folder, exist_ok=True)

    def path(name):
        return os.path.join(folder, name)

    extensions = path("server.ext")
    with open(extensions, "w", encoding="ascii") as out:
        out.write(
            "basicConstraints=critical,CA:FALSE\n"
            "keyUsage=critical,digitalSignature,keyEncipherment\n"
            "extendedKeyUsage=serverAuth\n"
            "subjectAltName=IP:127.0.0.1,DNS:localhost\n"
        )
    commands = [
        ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "30",
         "-keyout", path("ca.key"), "-out", path("ca.pem"),
         "-subj", "/O=Velmora Bank demonstration/CN=VlmAssistant Demo CA",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign,cRLSign"],
        ["req", "-newkey", "rsa:2048", "-nodes", "-keyout", path("server.key"),
         "-out", path("server.csr"), "-subj", "/CN=127.0.0.1"],
        ["x509", "-req", "-days", "30", "-in", path("server.csr"), "-CA", path("ca.pem"),
         "-CAkey", path("ca.key"), "-set_serial", str(int(time.time())),
         "-extfile", extensions, "-out", path("server.pem")],
    ]
    for command in commands:
        subprocess.run(["openssl", *command], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    # Nothing else is ever signed with this CA: its key goes at once.
    for name in ("ca.key", "server.csr", "server.ext"):
        os.remove(path(name))
    return path("server.pem"), path("server.key")


def padded_installer(file_name):
    """The installer's bytes with comment lines up to INSTALLER_SIZE."""
    with open(file_name, "rb") as source:
        data = source.read()
    if not data.endswith(b"\n"):
        data += b"\n"
    line = b"# " + b"-" * 77 + b"\n"
    while len(data) + len(line) <= INSTALLER_SIZE:
        data += line
    return data + b"#" * (INSTALLER_SIZE - len(data))


def load_files(folder, address):
    """Every served path and its bytes, the document filled in last."""
    files = {"/": b"VlmAssistant demonstration configuration server\n"}
    installers = os.path.join(folder, "installers")
    for name in sorted(os.listdir(installers)):
        files["/installers/" + name] = padded_installer(os.path.join(installers, name))
    with open(os.path.join(folder, "item.xml"), encoding="utf-8") as source:
        template = source.read()

    def fill(match):
        if match.group(1) == "server":
            return address.rstrip("/")
        served = files.get("/installers/" + match.group(2))
        if served is None:
            raise SystemExit("item.xml names a missing installer: " + match.group(2))
        return hashlib.md5(served).hexdigest()

    files["/item.xml"] = PLACEHOLDER.sub(fill, template).encode("utf-8")
    return files


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    files = {}
    rate = DEFAULT_RATE

    def do_GET(self):  # noqa: N802 (the name http.server calls)
        path = self.path.split("?", 1)[0]
        body = self.files.get(path)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        kind = "application/xml" if path.endswith(".xml") else "application/octet-stream"
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        slow = path.startswith("/installers/") and self.rate > 0
        for start in range(0, len(body), CHUNK):
            self.wfile.write(body[start:start + CHUNK])
            if slow:
                self.wfile.flush()
                time.sleep(CHUNK / self.rate)

    def log_message(self, format, *args):  # noqa: A002 (http.server's signature)
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        # A client that goes away mid-transfer (a probe given up, a cancelled
        # download) is no error of the server's.
        if not isinstance(sys.exc_info()[1], OSError):
            super().handle_error(request, client_address)


def end_when_input_closes():
    while sys.stdin.buffer.read(4096):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rate", type=int, default=DEFAULT_RATE)
    parser.add_argument("tls_dir")
    parser.add_argument("folder")
    args = parser.parse_args()

    certificate, key = make_certificates(args.tls_dir)
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    # The handshake happens on the connection's own thread, not in the accept loop.
    server.socket = context.wrap_socket(server.socket, server_side=True,
                                        do_handshake_on_connect=False)
    address = "https://127.0.0.1:%d/" % server.server_address[1]
    Handler.files = load_files(args.folder, address)
    Handler.rate = args.rate

    try:
        print(address, flush=True)
    except BrokenPipeError:  # the script that started the server is gone
        os._exit(0)
    threading.Thread(target=end_when_input_closes, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
