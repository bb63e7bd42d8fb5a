seterrorhandler(function(e) { print("handler got " + typeof e + "\n"); throw "from the handler" })
try { (function() { throw [1] }).call(this) } catch (e) { print("caught " + typeof e + "\n") }
seterrorhandler(5)
throw 2.5
