"""A throw-away certificate authority and one server certificate for all of the sandbox's names."""

import base64
import hashlib
import ssl
import subprocess

NEW_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]


def openssl(*arguments):
    return subprocess.run(["openssl", *arguments], check=True, capture_output=True).stdout


class Certificates:
    def __init__(self, folder, address, names):
        self.authority = folder / "ca.pem"
        self.certificate = folder / "server.pem"
        self.key = folder / "server.key"
        authority_key = folder / "ca.key"
        subjects = ",".join([f"IP:{address}", *(f"DNS:{name}" for name in names)])
        openssl("req", "-x509", *NEW_KEY, "-days", "365", "-subj", "/CN=Fenwa sandbox authority",
                "-keyout", authority_key, "-out", self.authority)
        openssl("req", "-x509", *NEW_KEY, "-days", "365", "-subj", "/CN=Fenwa sandbox",
                "-CA", self.authority, "-CAkey", authority_key,
                "-addext", f"subjectAltName={subjects}", "-addext", "basicConstraints=CA:FALSE",
                "-keyout", self.key, "-out", self.certificate)
        authority_key.unlink()
        public_key = openssl("pkey", "-in", self.key, "-pubout", "-outform", "DER")
        self.pin = base64.b64encode(hashlib.sha256(public_key).digest()).decode()

    def server_context(self):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.certificate, self.key)
        return context
