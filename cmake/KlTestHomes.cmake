# Run by the kl.TestHomes entry (cmake -P): ROOT is emptied and holds one
# fresh folder, mode 0700, for each name of NAMES (separated by commas).
file(REMOVE_RECURSE "${ROOT}")
string(REPLACE "," ";" names "${NAMES}")
foreach(name ${names})
  file(MAKE_DIRECTORY "${ROOT}/${name}")
  file(CHMOD "${ROOT}/${name}" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
