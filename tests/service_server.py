#!/usr/bin/env python3
"""A stand-in for the maker's service host, to try the Service Center against this computer.

    python3 tests/service_server.py [port]        (default 8081)
    RESTOLO_SERVICE_HOST=http://127.0.0.1:8081 ./build/zoka-restolo

Takes the form POSTed to /cgi-bin/sender.cgi/sender/ (application/x-www-form-urlencoded), prints its
fields and answers 200, which the program counts as received; anything else (another path or method,
a form that is not URL-encoded) gets 404, 405 or 415, which the program shows as "Error while sending".
"""
import sys
from http.server import BaseHTTPRequestHandler, HTTPServer
from urllib.parse import parse_qsl

PATH = "/cgi-bin/sender.cgi/sender/"


class Sender(BaseHTTPRequestHandler):
    def answer(self, status, text):
        body = (text + "\n").encode()
        self.send_response(status)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        if self.path != PATH:
            return self.answer(404, "not found")
        if self.headers.get("Content-Type", "").split(";")[0].strip() != "application/x-www-form-urlencoded":
            return self.answer(415, "a URL-encoded form is expected")
        length = int(self.headers.get("Content-Length") or 0)
        form = parse_qsl(self.rfile.read(length).decode("utf-8"), keep_blank_values=True)
        print("--- form received", flush=True)
        for name, value in form:
            print(f"{name}: {value}", flush=True)
        self.answer(200, "OK")

    def do_GET(self):
        self.answer(405, "POST the form")


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8081
    HTTPServer(("127.0.0.1", port), Sender).serve_forever()
