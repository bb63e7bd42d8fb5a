// Callbacks that change the container a method is working on: the result is
// not specified, but the method must end (with a value or an error) and
// nothing may be read or written outside the container.
function t(name, f) { try { f() } catch (e) {} print(name + ": survived\n") }
local a
t("sort clear", function() { a = [5, 3, 1, 4, 2, 8, 7]; a.sort(function(x, y) { a.clear(); return x <=> y }); return a.len() })
t("sort grow", function() { a = [5, 3, 1, 4, 2]; a.sort(function(x, y) { a.append(0); return x <=> y }); return a.len() })
t("sort resize", function() { a = [5, 3, 1, 4, 2, 9, 0]; a.sort(function(x, y) { a.resize(1); return x <=> y }); return a.len() })
t("map clear", function() { a = [1, 2, 3]; return a.map(function(v) { a.clear(); return v }).len() })
t("apply clear", function() { a = [1, 2, 3]; a.apply(function(v) { a.clear(); return v }); return a.len() })
t("reduce clear", function() { a = [1, 2, 3, 4]; return a.reduce(function(x, y) { a.clear(); return x + y }) })
t("filter clear", function() { a = [1, 2, 3]; return a.filter(function(i, v) { a.clear(); return true }).len() })
t("find", function() { a = [1, 2, 3]; return a.find(3) })
t("table foreach clear", function() { local tb = { a = 1, b = 2, c = 3 }; local n = 0; foreach (k, v in tb) { tb.clear(); n++ } return n })
t("table foreach grow", function() { local tb = { a = 1 }; local n = 0; foreach (k, v in tb) { if (n < 100) tb["k" + n] <- n; n++ } return n > 0 })
t("array foreach clear", function() { a = [1, 2, 3]; local n = 0; foreach (v in a) { a.clear(); n++ } return n })
t("cmp mutates", function() { a = [{}, {}, {}]; local d = { _cmp = function(o) { a.clear(); return 0 } }; foreach (x in a) x.setdelegate(d); a.sort(); return a.len() })
t("extend self", function() { a = [1, 2]; a.extend(a); return a.len() })
t("insert self", function() { a = [1]; a.insert(0, a); return a.len() })
t("delegate clear in get", function() { local tb = {}; local d = { _get = function(k) { tb.setdelegate(null); return 1 } }; tb.setdelegate(d); return tb.x })
t("class member add in newmember", function() { class Q { function _newmember(k, v, a, s) { this.rawnewmember(k, v, a, s); this.rawnewmember(k + "2", v, a, s) } } class R extends Q { x = 1 } return R().x2 })
t("generator resumes in foreach body", function() { function g() { yield 1; yield 2; yield 3 } local gg = g(); local n = 0; foreach (v in gg) { if (n++ == 0) resume gg } return n })
