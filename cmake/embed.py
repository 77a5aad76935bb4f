"""Writes a C++ source whose one function returns a file's bytes: embed.py FUNCTION INPUT OUTPUT."""

import pathlib
import sys

function, source, output = sys.argv[1:]
data = pathlib.Path(source).read_bytes()
lines = ('"' + "".join(f"\\{byte:03o}" for byte in data[at:at + 64]) + '"' for at in range(0, len(data) + 1, 64))
literal = "\n".join(lines)
pathlib.Path(output).write_text(f"""#include <string_view>
namespace fenwa::embedded {{
std::string_view {function}() {{ return {{
{literal}, {len(data)}}}; }}
}}
""")
