#!/usr/bin/env python3
"""An HTTPS server on 127.0.0.1 standing in for the configuration server.

    configuration_server.py FOLDER CERTIFICATE KEY

A request for PATH answers the file FOLDER/www/PATH with status 200, or
404 when there is none; FOLDER/status.json may map a path to another status
(sent with the file's content, when there is one). Every requested path is
appended to FOLDER/requests.log. Once listening on an ephemeral port, the
server writes the port to FOLDER/port. It runs until it is terminated.
"""

import http.server
import json
import os
import ssl
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        folder = self.server.folder
        path = self.path.split("?", 1)[0]
        with open(os.path.join(folder, "requests.log"), "a", encoding="utf-8") as log:
            log.write(path + "\n")
        statuses = {}
        status_file = os.path.join(folder, "status.json")
        if os.path.exists(status_file):
            with open(status_file, encoding="utf-8") as source:
                statuses = json.load(source)
        root = os.path.realpath(os.path.join(folder, "www"))
        target = os.path.realpath(os.path.join(root, path.lstrip("/")))
        body = b""
        status = 404
        if target.startswith(root + os.sep) and os.path.isfile(target):
            with open(target, "rb") as source:
                body = source.read()
            status = 200
        status = statuses.get(path, status)
        self.send_response(status)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


def main():
    folder, certificate, key = sys.argv[1:4]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.folder = folder
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(certificate, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(os.path.join(folder, "port.tmp"), "w", encoding="utf-8") as port:
        port.write(str(server.server_address[1]))
    os.replace(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
    server.serve_forever()


if __name__ == "__main__":
    main()
