foreach (k, v in {a = 1}) print(k)
foreach (c in "abc") {}