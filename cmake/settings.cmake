# Validates the build settings, makes the dev key and dev certificates for the
# dev profile, and writes the generated configuration header.

set(KORVANE_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set(KORVANE_DEV_DIR "${CMAKE_BINARY_DIR}/dev-secrets")
file(MAKE_DIRECTORY "${KORVANE_GENERATED_DIR}")

set(KORVANE_UPDATE_PUBLIC_KEY "" CACHE STRING
    "Public key that signs the Linux update packages: base64 of its DER SubjectPublicKeyInfo, \
an ECDSA P-256 key (dev: generated when empty)")

if(KORVANE_PROFILE STREQUAL "dev")
  include(${CMAKE_CURRENT_LIST_DIR}/dev-secrets.cmake)
elseif(KORVANE_PROFILE STREQUAL "release")
  if(KORVANE_ENVELOPE_KEY STREQUAL "")
    message(FATAL_ERROR "A release build needs -DKORVANE_ENVELOPE_KEY=<32 ASCII letters or digits>")
  endif()
  if(KORVANE_UPDATE_PUBLIC_KEY STREQUAL "")
    message(FATAL_ERROR "A release build needs -DKORVANE_UPDATE_PUBLIC_KEY=<the body of the PEM file "
                        "that `openssl pkey -in <signing key> -pubout` writes, on one line>")
  endif()
  if(KORVANE_AUTOMATION)
    message(FATAL_ERROR "KORVANE_AUTOMATION must be OFF in a release build")
  endif()
else()
  message(FATAL_ERROR "KORVANE_PROFILE must be dev or release")
endif()

if(NOT KORVANE_ENVELOPE_KEY MATCHES "^[A-Za-z0-9]+$")
  message(FATAL_ERROR "KORVANE_ENVELOPE_KEY must be 32 ASCII letters or digits")
endif()
string(LENGTH "${KORVANE_ENVELOPE_KEY}" _klen)
if(NOT _klen EQUAL 32)
  message(FATAL_ERROR "KORVANE_ENVELOPE_KEY must be exactly 32 characters")
endif()
# The fixed head of a P-256 public key's DER (algorithm and curve), then the
# 65-byte point.
if(NOT KORVANE_UPDATE_PUBLIC_KEY MATCHES "^MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE[A-Za-z0-9+/]+==$")
  message(FATAL_ERROR "KORVANE_UPDATE_PUBLIC_KEY must be an ECDSA P-256 public key: base64 of its "
                      "DER SubjectPublicKeyInfo (the PEM body of `openssl pkey -pubout`), on one line")
endif()
string(LENGTH "${KORVANE_UPDATE_PUBLIC_KEY}" _pklen)
if(NOT _pklen EQUAL 124)
  message(FATAL_ERROR "KORVANE_UPDATE_PUBLIC_KEY must be 124 characters (a P-256 public key)")
endif()
if(NOT KORVANE_API_BASE MATCHES "^https://[^/?#]+/api/v1$")
  message(FATAL_ERROR "KORVANE_API_BASE must be an https URL whose path is exactly /api/v1")
endif()
if(NOT KORVANE_VERSION_CODE MATCHES "^[0-9]+$")
  message(FATAL_ERROR "KORVANE_VERSION_CODE must be a whole number")
endif()
if(NOT KORVANE_UPDATE_BASE MATCHES "^https://")
  message(FATAL_ERROR "KORVANE_UPDATE_BASE must be an https origin")
endif()

# The host part of an https URL, lower-cased, without port or IPv6 brackets.
function(korvane_url_host url out)
  if(url MATCHES "^https://\\[([^/]*)\\]")
    set(_h "${CMAKE_MATCH_1}")
  elseif(url MATCHES "^https://([^/:?#]*)")
    set(_h "${CMAKE_MATCH_1}")
  else()
    set(_h "")
  endif()
  string(TOLOWER "${_h}" _h)
  string(REGEX REPLACE "\\.$" "" _h "${_h}")
  set(${out} "${_h}" PARENT_SCOPE)
endfunction()

function(korvane_is_loopback host out)
  if(host STREQUAL "" OR host STREQUAL "localhost" OR host MATCHES "\\.localhost$"
     OR host MATCHES "^127\\." OR host STREQUAL "0.0.0.0" OR host MATCHES "^(0*:)*:?0*1$"
     OR host MATCHES "^::ffff:127\\.")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

korvane_url_host("${KORVANE_API_BASE}" _api_host)
korvane_url_host("${KORVANE_UPDATE_BASE}" _update_host)
string(TOLOWER "${KORVANE_UPDATE_HOST}" _trusted_update_host)
# The update client only trusts KORVANE_UPDATE_HOST; a base elsewhere could never update.
if(NOT _update_host STREQUAL _trusted_update_host)
  message(FATAL_ERROR "KORVANE_UPDATE_BASE (host ${_update_host}) must be on KORVANE_UPDATE_HOST "
                      "(${KORVANE_UPDATE_HOST})")
endif()

if(KORVANE_PROFILE STREQUAL "release")
  korvane_is_loopback("${_api_host}" _api_local)
  if(_api_local)
    message(FATAL_ERROR "A release build cannot talk to a backend on this computer: "
                        "set -DKORVANE_API_BASE=https://<backend host>/api/v1")
  endif()
  korvane_is_loopback("${_update_host}" _update_local)
  if(_update_local)
    message(FATAL_ERROR "A release build cannot take updates from this computer: set "
                        "-DKORVANE_UPDATE_HOST=<site host> and -DKORVANE_UPDATE_BASE=https://<site host>")
  endif()
  if(NOT KORVANE_LEGAL_BASE MATCHES "^https://[^/?#]+")
    message(FATAL_ERROR "A release build needs -DKORVANE_LEGAL_BASE=https://<site>/<folder>, "
                        "where the public copies of the legal documents are published")
  endif()
  korvane_url_host("${KORVANE_LEGAL_BASE}" _legal_host)
  korvane_is_loopback("${_legal_host}" _legal_local)
  if(_legal_local)
    message(FATAL_ERROR "KORVANE_LEGAL_BASE must be a public address, not this computer")
  endif()
  set(KORVANE_LEGAL_BASE_VALUE "${KORVANE_LEGAL_BASE}")
elseif(KORVANE_LEGAL_BASE STREQUAL "")
  set(KORVANE_LEGAL_BASE_VALUE "https://www.luochengcrm.com/legal")
else()
  set(KORVANE_LEGAL_BASE_VALUE "${KORVANE_LEGAL_BASE}")
endif()
string(REGEX REPLACE "/+$" "" KORVANE_LEGAL_BASE_VALUE "${KORVANE_LEGAL_BASE_VALUE}")
if(NOT KORVANE_LEGAL_BASE_VALUE MATCHES "^https://[^/?#\"'`\\ ]+(/[^?#\"'`\\ ]*)?$")
  message(FATAL_ERROR "KORVANE_LEGAL_BASE must be an https address without query, quotes or blanks")
endif()

# The public root list carried inside the program: the build machine's CA
# bundle plus the extra CA of this build (the dev CA in the dev profile).
set(_system_bundle "/etc/ssl/certs/ca-certificates.crt")
if(NOT EXISTS "${_system_bundle}")
  message(FATAL_ERROR "No CA bundle at ${_system_bundle} (install ca-certificates)")
endif()
set(KORVANE_CA_BUNDLE "${KORVANE_GENERATED_DIR}/ca-bundle.pem")
file(READ "${_system_bundle}" _roots)
if(NOT KORVANE_EXTRA_CA STREQUAL "")
  file(READ "${KORVANE_EXTRA_CA}" _extra)
  string(APPEND _roots "\n${_extra}")
endif()
file(WRITE "${KORVANE_CA_BUNDLE}.tmp" "${_roots}")
file(COPY_FILE "${KORVANE_CA_BUNDLE}.tmp" "${KORVANE_CA_BUNDLE}" ONLY_IF_DIFFERENT)

if(KORVANE_AUTOMATION)
  set(KORVANE_AUTOMATION_VALUE true)
else()
  set(KORVANE_AUTOMATION_VALUE false)
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/korvane_config.h.in
               "${KORVANE_GENERATED_DIR}/korvane_config.h" @ONLY)

# Settings library: the generated header (and the carried root list, embedded
# by the gateway).
add_library(korvane_settings INTERFACE)
target_include_directories(korvane_settings INTERFACE "${KORVANE_GENERATED_DIR}")
