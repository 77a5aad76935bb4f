"""The socket through which tests steer the sandbox.

A connection carries one line of JSON, {"command": name, ...arguments}, and gets one line back,
{"result": ...} or {"error": text}. It is a Unix socket so that it reaches into network namespaces.
"""

import json
import socket

from .faults import Fault
from .listener import in_background
from .panel import distribution, shop, support


class Commands:
    def __init__(self, provider):
        self._provider = provider
        self._panel = provider.panel

    def inject(self, **fault):
        self._provider.web.faults.add(Fault(**fault))

    def lift(self, path):
        self._provider.web.faults.lift(path)

    def received(self, path):
        return self._provider.journal.matching(path)

    def forget(self):
        self._provider.journal.clear()

    def start(self, name):
        self._provider.listeners[name].start()

    def stop(self, name):
        self._provider.listeners[name].stop()

    def connections(self, name):
        return self._provider.listeners[name].accepted

    def delay(self, name, milliseconds):
        self._provider.nodes.gates[name].delay_ms = milliseconds

    def skew_clock(self, seconds):
        self._provider.web.clock_skew = seconds

    def get(self, path):
        container, key = self._locate(path)
        return container[key]

    def set(self, path, value):
        container, key = self._locate(path)
        container[key] = value

    def pay(self, trade_no):
        shop.settle(self._panel, *shop.find_order(self._panel, trade_no))

    def answer_ticket(self, ticket, message):
        support.answer(self._panel, ticket, message)

    def publish_release(self, code, size, signature=None, bundle=None):
        distribution.publish_release(self._panel, code, size, signature, bundle)

    def _locate(self, path):
        """The container and key that a path such as "plans/0/name" names in the panel's state."""
        container, key = {"": self._panel.state}, ""
        for step in path.split("/"):
            container = container[key]
            key = int(step) if isinstance(container, list) else step
        return container, key


def serve(provider, path):
    path.unlink(missing_ok=True)
    server = socket.socket(socket.AF_UNIX)
    server.bind(str(path))
    server.listen()
    commands = Commands(provider)

    def run(line):
        try:
            arguments = json.loads(line)
            with provider.panel.lock:
                return json.dumps({"result": getattr(commands, arguments.pop("command"))(**arguments)})
        except Exception as error:  # Whatever went wrong, the test that asked should hear of it.
            return json.dumps({"error": repr(error)})

    def exchange(connection):
        with connection, connection.makefile("rb") as stream:
            connection.sendall(run(stream.readline()).encode() + b"\n")

    def accept():
        while True:
            in_background(exchange, server.accept()[0])

    in_background(accept)
