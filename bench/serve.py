#!/usr/bin/env python3
"""Serves the benchmark's registration page on 127.0.0.1, and only that.

    serve.py PORT FOLDER [LOG]

Each request is logged with its wall-clock time, so that a trace of the
program can be laid beside it. Runs until it is killed.
"""
import http.server
import sys
import time
from functools import partial


class Handler(http.server.SimpleHTTPRequestHandler):
    log_file = None

    def log_message(self, format, *args):
        if self.log_file:
            self.log_file.write(f"{time.time():.6f} {format % args}\n")
            self.log_file.flush()


def main():
    port, folder = int(sys.argv[1]), sys.argv[2]
    if len(sys.argv) > 3:
        Handler.log_file = open(sys.argv[3], "a", encoding="utf-8")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), partial(Handler, directory=folder))
    server.daemon_threads = True
    server.serve_forever()


if __name__ == "__main__":
    main()
