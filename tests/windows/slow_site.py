#!/usr/bin/env python3
"""A loopback web site whose pages arrive slowly: the headers at once, then the body one byte at a
time over SECONDS. Usage: slow_site.py PORT SECONDS READY_FILE. It serves 127.0.0.1:PORT, creates
READY_FILE once it listens, and prints the path of each request as it comes."""
import http.server
import os
import socketserver
import sys
import time

port, seconds, ready = int(sys.argv[1]), float(sys.argv[2]), sys.argv[3]
body = b"<html><head><title>slow</title></head><body>" + b"." * 40 + b"</body></html>"


class SlowPage(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        print(self.path, flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        try:
            for byte in body:
                self.wfile.write(bytes([byte]))
                self.wfile.flush()
                time.sleep(seconds / len(body))
        except OSError:
            pass

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


with Server(("127.0.0.1", port), SlowPage) as server:
    open(ready + ".tmp", "w").close()
    os.rename(ready + ".tmp", ready)
    server.serve_forever()
