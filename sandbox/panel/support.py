"""Notices and tickets."""

from ..web import json_response
from .endpoints import endpoint, find, now, require

OPEN, CLOSED = 0, 1


def all_tickets(panel):
    return [ticket for user in panel.state["users"].values() for ticket in user["tickets"]]


def add_message(ticket, text, is_me):
    ticket["message"].append({"message": text, "is_me": is_me, "created_at": now()})
    # Clients tell a changed ticket by this time, and tests change one twice within a second.
    ticket["updated_at"] = max(now(), ticket["updated_at"] + 1)


def open_ticket(panel, user, subject, level, text):
    number = max((ticket["id"] for ticket in all_tickets(panel)), default=0) + 1
    ticket = {"id": number, "subject": subject, "level": level, "status": OPEN, "message": [],
              "updated_at": 0}
    add_message(ticket, text, is_me=True)
    user["tickets"].insert(0, ticket)


def answer(panel, ticket_id, text):
    add_message(require(find(all_tickets(panel), "id", ticket_id), "工单不存在"), text, is_me=False)


def own_ticket(user, request):
    return require(find(user["tickets"], "id", request.number("id")), "工单不存在")


def ticket_view(panel, ticket):
    # The two dialects give "reply_status" opposite meanings.
    answered = not ticket["message"][-1]["is_me"]
    return {**ticket, "reply_status": int(answered != panel.xboard)}


@endpoint("GET", "user/notice/fetch")
def notices(panel, _user, _request):
    listing = {"data": panel.state["notices"], "total": len(panel.state["notices"])}
    return listing if panel.xboard else json_response(listing)


@endpoint("GET", "user/ticket/fetch")
def tickets(panel, user, request):
    if "id" in request.params:
        return ticket_view(panel, own_ticket(user, request))
    return [{**ticket_view(panel, ticket), "message": None} for ticket in user["tickets"]]


@endpoint("POST", "user/ticket/save")
def create_ticket(panel, user, request):
    require(request.text("subject") and request.text("message"), "工单主题和内容不能为空")
    require(request.text("level") in ("0", "1", "2"), "工单等级参数有误")
    open_ticket(panel, user, request.text("subject"), request.number("level"), request.text("message"))
    return True


@endpoint("POST", "user/ticket/reply")
def reply(_panel, user, request):
    ticket = own_ticket(user, request)
    require(ticket["status"] == OPEN, "工单已关闭，无法回复")
    add_message(ticket, require(request.text("message"), "消息不能为空"), is_me=True)
    return True


@endpoint("POST", "user/ticket/close")
def close(_panel, user, request):
    own_ticket(user, request).update(status=CLOSED, updated_at=now())
    return True
