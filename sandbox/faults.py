"""Ways in which a test can make a web endpoint misbehave."""

import threading
from dataclasses import dataclass, field
from fnmatch import fnmatchcase


@dataclass
class Fault:
    path: str  # A shell pattern.
    listener: str = ""  # Only on this listener; empty for all.
    times: int = 0  # Only this often; 0 for always.
    status: int = 0  # With a status or a body, that is the answer and the endpoint does not run.
    body: str | None = None
    headers: dict = field(default_factory=dict)
    delay_ms: int = 0
    hold: bool = False  # The answer waits until the fault is lifted.
    lose: bool = False  # The endpoint runs, and the connection closes without an answer.
    cut: bool = False  # Only half of the announced body is sent.
    lifted: threading.Event = field(default_factory=threading.Event)
    hits: int = 0

    def applies_to(self, request):
        return (fnmatchcase(request.path, self.path) and self.listener in ("", request.listener)
                and (self.times == 0 or self.hits < self.times))

    def wait(self):
        self.lifted.wait(None if self.hold else self.delay_ms / 1000)


class Faults:
    def __init__(self):
        self._faults = []
        self._lock = threading.Lock()

    def add(self, fault):
        with self._lock:
            self._faults.insert(0, fault)

    def take(self, request):
        """The newest fault that applies to the request, if any."""
        with self._lock:
            fault = next((each for each in self._faults if each.applies_to(request)), None)
            if fault:
                fault.hits += 1
            return fault

    def lift(self, path):
        """Ends the faults added under this path, or all of them, and lets held answers go."""
        with self._lock:
            for fault in self._faults:
                if path in ("", fault.path):
                    fault.lifted.set()
            self._faults = [each for each in self._faults if not each.lifted.is_set()]
