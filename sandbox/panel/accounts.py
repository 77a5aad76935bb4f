"""Signing in and up, passwords, and what the panel tells a user about the account."""

import secrets

from ..web import API_PATH
from . import seed
from .endpoints import endpoint, require
from .shop import plan_view


def open_sign_in(user):
    token = f"Bearer {secrets.token_urlsafe(30)}"
    user["tokens"].append(token)
    return {"token": user["subscription_token"], "is_admin": 0, "auth_data": token}


def set_password(user, password):
    require(len(password) >= 8, "密码必须大于 8 个字符")
    user["password"] = password


def check_email_code(request):
    require(request.text("email_code") == seed.EMAIL_CODE, "邮箱验证码有误")


def subscribe_url(panel, user):
    return f"{panel.url}{API_PATH}/client/subscribe?token={user['subscription_token']}"


@endpoint("GET", "guest/comm/config")
def guest_config(panel, _user, _request):
    return panel.state["guest"]


@endpoint("POST", "passport/auth/login")
def login(panel, _user, request):
    user = panel.state["users"].get(request.text("email"))
    require(user and user["password"] == request.text("password"), "邮箱或密码错误")
    return open_sign_in(user)


@endpoint("POST", "passport/auth/register")
def register(panel, _user, request):
    users, guest, email = panel.state["users"], panel.state["guest"], request.text("email")
    require("@" in email, "邮箱格式不正确")
    require(email not in users, "邮箱已在系统中存在")
    suffixes = guest["email_whitelist_suffix"]
    require(not suffixes or email.rpartition("@")[2] in suffixes, "邮箱后缀不处于白名单中")
    if guest["is_email_verify"]:
        check_email_code(request)
    if guest["is_invite_force"]:
        codes = [code for user in users.values() for code in user["invite_codes"]]
        require(request.text("invite_code") in codes, "邀请码无效")
    user = seed.new_user(email)
    set_password(user, request.text("password"))
    users[email] = user
    return open_sign_in(user)


@endpoint("POST", "passport/comm/sendEmailVerify")
def send_email_code(_panel, _user, request):
    require("@" in request.text("email"), "邮箱格式不正确")
    return True


@endpoint("POST", "passport/auth/forget")
def reset_password(panel, _user, request):
    check_email_code(request)
    user = require(panel.state["users"].get(request.text("email")), "该邮箱不存在系统中")
    set_password(user, request.text("password"))
    user["tokens"].clear()
    return True


@endpoint("POST", "user/changePassword")
def change_password(panel, user, request):
    require(request.text("old_password") == user["password"], "旧密码有误")
    set_password(user, request.text("new_password"))
    if not panel.xboard:
        user["tokens"].clear()
    return True


@endpoint("GET", "user/info")
def user_info(_panel, user, _request):
    return {key: user[key] for key in ("email", "plan_id", "expired_at", "transfer_enable", "balance",
                                       "commission_balance", "remind_expire", "remind_traffic")}


@endpoint("GET", "user/getSubscribe")
def subscribe_info(panel, user, _request):
    info = {key: user[key] for key in ("email", "plan_id", "expired_at", "u", "d", "transfer_enable",
                                       "reset_day")}
    info.update(token=user["subscription_token"], subscribe_url=subscribe_url(panel, user))
    if plan := panel.plan(user["plan_id"]):
        info["plan"] = plan_view(panel, plan)
    return info


@endpoint("GET", "user/resetSecurity")
def reset_subscription(panel, user, _request):
    user["subscription_token"] = secrets.token_hex(16)
    return subscribe_url(panel, user)
