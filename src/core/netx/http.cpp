#include "core/netx/http.h"

namespace fenwa::netx {

std::string_view Failure::Description() const {
  switch (Why) {
    case Kind::Lookup:
      return "域名解析失败";
    case Kind::Connect:
      return "无法连接";
    case Kind::Timeout:
      return "连接超时";
    case Kind::Certificate:
      return "证书校验失败";
    case Kind::CertificateDate:
      return "证书不在有效期内";
    case Kind::TLS:
      return "TLS 握手失败";
    case Kind::Broken:
      return "连接中断";
    case Kind::TooLarge:
      return "返回的内容过大";
    case Kind::Cancelled:
      return "请求已取消";
    case Kind::Other:
      break;
  }
  return "网络错误";
}

}  // namespace fenwa::netx
