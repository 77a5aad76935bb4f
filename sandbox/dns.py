"""A DNS server whose every answer points at the sandbox."""

import socket
import struct

from . import names
from .listener import Listener, answer_datagrams

HEADER = struct.Struct("!HHHHHH")
TYPE_A = 1
ANSWER_FLAGS = 0x8580  # An authoritative response with recursion desired and available.
NO_SUCH_NAME = 3
TTL_SECONDS = 60


class Dns:
    def __init__(self, address, journal):
        self._address = address
        self._journal = journal
        self.listener = Listener(address, self._serve_stream)
        answer_datagrams(self.listener, lambda query: self.answer(query, "udp"))

    def answer(self, query, transport):
        """The response to one query message, or None when it is not a query."""
        try:
            name, end = read_name(query, HEADER.size)
            (kind,) = struct.unpack_from("!H", query, end)
        except (IndexError, UnicodeError, struct.error):
            return None
        self._journal.record({"listener": "dns", "method": transport, "path": name})
        # Resolvers are probed with well-known public names, so only ".test" has names missing.
        found = names.exists(name) or not name.endswith(".test")
        record = b""
        if found and kind == TYPE_A:
            record = struct.pack("!HHHIH", 0xC000 | HEADER.size, TYPE_A, 1, TTL_SECONDS, 4)
            record += socket.inet_aton(self._address)
        flags = ANSWER_FLAGS if found else ANSWER_FLAGS | NO_SUCH_NAME
        header = HEADER.pack(int.from_bytes(query[:2], "big"), flags, 1, bool(record), 0, 0)
        return header + query[HEADER.size:end + 4] + record

    def tls_listener(self, tls):
        def serve(connection):
            with tls.wrap_socket(connection.dup(), server_side=True) as stream:
                self._serve_stream(stream, "tls")
        return Listener(self._address, serve)

    def _serve_stream(self, connection, transport="tcp"):
        with connection.makefile("rb") as stream:
            while len(size := stream.read(2)) == 2:
                response = self.answer(stream.read(int.from_bytes(size, "big")), transport)
                if response is None:
                    return
                connection.sendall(len(response).to_bytes(2, "big") + response)


def read_name(message, offset):
    labels = []
    while size := message[offset]:
        labels.append(message[offset + 1:offset + 1 + size].decode("ascii"))
        offset += 1 + size
    return ".".join(labels).lower(), offset + 1
