"""The host names of the sandbox. All lie under ".test", which no public resolver answers."""

SITE = "www.example.test"  # The subscription's rules send it through a node,
DIRECT_SITE = "direct.example.test"  # this one past the nodes,
BLOCKED_SITE = "ads.example.test"  # and this one nowhere.
PROBE = "probe.example.test"
WEBSITE = "www.provider.test"
NODE_DOMAIN = "nodes.test"

WEB_HOSTS = [SITE, DIRECT_SITE, BLOCKED_SITE, PROBE, WEBSITE]
CERTIFIED = [*WEB_HOSTS, f"*.{NODE_DOMAIN}", "localhost"]


def exists(name):
    return name in WEB_HOSTS or name.endswith(f".{NODE_DOMAIN}")
