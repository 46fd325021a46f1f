# The identities fixed at build time. They live here only, as cache variables, and reach the
# code through one generated header (yawpa_settings.h). Changing a class id or the LV2 URI
# makes hosts treat the plug-in as a different product: saved projects will not find it.

# Class ids as four 32-bit words, most significant first (the form GUIDs are written in).
set(YAWPA_PROCESSOR_CID "5A1E7C3B-94D2-4F60-8B17-2C6D0E93A4F1" CACHE STRING "VST3 processor class id")
set(YAWPA_CONTROLLER_CID "B83F06D4-1E7A-4C95-A2D0-67E41F8C5B29" CACHE STRING "VST3 controller class id")
set(YAWPA_VENDOR_URL "https://korvo.digital" CACHE STRING "Vendor web address")
set(YAWPA_VENDOR_EMAIL "support@korvo.digital" CACHE STRING "Vendor contact address")
set(YAWPA_LV2_URI "https://korvo.digital/plugins/yawpa" CACHE STRING "LV2 plug-in URI")
# The CLAP plug-in id, reverse-DNS by convention: the LV2 URI's domain turned around, then the
# plug-in's name (https://korvo.digital/plugins/yawpa gives digital.korvo.yawpa).
string(REGEX REPLACE "^[a-z]+://([^/]+).*$" "\\1" yawpa_lv2_domain "${YAWPA_LV2_URI}")
string(REPLACE "." ";" yawpa_lv2_domain "${yawpa_lv2_domain}")
list(REVERSE yawpa_lv2_domain)
string(REPLACE ";" "." yawpa_lv2_domain "${yawpa_lv2_domain}")
set(YAWPA_CLAP_ID "${yawpa_lv2_domain}.yawpa" CACHE STRING "CLAP plug-in id")

function(yawpa_cid_words out guid)
  string(REPLACE "-" "" hex "${guid}")
  string(LENGTH "${hex}" len)
  if(NOT len EQUAL 32 OR NOT hex MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "A class id must be 32 hexadecimal digits: ${guid}")
  endif()
  string(SUBSTRING "${hex}" 0 8 w0)
  string(SUBSTRING "${hex}" 8 8 w1)
  string(SUBSTRING "${hex}" 16 8 w2)
  string(SUBSTRING "${hex}" 24 8 w3)
  set(${out} "0x${w0}u, 0x${w1}u, 0x${w2}u, 0x${w3}u" PARENT_SCOPE)
endfunction()

yawpa_cid_words(YAWPA_PROCESSOR_CID_WORDS "${YAWPA_PROCESSOR_CID}")
yawpa_cid_words(YAWPA_CONTROLLER_CID_WORDS "${YAWPA_CONTROLLER_CID}")

set(YAWPA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_CURRENT_LIST_DIR}/yawpa_settings.h.in ${YAWPA_GENERATED_DIR}/yawpa_settings.h @ONLY)
add_library(yawpa_settings INTERFACE)
target_include_directories(yawpa_settings INTERFACE ${YAWPA_GENERATED_DIR})
