"""Writes the table behind base/text.cpp's WithoutControls: the ranges of the characters that Unicode puts in
its control (Cc), format (Cf), line separator (Zl) and paragraph separator (Zp) classes, from Python's library."""

import sys
import unicodedata

classes = {"Cc", "Cf", "Zl", "Zp"}
ranges = []
for rune in range(sys.maxunicode + 1):
    if unicodedata.category(chr(rune)) not in classes:
        continue
    if ranges and ranges[-1][1] == rune - 1:
        ranges[-1][1] = rune
    else:
        ranges.append([rune, rune])

with open(sys.argv[1], "w", encoding="ascii") as table:
    table.write(f"// Unicode {unicodedata.unidata_version}\n")
    for first, last in ranges:
        table.write(f"{{0x{first:X}, 0x{last:X}}},\n")
