"""What the panel holds when it starts: a provider that has been in business for a while."""

import random
import secrets

from .endpoints import DAY, GIB, now
from .shop import CANCELLED, COMPLETED, new_order

EMAIL = "demo@example.test"
OTHER_EMAIL = "new@example.test"  # Has bought nothing yet.
PASSWORD = "fenwa-demo"
EMAIL_CODE = "123456"
CHAT_TOKEN = "sandbox"
VERSION_NAME, VERSION_CODE = "1.0.0", 100
TEAM_ID = "FENWADEMO1"  # That of tenants/demo, which signs the packages of its releases.
HOUR = 3600


def initial_state(website):
    customer = regular_customer()
    return {
        "user": customer,
        "users": {EMAIL: customer, OTHER_EMAIL: new_user(OTHER_EMAIL)},
        "guest": {"tos_url": f"{website}/terms", "app_url": website, "is_email_verify": 1,
                  "is_invite_force": 0, "email_whitelist_suffix": 0},
        "config": {"website": website, "invite_domain": "", "privacy_url": f"{website}/privacy",
                   "terms_url": f"{website}/terms", "support": {}, "mac": {}},
        "plans": plans(),
        "payment_methods": [
            {"id": 1, "name": "支付宝", "handling_fee_fixed": None, "handling_fee_percent": None},
            {"id": 2, "name": "微信支付", "handling_fee_fixed": None, "handling_fee_percent": "0.60"},
            {"id": 3, "name": "USDT (TRC20)", "handling_fee_fixed": 100, "handling_fee_percent": None}],
        "coupons": [
            {"code": "WELCOME20", "name": "新用户八折", "type": 2, "value": 20, "limit_plan_ids": None},
            {"code": "PRO10", "name": "专业版立减 10 元", "type": 1, "value": 1000, "limit_plan_ids": [3]}],
        "gift_cards": gift_cards(),
        "commission": {"rate": 20, "withdraw_methods": ["支付宝", "USDT"], "withdraw_close": 0,
                       "withdraw_minimum": 5000},
        "notices": notices(),
    }


def new_user(email):
    return {"email": email, "password": PASSWORD, "tokens": [],
            "subscription_token": secrets.token_hex(16), "plan_id": None, "expired_at": 0, "u": 0,
            "d": 0, "transfer_enable": 0, "reset_day": None, "balance": 0, "commission_balance": 0,
            "pending_commission": 0, "invited": 0, "remind_expire": 1, "remind_traffic": 1,
            "invite_codes": [], "commissions": [], "orders": [], "tickets": [], "traffic": []}


