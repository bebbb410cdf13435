#!/usr/bin/env python3
"""A small web site on 127.0.0.1 for the transfer tests.

Usage: web_server.py ROOT. Prints the port it listens on, then serves until
killed. Every request is logged, before it is answered, as one line of
ROOT/requests.log:

    METHOD PATH q=<query pairs> f=<form fields>

pairs joined by '&', names and values percent-encoded (bytes as Latin-1),
a file part written as name=@filename:size.

Routes:
    /missing            404
    /redirect?to=URL    302 to URL
    /upload             stores a multipart "file" part in ROOT/uploads/NAME
                        (appended when the field append is "true"); "[OK]"
    /upload-refuse      the same, answered "refused"
    /big?n=N            N bytes (i % 251), with a length
    /chunked?n=N        the same, in chunked encoding
    /empty              200 with no content
    /no-content         204
    /code/N/...         N with a short text (a whole site that answers N)
    /dripping/...       1000 bytes over 30 s (a whole site that drips)
    /drip?n=N&s=S[&chunked=1][&announce=A]
                        N bytes (i % 251) spread evenly over S seconds, with
                        a length (A when given, whatever is sent) unless
                        chunked
    /held?n=N[&go=NAME][&chunked=1]
                        N bytes (i % 251), with a length unless chunked: the
                        first half at once, the rest once the file
                        ROOT/site/NAME exists (30 s at most); stops when the
                        client gives up
    /download-dat.php?dat=P
                        the file ROOT/site/lessons/P.dat (the lesson P)
                        when it exists, else as below
    anything else       the file ROOT/site/PATH, for GET and POST
"""
import email.parser
import http.server
import os
import select
import socket
import sys
import time
import urllib.parse

ROOT = sys.argv[1]


def enc(text):
    return urllib.parse.quote(text, safe="", encoding="latin-1")


def pattern(n):
    return bytes(i % 251 for i in range(n))


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def read_form(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        kind = self.headers.get("Content-Type", "")
        fields = []
        if kind.startswith("multipart/form-data"):
            head = ("Content-Type: %s\r\n\r\n" % kind).encode("latin-1")
            message = email.parser.BytesParser().parsebytes(head + body)
            for part in message.get_payload():
                name = part.get_param("name", header="content-disposition")
                filename = part.get_param("filename", header="content-disposition")
                payload = part.get_payload(decode=True) or b""
                fields.append((name, filename, payload))
        elif body:
            for name, value in urllib.parse.parse_qsl(body.decode("latin-1"), keep_blank_values=True,
                                                      encoding="latin-1"):
                fields.append((name, None, value.encode("latin-1")))
        return fields

    def log_request_line(self, query, fields):
        q = "&".join(enc(k) + "=" + enc(v) for k, v in query)
        f = "&".join(enc(name) + "=" + ("@%s:%d" % (filename, len(data)) if filename is not None
                                        else enc(data.decode("latin-1")))
                     for name, filename, data in fields)
        with open(os.path.join(ROOT, "requests.log"), "a", encoding="latin-1") as log:
            log.write("%s %s q=%s f=%s\n" % (self.command, urllib.parse.urlsplit(self.path).path, q, f))

    def answer(self, code, body=b"", headers=()):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def handle_any(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qsl(url.query, keep_blank_values=True, encoding="latin-1")
        fields = self.read_form()
        self.log_request_line(query, fields)
        args = dict(query)
        path = url.path
        if path == "/missing":
            return self.answer(404, b"not here")
        if path == "/redirect":
            return self.answer(302, b"", [("Location", args["to"])])
        if path in ("/upload", "/upload-refuse"):
            values = {name: data for name, filename, data in fields if filename is None}
            os.makedirs(os.path.join(ROOT, "uploads"), exist_ok=True)
            for name, filename, data in fields:
                if filename is not None:
                    mode = "ab" if values.get("append") == b"true" else "wb"
                    with open(os.path.join(ROOT, "uploads", os.path.basename(filename)), mode) as out:
                        out.write(data)
            return self.answer(200, b"[OK]" if path == "/upload" else b"refused")
        if path == "/big":
            return self.answer(200, pattern(int(args["n"])))
        if path == "/chunked":
            data = pattern(int(args["n"]))
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for at in range(0, len(data), 1000):
                piece = data[at:at + 1000]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
            return None
        if path == "/empty":
            return self.answer(200)
        if path == "/no-content":
            self.send_response(204)
            self.end_headers()
            return None
        if path.startswith("/dripping/"):
            return self.drip(1000, 30, False)
        if path.startswith("/code/"):
            return self.answer(int(path.split("/")[2]), b"refused")
        if path == "/drip":
            return self.drip(int(args["n"]), float(args["s"]), args.get("chunked") == "1",
                             int(args.get("announce", args["n"])))
        if path == "/held":
            return self.held(int(args["n"]), args.get("go"), args.get("chunked") == "1")
        if path == "/download-dat.php":
            lessons = os.path.join(ROOT, "site", "lessons")
            file = os.path.normpath(os.path.join(lessons, args.get("dat", "") + ".dat"))
            if file.startswith(lessons + os.sep) and os.path.isfile(file):
                with open(file, "rb") as f:
                    return self.answer(200, f.read())
        file = os.path.normpath(os.path.join(ROOT, "site", path.lstrip("/")))
        if file.startswith(os.path.join(ROOT, "site")) and os.path.isfile(file):
            with open(file, "rb") as f:
                return self.answer(200, f.read())
        return self.answer(404, b"no such file")

    def drip(self, n, seconds, chunked, announce=None):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(n if announce is None else announce))
        self.end_headers()
        data = pattern(n)
        start = time.monotonic()
        sent = 0
        try:
            while sent < n:
                due = min(n, int(n * (time.monotonic() - start) / seconds))
                if due > sent:
                    piece = data[sent:due]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
                    self.wfile.flush()
                    sent = due
                time.sleep(0.05)
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass  # the client gave up
        return None

    def held(self, n, go, chunked):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(n))
        self.end_headers()
        data = pattern(n)
        release = os.path.join(ROOT, "site", os.path.basename(go)) if go else None

        def send(piece):
            self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece) if chunked else piece)
            self.wfile.flush()

        try:
            send(data[:n // 2])
            end = time.monotonic() + 30
            while not (release and os.path.exists(release)) and time.monotonic() < end:
                readable, _, _ = select.select([self.connection], [], [], 0.01)
                if readable and not self.connection.recv(1, socket.MSG_PEEK):
                    return None  # the client gave up
            send(data[n // 2:])
            if chunked:
                self.wfile.write(b"0\r\n\r\n")
        except OSError:
            pass  # the client gave up
        return None

    do_GET = handle_any
    do_POST = handle_any
    do_PATCH = handle_any


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
