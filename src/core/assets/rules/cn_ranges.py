"""Writes the CN rows of "first,last,country" tables as CIDR prefixes: cn_ranges.py OUTPUT TABLE…"""

import ipaddress
import pathlib
import sys


def address(text):
    return ipaddress.ip_address(int(text) if text.isdigit() else text)


output, *tables = sys.argv[1:]
lines = ["# Address ranges of mainland China, from the IPFire Location database (CC BY-SA 4.0)."]
for table in tables:
    for row in pathlib.Path(table).read_text().splitlines():
        if row.endswith(",CN") and not row.startswith("#"):
            first, last, _ = row.split(",")
            lines.extend(map(str, ipaddress.summarize_address_range(address(first), address(last))))
pathlib.Path(output).write_text("\n".join(lines) + "\n")
