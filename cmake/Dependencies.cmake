# Every outside library, as an imported target.

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# Boost is linked statically, so that a copied program needs no particular Boost release beside it.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.81 CONFIG REQUIRED COMPONENTS json url) # Boost::headers, Boost::json, Boost::url
find_package(fmt REQUIRED)                                   # fmt::fmt
find_package(OpenSSL 3 REQUIRED)                             # OpenSSL::SSL, OpenSSL::Crypto
find_package(CURL REQUIRED)                                  # CURL::libcurl
find_package(yaml-cpp REQUIRED)                              # yaml-cpp
pkg_check_modules(ldns REQUIRED IMPORTED_TARGET ldns)        # PkgConfig::ldns
pkg_check_modules(re2 REQUIRED IMPORTED_TARGET re2)          # PkgConfig::re2
pkg_check_modules(idn2 REQUIRED IMPORTED_TARGET libidn2)    # PkgConfig::idn2
# QUIC and HTTP/3, with the TLS library that their crypto helper needs.
pkg_check_modules(quic REQUIRED IMPORTED_TARGET libngtcp2 libngtcp2_crypto_gnutls libnghttp3 gnutls) # PkgConfig::quic
pkg_check_modules(b2 REQUIRED IMPORTED_TARGET libb2)         # PkgConfig::b2

if(FENWA_DESKTOP)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Svg Network Test WebEngineWidgets WebChannel)
  find_package(QCoro6 REQUIRED COMPONENTS Core Network) # QCoro6::Core, QCoro6::Network
  find_package(Qt6Keychain REQUIRED)                    # qt6keychain
  find_package(ICU REQUIRED COMPONENTS uc i18n)         # ICU::uc, ICU::i18n
endif()

if(FENWA_TESTS)
  find_package(GTest REQUIRED)
endif()
