"""Plans, coupons, orders and their payment."""

import html
import secrets
import time

from ..web import json_response, page
from .endpoints import DAY, GIB, Refusal, endpoint, find, now, require

PENDING, CANCELLED, COMPLETED = 0, 2, 3
COUPON_AMOUNT = 1
PAID_FROM_BALANCE, REDIRECT = -1, 1
MONTHS = {"month_price": 1, "quarter_price": 3, "half_year_price": 6, "year_price": 12,
          "two_year_price": 24, "three_year_price": 36}
PERIODS = [*MONTHS, "onetime_price", "reset_price"]


def plan_view(panel, plan):
    view = {**dict.fromkeys(PERIODS), **plan}
    if panel.xboard:
        view.update(show=bool(plan["show"]), renew=bool(plan["renew"]))
        if view["reset_price"] is not None:
            view["prices"] = {"reset_traffic": view["reset_price"] / 100}
    return view


def order_view(panel, order):
    plan = panel.plan(order["plan_id"])
    return {**order, "plan": plan and plan_view(panel, plan)}


def own_order(user, request):
    return require(find(user["orders"], "trade_no", request.text("trade_no")), "订单不存在")


def find_order(panel, trade_no):
    for user in panel.state["users"].values():
        if order := find(user["orders"], "trade_no", trade_no):
            return user, order
    raise Refusal("订单不存在", 404)


def new_order(plan_id, period, amount, created_at):
    return {"trade_no": time.strftime("%Y%m%d%H%M%S", time.localtime(created_at))
            + f"{secrets.randbelow(10 ** 8):08}",
            "plan_id": plan_id, "period": period, "total_amount": amount, "discount_amount": None,
            "balance_amount": None, "surplus_amount": None, "refund_amount": None,
            "handling_amount": None, "status": PENDING, "created_at": created_at}


def grant_plan(user, plan, days):
    """Starts or extends the plan; without days it never expires."""
    renewal = user["plan_id"] == plan["id"] and (user["expired_at"] or 0) > now()
    if not renewal:
        user.update(u=0, d=0)
    start = user["expired_at"] if renewal else now()
    user.update(plan_id=plan["id"], transfer_enable=plan["transfer_enable"] * GIB,
                expired_at=start + days * DAY if days else None)


def settle(panel, user, order):
    require(order["status"] == PENDING, "订单不存在或已支付")
    order["status"] = COMPLETED
    if order["period"] == "deposit":
        user["balance"] += order["get_amount"]
    elif order["period"] == "reset_price":
        user.update(u=0, d=0)
    else:
        grant_plan(user, panel.plan(order["plan_id"]), 30 * MONTHS.get(order["period"], 0))


def valid_coupon(panel, code, plan_id):
    coupon = require(find(panel.state["coupons"], "code", code), "优惠券无效")
    require(not coupon["limit_plan_ids"] or plan_id in coupon["limit_plan_ids"], "该订阅无法使用此优惠码")
    return coupon


def deposit_order(panel, request):
    require(not panel.xboard, "订阅周期有误")
    amount = request.number("deposit_amount")
    require(amount > 0, "充值金额必须大于 0")
    bonus = amount // 10 if amount >= 10000 else 0
    return {**new_order(0, "deposit", amount, now()), "bounus": bonus, "get_amount": amount + bonus}


def plan_order(panel, user, request):
    plan, period = require(panel.plan(request.number("plan_id")), "订阅计划不存在"), request.text("period")
    require(period in PERIODS and plan.get(period) is not None, "该订阅周期无法进行购买，请选择其它周期")
    if plan["id"] != user["plan_id"]:
        require(period != "reset_price", "订阅已过期或无有效订阅，无法购买重置包")
        require(plan["show"] and (plan["capacity_limit"] or 0) >= 0, "当前商品已售罄")
    order = new_order(plan["id"], period, plan[period], now())
    if code := request.text("coupon_code"):
        coupon = valid_coupon(panel, code, plan["id"])
        off = coupon["value"] if coupon["type"] == COUPON_AMOUNT else plan[period] * coupon["value"] // 100
        order["discount_amount"] = min(off, plan[period])
        order["total_amount"] -= order["discount_amount"]
    if from_balance := min(user["balance"], order["total_amount"]):
        user["balance"] -= from_balance
        order["total_amount"] -= from_balance
        order["balance_amount"] = from_balance
    return order


