#!/usr/bin/env python3
"""An HTTP/1.1 server on 127.0.0.1 that answers from a script, for the HTTP
client's tests.

    scripted_http_server.py FOLDER

FOLDER/routes.json maps a path (without query) to a list of answers, served
in order; the last one repeats. An answer holds:
    status          the HTTP status (200)
    headers         list of [name, value] pairs
    body            text of the body (empty)
    chunks          list of texts sent with chunked transfer coding instead
    delayMs         wait before the answer
    chunkDelayMs    wait before each chunk
    echo            true: the body is a JSON record of the request
    bodyBytes       read only this much of the request's body (of a streamed
                    one, say), then answer and close the connection
Every request is appended to FOLDER/requests.log as one JSON line (method,
path, headers, body as hex). Once listening on an ephemeral port, the server
writes the port to FOLDER/port. It runs until it is terminated.
"""

import http.server
import json
import os
import sys
import threading
import time


class Script:
    def __init__(self, folder):
        self.folder = folder
        with open(os.path.join(folder, "routes.json"), encoding="utf-8") as routes:
            self.routes = json.load(routes)
        self.served = {}
        self.lock = threading.Lock()

    def next_answer(self, path):
        with self.lock:
            answers = self.routes.get(path)
            if not answers:
                return {"status": 404, "body": "no such path"}
            index = self.served.get(path, 0)
            self.served[path] = index + 1
            return answers[min(index, len(answers) - 1)]

    def record(self, entry):
        with self.lock:
            with open(os.path.join(self.folder, "requests.log"), "a", encoding="utf-8") as log:
                log.write(json.dumps(entry) + "\n")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def read_body(self, limit=None):
        """The request's body, or only its first `limit` bytes: the rest is
        left unread, in the middle of a chunk if it falls there."""
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = b""
            while limit is None or len(body) < limit:
                size = int(self.rfile.readline().split(b";")[0], 16)
                if size == 0:
                    self.rfile.readline()
                    return body
                if limit is not None and len(body) + size > limit:
                    return body + self.rfile.read(limit - len(body))
                body += self.rfile.read(size)
                self.rfile.readline()
            return body
        length = int(self.headers.get("Content-Length", "0"))
        if limit is not None:
            length = min(length, limit)
        return self.rfile.read(length) if length else b""

    def answer(self):
        path = self.path.split("?", 1)[0]
        answer = self.server.script.next_answer(path)
        body = self.read_body(answer.get("bodyBytes"))
        request = {
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.items()],
            "body": body.hex(),
        }
        self.server.script.record(request)
        time.sleep(answer.get("delayMs", 0) / 1000.0)
        self.send_response(answer.get("status", 200))
        for name, value in answer.get("headers", []):
            self.send_header(name, value)
        if "bodyBytes" in answer:
            # The rest of the body is never read: the connection ends here.
            self.send_header("Connection", "close")
        if "chunks" in answer:
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            for chunk in answer["chunks"]:
                time.sleep(answer.get("chunkDelayMs", 0) / 1000.0)
                data = chunk.encode("utf-8")
                self.wfile.write(b"%x\r\n%s\r\n" % (len(data), data))
                self.wfile.flush()
            self.wfile.write(b"0\r\n\r\n")
            return
        if answer.get("echo"):
            data = json.dumps(request).encode("utf-8")
        else:
            data = answer.get("body", "").encode("utf-8")
        status = answer.get("status", 200)
        if status != 204 and status != 304:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if self.command != "HEAD" and status != 204 and status != 304:
            self.wfile.write(data)

    do_GET = answer
    do_POST = answer
    do_PUT = answer


def main():
    folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.script = Script(folder)
    port_file = os.path.join(folder, "port")
    with open(port_file + ".tmp", "w", encoding="utf-8") as port:
        port.write(str(server.server_address[1]))
    os.rename(port_file + ".tmp", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
