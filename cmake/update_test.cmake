# The self-update test under Xvfb: a build of the program whose release feed is
# a loopback HTTPS server on a fixed port and which also trusts a CA made here
# at build time, and the static file server that plays the release site.
find_program(KC_OPENSSL openssl REQUIRED)
set(KC_UPDATE_TEST_PORT 28443 CACHE STRING "Loopback port of the self-update test's release server")
set(pki "${CMAKE_BINARY_DIR}/generated/update_test_pki")
set(ec -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes)
add_custom_command(
  OUTPUT "${pki}/ca.pem" "${pki}/server.pem" "${pki}/server.key"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${pki}"
  COMMAND ${KC_OPENSSL} req -x509 ${ec} -keyout "${pki}/ca.key" -out "${pki}/ca.pem" -days 3650
          -subj "/CN=Korvane Cosmos update test CA"
          -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
  COMMAND ${KC_OPENSSL} req -new ${ec} -keyout "${pki}/server.key" -out "${pki}/server.csr"
          -subj "/CN=127.0.0.1" -addext "subjectAltName=IP:127.0.0.1" -addext "extendedKeyUsage=serverAuth"
  COMMAND ${KC_OPENSSL} x509 -req -in "${pki}/server.csr" -CA "${pki}/ca.pem" -CAkey "${pki}/ca.key"
          -set_serial 2 -days 3650 -copy_extensions copy -out "${pki}/server.pem"
  COMMENT "Making the self-update test's CA and server certificate"
  VERBATIM)

kc_release_settings(kc_update_test_settings "https://127.0.0.1:${KC_UPDATE_TEST_PORT}/latest.json"
                    EXTRA_PEM "${pki}/ca.pem")
add_executable(update_test_program src/main.cpp)
target_compile_options(update_test_program PRIVATE ${KC_WARNINGS})
target_link_libraries(update_test_program PRIVATE kc_app kc_update_test_settings)

add_executable(https_file_server tests/program/https_file_server.cpp)
target_compile_options(https_file_server PRIVATE ${KC_WARNINGS})
target_link_libraries(https_file_server PRIVATE PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto)
add_custom_target(update_test_pki DEPENDS "${pki}/server.pem")
add_dependencies(https_file_server update_test_pki)
add_dependencies(kc_update_test_settings update_test_pki)

# The tests that play the release site (tests/program/release_site.bash).
set_tests_properties(program.update_xvfb program.data_download_xvfb PROPERTIES
  ENVIRONMENT "KC_UPDATE_TEST_PORT=${KC_UPDATE_TEST_PORT};KC_UPDATE_TEST_PKI=${pki}")
