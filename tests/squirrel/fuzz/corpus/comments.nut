// line
# hash
/* block */ local x = 1 /* tail