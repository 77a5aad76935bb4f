"""The subscription document, in the style that panels write it."""

import json
import re

from . import names

GROUP = "节点选择"
RULES = [
    f"DOMAIN,{names.BLOCKED_SITE},REJECT",
    f"DOMAIN,{names.DIRECT_SITE},DIRECT",
    f"DOMAIN-SUFFIX,example.test,{GROUP}",
    f"DOMAIN-SUFFIX,github.com,{GROUP}",
    f"DOMAIN-SUFFIX,wikipedia.org,{GROUP}",
    f"DOMAIN-KEYWORD,google,{GROUP}",
    "DOMAIN-SUFFIX,doubleclick.net,REJECT",
    "DOMAIN-SUFFIX,icloud.com,DIRECT",
    "DOMAIN-SUFFIX,cn,DIRECT",
    "PROCESS-NAME,Transmission,DIRECT",
    f"IP-CIDR,91.108.4.0/22,{GROUP},no-resolve",
    "IP-CIDR,192.168.0.0/16,DIRECT,no-resolve",
    "GEOIP,CN,DIRECT",
    f"MATCH,{GROUP}",
]


def flow(value):
    """The value in YAML's flow style, with texts left bare where that is safe."""
    if isinstance(value, dict):
        return "{ " + ", ".join(f"{key}: {flow(each)}" for key, each in value.items()) + " }"
    if isinstance(value, list):
        return "[" + ", ".join(map(flow, value)) + "]"
    if isinstance(value, str) and re.fullmatch(r"[A-Za-z/][\w./-]*", value):
        return value
    return json.dumps(value, ensure_ascii=False)


def render(proxies, rules, resolver):
    tags = [proxy["name"] for proxy in proxies]
    groups = [{"name": GROUP, "type": "select", "proxies": ["自动选择", *tags]},
              {"name": "自动选择", "type": "url-test", "proxies": tags, "interval": 86400}]
    lines = ["mixed-port: 7890", "mode: rule", "ipv6: false", "dns:", "    enable: true"]
    for role in ("default-nameserver", "nameserver", "proxy-server-nameserver"):
        lines.append(f"    {role}: {flow([resolver])}")
    for key, items in (("proxies", proxies), ("proxy-groups", groups), ("rules", rules)):
        lines += [f"{key}:", *(f"    - {flow(item)}" for item in items)]
    return "\n".join(lines) + "\n"
