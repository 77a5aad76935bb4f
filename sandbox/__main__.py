"""Starts the sandbox and keeps it running until it is signalled or its parent ends."""

import argparse
import json
import os
import signal
import sys
from pathlib import Path

from . import control
from .provider import Provider

STOP_SIGNALS = {signal.SIGINT, signal.SIGTERM, signal.SIGHUP}
PARENT_CHECK_SECONDS = 0.2


def parse_arguments():
    parser = argparse.ArgumentParser(prog="python3 -m sandbox", description=__doc__)
    parser.add_argument("folder", type=Path, help="where the sandbox writes its files")
    parser.add_argument("--panel-type", choices=["standard", "xboard"], default="standard")
    parser.add_argument("--address", default="127.0.0.1", help="the IPv4 address to listen on")
    parser.add_argument("--tenant-id", default="demo",
                        help="the tenant of the settings it writes, which names the core's socket")
    parser.add_argument("--peers", type=Path, metavar="FOLDER",
                        help="run the nodes with the server programs in FOLDER")
    return parser.parse_args()


def write_json(path, value):
    """Replaces the file in one step, so that whoever waits for it never reads half of it."""
    draft = path.with_suffix(".tmp")
    draft.write_text(json.dumps(value, ensure_ascii=False, indent=2) + "\n", encoding="utf-8")
    draft.replace(path)


def main():
    arguments = parse_arguments()
    parent = os.getppid()
    folder = arguments.folder.resolve()
    folder.mkdir(parents=True, exist_ok=True)
    manifest = folder / "sandbox.json"
    manifest.unlink(missing_ok=True)
    for number in STOP_SIGNALS:
        signal.signal(number, lambda *_: sys.exit(0))

    provider = Provider(folder, arguments.address, arguments.panel_type, arguments.tenant_id)
    try:
        if arguments.peers:
            provider.nodes.start(arguments.peers.resolve())
        control.serve(provider, folder / "control.sock")
        write_json(folder / "tenant.windows.json", provider.tenant_settings(arguments.tenant_id))
        write_json(manifest, provider.manifest())
        print(f"sandbox ready: {manifest}", flush=True)
        while os.getppid() == parent:
            if signal.sigtimedwait(STOP_SIGNALS, PARENT_CHECK_SECONDS):
                break
    finally:
        provider.nodes.stop()


main()
