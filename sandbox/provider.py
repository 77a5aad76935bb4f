"""Puts the sandbox together and describes it to its users."""

from . import names, sites, subscription
from .certificates import Certificates
from .dns import Dns
from .journal import Journal
from .listener import Listener, answer_datagrams
from .nodes import Nodes
from .panel import Panel, seed
from .servers import Servers
from .web import API_PATH, Web

CONFIG_PATH = "/app/config.json"


class Provider:
    def __init__(self, folder, address, panel_type, tenant_id):
        self.address = address
        self.journal = Journal()
        self.certificates = Certificates(folder, address, names.CERTIFIED)
        self.web = Web(address, self.journal)
        dns = Dns(address, self.journal)
        tls = self.certificates.server_context()
        self.listeners = {
            "panel": self.web.listener("panel", tls),
            "backup": self.web.listener("backup", tls),
            "site": self.web.listener("site"),
            "secure-site": self.web.listener("secure-site", tls),
            "dns": dns.listener,
            "secure-dns": dns.tls_listener(tls),
            "echo": Listener(address, sites.echo_stream),
        }
        answer_datagrams(self.listeners["echo"], lambda data: data)
        self.nodes = Nodes(address, Servers(folder / "servers", address, self.certificates,
                                            self._port("dns")))

        self.panel_urls = [self._url("https", address, name) for name in ("panel", "backup")]
        self.resolver = f"{address}:{self._port('dns')}"
        # On loopback the provider's own site goes by a name that a browser can open.
        self.website = self._url("http", "localhost" if address == "127.0.0.1" else names.WEBSITE, "site")
        self.panel = Panel(panel_type, self.panel_urls[0], self.website, self._initial_state(),
                           f"com.fenwa.mac.{tenant_id}")
        self.panel.add_routes(self.web, CONFIG_PATH)
        sites.add_routes(self.web, dns)

        for listener in self.listeners.values():
            listener.start()
        self.listeners.update(self.nodes.gates)

    def tenant_settings(self, tenant_id):
        """Settings with which the core reaches nothing but the sandbox."""
        return {
            "tenant_id": tenant_id,
            "app_name": "Fenwa",
            "slogan": "安全、快速、稳定",
            "brand_color": "#3B6EF5",
            "panel_type": self.panel.type,
            "api_domains": self.panel_urls,
            "api_path": API_PATH,
            "api_pins": [self.certificates.pin],
            "config_path": CONFIG_PATH,
            "website": self.website,
            "latency_url": self._url("http", names.PROBE, "site") + "/generate_204",
            "latency_timeout_ms": 10000,
            "support_type": "chatwoot",
            "support_value": f"{self.panel_urls[0]}|{seed.CHAT_TOKEN}",
            "version_name": seed.VERSION_NAME,
            "version_code": seed.VERSION_CODE,
            "update_team_id": seed.TEAM_ID,
            "public_dns": [self.resolver],
            "remote_dns": self.resolver,
            "public_doh": [self._url("https", self.address, "secure-site") + "/dns-query"],
            "clock_urls": [self._url("http", self.address, "site") + "/generate_204"],
        }

    def manifest(self):
        return {
            "address": self.address,
            "email": seed.EMAIL,
            "password": seed.PASSWORD,
            "ca_file": str(self.certificates.authority),
            "pin": self.certificates.pin,
            "panel_urls": self.panel_urls,
            "website": self.website,
            "resolver": self.resolver,
            "secure_resolver": f"{self.address}:{self._port('secure-dns')}",
            "site_url": self._url("http", names.SITE, "site"),
            "secure_site_url": self._url("https", names.SITE, "secure-site"),
            "direct_site_url": self._url("http", names.DIRECT_SITE, "site"),
            "blocked_site_url": self._url("http", names.BLOCKED_SITE, "site"),
            "site_port": self._port("site"),
            "echo_port": self._port("echo"),
            "nodes": self.nodes.proxies(),
            "exits": self.nodes.exits(),
        }

    def _initial_state(self):
        state = seed.initial_state(self.website)
        state["subscription"] = {"proxies": self.nodes.proxies(), "rules": list(subscription.RULES),
                                 "resolver": self.resolver, "body": None}
        return state

    def _port(self, listener):
        return self.listeners[listener].port.number

    def _url(self, scheme, host, listener):
        return f"{scheme}://{host}:{self._port(listener)}"
