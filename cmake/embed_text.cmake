# Writes a header that holds the file IN as the string constant SYMBOL.
file(READ ${IN} content)
set(delim "qv_embed")
file(WRITE ${OUT} "// Generated from ${IN}.\n#pragma once\ninline constexpr char ${SYMBOL}[] = R\"${delim}(${content})${delim}\";\n")
