"""The nodes that the provider sells, and two exit proxies for chains."""

from . import names
from .gate import Gate
from .servers import CIPHERS, QUIC_SERVICES, USERNAME, WEBSOCKET_PATH

# Name, host, the service behind it, and its distance in milliseconds.
CATALOGUE = [
    ("🇭🇰 香港 01", "hk1", "aes-128-gcm", 18),
    ("🇭🇰 香港 02", "hk2", "trojan", 26),
    ("🇭🇰 香港 03 · IPLC 专线", "hk3", "vmess-ws-tls", 12),
    ("🇯🇵 日本 东京 01", "jp1", "chacha20-ietf-poly1305", 48),
    ("🇯🇵 日本 大阪 02", "jp2", "vmess", 56),
    ("🇸🇬 新加坡 01", "sg1", "vless-tls", 62),
    ("🇸🇬 新加坡 02 · 流媒体", "sg2", "vless-ws", 70),
    ("🇰🇷 韩国 首尔", "kr1", "aes-256-gcm", 52),
    ("🇺🇸 美国 洛杉矶", "us1", "trojan", 138),
    ("🇺🇸 美国 圣何塞 · AI 解锁", "us2", "vmess-ws-tls", 146),
    ("🇨🇦 加拿大 多伦多", "ca1", "aes-128-gcm", 184),
    ("🇬🇧 英国 伦敦", "gb1", "socks5", 196),
    ("🇩🇪 德国 法兰克福", "de1", "http", 172),
    ("🇦🇺 澳大利亚 悉尼", "au1", "vless-tls", 228),
    ("🇯🇵 日本 东京 03 · Hysteria2", "jp3", "hysteria2", 44),
    ("🇸🇬 新加坡 03 · TUIC", "sg3", "tuic", 66),
    ("🇺🇸 美国 西雅图 · AnyTLS", "us3", "anytls", 152),
]
EXIT_TYPES = ["socks5", "http"]


class Nodes:
    """Until start() the nodes are listed in the subscription but refuse connections."""

    def __init__(self, address, servers):
        self._address = address
        self._servers = servers
        self.gates = {name: Gate(address, servers.ports[service], delay, service in QUIC_SERVICES)
                      for name, _, service, delay in CATALOGUE}
        self.gates.update({f"exit-{kind}": Gate(address, servers.ports[kind], 0) for kind in EXIT_TYPES})

    def start(self, programs):
        self._servers.start(programs)
        for gate in self.gates.values():
            gate.start()

    def stop(self):
        self._servers.stop()

    def proxies(self):
        """The nodes as a subscription describes them."""
        return [{"name": name, "server": f"{host}.{names.NODE_DOMAIN}",
                 "port": self.gates[name].port.number,
                 **self._protocol(service, f"{host}.{names.NODE_DOMAIN}")}
                for name, host, service, _ in CATALOGUE]

    def exits(self):
        return [{"name": f"exit-{kind}", "server": self._address,
                 "port": self.gates[f"exit-{kind}"].port.number, **self._protocol(kind, self._address)}
                for kind in EXIT_TYPES]

    def _protocol(self, service, host):
        password = self._servers.password
        if service in CIPHERS:
            return {"type": "ss", "cipher": service, "password": password, "udp": True}
        if service == "trojan":
            return {"type": "trojan", "password": password, "sni": host, "udp": True}
        if service in EXIT_TYPES:
            return {"type": service, "username": USERNAME, "password": password}
        if service == "hysteria2":
            return {"type": "hysteria2", "password": password, "sni": host, "skip-cert-verify": False,
                    "alpn": ["h3"], "up": "50 Mbps", "down": "200 Mbps"}
        if service == "tuic":
            return {"type": "tuic", "uuid": self._servers.uuid, "password": password, "sni": host,
                    "alpn": ["h3"], "congestion-controller": "bbr", "udp-relay-mode": "native"}
        if service == "anytls":
            return {"type": "anytls", "password": password, "sni": host, "udp": True,
                    "client-fingerprint": "chrome"}
        protocol, *layers = service.split("-")
        entry = {"type": protocol, "uuid": self._servers.uuid, "udp": True}
        if protocol == "vmess":
            entry.update(alterId=0, cipher="auto")
        if "tls" in layers:
            entry.update(tls=True, servername=host)
        if "ws" in layers:
            entry.update({"network": "ws", "ws-opts": {"path": WEBSOCKET_PATH, "headers": {"Host": host}}})
        return entry
