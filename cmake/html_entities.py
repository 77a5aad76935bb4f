"""Writes the table behind base/html_entities.cpp, from the HTML standard's list in Python's library."""

import html
import html.entities
import sys

# HTML reads the numbers of these control characters as Windows-1252.
renumbered = {f"#{number}": html.unescape(f"&#{number};") for number in range(0x80, 0xA0)}

with open(sys.argv[1], "w", encoding="ascii") as table:
    for name, text in sorted({**html.entities.html5, **renumbered}.items()):
        escaped = "".join(f"\\x{byte:02x}" for byte in text.encode())
        table.write(f'{{"{name}", "{escaped}"}},\n')
