"""The web outside the panel: a site to visit, the probe page, DNS over HTTPS and the support chats."""

import base64

from .web import Response, page

LARGEST_DOWNLOAD = 1 << 30


def add_routes(web, dns):
    web.route("/", lambda _: page("site.html", title="Fenwa sandbox", text="你好，世界。"))
    web.route("/terms", lambda _: page("site.html", title="服务条款", text="本服务仅用于演示。"))
    web.route("/privacy", lambda _: page("site.html", title="隐私政策", text="数据不会离开这台电脑。"))
    web.route("/generate_204", lambda _: Response(status=204))
    web.route("/echo", lambda request: Response(request.body))
    web.route("/bytes", download)
    web.route("/dns-query", lambda request: dns_over_https(dns, request))
    web.route("/widget", lambda _: page("chat.html", bridge=script("chatwoot.js")))
    web.route("/chat/embed/", lambda _: page("chat.html", bridge=script("crisp.js")))
    web.route("/chat/event", lambda _: Response(status=204))


def script(name):
    return page(name).body.decode()


def download(request):
    size = max(0, min(request.number("count"), LARGEST_DOWNLOAD))
    return Response(bytes(size), content_type="application/octet-stream")


def dns_over_https(dns, request):
    query = request.body or base64.urlsafe_b64decode(request.text("dns") + "==")
    answer = dns.answer(query, "https")
    return Response(answer, content_type="application/dns-message") if answer else Response(status=400)


def echo_stream(connection):
    while data := connection.recv(65536):
        connection.sendall(data)
