"""What the provider hands out as files: subscriptions and client releases."""

import base64
import hashlib
import random

from .. import subscription
from ..web import Response
from . import seed
from .endpoints import Refusal, endpoint, find, now

# How the stand-in's pkgutil finds who signed a package and what it holds: on its first lines
# (sandbox/README.md).
SIGNED_BY_TEAM = f"signed-by: Developer ID Installer: Fenwa Demo ({seed.TEAM_ID})"


def usable(user):
    return (user["plan_id"] is not None and user["u"] + user["d"] < user["transfer_enable"]
            and (not user["expired_at"] or user["expired_at"] > now()))


def publish_release(panel, code, size, signature=None, bundle=None):
    """Without a signature the tenant's team signs the package; an empty one leaves it unsigned. The package
    holds the tenant's application at the announced code unless `bundle` says "IDENTIFIER VERSION", or is
    empty for none."""
    path = f"/download/Fenwa-{code}.pkg"
    signature = SIGNED_BY_TEAM if signature is None else signature
    bundle = f"{panel.bundle_id} {code}" if bundle is None else bundle
    head = (signature + "\n" if signature else "") + (f"bundle: {bundle}\n" if bundle else "")
    package = head.encode() + random.Random(code).randbytes(max(size - len(head.encode()), 0))
    panel.packages[path] = package
    panel.state["config"]["mac"] = {
        "version_name": ".".join(f"{code:03}"), "version_code": code, "force_update": False,
        "update_url": panel.url + path, "sha256": hashlib.sha256(package).hexdigest(),
        "update_note": "· 连接速度更快，切换网络后自动恢复\n· 新增代理链\n· 修复若干已知问题"}


@endpoint("GET", "client/subscribe")
def download_subscription(panel, _user, request):
    user = find(panel.state["users"].values(), "subscription_token", request.text("token"))
    if not user:
        raise Refusal("token is error", 403)
    source = panel.state["subscription"]
    if not usable(user):
        body = ""
    elif source["body"] is not None:
        body = source["body"]
    elif "clash" in (request.headers.get("user-agent", "") + request.text("flag")).lower():
        body = subscription.render(source["proxies"], source["rules"], source["resolver"])
    else:
        # Clients that a panel does not recognise get share links, which carry no rules.
        links = (f"{each['type']}://{each['server']}:{each['port']}\n" for each in source["proxies"])
        body = base64.b64encode("".join(links).encode()).decode()
    usage = (f"upload={user['u']}; download={user['d']}; total={user['transfer_enable']}; "
             f"expire={user['expired_at'] or ''}")
    return Response(body.encode(), headers={"subscription-userinfo": usage})


@endpoint("GET", "/download/*")
def download_package(panel, _user, request):
    if request.path not in panel.packages:
        raise Refusal("文件不存在", 404)
    return Response(panel.packages[request.path], content_type="application/octet-stream")
