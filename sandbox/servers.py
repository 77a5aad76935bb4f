"""The independent proxy servers behind the nodes, and how each is configured."""

import json
import os
import secrets
import socket
import subprocess
import time
import uuid

from . import names
from .listener import Port

LOOPBACK = "127.0.0.1"
USERNAME = "sandbox"
WEBSOCKET_PATH = "/stream"
START_SECONDS = 60

CIPHERS = ["aes-128-gcm", "aes-256-gcm", "chacha20-ietf-poly1305"]
V2RAY_SERVICES = ["vmess", "vmess-ws-tls", "vless-tls", "vless-ws"]
# Served by our own fenwa-peer; the first two over QUIC, so they have no TCP port to probe.
OWN_SERVICES = ["hysteria2", "tuic", "anytls"]
QUIC_SERVICES = ["hysteria2", "tuic"]
SERVICES = [*CIPHERS, "trojan", *V2RAY_SERVICES, "socks5", "http", *OWN_SERVICES]


class Servers:
    """Every service has its port from the start; the programs run only after start()."""

    def __init__(self, folder, address, certificates, dns_port):
        self.ports = {service: Port(LOOPBACK) for service in SERVICES}
        self.password = secrets.token_hex(8)
        self.uuid = str(uuid.uuid4())
        self._folder = folder
        self._address = address
        self._certificates = certificates
        self._dns_port = dns_port
        self._processes = []

    def start(self, programs):
        self._folder.mkdir(exist_ok=True)
        commands = [*map(self._shadowsocks, CIPHERS), self._trojan(), self._v2ray(),
                    self._microsocks(), self._tinyproxy(), *map(self._fenwa_peer, OWN_SERVICES)]
        # Most of the programs can only ask the C library for names, so it is given ours; Go is sent to it.
        hosts = self._write("hosts", "".join(f"{self._address} {name}\n" for name in names.WEB_HOSTS))
        environment = {**os.environ, "LD_PRELOAD": "libnss_wrapper.so", "NSS_WRAPPER_HOSTS": hosts,
                       "GODEBUG": "netdns=cgo"}
        for port in self.ports.values():
            port.udp.close()
        for program, *arguments in commands:
            with open(self._folder / f"{program}.log", "ab") as log:
                # The kernel ends the server with us even if we are killed outright.
                self._processes.append(subprocess.Popen(
                    ["setpriv", "--pdeathsig", "KILL", programs / program, *arguments],
                    stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=environment))
        for service in SERVICES:
            self._await(service)

    def stop(self):
        for process in self._processes:
            process.kill()
        for process in self._processes:
            process.wait()

    def _await(self, service):
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline and all(each.poll() is None for each in self._processes):
            if self._listening(service):
                return
            time.sleep(0.01)
        raise SystemExit(f"sandbox: the {service} server did not start; see {self._folder}/*.log")

    def _listening(self, service):
        if service in QUIC_SERVICES:
            # Our own UDP socket on the port was closed before the start, so a bound one is the server's.
            local = f"{socket.inet_aton(LOOPBACK)[::-1].hex().upper()}:{self._port(service):04X}"
            with open("/proc/net/udp") as table:
                return any(line.split()[1] == local for line in list(table)[1:])
        with socket.socket() as probe:
            return probe.connect_ex((LOOPBACK, self._port(service))) == 0

    def _port(self, service):
        return self.ports[service].number

    def _write(self, name, text):
        path = self._folder / name
        path.write_text(text)
        return str(path)

    def _shadowsocks(self, cipher):
        return ["ss-server", "-s", LOOPBACK, "-p", str(self._port(cipher)), "-m", cipher,
                "-k", self.password, "-u", "--no-delay", "-d", f"{self._address}:{self._dns_port}"]

    def _trojan(self):
        return ["trojan", "-c", self._write("trojan.json", json.dumps({
            "run_type": "server", "local_addr": LOOPBACK, "local_port": self._port("trojan"),
            "remote_addr": LOOPBACK, "remote_port": 1, "password": [self.password], "log_level": 2,
            "ssl": {"cert": str(self._certificates.certificate), "key": str(self._certificates.key)},
        }))]

    def _v2ray(self):
        return ["v2ray", "-config", self._write("v2ray.json", json.dumps({
            "log": {"loglevel": "warning", "access": "none"},
            "dns": {"hosts": dict.fromkeys(names.WEB_HOSTS, self._address),
                    "servers": [{"address": self._address, "port": self._dns_port}]},
            "inbounds": list(map(self._v2ray_inbound, V2RAY_SERVICES)),
            "outbounds": [{"protocol": "freedom", "settings": {"domainStrategy": "UseIPv4"}}],
        }))]

    def _v2ray_inbound(self, service):
        protocol, *layers = service.split("-")
        stream = {}
        if "ws" in layers:
            stream.update(network="ws", wsSettings={"path": WEBSOCKET_PATH})
        if "tls" in layers:
            stream.update(security="tls", tlsSettings={"certificates": [{
                "certificateFile": str(self._certificates.certificate),
                "keyFile": str(self._certificates.key)}]})
        return {"listen": LOOPBACK, "port": self._port(service), "protocol": protocol,
                "settings": {"clients": [{"id": self.uuid}], "decryption": "none"},
                "streamSettings": stream}

    def _microsocks(self):
        return ["microsocks", "-i", LOOPBACK, "-p", str(self._port("socks5")),
                "-u", USERNAME, "-P", self.password]

    def _tinyproxy(self):
        return ["tinyproxy", "-d", "-c", self._write("tinyproxy.conf", (
            f"Listen {LOOPBACK}\nPort {self._port('http')}\nTimeout 600\nMaxClients 1000\n"
            f"LogLevel Warning\nBasicAuth {USERNAME} {self.password}\n"))]

    def _fenwa_peer(self, service):
        return ["fenwa-peer", "-protocol", service, "-listen", f"{LOOPBACK}:{self._port(service)}",
                "-cert", str(self._certificates.certificate), "-key", str(self._certificates.key),
                "-password", self.password, "-uuid", self.uuid,
                # The limits that real servers ship with, the idle time-out among the short ones.
                "-max-streams", "100", "-idle-timeout", "4s", "-dial-timeout", "30s"]
