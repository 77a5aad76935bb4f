"""The provider's web panel, in both of the dialects that the client speaks."""

import threading

from ..web import Response, json_response
from . import accounts, distribution, shop, support, wallet  # noqa: F401 (they register endpoints)
from .endpoints import ENDPOINTS, Refusal, find


class Panel:
    """Holds the state, plain JSON data that tests may read and change, and runs the endpoints on it."""

    def __init__(self, panel_type, url, website, state, bundle_id):
        self.type = panel_type
        self.xboard = panel_type == "xboard"
        self.url = url
        self.website = website
        self.state = state
        self.packages = {}
        self.bundle_id = bundle_id  # of the tenant's application, which its release packages hold
        self.lock = threading.Lock()

    def add_routes(self, web, config_path):
        for path, endpoint in ENDPOINTS.items():
            if endpoint.only_on in (None, self.type):
                web.route(path, lambda request, endpoint=endpoint: self._run(endpoint, request))
        web.route(config_path, lambda _: json_response(self.state["config"]))

    def plan(self, plan_id):
        return find(self.state["plans"], "id", plan_id)

    def _run(self, endpoint, request):
        with self.lock:
            try:
                if request.method not in endpoint.methods:
                    raise Refusal("请求方法不被允许", 405)
                user = self._signed_in(request) if request.path.startswith("user/") else None
                result = endpoint.handler(self, user, request)
            except Refusal as refusal:
                return self._refuse(refusal)
            if isinstance(result, Response):
                return result
            envelope = {"status": "success", "message": "操作成功", "error": None} if self.xboard else {}
            return json_response({**envelope, "data": result})

    def _signed_in(self, request):
        token = request.headers.get("authorization")
        for user in self.state["users"].values():
            if token in user["tokens"]:
                return user
        raise Refusal("未登录或登陆已过期", 403)

    def _refuse(self, refusal):
        if self.xboard:
            body = {"status": "fail", "message": str(refusal), "data": None, "error": None}
            return json_response(body, refusal.status or 400)
        return json_response({"message": str(refusal)}, refusal.status or 500)
