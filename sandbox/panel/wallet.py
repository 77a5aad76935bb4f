"""Gift cards, invitations, commission and the traffic history."""

import secrets

from . import shop, support
from .endpoints import DAY, endpoint, find, require

MOST_INVITE_CODES = 5
MYSTERY_CARD = 3
CARD_TYPE_NAMES = {1: "通用礼品卡", 2: "套餐礼品卡", MYSTERY_CARD: "盲盒礼品卡"}
CARD_USED = "该礼品卡已被使用"


def gift_card(panel, code):
    return require(find(panel.state["gift_cards"], "code", code), "礼品卡不存在")


def redeem(panel, user, card):
    require(not card["used"], CARD_USED)
    card["used"] = True
    rewards = card["rewards"]
    if "plan_id" in rewards:
        shop.grant_plan(user, panel.plan(rewards["plan_id"]), rewards["plan_validity_days"])
    user["balance"] += rewards.get("balance", 0)
    user["transfer_enable"] += rewards.get("transfer_enable", 0)
    if user["expired_at"]:
        user["expired_at"] += rewards.get("expire_days", 0) * DAY


@endpoint("POST", "user/gift-card/check", only_on="xboard")
def check_gift_card(panel, _user, request):
    card = gift_card(panel, request.text("code"))
    plan = panel.plan(card["rewards"].get("plan_id"))
    template = {"name": card["name"], "description": card["description"], "type": card["type"],
                "type_name": CARD_TYPE_NAMES[card["type"]]}
    return {"code_info": {"code": card["code"], "template": template, "expires_at": card["expires_at"],
                          "plan_info": plan and {"id": plan["id"], "name": plan["name"]}},
            "reward_preview": [] if card["type"] == MYSTERY_CARD else card["rewards"],
            "can_redeem": not card["used"], "reason": CARD_USED if card["used"] else None}


@endpoint("POST", "user/gift-card/redeem", only_on="xboard")
def redeem_with_details(panel, user, request):
    card = gift_card(panel, request.text("code"))
    redeem(panel, user, card)
    return {"message": "兑换成功！", "rewards": card["rewards"], "template_name": card["name"]}


@endpoint("POST", "user/redeemgiftcard", only_on="standard")
def redeem_plainly(panel, user, request):
    redeem(panel, user, gift_card(panel, request.text("giftcard")))
    return True


@endpoint("GET", "user/invite/fetch")
def invitations(panel, user, _request):
    earned = sum(entry["get_amount"] for entry in user["commissions"])
    return {"codes": [{"code": code, "pv": 0, "status": 0} for code in user["invite_codes"]],
            "stat": [user["invited"], earned, user["pending_commission"],
                     panel.state["commission"]["rate"], user["commission_balance"]]}


@endpoint("GET", "user/invite/save")
def create_invite_code(_panel, user, _request):
    require(len(user["invite_codes"]) < MOST_INVITE_CODES, "已达到创建数量上限")
    user["invite_codes"].append(secrets.token_hex(4).upper())
    return True


@endpoint("GET", "user/invite/details")
def commission_log(_panel, user, _request):
    return user["commissions"]


@endpoint("GET", "user/comm/config")
def commission_config(panel, _user, _request):
    return panel.state["commission"]


@endpoint("POST", "user/transfer")
def transfer_commission(_panel, user, request):
    amount = request.number("transfer_amount")
    require(0 < amount <= user["commission_balance"], "推广佣金余额不足")
    user["commission_balance"] -= amount
    user["balance"] += amount
    return True


@endpoint("POST", "user/ticket/withdraw")
def withdraw(panel, user, request):
    terms, method = panel.state["commission"], request.text("withdraw_method")
    require(not terms["withdraw_close"] and method in terms["withdraw_methods"], "不支持的提现方式")
    require(user["commission_balance"] >= terms["withdraw_minimum"],
            f"当前系统要求的最少提现佣金为：¥{terms['withdraw_minimum'] // 100}")
    support.open_ticket(panel, user, "[提现申请] 本工单由系统发出", 2,
                        f"提现方式：{method}\n提现账号：{request.text('withdraw_account')}")
    return True


@endpoint("GET", "user/stat/getTrafficLog")
def traffic_log(_panel, user, _request):
    return user["traffic"]
