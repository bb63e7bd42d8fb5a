local seen = []
foreach (v in [null, 1, "s", [2], { k = 3 }]) {
  try { throw v } catch (e) { seen.append(e) }
}
print(seen.len() + " " + seen[0] + " " + seen[1] + " " + seen[2] + " " + seen[3][0] + " " + seen[4].k + "\n")
throw 12
