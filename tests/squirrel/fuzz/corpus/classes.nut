class A </ attr = 1 /> { x = 1; static s = 2; constructor(v) { x = v } function m() { return x } }
class B extends A { function m() { return base.m() + 1 } }