"""The public port of one node."""

import contextlib
import socket
import threading
import time

from .listener import Listener, in_background

CHUNK_BYTES = 1 << 18
UDP_IDLE_SECONDS = 60


class Gate(Listener):
    """Passes TCP and UDP on to a real server, unchanged.

    Many nodes share one server process this way, yet each has its own distance, counts its own
    connections and can go down alone. A UDP flow, such as a QUIC connection, meets the distance with its
    first datagram. The gate of a server that speaks UDP alone takes no TCP connection, as that server
    would not, and counts its flows instead.
    """

    def __init__(self, address, server_port, delay_ms, datagrams_only=False):
        super().__init__(address, None if datagrams_only else self._relay_stream)
        self._datagrams_only = datagrams_only
        self.delay_ms = delay_ms
        self._target = (server_port.address, server_port.number)
        self._flows = {}
        in_background(self._relay_datagrams)

    def _relay_stream(self, client):
        time.sleep(self.delay_ms / 1000)
        with socket.create_connection(self._target) as server:
            server.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            upload = in_background(pump, client, server)
            pump(server, client)
            upload.join()

    def _relay_datagrams(self):
        while True:
            data, client = self.port.udp.recvfrom(65535)
            if self.running:
                with contextlib.suppress(OSError):
                    if flow := self._flows.get(client):
                        flow.send(data)
                    else:
                        flow = self._open_flow(client)
                        late = threading.Timer(self.delay_ms / 1000, send_quietly, (flow, data))
                        late.daemon = True
                        late.start()

    def _open_flow(self, client):
        if self._datagrams_only:
            self.accepted += 1
        flow = self._flows[client] = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        flow.connect(self._target)
        flow.settimeout(UDP_IDLE_SECONDS)
        in_background(self._relay_replies, flow, client)
        return flow

    def _relay_replies(self, flow, client):
        with flow:
            with contextlib.suppress(OSError):
                while True:
                    self.port.udp.sendto(flow.recv(65535), client)
            del self._flows[client]


def send_quietly(flow, data):
    with contextlib.suppress(OSError):
        flow.send(data)


def pump(source, sink):
    """Copies one direction. An orderly end is passed on as a half-close, a failure ends both."""
    how = socket.SHUT_RDWR
    with contextlib.suppress(OSError):
        while data := source.recv(CHUNK_BYTES):
            sink.sendall(data)
        how = socket.SHUT_WR
    with contextlib.suppress(OSError):
        sink.shutdown(how)
