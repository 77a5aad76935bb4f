"""How the panel's modules declare endpoints.

A handler takes the panel, the signed-in user (for paths below "user/") and the request. It returns
the answer's "data" or a whole Response, or raises a Refusal.
"""

import time
from collections import namedtuple

DAY = 86400
GIB = 1 << 30

Endpoint = namedtuple("Endpoint", "methods handler only_on")
ENDPOINTS = {}


class Refusal(Exception):
    def __init__(self, message, status=None):
        super().__init__(message)
        self.status = status


def endpoint(methods, path, only_on=None):
    def register(handler):
        ENDPOINTS[path] = Endpoint(methods.split(), handler, only_on)
        return handler

    return register


def require(condition, message):
    """The condition's value, or a refusal with the message when it is false."""
    if not condition:
        raise Refusal(message)
    return condition


def find(records, key, value):
    return next((record for record in records if record[key] == value), None)


def now():
    return int(time.time())
