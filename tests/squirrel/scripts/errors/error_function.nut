// exit: success
error("to stderr")
print("to stdout\n")
error(42)
error("\n")
