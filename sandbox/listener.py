"""Sockets on free ports, each connection served by a thread of its own."""

import contextlib
import socket
import threading


def in_background(function, *arguments):
    thread = threading.Thread(target=function, args=arguments, daemon=True)
    thread.start()
    return thread


class Port:
    """A number that is free for TCP and UDP, and stays ours even while nothing listens on it."""

    def __init__(self, address):
        self.address = address
        while True:
            self._holder = self._tcp_socket(0)
            self.number = self._holder.getsockname()[1]
            self.udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                self.udp.bind((address, self.number))
                return
            except OSError:
                self.udp.close()
                self._holder.close()

    def listen(self):
        server = self._tcp_socket(self.number)
        server.listen(1024)
        return server

    def _tcp_socket(self, number):
        result = socket.socket()
        result.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        result.bind((self.address, number))
        return result


class Listener:
    """A TCP service that can be stopped and started again on the same port.

    While stopped it refuses connections, and those it had are cut. Without `serve` it takes no TCP
    connection at all, running or not, and only its UDP side starts and stops.
    """

    def __init__(self, address, serve):
        self.port = Port(address)
        self.accepted = 0
        self._serve = serve
        self._server = None
        self._running = False
        self._open = set()
        self._lock = threading.Lock()

    @property
    def running(self):
        return self._running

    def start(self):
        with self._lock:
            if not self._running:
                self._running = True
                if self._serve:
                    self._server = self.port.listen()
                    in_background(self._accept, self._server)

    def stop(self):
        with self._lock:
            self._running = False
            server, self._server = self._server, None
            for each in [server, *self._open] if server else []:
                with contextlib.suppress(OSError):
                    each.shutdown(socket.SHUT_RDWR)

    def _accept(self, server):
        with server:
            while self._server is server:
                with contextlib.suppress(OSError):
                    in_background(self._run, server.accept()[0])

    def _run(self, connection):
        with connection, contextlib.suppress(OSError):
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            with self._lock:
                if not self.running:
                    return
                self.accepted += 1
                self._open.add(connection)
            try:
                self._serve(connection)
            finally:
                with self._lock:
                    self._open.discard(connection)


def answer_datagrams(listener, answer):
    """Serves the UDP side of the listener's port, which falls silent while the listener is stopped."""

    def loop():
        while True:
            data, peer = listener.port.udp.recvfrom(65535)
            if listener.running and (reply := answer(data)) is not None:
                with contextlib.suppress(OSError):
                    listener.port.udp.sendto(reply, peer)

    in_background(loop)
