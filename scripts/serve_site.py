#!/usr/bin/env python3
"""Serves a folder as the programs' web site on 127.0.0.1, to try the lesson
list, the lesson downloads and the program update without the real site.

    scripts/serve_site.py FOLDER [PORT]      (PORT 8000 by default, 0: any free)

then start kestro with -site=http://127.0.0.1:PORT (./run.sh passes it on).
The first line printed names the address. The folder holds the site's files
at their paths, and the lessons in FOLDER/lessons/ under the paths the list
names:

    FOLDER/download/kestro/list.002.txt   the lesson list (GET)
    FOLDER/lessons/Corso/Prima.dat        the lesson "Corso/Prima.dat" of the list
    FOLDER/release/release.txt            the release list of the program update
    FOLDER/...                            any other file, at its path

A lesson is asked for as POST /download-dat.php?type=kestro&dat=Corso%2FPrima
(the list's path without ".dat", percent-encoded, in the address; the body is
empty) and answered with FOLDER/lessons/Corso/Prima.dat. Every other path is
answered with the file at that path, for GET and POST alike. Nothing outside
FOLDER is ever served; what is not there is a 404.
"""
import http.server
import os
import sys
import urllib.parse


def main():
    if len(sys.argv) not in (2, 3) or not os.path.isdir(sys.argv[1]):
        sys.stderr.write(__doc__)
        return 2
    root = os.path.realpath(sys.argv[1])
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8000

    def inside(base, relative):
        """The file below base that relative names, or None when it leads out."""
        file = os.path.realpath(os.path.join(base, relative.lstrip("/")))
        return file if file.startswith(base + os.sep) and os.path.isfile(file) else None

    class Site(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def answer(self, code, body):
            self.send_response(code)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Content-Type", "application/octet-stream")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def serve(self):
            # A body sent with a POST is read and not needed.
            length = int(self.headers.get("Content-Length") or 0)
            if length:
                self.rfile.read(length)
            url = urllib.parse.urlsplit(self.path)
            path = urllib.parse.unquote(url.path)
            if path == "/download-dat.php":
                query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
                file = inside(os.path.join(root, "lessons"), query.get("dat", "") + ".dat")
            else:
                file = inside(root, path)
            if not file:
                return self.answer(404, b"not on this site\n")
            with open(file, "rb") as f:
                return self.answer(200, f.read())

        do_GET = serve
        do_POST = serve
        do_HEAD = serve

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Site)
    address = "http://127.0.0.1:%d" % server.server_address[1]
    print("%s serves %s (kestro -site=%s); Ctrl+C stops it" % (address, root, address), flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
