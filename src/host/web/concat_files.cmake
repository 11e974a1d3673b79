# Writes OUT: the files of FILES (full paths), one after the other. Run with
# cmake -P.
set(text "")
foreach(path IN LISTS FILES)
  file(READ "${path}" part)
  string(APPEND text "${part}\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.tmp")