def resets_from_validity(panel, user, request):
    """Whether a traffic reset is paid for with a month of the remaining validity instead of money."""
    plan = panel.plan(user["plan_id"])
    return (request.text("period") == "reset_price" and plan and plan["id"] == request.number("plan_id")
            and plan["reset_traffic_method"] == 1 and (user["expired_at"] or 0) > now() + 31 * DAY)


@endpoint("GET", "user/plan/fetch")
def plans(panel, _user, request):
    if "id" in request.params:
        return plan_view(panel, require(panel.plan(request.number("id")), "订阅计划不存在"))
    return [plan_view(panel, plan) for plan in panel.state["plans"] if plan["show"]]


@endpoint("GET", "user/order/getPaymentMethod")
def payment_methods(panel, _user, _request):
    return panel.state["payment_methods"]


@endpoint("POST", "user/coupon/check")
def check_coupon(panel, _user, request):
    return valid_coupon(panel, request.text("code"), request.number("plan_id"))


@endpoint("POST", "user/order/save")
def save_order(panel, user, request):
    require(not find(user["orders"], "status", PENDING), "您有未付款或开通中的订单，请稍后再试或将其取消")
    if resets_from_validity(panel, user, request):
        user.update(u=0, d=0, expired_at=user["expired_at"] - 30 * DAY)
        return {"reset_direct": True, "new_expired_at": user["expired_at"]}
    is_deposit = request.text("period") == "deposit"
    order = deposit_order(panel, request) if is_deposit else plan_order(panel, user, request)
    user["orders"].insert(0, order)
    return order["trade_no"]


@endpoint("GET", "user/order/fetch")
def orders(panel, user, _request):
    return [order_view(panel, order) for order in user["orders"]]


@endpoint("GET", "user/order/detail")
def order_detail(panel, user, request):
    return order_view(panel, own_order(user, request))


@endpoint("GET", "user/order/check")
def order_status(_panel, user, request):
    return own_order(user, request)["status"]


@endpoint("POST", "user/order/cancel")
def cancel_order(_panel, user, request):
    order = own_order(user, request)
    require(order["status"] == PENDING, "只可以取消待支付订单")
    order["status"] = CANCELLED
    user["balance"] += order["balance_amount"] or 0
    return True


@endpoint("POST", "user/order/checkout")
def checkout(panel, user, request):
    order = own_order(user, request)
    require(order["status"] == PENDING, "订单不存在或已支付")
    if order["total_amount"] <= 0:
        settle(panel, user, order)
        return json_response({"type": PAID_FROM_BALANCE, "data": True})
    method = require(find(panel.state["payment_methods"], "id", request.number("method")), "支付方式不可用")
    fee = order["total_amount"] * float(method["handling_fee_percent"] or 0) / 100
    order["handling_amount"] = round(fee) + (method["handling_fee_fixed"] or 0) or None
    return json_response({"type": REDIRECT, "data": f"{panel.website}/pay?trade_no={order['trade_no']}"})


@endpoint("GET POST", "/pay")
def payment_page(panel, _user, request):
    user, order = find_order(panel, request.text("trade_no"))
    if request.method == "POST":
        settle(panel, user, order)
    due = (order["total_amount"] + (order["handling_amount"] or 0)) / 100
    outcome = {PENDING: '<form method="post"><button>确认支付</button></form>', CANCELLED: "订单已取消。"}
    return page("site.html", title=f"沙盒收银台 · ¥{due:.2f}",
                text=f"<p>订单 {html.escape(order['trade_no'])}，不会产生真实扣款。</p>"
                + outcome.get(order["status"], "支付成功，请回到客户端。"))
