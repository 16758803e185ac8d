#!/usr/bin/env python3
"""A loopback HTTP(S) server for the HTTP agent's tests and benchmarks.

Prints its port on the first line of standard output, then serves until
killed. With --cert and --key it speaks TLS; with --files DIR it serves the
files of DIR under /files/; with --port N it listens on port N, else on a
free one. Each path picks a behaviour:

  /conn            the number of this connection on the server (1, 2, ...)
  /open            how many connections are open now
  /resumed         "True" when this TLS connection resumed an earlier session
  /echo...         the request target exactly as received (the whole
                   address when asked as a proxy)
  /files/NAME      the file NAME of --files DIR, 404 when missing
  /failfirst/NAME  the first time: the connection closed without an answer;
                   afterwards as /files/NAME
  /size/N          N bytes with Content-Length
  /nolength/N      N bytes without Content-Length, then the connection closes
  /chunked/N       N bytes in chunks of 1000
  /short/N/M       Content-Length N, only M bytes, then the connection closes
  /long/N/M        Content-Length N, then M bytes, then the connection closes
  /huge            Content-Length 5 GiB, 1000 bytes, then the connection closes
  /status/CODE     that status with an empty body
  /slow/MS         "slow" after MS milliseconds
  /redirect/N      N redirects, then "arrived"
  /loop            a redirect to itself
  /goto/S/PORT/P   a redirect to S://127.0.0.1:PORT/P
  /endless         header lines without end
"""
import argparse
import os
import socket
import socketserver
import ssl
import sys
import threading
import time

lock = threading.Lock()
connections = 0
open_connections = 0
files_folder = None
failed_once = set()
CHUNK = b"x" * 65536


def first_time(target):
    with lock:
        first = target not in failed_once
        failed_once.add(target)
    return first


def send_bytes(wfile, count):
    while count > 0:
        piece = CHUNK[: min(count, len(CHUNK))]
        wfile.write(piece)
        count -= len(piece)


class Handler(socketserver.StreamRequestHandler):
    def setup(self):
        global connections, open_connections
        super().setup()
        # Headers and body go out as separate writes: without this, Nagle's
        # rule holds the body back for the client's delayed acknowledgement.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        with lock:
            connections += 1
            open_connections += 1
            self.number = connections

    def finish(self):
        global open_connections
        with lock:
            open_connections -= 1
        try:
            super().finish()
        except OSError:
            pass

    def answer(self, body, status="200 OK", headers=()):
        head = [f"HTTP/1.1 {status}", f"Content-Length: {len(body)}"] + list(headers)
        self.wfile.write(("\r\n".join(head) + "\r\n\r\n").encode() + body)
        self.wfile.flush()

    def head(self, lines):
        self.wfile.write(("\r\n".join(lines) + "\r\n\r\n").encode())

    def handle(self):
        try:
            while self.one_request():
                pass
        except (OSError, ssl.SSLError):
            pass

    def one_request(self):
        line = self.rfile.readline(65537)
        if not line:
            return False
        while True:
            header = self.rfile.readline(65537)
            if header in (b"\r\n", b"\n", b""):
                break
        target = line.split(b" ")[1].decode("latin-1")
        # A request through a proxy names the whole address.
        path = target.split("/", 3)[3] if target.startswith("http") else target[1:]
        parts = path.split("/")
        name = parts[0] if parts else ""
        numbers = [int(p) for p in parts[1:] if p.isdigit()]
        if name == "conn":
            self.answer(str(self.number).encode())
        elif name == "open":
            with lock:
                count = open_connections
            self.answer(str(count).encode())
        elif name == "resumed":
            self.answer(str(getattr(self.connection, "session_reused", False)).encode())
        elif name.startswith("echo"):
            self.answer(target.encode("latin-1"))
        elif name == "failfirst" and first_time(target):
            return False
        elif name in ("files", "failfirst"):
            file = os.path.join(files_folder or "/nonexistent", os.path.basename(parts[-1]))
            if os.path.isfile(file):
                with open(file, "rb") as handle:
                    self.answer(handle.read())
            else:
                self.answer(b"", "404 Not Found")
        elif name == "size":
            self.head(["HTTP/1.1 200 OK", f"Content-Length: {numbers[0]}"])
            send_bytes(self.wfile, numbers[0])
        elif name == "nolength":
            self.head(["HTTP/1.1 200 OK", "Connection: close"])
            send_bytes(self.wfile, numbers[0])
            return False
        elif name == "chunked":
            self.head(["HTTP/1.1 200 OK", "Transfer-Encoding: chunked"])
            left = numbers[0]
            while left > 0:
                piece = min(left, 1000)
                self.wfile.write(f"{piece:x}\r\n".encode() + b"c" * piece + b"\r\n")
                left -= piece
            self.wfile.write(b"0\r\n\r\n")
        elif name in ("short", "long"):
            self.head(["HTTP/1.1 200 OK", f"Content-Length: {numbers[0]}"])
            send_bytes(self.wfile, numbers[1])
            return False
        elif name == "huge":
            self.head(["HTTP/1.1 200 OK", "Content-Length: 5368709120"])
            send_bytes(self.wfile, 1000)
            return False
        elif name == "status":
            self.answer(b"", f"{numbers[0]} Status")
        elif name == "slow":
            time.sleep(numbers[0] / 1000)
            self.answer(b"slow")
        elif name == "redirect":
            if numbers[0] == 0:
                self.answer(b"arrived")
            else:
                self.answer(b"", "302 Found", [f"Location: /redirect/{numbers[0] - 1}"])
        elif name == "goto":
            location = f"{parts[1]}://127.0.0.1:{parts[2]}/" + "/".join(parts[3:])
            self.answer(b"", "302 Found", [f"Location: {location}"])
        elif name == "loop":
            self.answer(b"", "302 Found", ["Location: /loop"])
        elif name == "endless":
            self.wfile.write(b"HTTP/1.1 200 OK\r\n")
            filler = b"X-Filler: " + b"a" * 1000 + b"\r\n"
            while True:
                self.wfile.write(filler)
        else:
            self.answer(b"", "404 Not Found")
        self.wfile.flush()
        return True


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    global files_folder
    parser = argparse.ArgumentParser()
    parser.add_argument("--cert")
    parser.add_argument("--key")
    parser.add_argument("--files")
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    files_folder = args.files
    server = Server(("127.0.0.1", args.port), Handler)
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
