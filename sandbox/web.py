"""The HTTP server under the panel and the web sites: routing, the journal and injected faults."""

import json
import time
from dataclasses import dataclass, field
from email.utils import formatdate
from fnmatch import fnmatchcase
from http.server import BaseHTTPRequestHandler
from pathlib import Path
from string import Template
from urllib.parse import parse_qsl, urlsplit

from .faults import Faults
from .listener import Listener

API_PATH = "/api/v1"
PAGES = Path(__file__).with_name("pages")


@dataclass
class Request:
    listener: str
    method: str
    path: str  # Panel endpoints go by their short name, such as "user/info".
    params: dict  # The query and the form.
    headers: dict  # With lower-case names.
    body: bytes

    def text(self, key):
        return self.params.get(key, "")

    def number(self, key):
        try:
            return int(self.text(key))
        except ValueError:
            return 0


@dataclass
class Response:
    body: bytes = b""
    status: int = 200
    content_type: str = "text/plain; charset=utf-8"
    headers: dict = field(default_factory=dict)


def json_response(value, status=200):
    return Response(json.dumps(value).encode(), status, "application/json")


def page(name, **values):
    """A file of pages/ with its $placeholders filled; the values must already be HTML."""
    template = Template((PAGES / name).read_text(encoding="utf-8"))
    return Response(template.safe_substitute(values).encode(), 200, "text/html; charset=utf-8")


class Web:
    """One set of routes, served alike on every listener made here."""

    def __init__(self, address, journal):
        self.faults = Faults()
        self.journal = journal
        self.clock_skew = 0
        self._address = address
        self._routes = []

    def route(self, pattern, handler):
        self._routes.append((pattern, handler))

    def listener(self, name, tls=None):
        def serve(connection):
            # Wrapping takes over the descriptor, and the listener needs its own to cut us off.
            with tls.wrap_socket(connection.dup(), server_side=True) if tls else connection as stream:
                Exchange(self, name, stream)

        return Listener(self._address, serve)

    def respond(self, request):
        for pattern, handler in self._routes:
            if fnmatchcase(request.path, pattern):
                return handler(request)
        return Response(b"not found\n", 404)


class Exchange(BaseHTTPRequestHandler):
    """Serves the requests of one connection."""

    protocol_version = "HTTP/1.1"

    def __init__(self, web, listener, stream):
        self._web = web
        self._listener = listener
        super().__init__(stream, ("", 0), None)

    def log_message(self, *_):
        pass

    def do_GET(self):
        request = self._read()
        fault = self._web.faults.take(request)
        if fault and (fault.status or fault.body is not None):
            response = Response((fault.body or "").encode(), fault.status or 200)
        else:
            response = self._web.respond(request)
        # Only now, so that a test which sees the entry knows that the request has had its effect.
        self._web.journal.record({key: value for key, value in vars(request).items() if key != "body"})
        if fault:
            response.headers.update(fault.headers)
            fault.wait()
            self.close_connection |= fault.lose or fault.cut
        if not (fault and fault.lose):
            self._write(response, cut=bool(fault and fault.cut))

    do_HEAD = do_POST = do_GET

    def _read(self):
        target = urlsplit(self.path)
        headers = {name.lower(): value for name, value in self.headers.items()}
        body = self.rfile.read(int(headers.get("content-length", 0)))
        params = dict(parse_qsl(target.query, keep_blank_values=True))
        if headers.get("content-type", "").startswith("application/x-www-form-urlencoded"):
            params.update(parse_qsl(body.decode(errors="replace"), keep_blank_values=True))
        path = target.path.removeprefix(API_PATH + "/")
        return Request(self._listener, self.command, path, params, headers, body)

    def _write(self, response, cut):
        self.send_response_only(response.status)
        headers = {
            "Date": formatdate(time.time() + self._web.clock_skew, usegmt=True),
            "Content-Type": response.content_type,
            "Content-Length": len(response.body),
            **response.headers,
        }
        for name, value in headers.items():
            self.send_header(name, value)
        self.end_headers()
        if self.command != "HEAD" and response.body:
            self.wfile.write(response.body[:len(response.body) // 2] if cut else response.body)
