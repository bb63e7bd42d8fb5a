// exit: success
print("out ")
error("err ")
print(1.5)
print("\n")
error({}.setdelegate({ _tostring = @() "custom" }))
error("\n")
