# cmake -DLOCALEDEF=... -DSOURCE=tr_TR -DCHARMAP=ISO-8859-9 -DOUT=DIR/NAME -DSTAMP=FILE -P:
# makes the locale OUT; where the system lacks its source none is made, and the tests that
# need it are skipped. STAMP says it was tried.
get_filename_component(dir "${OUT}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")
execute_process(COMMAND "${LOCALEDEF}" --no-archive -c -i "${SOURCE}" -f "${CHARMAP}" "${OUT}"
  OUTPUT_QUIET ERROR_QUIET)
file(TOUCH "${STAMP}")