def regular_customer():
    traffic = traffic_history()
    this_cycle = traffic[:18]
    return {
        **new_user(EMAIL), "plan_id": 2, "expired_at": now() + 72 * DAY, "reset_day": 12,
        "u": sum(day["u"] for day in this_cycle), "d": sum(day["d"] for day in this_cycle),
        "transfer_enable": 300 * GIB, "balance": 1250, "commission_balance": 8640,
        "pending_commission": 1360, "invited": 7, "invite_codes": ["Fw8K2mQx"], "traffic": traffic,
        "commissions": [{"order_amount": amount, "get_amount": amount // 5, "created_at": ago(days)}
                        for amount, days in [(6800, 3), (23800, 11), (2500, 26), (12800, 47), (4800, 63)]],
        "orders": [
            past_order(2, "quarter_price", 5440, 18, discount_amount=1360),
            past_order(3, "month_price", 4800, 19, status=CANCELLED),
            past_order(1, "reset_price", 800, 31),
            past_order(1, "quarter_price", 2200, 108, balance_amount=1000)],
        "tickets": tickets(),
    }


def ago(days, hours=0):
    return now() - days * DAY - hours * HOUR


def past_order(plan_id, period, amount, days, **details):
    return {**new_order(plan_id, period, amount, ago(days, days % 7)), "status": COMPLETED, **details}


def traffic_history():
    dice = random.Random(7)
    downloads = [int(dice.triangular(0.4, 11, 2.5) * GIB) for _ in range(30)]
    return [{"u": int(down * dice.uniform(0.04, 0.16)), "d": down, "record_at": ago(days)}
            for days, down in enumerate(downloads)]


def plans():
    def plan(number, name, gigabytes, devices, features, **terms):
        return {"id": number, "name": name, "transfer_enable": gigabytes, "device_limit": devices,
                "content": "<ul>" + "".join(f"<li>{each}</li>" for each in features) + "</ul>",
                "show": 1, "renew": 1, "reset_traffic_method": 1, "capacity_limit": None, **terms}

    return [
        plan(1, "轻量版", 100, 2, ["每月 <b>100 GB</b> 流量", "香港、日本、新加坡节点", "最高 200 Mbps"],
             month_price=1200, quarter_price=3200, year_price=11800, reset_price=800),
        plan(2, "标准版", 300, 5,
             ["每月 <b>300 GB</b> 流量", "全部地区节点", "解锁流媒体 &amp; AI 服务", "最高 500 Mbps"],
             month_price=2500, quarter_price=6800, half_year_price=12800, year_price=23800,
             reset_price=1500),
        plan(3, "专业版", 1000, 10,
             ["每月 <b>1000 GB</b> 流量", "IPLC 专线，晚高峰不拥堵", "不限速", "工单优先处理"],
             month_price=4800, quarter_price=13500, year_price=46800, two_year_price=84800,
             reset_price=3000),
        plan(4, "不限时流量包", 500, 3, ["<b>500 GB</b> 流量，用完为止", "永不过期", "适合偶尔使用"],
             onetime_price=9900, reset_traffic_method=2),
        plan(5, "周年纪念版", 200, 3, ["每月 <b>200 GB</b> 流量", "限量 500 份"],
             year_price=9900, capacity_limit=-1),
        plan(6, "早鸟版", 150, 3, ["每月 <b>150 GB</b> 流量", "仅限老用户续费"], month_price=990, show=0),
    ]


def gift_cards():
    def card(code, name, description, kind, **rewards):
        return {"code": code, "name": name, "description": description, "type": kind,
                "rewards": rewards, "expires_at": now() + 90 * DAY, "used": False}

    return [
        card("GIFT-2000", "新年礼品卡", "感谢一路相伴。", 1, balance=2000, transfer_enable=50 * GIB,
             expire_days=7),
        card("GIFT-PLAN", "专业版体验卡", "免费体验专业版 30 天。", 2, plan_id=3, plan_validity_days=30),
        card("GIFT-LUCKY", "幸运盲盒", "兑换后揭晓奖励。", 3, balance=888),
    ]


def notices():
    def notice(number, days, title, content):
        return {"id": number, "title": title, "content": content, "show": 1,
                "created_at": ago(days, number), "updated_at": ago(days, number)}

    return [
        notice(4, 1, "香港 IPLC 专线上线",
               "<p>全新的<b>香港 IPLC 专线</b>现已开放，晚高峰同样稳定。</p>"
               "<ul><li>延迟更低，适合游戏与视频会议</li><li>标准版及以上套餐可用，不额外计费</li></ul>"
               "<p>在首页更新节点即可看到。</p>"),
        notice(3, 6, "限时优惠：全场八折",
               "<h3>感谢大家的支持</h3><p>结算时输入优惠码 <code>WELCOME20</code>，全部套餐"
               '<span style="color:#e5484d">立享八折</span>。</p><blockquote>每个账户限用一次。</blockquote>'),
        notice(2, 15, "日本节点维护通知",
               "<p>机房将在本周日凌晨升级网络：</p><table><tr><th>节点</th><th>时间</th></tr>"
               "<tr><td>日本 东京 01</td><td>02:00 – 03:00</td></tr>"
               "<tr><td>日本 大阪 02</td><td>03:00 – 04:00</td></tr></table><p>期间会自动切换到其他节点。</p>"),
        notice(1, 40, "新手指南",
               "<ol><li>在商店选择套餐</li><li>回到首页，点击连接按钮</li><li>遇到问题请提交工单</li></ol>"
               '<p>更多说明见<a href="https://www.provider.test/">帮助中心</a>。</p>'),
    ]


def tickets():
    def ticket(number, days, subject, level, status, *texts):
        messages = [{"message": text, "is_me": turn % 2 == 0, "created_at": ago(days, len(texts) - turn)}
                    for turn, text in enumerate(texts)]
        return {"id": number, "subject": subject, "level": level, "status": status,
                "message": messages, "updated_at": messages[-1]["created_at"]}

    return [
        ticket(3, 0, "晚上美国节点速度较慢", 1, 0,
               "最近两天晚上九点以后，洛杉矶节点看视频会卡顿，白天正常。",
               "您好，已确认是上游线路拥堵，我们刚刚完成扩容。请更新节点后再试一次。",
               "好的，现在快多了，谢谢！",
               "不客气。如果再遇到，可以先切换到圣何塞节点，并随时告诉我们。"),
        ticket(2, 2, "可以开具发票吗", 0, 0, "上个月购买的标准版季付需要报销，请问如何开票？"),
        ticket(1, 33, "更换电脑后如何登录", 0, 1,
               "换了新的 Mac，需要先在旧电脑上退出吗？",
               "不需要，在新电脑上直接登录即可，同时在线的设备数不超过套餐上限就行。"),
    ]
