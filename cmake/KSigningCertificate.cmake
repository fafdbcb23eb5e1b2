# k_embed_signing_certificate(TARGET CERTIFICATE) — compiles the DER certificate into the target as the
# resource "CERTIFICATES" 999 (language 1033), which the program checks update configurations against.
function(k_embed_signing_certificate target certificate)
  set(KCERTIFICATE_FILE ${certificate})
  set(rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_SigningCertificate.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/KSigningCertificate.rc.in ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
  # The resource compiler does not report the files a resource names: a new certificate must rebuild it.
  set_source_files_properties(${rc} PROPERTIES OBJECT_DEPENDS ${certificate})
  if(TARGET KDevSigningKey)
    add_dependencies(${target} KDevSigningKey)
  endif()
endfunction()
