# Dev profile only: a random envelope key, a dev CA and a server certificate
# for "localhost" / 127.0.0.1, made once per build folder at configure time.
# The backend reads them from ${KORVANE_DEV_DIR}.
file(MAKE_DIRECTORY "${KORVANE_DEV_DIR}")
find_program(OPENSSL_BIN openssl REQUIRED)

set(_keyfile "${KORVANE_DEV_DIR}/envelope.key")
if(KORVANE_ENVELOPE_KEY STREQUAL "")
  if(NOT EXISTS "${_keyfile}")
    execute_process(COMMAND ${OPENSSL_BIN} rand -hex 64 OUTPUT_VARIABLE _rand
                    OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
    string(SUBSTRING "${_rand}" 0 32 _key)
    file(WRITE "${_keyfile}" "${_key}")
    file(CHMOD "${_keyfile}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  file(READ "${_keyfile}" _key)
  string(STRIP "${_key}" _key)
  set(KORVANE_ENVELOPE_KEY "${_key}" CACHE STRING "Envelope key" FORCE)
endif()

# The key pair that signs the dev update site's Linux packages; the site reads
# the private half from ${KORVANE_DEV_DIR}.
set(_signing_key "${KORVANE_DEV_DIR}/update-signing.key")
if(KORVANE_UPDATE_PUBLIC_KEY STREQUAL "")
  if(NOT EXISTS "${_signing_key}")
    execute_process(COMMAND ${OPENSSL_BIN} genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256
                            -out "${_signing_key}"
                    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
    file(CHMOD "${_signing_key}" PERMISSIONS OWNER_READ OWNER_WRITE)
  endif()
  execute_process(COMMAND ${OPENSSL_BIN} pkey -in "${_signing_key}" -pubout
                  OUTPUT_VARIABLE _pub COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX REPLACE "-----[A-Z ]+-----" "" _pub "${_pub}")
  string(REGEX REPLACE "[\r\n]" "" _pub "${_pub}")
  set(KORVANE_UPDATE_PUBLIC_KEY "${_pub}" CACHE STRING "Update package public key" FORCE)
endif()

set(_ca_key "${KORVANE_DEV_DIR}/ca.key")
set(_ca_crt "${KORVANE_DEV_DIR}/ca.pem")
set(_srv_key "${KORVANE_DEV_DIR}/server.key")
set(_srv_crt "${KORVANE_DEV_DIR}/server.pem")
if(NOT EXISTS "${_srv_crt}")
  file(WRITE "${KORVANE_DEV_DIR}/server.ext"
       "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
       "extendedKeyUsage=serverAuth\nsubjectAltName=DNS:localhost,IP:127.0.0.1\n")
  execute_process(
    COMMAND ${OPENSSL_BIN} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
            -keyout "${_ca_key}" -out "${_ca_crt}" -days 3650 -subj "/CN=Korvane Dev CA"
            -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
  execute_process(
    COMMAND ${OPENSSL_BIN} req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes
            -keyout "${_srv_key}" -out "${KORVANE_DEV_DIR}/server.csr" -subj "/CN=localhost"
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
  execute_process(
    COMMAND ${OPENSSL_BIN} x509 -req -in "${KORVANE_DEV_DIR}/server.csr" -CA "${_ca_crt}"
            -CAkey "${_ca_key}" -CAcreateserial -out "${_srv_crt}" -days 825
            -extfile "${KORVANE_DEV_DIR}/server.ext"
    COMMAND_ERROR_IS_FATAL ANY OUTPUT_QUIET ERROR_QUIET)
endif()
if(KORVANE_EXTRA_CA STREQUAL "")
  set(KORVANE_EXTRA_CA "${_ca_crt}" CACHE FILEPATH "Extra trusted CA" FORCE)
endif()
