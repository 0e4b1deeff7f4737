"""A stand-in for the cloud-storage web service on loopback, over TLS: a
test authority of its own certifies 127.0.0.1, and the authority goes into
the certificate store under a home (the browser engine reads $HOME/.pki/nssdb),
so that the picker's engine trusts the service as it trusts the real one.
Its page lists the stored authentications it asks the program for and picks
one file of the first provider through the page's web channel."""

import http.server
import os
import ssl
import subprocess
import threading

PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>Pick files</title>
<style>
body { font-family: sans-serif; margin: 18px; color: #222; }
h1 { font-size: 20px; }
li { padding: 6px 0; }
.size { color: #777; }
</style></head>
<body>
<h1>Files in your cloud storage</h1>
<p id="accounts">Asking for the accounts...</p>
<ul><li>report.pdf <span class="size">(1,234 bytes)</span></li></ul>
<script>
function ask(command, body) {
    return webViewInternal.request("POST", "/kolmarinth_internal/cloudstorage/" + command, body);
}
ask("GetAuthentications.cmd", "").then(function (answer) {
    var stored = JSON.parse(answer.body).content.oauthData;
    var providers = stored.map(function (entry) { return entry.provider; });
    document.getElementById("accounts").textContent = "Signed in: " + providers.join(", ");
    return ask("FilesSelected.cmd", JSON.stringify({files: [{
        provider: providers[0], fileName: "report.pdf", size: 1234,
        downloadUrl: location.origin + "/files/report.pdf"}]}));
});
</script>
</body></html>
"""


def run(command):
    subprocess.run(command, check=True, capture_output=True)


def make_authority(folder, home):
    """The authority and the service's certificate in `folder`; the
    authority trusted in `home`'s certificate store. Answers (cert, key)."""
    ca_key, ca_pem = os.path.join(folder, "ca.key"), os.path.join(folder, "ca.pem")
    key, csr, pem = (os.path.join(folder, name) for name in ("service.key", "service.csr",
                                                              "service.pem"))
    extensions = os.path.join(folder, "service.ext")
    # P-256 keys: openssl makes them in a fraction of the time of RSA ones.
    run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", ca_key,
         "-out", ca_pem, "-days", "2", "-subj", "/CN=Picker test authority",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign"])
    run(["openssl", "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
         "-keyout", key, "-out", csr, "-subj", "/CN=127.0.0.1"])
    with open(extensions, "w", encoding="utf-8") as f:
        f.write("subjectAltName=IP:127.0.0.1\nextendedKeyUsage=serverAuth\n")
    run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_pem, "-CAkey", ca_key,
         "-CAcreateserial", "-out", pem, "-days", "2", "-extfile", extensions])
    store = os.path.join(home, ".pki", "nssdb")
    os.makedirs(store, exist_ok=True)
    run(["certutil", "-N", "-d", "sql:" + store, "--empty-password"])
    run(["certutil", "-A", "-d", "sql:" + store, "-n", "picker-test", "-t", "C,,", "-i", ca_pem])
    return pem, key


class PickerService:
    """Serves the page at /picker.html on an ephemeral port until stopped;
    `requests` lists the paths asked for."""

    def __init__(self, folder, home):
        cert, key = make_authority(folder, home)
        self.requests = []
        service = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                service.requests.append(self.path)
                if not self.path.startswith("/picker.html"):
                    self.send_error(404)
                    return
                body = PAGE.encode("utf-8")
                self.send_response(200)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *arguments):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    @property
    def page_address(self):
        return "https://127.0.0.1:%d/picker.html" % self.server.server_address[1]

    def stop(self):
        self.server.shutdown()
        self.server.server_close()
        self.thread.join(10)
