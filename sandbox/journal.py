"""What the sandbox has received, for tests to read."""

import collections
from fnmatch import fnmatchcase

CAPACITY = 10000


class Journal:
    def __init__(self):
        self._entries = collections.deque(maxlen=CAPACITY)

    def record(self, entry):
        self._entries.append(entry)

    def matching(self, pattern):
        return [entry for entry in self._entries.copy() if fnmatchcase(entry["path"], pattern)]

    def clear(self):
        self._entries.clear()
